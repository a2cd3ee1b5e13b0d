/*
 * Turns fuzz bytes into a damaged store on an in-memory drive, keeps mounted engines in step with
 * that drive, and undoes a run cheaply. A run parses its bytes, expands them over the formatted
 * area, takes an engine from the cache, has Bring mount or patch it, and restores. Two records of
 * change hold this together: the ranges Expand notes for its direct writes, and the writes the
 * environment logs. Restore needs both and clears them, so WriteOutside has to be asked before it.
 */
#include "fuzz/FuzzInput.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "store/ContentSum.h"
#include "store/StoreFormatter.h"

namespace tovek::fuzz {

// Copies what bytes there are into zeroed parts, so a tail cut inside a patch still counts. Of 100
// bytes the head takes 48, the first patch 48, and the second gets 4: its index, map byte and
// flags. Bytes after the 64th patch are ignored.
StoreInput StoreInput::Parse(const uint8_t* data, std::size_t size) {
  StoreInput input;
  std::memcpy(&input.head, data, std::min(size, sizeof(InputHead)));
  std::size_t at = sizeof(InputHead);
  while (at < size && input.patches.size() < kMaxPatches) {
    RecordPatch p{};
    std::memcpy(&p, data + at, std::min(size - at, sizeof(RecordPatch)));
    input.patches.push_back(p);
    at += sizeof(RecordPatch);
  }
  return input;
}

std::vector<uint8_t> StoreInput::Bytes() const {
  std::vector<uint8_t> bytes(sizeof(InputHead) + patches.size() * sizeof(RecordPatch));
  std::memcpy(bytes.data(), &head, sizeof(InputHead));
  if (!patches.empty()) {
    std::memcpy(bytes.data() + sizeof(InputHead), patches.data(),
                patches.size() * sizeof(RecordPatch));
  }
  return bytes;
}

// The index wraps just as in Expand, so a change names the record its patch wrote.
int StoreInput::EntryFor(uint8_t n) const {
  return n < patches.size() ? patches[n].index % kRecordCount : kRootIndex;
}

FuzzDrive::FuzzDrive() {
  env_.AddDrive(kDrivePath, kDriveBytes, kOutsideFill);
  FormatOptions options;
  options.area_offset = kAreaOffset;
  options.area_bytes = kDataAreaOffset + kMaxDataBlocks * kBlockSize;
  if (!FormatArea(&env_, kDrivePath, options).ok()) std::abort();
  bytes_ = &env_.Bytes(kDrivePath);
  const int64_t data_start = kAreaOffset + kDataAreaOffset;
  for (int64_t p = data_start; p < data_start + kMaxDataBlocks * kBlockSize; ++p) {
    (*bytes_)[static_cast<std::size_t>(p)] = PatternAt(p);
  }
  // Copied once the pattern is in place, since Restore and WriteOutside take this as the unchanged
  // drive. Clearing the log keeps the formatter's writes from counting as a run's.
  fresh_ = *bytes_;
  env_.ClearLog();
}

// Writes go straight through bytes_ and appear in no log, so they need a Touch or Restore would
// leave them behind. When patches share an index, the later one decides the record and its map
// byte, but the runs of both are marked.
void FuzzDrive::Expand(const StoreInput& input) {
  unsigned char* area = bytes_->data() + kAreaOffset;
  const int64_t blocks = input.DataBlocks();

  // The block map: blocks past the area reserved, the files' runs marked,
  // then the head's two bytes.
  unsigned char* block_map = area + kBlockMapOffset;
  Touch(kAreaOffset + kBlockMapOffset, kMaxDataBlocks);
  std::memset(block_map + blocks, kBlockReserved,
              static_cast<std::size_t>(kMaxDataBlocks - blocks));
  for (const RecordPatch& p : input.patches) {
    const bool taken = (p.map_byte ^ 1) == 1;
    if (!taken || p.kind != kKindFile) continue;
    if ((p.flags & kPatchRunUnmarked) != 0 || p.size <= 0 || p.data_offset < 0 ||
        p.data_offset % kBlockSize != 0) {
      continue;
    }
    const int64_t first = p.data_offset / kBlockSize;
    // Rounds up without first adding to the size, which would overflow near the int64 limit: 40000
    // bytes give 1 + 1 = 2 blocks. The loop compares b - first for the same reason, and b < blocks
    // keeps the run from marking anything past the area.
    const int64_t count = p.size / kBlockSize + (p.size % kBlockSize != 0 ? 1 : 0);
    for (int64_t b = first; b < blocks && b - first < count; ++b) block_map[b] = kBlockUsed;
  }
  for (const auto& m : input.head.map_bytes) {
    if ((m.apply & 1) == 0) continue;
    // Comes after the runs so that it can override them. The block may lie beyond the
    // kMaxDataBlocks bytes noted above, hence its own Touch.
    block_map[m.block] = m.value;
    Touch(kAreaOffset + kBlockMapOffset + m.block, 1);
  }

  // The header: the formatted capacity moved by the head's delta, and that
  // less the head's used bytes.  It depends on the head alone, so inputs
  // that differ in their records only have one header (see Bring).
  auto* header = reinterpret_cast<StoreHeader*>(area + kHeaderOffset);
  Touch(kAreaOffset + kHeaderOffset, kHeaderSize);
  const int64_t capacity = SaturatingAdd(blocks * kBlockSize, input.head.capacity_delta);
  header->SetCapacity(capacity);
  header->SetFreeBytes(SaturatingAdd(capacity, input.head.free_delta));

  // The records.
  auto* records = reinterpret_cast<EntryRecord*>(area + kRecordTableOffset);
  for (const RecordPatch& p : input.patches) {
    const int index = p.index % kRecordCount;
    area[kRecordMapOffset + index] = p.map_byte ^ 1;
    Touch(kAreaOffset + kRecordMapOffset + index, 1);
    // No link can name record 0, so nothing reads it: only its map byte
    // counts (and keeping it as formatted lets Bring skip a mount).
    if (index == 0) continue;
    EntryRecord& r = records[index];
    Touch(kAreaOffset + kRecordTableOffset + int64_t{index} * kRecordSize, kRecordSize);
    // The fill decides what follows the patch's ten units: zeros end the name there at the latest,
    // while x leaves no terminator after them.
    std::fill(std::begin(r.Name), std::end(r.Name),
              (p.flags & kPatchNameUnterminated) != 0 ? u'x' : u'\0');
    std::memcpy(r.Name, p.name, sizeof p.name);
    r.Kind = p.kind;
    r.Parent = p.parent;
    r.FirstChild = p.first_child;
    r.NextSibling = p.next_sibling;
    r.DataOffset = p.data_offset;
    r.Size = p.size;
    // The bytes past the links: a move mark a cut save would leave, and a
    // checksum whose tag is right and whose hash is nonsense (or whose
    // version is not one), as a hostile disk may carry.
    if ((p.flags & kPatchMoveMark) != 0) SetMoveMark(&r, static_cast<int16_t>(p.name[9]));
    if ((p.flags & kPatchChecksum) != 0) {
      uint64_t nonsense = 0;
      std::memcpy(&nonsense, p.name, sizeof nonsense);
      SetStoredSum(&r, nonsense);
      if ((p.flags & kPatchOddVersion) != 0) r.Extension[2] = static_cast<unsigned char>(p.name[8]);
    }
  }
}

// Overlapping ranges do no harm, because the bytes come from fresh_ each time.
void FuzzDrive::Restore() {
  auto put_back = [this](int64_t offset, int64_t length) {
    const int64_t end = std::min<int64_t>(offset + length, kDriveBytes);
    if (offset < 0 || offset >= end) return;
    std::memcpy(bytes_->data() + offset, fresh_.data() + offset, static_cast<size_t>(end - offset));
  };
  for (const auto& [offset, length] : touched_) put_back(offset, length);
  for (const Transfer& t : env_.Log()) {
    if (t.kind == Transfer::kWrite) put_back(t.offset, t.length);
  }
  touched_.clear();
  env_.ClearLog();
}

bool FuzzDrive::Bring(KeptEngine* kept, int64_t area_bytes) {
  StoreEngine& engine = kept->engine;
  const unsigned char* area = bytes_->data() + kAreaOffset;
  const std::vector<std::pair<int64_t, int64_t>> changed = Changed();
  auto mount = [&] {
    // A mount reads the drive as it is, so only this run's changes can set the engine apart from
    // the fresh drive. If it fails, stale stays set and the next Bring mounts again.
    kept->ranges = changed;
    ++kept->mounts;
    kept->stale = !engine.MountStore(kDrivePath, kAreaOffset, area_bytes).ok();
    return !kept->stale;
  };
  if (kept->stale || !engine.IsOpen() || engine.SecondValue() != area_bytes ||
      std::memcmp(engine.Header().bytes, area + kHeaderOffset, kHeaderSize) != 0) {
    return mount();
  }
  // The engine holds the fresh drive with its last input's bytes: those
  // and this input's are copied over.
  auto sync = [&](int64_t offset, int64_t length) {
    const int64_t from = offset - kAreaOffset;
    const int64_t to = from + length;
    for (int64_t at = std::max(from, kBlockMapOffset);
         at < std::min(to, kBlockMapOffset + kBlockMapSize); ++at) {
      engine.MutableBlockMap()[at - kBlockMapOffset] = area[at];
    }
    for (int64_t at = std::max(from, kRecordMapOffset);
         at < std::min(to, kRecordMapOffset + kRecordMapSize); ++at) {
      engine.MutableRecordMap()[at - kRecordMapOffset] = area[at];
    }
    const int64_t first = std::max(from, kRecordTableOffset);
    const int64_t end = std::min(to, kRecordTableOffset + kRecordTableSize);
    // A range that covers part of a record copies all of it: one from the last byte of record 5 to
    // the first of record 6 copies both. Testing first < end drops ranges that miss the table.
    for (int64_t i = (first - kRecordTableOffset) / kRecordSize;
         first < end && i <= (end - 1 - kRecordTableOffset) / kRecordSize; ++i) {
      EntryRecord r;
      std::memcpy(&r, area + kRecordTableOffset + i * kRecordSize, sizeof r);
      // PutRecord refuses index 0, which a mount reads like any other.
      if (i != 0) {
        // In range (1 .. the last index): it cannot be refused.
        engine.PutRecord(static_cast<int>(i), r).IgnoreError();
      } else if (std::memcmp(&engine.Record(0), &r, sizeof r) != 0) {
        return false;
      }
    }
    return true;
  };
  // Both loops read the drive as it is now. If the last input touched record 5 and this one
  // touches record 9, the first loop puts 5 back to its formatted state and the second brings in
  // 9; without the first, the old 5 would linger.
  for (const auto& [offset, length] : kept->ranges) {
    if (!sync(offset, length)) return mount();
  }
  for (const auto& [offset, length] : changed) {
    if (!sync(offset, length)) return mount();
  }
  kept->ranges = changed;
  return true;
}

std::vector<std::pair<int64_t, int64_t>> FuzzDrive::Changed() const {
  std::vector<std::pair<int64_t, int64_t>> changed = touched_;
  for (const Transfer& t : env_.Log()) {
    if (t.kind == Transfer::kWrite) changed.emplace_back(t.offset, t.length);
  }
  return changed;
}

// Only chooses: an engine picked without a match holds its old store, or none, until Bring mounts
// it. uses_ serves as the clock, and last_use_ runs parallel to engines_, so the two must grow
// together.
KeptEngine* EngineCache::For(FuzzDrive* drive, int64_t area_bytes) {
  const unsigned char* header = drive->Bytes().data() + kAreaOffset + kHeaderOffset;
  ++uses_;
  for (std::size_t i = 0; i < engines_.size(); ++i) {
    const StoreEngine& e = engines_[i]->engine;
    if (!engines_[i]->stale && e.SecondValue() == area_bytes &&
        std::memcmp(e.Header().bytes, header, kHeaderSize) == 0) {
      last_use_[i] = uses_;
      return engines_[i].get();
    }
  }
  std::size_t pick = engines_.size();
  if (engines_.size() < size_) {
    engines_.push_back(std::make_unique<KeptEngine>(&drive->env()));
    last_use_.push_back(0);
  } else {
    pick = static_cast<std::size_t>(std::min_element(last_use_.begin(), last_use_.end()) -
                                    last_use_.begin());
  }
  last_use_[pick] = uses_;
  return engines_[pick].get();
}

int64_t EngineCache::Mounts() const {
  int64_t mounts = 0;
  for (const auto& kept : engines_) mounts += kept->mounts;
  return mounts;
}

bool FuzzDrive::EngineMatches(const StoreEngine& engine) const {
  const unsigned char* area = bytes_->data() + kAreaOffset;
  return std::memcmp(engine.Header().bytes, area + kHeaderOffset, kHeaderSize) == 0 &&
         std::memcmp(engine.BlockMap(), area + kBlockMapOffset, kBlockMapSize) == 0 &&
         std::memcmp(engine.RecordMap(), area + kRecordMapOffset, kRecordMapSize) == 0 &&
         std::memcmp(&engine.Record(0), area + kRecordTableOffset, kRecordTableSize) == 0;
}


// Splits each logged write at the area's two ends and compares the outer pieces with fresh_, so a
// write outside that leaves the same bytes is not reported. When the area has fewer than 128
// blocks, those after its end count as outside.
std::pair<int64_t, int64_t> FuzzDrive::WriteOutside(int64_t area_bytes) const {
  const int64_t area_end = kAreaOffset + area_bytes;
  auto changed = [this](int64_t from, int64_t to) {
    from = std::max<int64_t>(from, 0);
    to = std::min<int64_t>(to, kDriveBytes);
    return from < to && std::memcmp(bytes_->data() + from, fresh_.data() + from,
                                    static_cast<std::size_t>(to - from)) != 0;
  };
  for (const Transfer& t : env_.Log()) {
    if (t.kind != Transfer::kWrite) continue;
    if (changed(t.offset, std::min(t.offset + t.length, kAreaOffset)) ||
        changed(std::max(t.offset, area_end), t.offset + t.length)) {
      return {t.offset, t.length};
    }
  }
  return {-1, 0};
}

void Fail(const std::string& what) {
  std::fprintf(stderr, "fuzz check failed: %s\n", what.c_str());
  std::abort();
}

std::vector<int> ReachableEntries(const StoreEngine& engine) {
  std::vector<int> reached{kRootIndex};
  std::vector<bool> seen(kRecordCount);
  seen[kRootIndex] = true;
  // The list is both result and queue and grows inside the loop, which is why it is walked by
  // index. seen lets a record in once, so folders that list each other cannot keep the walk going.
  for (std::size_t next = 0; next < reached.size(); ++next) {
    const int folder = reached[next];
    // The root is walked whatever its Kind says, since a patch may have overwritten it.
    if (folder != kRootIndex && engine.Record(folder).Kind != kKindFolder) continue;
    for (int child : engine.Children(folder)) {
      if (seen[static_cast<std::size_t>(child)]) continue;
      seen[static_cast<std::size_t>(child)] = true;
      reached.push_back(child);
    }
  }
  return reached;
}

std::string Describe(const std::vector<StoreProblem>& problems) {
  std::string text;
  for (const StoreProblem& p : problems) {
    text += "\n  " + std::to_string(p.index) + ": " + p.what + (p.leak ? " (leak)" : "");
  }
  return text;
}

}  // namespace tovek::fuzz
