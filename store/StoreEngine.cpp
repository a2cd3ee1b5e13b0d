// Raw chunked access to the private area, mount, save and block allocation.
#include "store/StoreEngine.h"

#include <algorithm>
#include <cstring>
#include <initializer_list>
#include <vector>

#include "store/FileImporter.h"

namespace tovek {

namespace {

bool IsChunkSize(int32_t chunk) {
  return chunk == kChunk16K || chunk == kChunk32K || chunk == kChunk128K ||
         chunk == kChunk256K;
}

// Where a byte range falls in fixed-size chunks of absolute drive offsets.
struct ChunkSpan {
  int64_t first_start;  // absolute offset of the first chunk
  int64_t skip;         // offset of the range inside the first chunk
  int64_t count;        // chunks touched; 0 for an empty range
};

ChunkSpan SpanOf(int64_t absolute, int64_t length, int64_t chunk) {
  ChunkSpan s;
  s.skip = absolute % chunk;
  s.first_start = absolute - s.skip;
  s.count = length == 0 ? 0 : (s.skip + length + chunk - 1) / chunk;
  return s;
}

// Sizes may come from the disk: no rounding up that could overflow.
int64_t BlocksFor(int64_t size) { return size / kBlockSize + (size % kBlockSize != 0 ? 1 : 0); }

}  // namespace

StoreEngine::StoreEngine(Env* env)
    : env_(env),
      block_map_(new unsigned char[kBlockMapSize]()),
      record_map_(new unsigned char[kRecordMapSize]()),
      records_(new EntryRecord[kRecordCount]()),
      transfer_buffer_(new unsigned char[kTransferBufferSize]()),
      disk_block_map_(new unsigned char[kBlockMapSize]()),
      disk_record_map_(new unsigned char[kRecordMapSize]()),
      disk_records_(new EntryRecord[kRecordCount]()) {}

StoreEngine::~StoreEngine() = default;

int StoreEngine::SeekDevice(Device* device, int64_t absolute) {
  int err = device->Seek(absolute, SeekFrom::kBegin, nullptr);
  return err == 0 ? kDone : err;
}

bool StoreEngine::OpenChunked(OpenMode mode, int64_t first, std::unique_ptr<Device>* device,
                              AlignedBuffer* bounce) {
  if (env_->Open(device_path_, mode, device) != 0) return false;
  *bounce = AllocateAligned(kBounceSize);
  return *bounce && SeekDevice(device->get(), first) == kDone;
}

int StoreEngine::ReadArea(int64_t area_offset, int32_t length, void* dest, int32_t chunk) {
  if (!open_) return kFailed;
  if (area_offset < 0 || length < 0 || !IsChunkSize(chunk)) return kFailed;
  if (length == 0) return kDone;
  int64_t absolute = 0;
  if (__builtin_add_overflow(area_offset_, area_offset, &absolute) ||
      absolute > INT64_MAX - length - chunk) {
    return kFailed;
  }

  const ChunkSpan span = SpanOf(absolute, length, chunk);
  std::unique_ptr<Device> device;
  AlignedBuffer bounce;
  if (!OpenChunked(OpenMode::kRead, span.first_start, &device, &bounce)) return kFailed;

  auto* out = static_cast<unsigned char*>(dest);
  int64_t wanted = length;
  for (int64_t i = 0; i < span.count; ++i) {
    const int64_t from = i == 0 ? span.skip : 0;
    const int64_t take = std::min<int64_t>(wanted, chunk - from);
    int64_t got = 0;
    if (device->Read(bounce.get(), chunk, &got) != 0) return kFailed;
    // A chunk cut short by the end of the drive is still good when it holds
    // every wanted byte: the area may end closer to the drive's end than one
    // chunk.
    if (got < from + take) return kFailed;
    std::memcpy(out, bounce.get() + from, static_cast<size_t>(take));
    out += take;
    wanted -= take;
  }
  return kDone;
}

int StoreEngine::WriteArea(int64_t area_offset, int32_t length, const void* source) {
  if (!open_) return kFailed;
  if (area_offset < 0 || length < 0) return kFailed;
  if (length == 0) return kDone;

  constexpr int64_t chunk = kChunk128K;
  const ChunkSpan span = SpanOf(area_offset_ + area_offset, length, chunk);
  std::unique_ptr<Device> device;
  AlignedBuffer bounce;
  if (!OpenChunked(OpenMode::kReadWrite, span.first_start, &device, &bounce)) return kFailed;

  const auto* in = static_cast<const unsigned char*>(source);
  int64_t wanted = length;
  for (int64_t i = 0; i < span.count; ++i) {
    const int64_t from = i == 0 ? span.skip : 0;
    const int64_t take = std::min<int64_t>(wanted, chunk - from);
    int64_t got = 0;
    // A chunk that cannot be read whole is not written back: the bytes
    // around the range would be replaced by stale buffer contents.
    if (device->Read(bounce.get(), chunk, &got) != 0 || got != chunk) return kFailed;
    std::memcpy(bounce.get() + from, in, static_cast<size_t>(take));
    if (device->Seek(-chunk, SeekFrom::kCurrent, nullptr) != 0) return kFailed;
    int64_t put = 0;
    if (device->Write(bounce.get(), chunk, &put) != 0 || put != chunk) return kFailed;
    in += take;
    wanted -= take;
  }
  // One flush for the whole range.  A failed flush means the bytes may not
  // be on the drive, so it is a failure, not a success.
  return device->Flush() == 0 ? kDone : kFailed;
}

int StoreEngine::OpenStore(const std::u16string& drive_root, const std::string& device_path,
                           int64_t area_offset, int64_t second_value) {
  if (resolver_) {
    std::u16string name = resolver_(drive_root);
    if (!name.empty()) volume_name_ = name.substr(0, kNameUnits - 1);
  }
  return MountStore(device_path, area_offset, second_value) == kDone ? 0 : 254;
}

int StoreEngine::MountStore(const std::string& device_path, int64_t area_offset,
                            int64_t second_value) {
  last_error_.clear();
  if (device_path.empty() || area_offset < 0 || second_value < 0) {
    last_error_ = "no device path, or a negative area offset";
    return kFailed;
  }
  // Imports write whole sectors at the area's data offsets, so the area
  // must start on a sector of the device.
  std::unique_ptr<Device> device;
  if (int err = env_->Open(device_path, OpenMode::kRead, &device); err != 0) {
    open_ = 0;
    const std::string why = LastOpenFailure();
    last_error_ = "cannot open the device: " + (why.empty() ? std::string(std::strerror(err)) : why);
    return 0;
  }
  const int64_t sector = std::max<int64_t>(512, device->SectorSize());
  const int64_t drive_size = device->Size();
  device.reset();
  if (area_offset % sector != 0) {
    last_error_ = "the area offset " + std::to_string(area_offset) +
                  " is not a multiple of the device's sector size " + std::to_string(sector);
    return kFailed;
  }

  device_path_ = device_path;
  area_offset_ = area_offset;
  second_value_ = second_value;
  // The area ends at its stated length or at the drive's end: no block
  // past that may ever be handed out or read, whatever the map says.
  int64_t area_end = drive_size > area_offset ? drive_size - area_offset : 0;
  if (second_value > 0) area_end = std::min(area_end, second_value);
  area_blocks_ = std::clamp<int64_t>((area_end - kDataAreaOffset) / kBlockSize, 0, kBlockCount);
  open_ = 1;

  for (const MetadataRegion& r : MetadataRegions()) {
    if (ReadArea(r.offset, r.length, r.bytes, kChunk256K) != kDone) {
      open_ = 0;
      last_error_ = "the store's metadata cannot be read";
      return 0;
    }
  }
  const auto memory = MetadataRegions();
  const auto disk = DiskRegions();
  for (std::size_t i = 0; i < memory.size(); ++i) {
    std::memcpy(disk[i].bytes, memory[i].bytes, static_cast<size_t>(memory[i].length));
  }
  return kDone;
}

std::array<StoreEngine::MetadataRegion, 4> StoreEngine::MetadataRegions() {
  return {{{kHeaderOffset, kHeaderSize, header_.bytes},
           {kBlockMapOffset, kBlockMapSize, block_map_.get()},
           {kRecordMapOffset, kRecordMapSize, record_map_.get()},
           {kRecordTableOffset, kRecordTableSize, reinterpret_cast<unsigned char*>(records_.get())}}};
}

std::array<StoreEngine::MetadataRegion, 4> StoreEngine::DiskRegions() {
  return {{{kHeaderOffset, kHeaderSize, disk_header_.bytes},
           {kBlockMapOffset, kBlockMapSize, disk_block_map_.get()},
           {kRecordMapOffset, kRecordMapSize, disk_record_map_.get()},
           {kRecordTableOffset, kRecordTableSize,
            reinterpret_cast<unsigned char*>(disk_records_.get())}}};
}

bool StoreEngine::HasUnsavedChanges() const {
  auto self = const_cast<StoreEngine*>(this);
  const auto memory = self->MetadataRegions();
  const auto disk = self->DiskRegions();
  for (std::size_t i = 0; i < memory.size(); ++i) {
    if (std::memcmp(memory[i].bytes, disk[i].bytes, static_cast<size_t>(memory[i].length)) != 0) {
      return true;
    }
  }
  return false;
}

bool StoreEngine::WriteDifferingChunks(Device* device, unsigned char* bounce, int64_t offset,
                                       int32_t length, const unsigned char* target,
                                       const unsigned char* image, bool* wrote) {
  constexpr int64_t chunk = kChunk128K;
  const ChunkSpan span = SpanOf(area_offset_ + offset, length, chunk);
  int64_t done = 0;  // region bytes looked at so far
  for (int64_t i = 0; i < span.count; ++i) {
    const int64_t start = span.first_start + i * chunk;
    const int64_t from = i == 0 ? span.skip : 0;
    const int64_t take = std::min<int64_t>(length - done, chunk - from);
    const unsigned char* want = target + done;
    const bool differs = std::memcmp(want, image + done, static_cast<size_t>(take)) != 0;
    done += take;
    if (!differs) continue;
    int64_t got = 0;
    if (device->Seek(start, SeekFrom::kBegin, nullptr) != 0) return false;
    // A chunk that cannot be read whole is not written back: the bytes
    // around the region would be replaced by stale buffer contents.
    if (device->Read(bounce, chunk, &got) != 0 || got != chunk) return false;
    std::memcpy(bounce + from, want, static_cast<size_t>(take));
    if (device->Seek(start, SeekFrom::kBegin, nullptr) != 0) return false;
    int64_t put = 0;
    if (device->Write(bounce, chunk, &put) != 0 || put != chunk) return false;
    *wrote = true;
  }
  return true;
}

std::vector<int> StoreEngine::MovedEntries() const {
  // Who links to each entry on the disk: the record and whether through
  // its first-child link.
  struct Referrer {
    int record = 0;
    bool first_child = false;
  };
  std::vector<Referrer> referrer(kRecordCount);
  auto taken_on_disk = [this](int i) { return disk_record_map_[static_cast<std::size_t>(i)] == 1; };
  for (int r = 1; r < kRecordCount; ++r) {
    if (!taken_on_disk(r)) continue;
    const EntryRecord& d = disk_records_[r];
    if (InRange(d.FirstChild)) referrer[static_cast<std::size_t>(d.FirstChild)] = {r, true};
    if (InRange(d.NextSibling)) referrer[static_cast<std::size_t>(d.NextSibling)] = {r, false};
  }
  std::vector<int> moved;
  for (int x = 2; x < kRecordCount; ++x) {
    const auto at = static_cast<std::size_t>(x);
    if (!taken_on_disk(x) || record_map_[at] != 1) continue;
    bool relinked = disk_records_[x].Parent != records_[x].Parent;
    // Still in its folder, but no longer after the same entry: unless that
    // entry was removed, the entry moved within the list.
    const Referrer& q = referrer[at];
    if (!relinked && q.record != 0 && record_map_[static_cast<std::size_t>(q.record)] == 1) {
      const EntryRecord& now = records_[q.record];
      relinked = (q.first_child ? now.FirstChild : now.NextSibling) != x;
    }
    if (relinked) moved.push_back(x);
  }
  return moved;
}

void StoreEngine::UnlinkFromDiskList(std::vector<EntryRecord>* records, int x) const {
  EntryRecord* table = records->data();
  const int parent = table[x].Parent;
  if (!InRange(parent)) return;
  int previous = 0;
  int i = table[parent].FirstChild;
  for (int steps = 0; InRange(i) && i != x && steps < kRecordCount; ++steps) {
    previous = i;
    i = table[i].NextSibling;
  }
  if (i != x) return;
  const int16_t next = InRange(table[x].NextSibling) ? table[x].NextSibling : int16_t{0};
  if (previous != 0) {
    table[previous].NextSibling = next;
  } else {
    table[parent].FirstChild = next;
  }
}

int StoreEngine::SaveStore() {
  if (!open_) return 0;
  if (!HasUnsavedChanges()) return kDone;
  std::unique_ptr<Device> device;
  AlignedBuffer bounce;
  if (!OpenChunked(OpenMode::kReadWrite, 0, &device, &bounce)) return 0;

  // One step: every region brought to its target, then a flush; only then
  // does the disk image take the targets, so a failed step is written again
  // by the next save.
  struct Target {
    int region;  // index into the region tables
    const unsigned char* bytes;
  };
  const auto disk = DiskRegions();
  auto step = [&](std::initializer_list<Target> targets) {
    bool wrote = false;
    for (const Target& t : targets) {
      const MetadataRegion& r = disk[static_cast<std::size_t>(t.region)];
      if (!WriteDifferingChunks(device.get(), bounce.get(), r.offset, r.length, t.bytes, r.bytes,
                                &wrote)) {
        return false;
      }
    }
    if (wrote && device->Flush() != 0) return false;
    for (const Target& t : targets) {
      const MetadataRegion& r = disk[static_cast<std::size_t>(t.region)];
      std::memcpy(r.bytes, t.bytes, static_cast<size_t>(r.length));
    }
    return true;
  };
  enum { kHeader, kBlocks, kRecordMapRegion, kRecords };
  const auto memory = MetadataRegions();

  // 1. Everything used in either state stays or becomes marked; records
  //    that the disk has free get their contents before any link to them.
  std::vector<unsigned char> blocks(disk_block_map_.get(), disk_block_map_.get() + kBlockMapSize);
  for (std::size_t b = 0; b < kBlockMapSize; ++b) {
    if (block_map_[b] != kBlockFree) blocks[b] = block_map_[b];
  }
  std::vector<unsigned char> taken(disk_record_map_.get(), disk_record_map_.get() + kRecordMapSize);
  std::vector<EntryRecord> records(disk_records_.get(), disk_records_.get() + kRecordCount);
  for (int32_t i = 0; i < kRecordMapSize; ++i) {
    const auto at = static_cast<std::size_t>(i);
    if (record_map_[at] == 0) continue;
    taken[at] = record_map_[at];
    if (i < kRecordCount && disk_record_map_[at] == 0) records[at] = records_[at];
  }
  if (!step({{kBlocks, blocks.data()},
             {kRecordMapRegion, taken.data()},
             {kRecords, reinterpret_cast<const unsigned char*>(records.data())}})) {
    return 0;
  }
  // Entries that moved (to another folder, or to another place in their
  // list): their new links must not be on the disk while the old ones
  // still are, or they would stand in two lists.  So they leave their old
  // place first (2a), take their new contents while no list reaches them
  // (2b), and only then are linked where they belong (2).
  std::vector<int> moved = MovedEntries();
  if (!moved.empty()) {
    for (int x : moved) UnlinkFromDiskList(&records, x);
    if (!step({{kRecords, reinterpret_cast<const unsigned char*>(records.data())}})) return 0;
    for (int x : moved) records[static_cast<std::size_t>(x)] = records_[x];
    if (!step({{kRecords, reinterpret_cast<const unsigned char*>(records.data())}})) return 0;
  }
  // 2. The links: entries added become reachable, entries removed
  //    unreachable (their blocks and records still marked).
  if (!step({{kRecords, memory[kRecords].bytes}})) return 0;
  // 3. What was removed is freed; the header's FreeBytes follows.
  if (!step({{kRecordMapRegion, memory[kRecordMapRegion].bytes},
             {kBlocks, memory[kBlocks].bytes},
             {kHeader, memory[kHeader].bytes}})) {
    return 0;
  }
  return kDone;
}

int StoreEngine::AllocateBlocks(int64_t size, int64_t* data_offset) {
  if (size < 0) return kFailed;
  const int64_t count = BlocksFor(size);
  if (count >= kBlockCount) return kFailed;
  if (count == 0) {
    *data_offset = 0;
    return kDone;
  }
  // First fit.  The last start tried is 262143 - count, so block 262143 is
  // never handed out; nor is a block past the end of the data area.
  const int64_t end = AllocatableBlocks();
  const unsigned char* map = block_map_.get();
  int64_t run = 0;
  const unsigned char* on_disk = disk_block_map_.get();
  for (int64_t b = 0; b < end; ++b) {
    run = map[b] == kBlockFree && on_disk[b] != kBlockUsed ? run + 1 : 0;
    if (run == count) {
      const int64_t start = b - count + 1;
      std::memset(block_map_.get() + start, kBlockUsed, static_cast<size_t>(count));
      *data_offset = start * kBlockSize;
      return kDone;
    }
  }
  return kFailed;
}

bool StoreEngine::BlockAvailable(int64_t b) const {
  return b >= 0 && b < AllocatableBlocks() && block_map_[static_cast<size_t>(b)] == kBlockFree &&
         disk_block_map_[static_cast<size_t>(b)] != kBlockUsed;
}

int StoreEngine::TakeBlocks(int64_t data_offset, int64_t size) {
  if (size < 0 || data_offset < 0 || data_offset % kBlockSize != 0) return kFailed;
  const int64_t first = data_offset / kBlockSize;
  const int64_t count = BlocksFor(size);
  for (int64_t b = first; b < first + count; ++b) {
    if (!BlockAvailable(b)) return kFailed;
  }
  if (count > 0) std::memset(block_map_.get() + first, kBlockUsed, static_cast<size_t>(count));
  return kDone;
}

int StoreEngine::FreeBlocks(int64_t size, int64_t data_offset) {
  if (size < 0 || data_offset < 0) return kFailed;
  const int64_t count = BlocksFor(size);
  const int64_t first = data_offset / kBlockSize;
  if (first + count > kBlockCount) return kFailed;
  for (int64_t b = first; b < first + count; ++b) {
    if (block_map_[static_cast<size_t>(b)] != kBlockReserved) block_map_[static_cast<size_t>(b)] = kBlockFree;
  }
  return kDone;
}

}  // namespace tovek
