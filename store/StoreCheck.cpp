// CheckStore: a read-only look at the mounted store's tree, maps and names.
// It reports what it finds and changes nothing, so a damaged store can be
// examined before anyone writes to it.
#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "store/DistinctNames.h"
#include "store/LocalName.h"
#include "store/LostEntries.h"
#include "store/StoreEngine.h"

namespace tovek {

namespace {

std::string BlockRange(int64_t first, int64_t last) {
  return first == last ? "block " + std::to_string(first)
                       : "blocks " + std::to_string(first) + " to " + std::to_string(last);
}

}  // namespace

bool HasDamage(const std::vector<StoreProblem>& problems) {
  for (const StoreProblem& p : problems) {
    if (!p.leak && !p.lost && !p.cut_move) return true;
  }
  return false;
}

std::vector<StoreProblem> StoreEngine::CheckStore() const {
  std::vector<StoreProblem> problems;
  auto report = [&problems](int index, std::string what) {
    problems.push_back({index, std::move(what), false});
  };
  auto leak = [&problems](int index, std::string what) {
    problems.push_back({index, std::move(what), true});
  };
  if (!open_) {
    report(0, "no store is mounted");
    return problems;
  }
  const unsigned char* map = record_map_.get();
  auto taken = [map](int i) { return map[static_cast<std::size_t>(i)] == 1; };

  // The root.
  if (records_[kRootIndex].Kind != kKindFolder) report(kRootIndex, "the root is not a folder");
  if (!taken(kRootIndex)) report(kRootIndex, "the root is not marked taken in the record map");
  if (map[0] != 0) report(0, "index 0 is marked taken in the record map");

  // Every entry reachable from the root, each exactly once.
  std::vector<bool> reached(kRecordCount);
  reached[kRootIndex] = true;
  std::vector<int> folders{kRootIndex};
  while (!folders.empty()) {
    const int f = folders.back();
    folders.pop_back();
    int from = f;  // the record holding the link being followed
    for (int i = records_[f].FirstChild; i != 0; i = records_[i].NextSibling) {
      const char* link = from == f ? "first-child" : "next-sibling";
      if (!InRange(i)) {
        report(from,
               std::string("its ") + link + " link " + std::to_string(i) + " is out of range");
        break;
      }
      if (reached[static_cast<std::size_t>(i)]) {
        report(i, std::string("reached a second time through the ") + link + " link of entry " +
                      std::to_string(from) + " (a cycle, or an entry in two lists)");
        break;
      }
      reached[static_cast<std::size_t>(i)] = true;
      from = i;
      const EntryRecord& r = records_[i];
      if (!taken(i)) report(i, "listed in folder " + std::to_string(f) + " but not taken");
      if (r.Parent != f) {
        report(i, "listed in folder " + std::to_string(f) + " but its parent link is " +
                      std::to_string(r.Parent));
      }
      if (r.Kind == kKindFolder) {
        folders.push_back(i);
      } else if (r.FirstChild != 0) {
        report(i, "it is not a folder but has entries");
      }
    }
  }

  // Per taken record: reachability, parent chain, kind, name, folder size.
  // chain: 0 not yet known, 1 being followed, 2 reaches the root, 3 does not.
  std::vector<unsigned char> chain(kRecordCount);
  chain[kRootIndex] = 2;
  std::vector<int> path;
  for (int i = 2; i < kRecordCount; ++i) {
    if (!taken(i)) continue;
    const EntryRecord& r = records_[i];
    // What no entry reaches is read by nobody: it is a lost entry or a
    // leak (below), not damage.
    if (!reached[static_cast<std::size_t>(i)]) continue;
    // Follow the parent links up; a link back into the path is a cycle.
    path.clear();
    int p = i;
    while (InRange(p) && chain[static_cast<std::size_t>(p)] == 0) {
      chain[static_cast<std::size_t>(p)] = 1;
      path.push_back(p);
      p = records_[p].Parent;
    }
    unsigned char outcome = InRange(p) && chain[static_cast<std::size_t>(p)] == 2 ? 2 : 3;
    if (InRange(p) && chain[static_cast<std::size_t>(p)] == 1) {
      report(i, "its chain of parent links runs in a cycle");
    } else if (!InRange(p)) {
      report(i, "its chain of parent links leaves the table at " + std::to_string(p));
    }
    for (int q : path) chain[static_cast<std::size_t>(q)] = outcome;

    if (r.Kind != kKindFile && r.Kind != kKindFolder) {
      report(i, "its kind is " + std::to_string(r.Kind) + ", neither 1 (file) nor 2 (folder)");
    }
    if (std::string defect = NameDefect(r); !defect.empty()) report(i, defect);
    if (r.Kind == kKindFolder && (r.Size != 0 || r.DataOffset != 0)) {
      report(i, "a folder with a size or data offset");
    }
  }

  // Unreachable records: one problem per lost tree, one per leaked record.
  const LostEntries lost = FindLostEntries(*this, reached);
  for (std::size_t t = 0; t < lost.tops.size(); ++t) {
    const int i = lost.tops[t];
    const EntryRecord& r = records_[i];
    std::string what = r.Kind == kKindFolder ? "the folder \"" + LocalName(r, i) + "\""
                                             : "the file \"" + LocalName(r, i) + "\" (" +
                                                   std::to_string(r.Size) + " bytes)";
    if (lost.below[t] > 0) {
      what += " with " + std::to_string(lost.below[t]) +
              (lost.below[t] == 1 ? " entry" : " entries") + " below it";
    }
    StoreProblem p;
    p.index = i;
    p.what = what + " is not reachable from the root; repair puts it in Recovered";
    p.lost = true;
    problems.push_back(std::move(p));
  }
  for (int i = 2; i < kRecordCount; ++i) {
    if (taken(i) && !reached[static_cast<std::size_t>(i)] && !lost.Holds(i)) {
      leak(i, "taken but not reachable from the root, and holds nothing to recover");
    }
  }

  // Files' runs: inside the data area, marked in use, owned once.  Only
  // blocks inside the data area can be owned.
  constexpr int16_t kNoOwner = 0;
  const int64_t owned_blocks = (DataAreaLimit() + kBlockSize - 1) / kBlockSize;
  std::vector<int16_t> owner(static_cast<std::size_t>(owned_blocks), kNoOwner);
  const unsigned char* blocks = block_map_.get();
  int64_t sizes = 0;
  bool sizes_known = true;
  for (int i = 2; i < kRecordCount; ++i) {
    // Lost files own their blocks and count in FreeBytes: repair keeps them.
    if (!taken(i) || !(reached[static_cast<std::size_t>(i)] || lost.Holds(i)) ||
        records_[i].Kind != kKindFile) {
      continue;
    }
    const EntryRecord& r = records_[i];
    sizes = SaturatingAdd(sizes, r.Size);
    if (r.Size < 0) {
      sizes_known = false;
      report(i, "its size is negative");
      continue;
    }
    if (r.Size == 0) continue;
    if (!RunInsideDataArea(r)) {
      report(i, "its contents (offset " + std::to_string(r.DataOffset) + ", " +
                    std::to_string(r.Size) + " bytes) do not lie inside the data area");
      continue;
    }
    const int64_t first = r.DataOffset / kBlockSize;
    const int64_t count = (r.Size + kBlockSize - 1) / kBlockSize;
    int64_t unmarked = 0;
    int overlapped = kNoOwner;
    for (int64_t b = first; b < first + count; ++b) {
      if (blocks[b] != kBlockUsed) ++unmarked;
      int16_t& o = owner[static_cast<std::size_t>(b)];
      if (o != kNoOwner && overlapped == kNoOwner) overlapped = o;
      o = static_cast<int16_t>(i);
    }
    if (unmarked > 0) {
      report(i, std::to_string(unmarked) + " block(s) of its run are not marked in use");
    }
    if (overlapped != kNoOwner) {
      report(i, "its run overlaps that of entry " + std::to_string(overlapped));
    }
  }

  // Blocks marked in use that no file owns, one problem per run.  The map
  // is 256 KiB: jump from one used byte to the next.
  auto unowned_used = [&](int64_t b) {
    return blocks[b] == kBlockUsed &&
           (b >= owned_blocks || owner[static_cast<std::size_t>(b)] == kNoOwner);
  };
  for (int64_t b = 0; b < kBlockCount; ++b) {
    const void* next =
        std::memchr(blocks + b, kBlockUsed, static_cast<std::size_t>(kBlockCount - b));
    if (next == nullptr) break;
    b = static_cast<const unsigned char*>(next) - blocks;
    if (!unowned_used(b)) continue;
    int64_t end = b;
    while (end + 1 < kBlockCount && unowned_used(end + 1)) ++end;
    leak(0, BlockRange(b, end) + " marked in use but no file owns them");
    b = end;
  }
  // Past the end of the area every byte must say reserved: the blocks are
  // not there (or belong to what follows the area on the drive).  Anywhere,
  // a byte above 2 means nothing.  Whole pages that say reserved are
  // skipped at once.
  static const std::vector<unsigned char> kReservedPage(4096, kBlockReserved);
  int64_t outside = 0;
  int64_t odd = 0;
  for (int64_t b = 0; b < area_blocks_; ++b) odd += blocks[b] > kBlockReserved ? 1 : 0;
  for (int64_t b = area_blocks_; b < kBlockCount;) {
    const int64_t n = std::min<int64_t>(4096, kBlockCount - b);
    if (std::memcmp(blocks + b, kReservedPage.data(), static_cast<std::size_t>(n)) != 0) {
      for (int64_t i = b; i < b + n; ++i) {
        outside += blocks[i] != kBlockReserved ? 1 : 0;
        odd += blocks[i] > kBlockReserved ? 1 : 0;
      }
    }
    b += n;
  }
  if (outside > 0) {
    report(0, std::to_string(outside) + " block map byte(s) past the end of the area (block " +
                  std::to_string(area_blocks_) + " on) are not marked reserved");
  }
  if (odd > 0) report(0, std::to_string(odd) + " block map bytes are neither 0, 1 nor 2");

  const int64_t expected_free = SaturatingAdd(Capacity(), -sizes);
  if (sizes_known && FreeBytes() != expected_free) {
    leak(0, "free bytes recorded as " + std::to_string(FreeBytes()) + ", the files leave " +
                std::to_string(expected_free));
  }
  problems.insert(problems.end(), cut_moves_.begin(), cut_moves_.end());
  return problems;
}


Status StoreEngine::ReclaimLeaks(int* records, int64_t* blocks, int* recovered) {
  *records = 0;
  *blocks = 0;
  if (recovered) *recovered = 0;
  if (!open_ || HasDamage(CheckStore())) {
    return Status::Damaged(open_ ? "the store is damaged" : "no store is mounted");
  }
  // No damage: every list ends cleanly, each entry is reached once.
  std::vector<bool> reached(kRecordCount);
  std::vector<bool> owned(kBlockCount);
  int64_t sizes = 0;
  auto reach = [&] {
    std::fill(reached.begin(), reached.end(), false);
    std::fill(owned.begin(), owned.end(), false);
    sizes = 0;
    reached[kRootIndex] = true;
    std::vector<int> folders{kRootIndex};
    std::vector<int> children;
    std::vector<bool> seen(kRecordCount);
    seen[kRootIndex] = true;
    while (!folders.empty()) {
      const int f = folders.back();
      folders.pop_back();
      ListChildren(f, &children, &seen);
      for (int c : children) {
        reached[static_cast<std::size_t>(c)] = true;
        const EntryRecord& r = records_[c];
        if (r.Kind == kKindFolder) {
          folders.push_back(c);
        } else if (r.Size > 0) {
          sizes += r.Size;
          const int64_t first = r.DataOffset / kBlockSize;
          const int64_t count = (r.Size + kBlockSize - 1) / kBlockSize;
          for (int64_t b = first; b < first + count; ++b) owned[static_cast<std::size_t>(b)] = true;
        }
      }
    }
  };
  reach();

  // The lost trees first get their place, so that what follows keeps them.
  const LostEntries lost = FindLostEntries(*this, reached);
  if (!lost.tops.empty()) {
    std::vector<int> shown;
    const std::vector<std::string> names = DistinctChildNames(*this, kRootIndex, &shown);
    std::string name = "Recovered";
    for (int n = 2; std::count(names.begin(), names.end(), name) != 0; ++n) {
      name = NumberedName("Recovered", n, false);
    }
    EntryRecord folder{};
    SetStoredName(name, &folder);
    folder.Kind = kKindFolder;
    int at = 0;
    if (Status s = AddRecord(kRootIndex, &folder, &at); !s.ok()) return s;
    if (recovered) *recovered = at;
    // Relinks a list: the entries in order under parent.
    auto link = [this](int parent, const std::vector<int>& entries) {
      records_[parent].FirstChild = static_cast<int16_t>(entries.empty() ? 0 : entries[0]);
      for (std::size_t k = 0; k < entries.size(); ++k) {
        EntryRecord& r = records_[entries[k]];
        r.Parent = static_cast<int16_t>(parent);
        r.NextSibling = static_cast<int16_t>(k + 1 < entries.size() ? entries[k + 1] : 0);
      }
    };
    link(at, lost.tops);
    for (int i = 2; i < kRecordCount; ++i) {
      if (!lost.Holds(i)) continue;
      EntryRecord& r = records_[i];
      if (r.Kind == kKindFolder) {
        const auto it = lost.kept.find(i);
        link(i, it == lost.kept.end() ? std::vector<int>{} : it->second);
      } else {
        r.FirstChild = 0;
      }
      if (!NameDefect(r).empty()) SetStoredName("_unnamed-" + std::to_string(i), &r);
    }
    reach();
  }

  for (int i = 2; i < kRecordCount; ++i) {
    auto& byte = record_map_[static_cast<std::size_t>(i)];
    if (byte == 1 && !reached[static_cast<std::size_t>(i)]) {
      byte = 0;
      ++*records;
    }
  }
  for (std::size_t b = 0; b < kBlockCount; ++b) {
    if (block_map_[b] == kBlockUsed && !owned[b]) {
      block_map_[b] = kBlockFree;
      ++*blocks;
    }
  }
  header_.SetFreeBytes(SaturatingAdd(Capacity(), -sizes));
  return Status::Ok();
}

}  // namespace tovek
