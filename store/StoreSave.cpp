// SaveStore: brings the disk up to date with memory in steps that leave,
// after a cut at any write, every entry the disk reached still reachable
// (see StoreEngine.h), writing only the sectors that changed.  And the
// mount's half of it: a move that a cut save left half done is finished in
// memory, keeping the entry in its new place.
//
// Why a move takes so many steps: a record has one NextSibling.  An entry
// X linked into its new list while it still stands inside its old one
// would bring the old list's tail along; unlinked first, it would stand in
// no list at all.  So X is first marked with its destination, then
// brought to the end of its old list (its old list's tail links to it, its
// predecessor skips it, it ends the list: the list runs back onto X or
// onto X's successor meanwhile, never losing an entry), then linked at the
// end of the new list (it ends both lists now), unlinked from the old
// one, and given its new Parent with the mark cleared, one record per
// step.  The mark tells a mount which of these states it looks at.
#include <algorithm>
#include <array>
#include <cstring>
#include <memory>
#include <vector>

#include "store/StoreEngine.h"

namespace tovek {

namespace {

bool Linkable(int i) { return i >= 1 && i < kRecordCount; }

// The field that holds a link: a folder's FirstChild or an entry's
// NextSibling.
struct Link {
  int record = 0;
  bool first = false;
};
int16_t& Field(EntryRecord* t, Link l) {
  return l.first ? t[l.record].FirstChild : t[l.record].NextSibling;
}

// Lists folders of a record table, each list stopping at a link out of
// range or at an entry it has listed already.
class Lister {
 public:
  std::vector<int> List(const EntryRecord* t, int folder) {
    std::vector<int> out;
    if (!Linkable(folder)) return out;
    ++now_;
    for (int i = t[folder].FirstChild; Linkable(i) && i != kRootIndex; i = t[i].NextSibling) {
      if (stamp_[static_cast<std::size_t>(i)] == now_) break;
      stamp_[static_cast<std::size_t>(i)] = now_;
      out.push_back(i);
    }
    return out;
  }

 private:
  std::vector<int> stamp_ = std::vector<int>(kRecordCount);
  int now_ = 0;
};

// The folder whose list reaches each entry from the root (0: none), each
// entry counted once.
std::vector<int> Placement(const EntryRecord* t) {
  std::vector<int> in(kRecordCount);
  Lister lister;
  std::vector<int> folders{kRootIndex};
  while (!folders.empty()) {
    const int f = folders.back();
    folders.pop_back();
    for (int c : lister.List(t, f)) {
      if (in[static_cast<std::size_t>(c)] != 0) break;
      in[static_cast<std::size_t>(c)] = f;
      if (t[c].Kind == kKindFolder) folders.push_back(c);
    }
  }
  return in;
}

bool HasMarks(const EntryRecord* t, const unsigned char* taken) {
  for (int i = 2; i < kRecordCount; ++i) {
    if (taken[i] == 1 && MoveMark(t[i]) != 0) return true;
  }
  return false;
}

// Finishes the moves that a cut save left half done on table t (see the
// top of this file).  With links set: a list that runs back onto a marked
// entry, or on from a marked entry onto an earlier one of its own, ends
// there; a marked entry that ends two lists leaves the one that is not
// its destination.  Without: every marked entry that a list reaches is
// unmarked, and takes its destination as Parent when it stands there
// (else the move had not reached its new folder: it stays, unmoved).
// found (optional) receives one problem per marked entry.  Returns the
// number of records changed.
int ResolveCutMoves(EntryRecord* t, bool links, std::vector<StoreProblem>* found) {
  std::vector<int> in(kRecordCount);
  std::vector<Link> holder(kRecordCount);
  std::vector<int> folders{kRootIndex};
  int changes = 0;
  while (!folders.empty()) {
    const int f = folders.back();
    folders.pop_back();
    Link from{f, true};
    for (int i = t[f].FirstChild; i != 0; i = t[i].NextSibling) {
      if (!Linkable(i) || i == kRootIndex) break;
      const auto at = static_cast<std::size_t>(i);
      if (in[at] != 0) {
        if (!links) break;
        const bool from_marked = !from.first && MoveMark(t[from.record]) != 0;
        if (in[at] == f && (MoveMark(t[i]) != 0 || from_marked)) {
          Field(t, from) = 0;
          ++changes;
        } else if (in[at] != f && MoveMark(t[i]) != 0 && t[i].NextSibling == 0) {
          if (MoveMark(t[i]) == f) {
            Field(t, holder[at]) = 0;
            holder[at] = from;
            in[at] = f;
            ++changes;
          } else if (MoveMark(t[i]) == in[at]) {
            Field(t, from) = 0;
            ++changes;
          }
        }
        break;
      }
      in[at] = f;
      holder[at] = from;
      if (t[i].Kind == kKindFolder) folders.push_back(i);
      from = {i, false};
    }
  }
  if (links) return changes;
  for (int i = 2; i < kRecordCount; ++i) {
    const int dest = MoveMark(t[i]);
    const int f = in[static_cast<std::size_t>(i)];
    if (dest == 0 || f == 0) continue;
    if (found) {
      StoreProblem p;
      p.index = i;
      p.what = f == dest ? "a move into folder " + std::to_string(dest) +
                               " was cut short; it is finished there"
                         : "a move into folder " + std::to_string(dest) +
                               " was cut short before the entry reached it; it stays in folder " +
                               std::to_string(f);
      p.cut_move = true;
      found->push_back(std::move(p));
    }
    if (f == dest) t[i].Parent = static_cast<int16_t>(dest);
    SetMoveMark(&t[i], 0);
    ++changes;
  }
  return changes;
}

// One metadata region as a step sees it: the bytes the disk holds (image)
// and, when the step changes the region, what it is to hold (target).
struct Region {
  int64_t offset;  // in the area
  int64_t length;
  const unsigned char* target;  // nullptr: not changed by this step
  unsigned char* image;
};

constexpr int64_t kPage = 4096;
constexpr int64_t kMostPerWrite = 1 << 20;

// One step: every sector where a target differs from the image is written
// (whole sectors of the drive; sectors next to each other, or in one 4 KiB
// page, in one write), then the drive is flushed, and only then do the
// images take the targets.  Bytes of a sector that no region covers are
// read from the drive first.  false when a read, write or flush failed.
bool WriteStep(Device* device, int64_t base, int64_t sector, const std::array<Region, 4>& regions) {
  std::vector<int64_t> dirty;  // absolute sector numbers, ascending
  for (const Region& r : regions) {
    if (r.target == nullptr) continue;
    const int64_t begin = base + r.offset;
    const int64_t end = begin + r.length;
    for (int64_t s = begin / sector; s * sector < end; ++s) {
      const int64_t a = std::max(begin, s * sector) - begin;
      const int64_t b = std::min(end, (s + 1) * sector) - begin;
      if (std::memcmp(r.target + a, r.image + a, static_cast<std::size_t>(b - a)) != 0 &&
          (dirty.empty() || dirty.back() != s)) {
        dirty.push_back(s);
      }
    }
  }
  if (dirty.empty()) return true;
  // The part of region r inside sector s, as offsets in the region.
  auto overlap = [&](const Region& r, int64_t s, int64_t* a, int64_t* b) {
    const int64_t begin = base + r.offset;
    *a = std::max(begin, s * sector) - begin;
    *b = std::min(begin + r.length, (s + 1) * sector) - begin;
    return *a < *b;
  };
  for (std::size_t k = 0; k < dirty.size();) {
    const int64_t first = dirty[k];
    int64_t last = first;
    for (++k; k < dirty.size(); ++k) {
      const int64_t s = dirty[k];
      const bool joins = s == last + 1 || s * sector / kPage == last * sector / kPage;
      if (!joins || (s - first + 1) * sector > kMostPerWrite) break;
      last = s;
    }
    const int64_t length = (last - first + 1) * sector;
    AlignedBuffer buffer = AllocateAligned(static_cast<std::size_t>(length));
    if (!buffer) return false;
    for (int64_t s = first; s <= last; ++s) {
      unsigned char* out = buffer.get() + (s - first) * sector;
      int64_t covered = 0;
      int64_t a = 0;
      int64_t b = 0;
      for (const Region& r : regions) {
        if (overlap(r, s, &a, &b)) covered += b - a;
      }
      if (covered < sector) {
        int64_t got = 0;
        if (device->Seek(s * sector, SeekFrom::kBegin, nullptr) != 0 ||
            device->Read(out, sector, &got) != 0 || got != sector) {
          return false;
        }
      }
      for (const Region& r : regions) {
        if (!overlap(r, s, &a, &b)) continue;
        const unsigned char* from = r.target != nullptr ? r.target : r.image;
        std::memcpy(out + (base + r.offset + a - s * sector), from + a,
                    static_cast<std::size_t>(b - a));
      }
    }
    int64_t put = 0;
    if (device->Seek(first * sector, SeekFrom::kBegin, nullptr) != 0 ||
        device->Write(buffer.get(), length, &put) != 0 || put != length) {
      return false;
    }
  }
  if (device->Flush() != 0) return false;
  for (const Region& r : regions) {
    if (r.target == nullptr) continue;
    for (int64_t s : dirty) {
      int64_t a = 0;
      int64_t b = 0;
      if (overlap(r, s, &a, &b)) {
        std::memcpy(r.image + a, r.target + a, static_cast<std::size_t>(b - a));
      }
    }
  }
  return true;
}

}  // namespace

void StoreEngine::FinishCutMoves() {
  cut_moves_.clear();
  if (!HasMarks(records_.get(), record_map_.get())) return;
  ResolveCutMoves(records_.get(), true, nullptr);
  ResolveCutMoves(records_.get(), false, &cut_moves_);
}

Status StoreEngine::SaveStore() {
  if (!open_) return Status::Refused("no store is open");
  if (!HasUnsavedChanges()) return Status::Ok();
  std::unique_ptr<Device> device;
  if (int err = env_->Open(device_path_, OpenMode::kReadWrite, &device); err != 0) {
    return PosixError("cannot open the device for writing", err);
  }
  // A step that could not be written (or a move that could not be made)
  // leaves the disk in one of the sound states the steps pass through.
  const Status failed = Status::Disk("the store's metadata could not be written to the disk");
  const int64_t sector = std::max<int64_t>(512, device->SectorSize());
  enum { kHeader, kBlocks, kRecordMapRegion, kRecords };
  const auto memory = MetadataRegions();
  const auto disk = DiskRegions();
  auto step = [&](const unsigned char* header, const unsigned char* blocks,
                  const unsigned char* taken, const unsigned char* records) {
    const unsigned char* targets[] = {header, blocks, taken, records};
    std::array<Region, 4> regions;
    for (std::size_t i = 0; i < regions.size(); ++i) {
      regions[i] = {disk[i].offset, disk[i].length, targets[i], disk[i].bytes};
    }
    return WriteStep(device.get(), area_offset_, sector, regions);
  };
  // The record table as the disk holds it, changed step by step.
  std::vector<EntryRecord> work(disk_records_.get(), disk_records_.get() + kRecordCount);
  EntryRecord* w = work.data();
  const auto* work_bytes = reinterpret_cast<const unsigned char*>(w);
  auto records_step = [&] { return step(nullptr, nullptr, nullptr, work_bytes); };

  // 0. A move that a cut or failed save left half done is finished first,
  //    as the mount did in memory.
  if (HasMarks(w, disk_record_map_.get())) {
    if (ResolveCutMoves(w, true, nullptr) > 0 && !records_step()) return failed;
    if (ResolveCutMoves(w, false, nullptr) > 0 && !records_step()) return failed;
  }

  Lister lister;
  const EntryRecord* m = records_.get();
  auto taken_now = [this](int i) { return record_map_[static_cast<std::size_t>(i)] == 1; };
  // Kept entries (reached on the disk, taken in memory) that must move, in
  // the order they are to be appended to their folders: after the longest
  // start of a folder's kept entries that already stands there in that
  // order, every kept entry of the folder moves to its end.  Folders that
  // the disk does not reach yet and that entries move into go to targets.
  auto pending_moves = [&](const std::vector<int>& in, std::vector<int>* targets) {
    std::vector<std::pair<int, int>> moves;
    std::vector<bool> visited(kRecordCount);
    std::vector<int> folders{kRootIndex};
    visited[kRootIndex] = true;
    for (std::size_t next = 0; next < folders.size(); ++next) {
      const int f = folders[next];
      std::vector<int> kept_m;
      for (int c : lister.List(m, f)) {
        if (visited[static_cast<std::size_t>(c)]) continue;
        visited[static_cast<std::size_t>(c)] = true;
        if (m[c].Kind == kKindFolder) folders.push_back(c);
        if (taken_now(c) && in[static_cast<std::size_t>(c)] != 0) kept_m.push_back(c);
      }
      const bool on_disk = f == kRootIndex || in[static_cast<std::size_t>(f)] != 0;
      std::size_t p = 0;
      if (on_disk) {
        for (int c : lister.List(w, f)) {
          if (p < kept_m.size() && c == kept_m[p]) ++p;
        }
      }
      for (std::size_t q = p; q < kept_m.size(); ++q) moves.emplace_back(kept_m[q], f);
      if (p < kept_m.size() && !on_disk && targets) targets->push_back(f);
    }
    return moves;
  };

  // 1. The maps as the union of disk and memory, and the records that no
  //    list reaches on the disk yet.  New folders that kept entries move
  //    into, with the new folders above them, are written as lists of just
  //    each other, to be linked before the moves.
  std::vector<int> in = Placement(w);
  std::vector<int> targets;
  pending_moves(in, &targets);
  std::vector<bool> early(kRecordCount);
  for (int f : targets) {
    for (int p = f, steps = 0; Linkable(p) && p != kRootIndex && steps < kRecordCount;
         p = m[p].Parent, ++steps) {
      if (in[static_cast<std::size_t>(p)] != 0 || early[static_cast<std::size_t>(p)]) break;
      early[static_cast<std::size_t>(p)] = true;
    }
  }
  auto blocks = std::make_unique_for_overwrite<unsigned char[]>(kBlockMapSize);
  auto taken = std::make_unique_for_overwrite<unsigned char[]>(kRecordMapSize);
  for (int32_t b = 0; b < kBlockMapSize; ++b) {
    blocks[b] = block_map_[b] != kBlockFree ? block_map_[b] : disk_block_map_[b];
  }
  for (int32_t i = 0; i < kRecordMapSize; ++i) {
    taken[i] = record_map_[i] != 0 ? record_map_[i] : disk_record_map_[i];
  }
  // Each early folder's first early entry, and each early entry's next.
  std::vector<int> early_first(kRecordCount);
  std::vector<int> early_next(kRecordCount);
  std::vector<int> early_roots;  // early folders whose parent the disk reaches
  for (int i = 2; i < kRecordCount; ++i) {
    if (!early[static_cast<std::size_t>(i)]) continue;
    const int p = m[i].Parent;
    if (in[static_cast<std::size_t>(p)] != 0 || p == kRootIndex) {
      if (std::find(early_roots.begin(), early_roots.end(), p) == early_roots.end()) {
        early_roots.push_back(p);
      }
    }
    int previous = 0;
    for (int c : lister.List(m, p)) {
      if (!early[static_cast<std::size_t>(c)]) continue;
      if (previous == 0) {
        early_first[static_cast<std::size_t>(p)] = c;
      } else {
        early_next[static_cast<std::size_t>(previous)] = c;
      }
      previous = c;
    }
  }
  for (int i = 2; i < kRecordCount; ++i) {
    if (!taken_now(i) || in[static_cast<std::size_t>(i)] != 0) continue;
    w[i] = m[i];
    if (early[static_cast<std::size_t>(i)]) {
      w[i].FirstChild = static_cast<int16_t>(early_first[static_cast<std::size_t>(i)]);
      w[i].NextSibling = static_cast<int16_t>(early_next[static_cast<std::size_t>(i)]);
    }
  }
  if (!step(nullptr, blocks.get(), taken.get(), work_bytes)) return failed;

  // 2. The early folders are linked at the ends of the folders the disk
  //    reaches; then the moves, one entry at a time.
  if (!early_roots.empty()) {
    for (int p : early_roots) {
      Link tail{p, true};
      for (int c : lister.List(w, p)) tail = {c, false};
      Field(w, tail) = static_cast<int16_t>(early_first[static_cast<std::size_t>(p)]);
    }
    if (!records_step()) return failed;
  }
  auto tail_of = [&](int f) {
    Link tail{f, true};
    for (int c : lister.List(w, f)) tail = {c, false};
    return tail;
  };
  auto holder_of = [&](int x) {
    const int f = w[x].Parent;
    Link l{f, true};
    for (int c : lister.List(w, f)) {
      if (c == x) return l;
      l = {c, false};
    }
    return Link{};
  };
  // True when folder lies below entry x on the disk (or is x).
  auto below = [&](int folder, int x) {
    for (int p = folder, steps = 0; Linkable(p) && steps < kRecordCount; p = w[p].Parent, ++steps) {
      if (p == x) return true;
      if (p == kRootIndex) return false;
    }
    return true;
  };
  auto move = [&](int x, int dest) {
    const int from = w[x].Parent;
    if (from == dest && w[x].NextSibling == 0) return true;
    SetMoveMark(&w[x], static_cast<int16_t>(dest));
    if (!records_step()) return false;
    if (w[x].NextSibling != 0) {
      Field(w, tail_of(from)) = static_cast<int16_t>(x);
      if (!records_step()) return false;
      const Link h = holder_of(x);
      if (h.record == 0) return false;
      Field(w, h) = w[x].NextSibling;
      if (!records_step()) return false;
      w[x].NextSibling = 0;
      if (!records_step()) return false;
    }
    if (from != dest) {
      Field(w, tail_of(dest)) = static_cast<int16_t>(x);
      if (!records_step()) return false;
      const Link h = holder_of(x);
      if (h.record == 0) return false;
      Field(w, h) = 0;
      if (!records_step()) return false;
    }
    w[x].Parent = static_cast<int16_t>(dest);
    SetMoveMark(&w[x], 0);
    return records_step();
  };
  for (int round = 0;; ++round) {
    in = Placement(w);
    const std::vector<std::pair<int, int>> moves = pending_moves(in, nullptr);
    if (moves.empty()) break;
    bool moved = false;
    for (const auto& [x, dest] : moves) {
      // A folder the disk does not reach, or one below the entry itself
      // (another move takes it out first), waits for a later round.
      if ((dest != kRootIndex && Placement(w)[static_cast<std::size_t>(dest)] == 0) ||
          below(dest, x)) {
        continue;
      }
      if (!move(x, dest)) return failed;
      moved = true;
    }
    if (!moved || round > kRecordCount) return failed;
  }

  // 3. Every record takes its memory contents, except those being freed:
  //    they keep what the disk holds (their links above all) while a list
  //    on the disk may still reach them.
  for (int i = 0; i < kRecordCount; ++i) {
    const bool freed = disk_record_map_[static_cast<std::size_t>(i)] == 1 && !taken_now(i);
    if (!freed) w[i] = m[i];
  }
  const bool maps_final = std::memcmp(blocks.get(), block_map_.get(), kBlockMapSize) == 0 &&
                          std::memcmp(taken.get(), record_map_.get(), kRecordMapSize) == 0;
  if (maps_final) {
    // Nothing is freed: the header (FreeBytes) goes with the links; a cut
    // between them leaves at worst a FreeBytes that does not match the
    // files, a leak like the others.
    if (!step(memory[kHeader].bytes, nullptr, nullptr, work_bytes)) return failed;
  } else {
    if (!records_step()) return failed;
    // 4. What was removed is freed; the header's FreeBytes follows.
    if (!step(memory[kHeader].bytes, memory[kBlocks].bytes, memory[kRecordMapRegion].bytes,
              memory[kRecords].bytes)) {
      return failed;
    }
  }
  cut_moves_.clear();
  return Status::Ok();
}

}  // namespace tovek
