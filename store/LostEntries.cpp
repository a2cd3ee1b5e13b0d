#include "store/LostEntries.h"

#include <algorithm>

#include "store/StoreEngine.h"

namespace tovek {

namespace {

bool InRange(int index) { return index >= 1 && index < kRecordCount; }

// The blocks of a file's run: [*first, *first + *count).
void RunOf(const EntryRecord& r, int64_t* first, int64_t* count) {
  *first = r.DataOffset / kBlockSize;
  *count = (r.Size + kBlockSize - 1) / kBlockSize;
}

}  // namespace

LostEntries FindLostEntries(const StoreEngine& engine, const std::vector<bool>& reached) {
  LostEntries out;
  const unsigned char* map = engine.RecordMap();
  std::vector<int> orphans;
  std::vector<bool> orphan(kRecordCount);
  for (int i = 2; i < kRecordCount; ++i) {
    if (map[i] == 1 && !reached[static_cast<std::size_t>(i)]) {
      orphans.push_back(i);
      orphan[static_cast<std::size_t>(i)] = true;
    }
  }
  if (orphans.empty()) return out;

  // Who uses each block: 0 nobody, 1 a reachable file, 2 one unreachable
  // file, 3 more than one file of which at least one is unreachable.
  std::vector<unsigned char> users;
  auto runs = [&engine](int i) {
    const EntryRecord& r = engine.Record(i);
    return r.Kind == kKindFile && r.Size > 0 && engine.FileContentsInsideArea(i);
  };
  for (int i : orphans) {
    if (!runs(i)) continue;
    if (users.empty()) {
      users.assign(static_cast<std::size_t>(kBlockCount), 0);
      for (int j = 2; j < kRecordCount; ++j) {
        if (map[j] != 1 || !reached[static_cast<std::size_t>(j)] || !runs(j)) continue;
        int64_t first = 0, count = 0;
        RunOf(engine.Record(j), &first, &count);
        for (int64_t b = first; b < first + count; ++b) users[static_cast<std::size_t>(b)] = 1;
      }
    }
    int64_t first = 0, count = 0;
    RunOf(engine.Record(i), &first, &count);
    for (int64_t b = first; b < first + count; ++b) {
      unsigned char& u = users[static_cast<std::size_t>(b)];
      u = u == 0 ? 2 : 3;
    }
  }

  // Each unreachable record on its own.
  std::vector<bool> sound(kRecordCount);
  const unsigned char* blocks = engine.BlockMap();
  for (int i : orphans) {
    const EntryRecord& r = engine.Record(i);
    bool ok = false;
    if (r.Kind == kKindFolder) {
      ok = r.Size == 0 && r.DataOffset == 0;
    } else if (r.Kind == kKindFile && engine.FileContentsInsideArea(i)) {
      ok = true;
      if (r.Size > 0) {
        int64_t first = 0, count = 0;
        RunOf(r, &first, &count);
        for (int64_t b = first; b < first + count && ok; ++b) {
          ok = blocks[b] == kBlockUsed && users[static_cast<std::size_t>(b)] == 2;
        }
      }
    }
    sound[static_cast<std::size_t>(i)] = ok;
  }

  // The lists of the sound folders.  listed_in[i] is the folder whose list
  // holds i; a record is listed at most once, which also ends a list that
  // runs back into itself.
  std::vector<int> listed_in(kRecordCount);
  for (int f : orphans) {
    if (!sound[static_cast<std::size_t>(f)] || engine.Record(f).Kind != kKindFolder) continue;
    std::vector<int> kept;
    for (int i = engine.Record(f).FirstChild; i != 0; i = engine.Record(i).NextSibling) {
      if (!InRange(i) || i == f || !orphan[static_cast<std::size_t>(i)] ||
          listed_in[static_cast<std::size_t>(i)] != 0 || engine.Record(i).Parent != f) {
        break;
      }
      listed_in[static_cast<std::size_t>(i)] = f;
      if (sound[static_cast<std::size_t>(i)]) kept.push_back(i);
    }
    if (!kept.empty()) out.kept[f] = std::move(kept);
  }

  // The trees, from their tops.  A sound record that no top reaches lies in
  // a ring of folders: the lowest index of it becomes a top as well, taken
  // out of the list that held it.
  out.lost.assign(kRecordCount, false);
  auto take_tree = [&out](int top) {
    int count = 0;
    std::vector<int> stack{top};
    out.lost[static_cast<std::size_t>(top)] = true;
    while (!stack.empty()) {
      const int f = stack.back();
      stack.pop_back();
      const auto it = out.kept.find(f);
      if (it == out.kept.end()) continue;
      for (int c : it->second) {
        out.lost[static_cast<std::size_t>(c)] = true;
        ++count;
        stack.push_back(c);
      }
    }
    return count;
  };
  auto kept_by_its_folder = [&](int i) {
    const int f = listed_in[static_cast<std::size_t>(i)];
    if (f == 0) return false;
    const auto it = out.kept.find(f);
    return it != out.kept.end() && std::count(it->second.begin(), it->second.end(), i) != 0;
  };
  for (int i : orphans) {
    if (!sound[static_cast<std::size_t>(i)] || kept_by_its_folder(i)) continue;
    out.tops.push_back(i);
    out.below.push_back(take_tree(i));
  }
  for (int i : orphans) {
    if (!sound[static_cast<std::size_t>(i)] || out.lost[static_cast<std::size_t>(i)]) continue;
    std::vector<int>& ring_list = out.kept[listed_in[static_cast<std::size_t>(i)]];
    ring_list.erase(std::find(ring_list.begin(), ring_list.end(), i));
    const auto at = std::lower_bound(out.tops.begin(), out.tops.end(), i);
    out.below.insert(out.below.begin() + (at - out.tops.begin()), take_tree(i));
    out.tops.insert(at, i);
  }
  for (auto it = out.kept.begin(); it != out.kept.end();) {
    it = it->second.empty() ? out.kept.erase(it) : std::next(it);
  }
  for (int i : orphans) {
    if (out.lost[static_cast<std::size_t>(i)] && engine.Record(i).Kind == kKindFile) {
      out.bytes = SaturatingAdd(out.bytes, engine.Record(i).Size);
    }
  }
  return out;
}

}  // namespace tovek
