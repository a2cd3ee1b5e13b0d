// Raw chunked access to the private area, mount, save and block allocation.
#include "store/StoreEngine.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <memory>
#include <vector>

namespace tovek {

namespace {

bool IsChunkSize(int32_t chunk) {
  return chunk == kChunk16K || chunk == kChunk32K || chunk == kChunk128K || chunk == kChunk256K;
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

Status NoRunFor(int64_t size) {
  return Status::NoRoom("no free run of blocks is large enough for " + std::to_string(size) +
                        " bytes");
}

}  // namespace

Status StoreEngine::SeekDevice(Device* device, int64_t absolute) {
  const int err = device->Seek(absolute, SeekFrom::kBegin, nullptr);
  return err == 0 ? Status::Ok() : PosixError("cannot seek on the device", err);
}

Status StoreEngine::OpenChunked(OpenMode mode, int64_t first, std::unique_ptr<Device>* device,
                                AlignedBuffer* bounce) {
  if (int err = env_->Open(device_path_, mode, device); err != 0) {
    return PosixError("cannot open the device", err);
  }
  *bounce = AllocateAligned(kBounceSize);
  if (!*bounce) return Status::Failure(FailureKind::kOther, "out of memory");
  return SeekDevice(device->get(), first);
}

Status StoreEngine::CheckWritable() const {
  if (!open_) return Status::Refused("no store is open");
  std::unique_ptr<Device> device;
  if (int err = env_->Open(device_path_, OpenMode::kReadWrite, &device); err != 0) {
    return PosixError("cannot open the device for writing", err);
  }
  return Status::Ok();
}

Status StoreEngine::ReadArea(int64_t area_offset, int32_t length, void* dest, int32_t chunk) {
  if (!open_) return Status::Refused("no store is open");
  if (area_offset < 0 || length < 0 || !IsChunkSize(chunk)) {
    return Status::Refused("a negative range or not a chunk size");
  }
  if (length == 0) return Status::Ok();
  int64_t absolute = 0;
  if (__builtin_add_overflow(area_offset_, area_offset, &absolute) ||
      absolute > INT64_MAX - length - chunk) {
    return Status::Refused("the range lies past any drive");
  }

  const ChunkSpan span = SpanOf(absolute, length, chunk);
  std::unique_ptr<Device> device;
  AlignedBuffer bounce;
  if (Status s = OpenChunked(OpenMode::kRead, span.first_start, &device, &bounce); !s.ok()) {
    return s;
  }

  auto* out = static_cast<unsigned char*>(dest);
  int64_t wanted = length;
  for (int64_t i = 0; i < span.count; ++i) {
    const int64_t from = i == 0 ? span.skip : 0;
    const int64_t take = std::min<int64_t>(wanted, chunk - from);
    int64_t got = 0;
    if (int err = device->Read(bounce.get(), chunk, &got); err != 0) {
      return PosixError("reading the device failed", err);
    }
    // A chunk cut short by the end of the drive is still good when it holds
    // every wanted byte: the area may end closer to the drive's end than one
    // chunk.
    if (got < from + take) return Status::Disk("the drive ends before the range");
    std::memcpy(out, bounce.get() + from, static_cast<size_t>(take));
    out += take;
    wanted -= take;
  }
  return Status::Ok();
}

Status StoreEngine::WriteArea(int64_t area_offset, int32_t length, const void* source) {
  if (!open_) return Status::Refused("no store is open");
  if (area_offset < 0 || length < 0) return Status::Refused("a negative range");
  if (length == 0) return Status::Ok();
  // Nothing is written outside the area: not past its end, and the chunks
  // read, changed and written back are cut to the area (which starts and
  // ends on a sector, so what is written stays aligned).
  const int64_t area_start = area_offset_;
  const int64_t area_end = area_offset_ + kDataAreaOffset + area_blocks_ * kBlockSize;
  if (area_offset > area_end - area_start - length) {
    return Status::Refused("the range ends past the area");
  }

  constexpr int64_t chunk = kChunk128K;
  const ChunkSpan span = SpanOf(area_offset_ + area_offset, length, chunk);
  std::unique_ptr<Device> device;
  AlignedBuffer bounce;
  if (Status s = OpenChunked(OpenMode::kReadWrite, span.first_start, &device, &bounce); !s.ok()) {
    return s;
  }

  const auto* in = static_cast<const unsigned char*>(source);
  int64_t at = area_offset_ + area_offset;  // absolute offset of the next byte to write
  int64_t wanted = length;
  for (int64_t i = 0; i < span.count; ++i) {
    const int64_t chunk_start = span.first_start + i * chunk;
    const int64_t lo = std::max(chunk_start, area_start);
    const int64_t piece = std::min(chunk_start + chunk, area_end) - lo;
    const int64_t take = std::min<int64_t>(wanted, chunk_start + chunk - at);
    int64_t got = 0;
    if (Status s = SeekDevice(device.get(), lo); !s.ok()) return s;
    // A piece that cannot be read whole is not written back: the bytes
    // around the range would be replaced by stale buffer contents.
    if (int err = device->Read(bounce.get(), piece, &got); err != 0 || got != piece) {
      return PosixError("reading the device failed", err != 0 ? err : EIO);
    }
    std::memcpy(bounce.get() + (at - lo), in, static_cast<size_t>(take));
    if (Status s = SeekDevice(device.get(), lo); !s.ok()) return s;
    int64_t put = 0;
    if (int err = device->Write(bounce.get(), piece, &put); err != 0 || put != piece) {
      return PosixError("writing the device failed", err != 0 ? err : EIO);
    }
    in += take;
    at += take;
    wanted -= take;
  }
  // One flush for the whole range.  A failed flush means the bytes may not
  // be on the drive, so it is a failure, not a success.
  if (int err = device->Flush(); err != 0) return PosixError("flushing the device failed", err);
  return Status::Ok();
}

Status StoreEngine::OpenStore(const std::u16string& drive_root, const std::string& device_path,
                              int64_t area_offset, int64_t second_value) {
  if (resolver_) {
    std::u16string name = resolver_(drive_root);
    if (!name.empty()) volume_name_ = name.substr(0, kNameUnits - 1);
  }
  return MountStore(device_path, area_offset, second_value);
}

Status StoreEngine::MountStore(const std::string& device_path, int64_t area_offset,
                               int64_t second_value) {
  if (device_path.empty() || area_offset < 0 || second_value < 0) {
    return Status::Refused("no device path, or a negative area offset");
  }
  // Imports write whole sectors at the area's data offsets, so the area
  // must start on a sector of the device.
  std::unique_ptr<Device> device;
  if (int err = env_->Open(device_path, OpenMode::kRead, &device); err != 0) {
    open_ = 0;
    const std::string why = LastOpenFailure();
    if (why.empty()) return PosixError("cannot open the device", err);
    Status failed = PosixError("", err);
    return Status::Failure(failed.kind(), "cannot open the device: " + why);
  }
  const int64_t sector = std::max<int64_t>(512, device->SectorSize());
  const int64_t drive_size = device->Size();
  device.reset();
  if (area_offset % sector != 0) {
    return Status::Refused("the area offset " + std::to_string(area_offset) +
                           " is not a multiple of the device's sector size " +
                           std::to_string(sector));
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
    if (!ReadArea(r.offset, r.length, r.bytes, kChunk256K).ok()) {
      open_ = 0;
      return Status::Disk("the store's metadata cannot be read");
    }
  }
  const auto memory = MetadataRegions();
  const auto disk = DiskRegions();
  for (std::size_t i = 0; i < memory.size(); ++i) {
    std::memcpy(disk[i].bytes, memory[i].bytes, static_cast<size_t>(memory[i].length));
  }
  FinishCutMoves();
  return Status::Ok();
}

std::array<StoreEngine::MetadataRegion, 4> StoreEngine::MetadataRegions() {
  return {
      {{kHeaderOffset, kHeaderSize, header_.bytes},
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

Status StoreEngine::AllocateBlocks(int64_t size, int64_t* data_offset) {
  if (size < 0) return Status::Refused("a negative size");
  const int64_t count = BlocksFor(size);
  if (count >= kBlockCount) return NoRunFor(size);
  if (count == 0) {
    *data_offset = 0;
    return Status::Ok();
  }
  // First fit.  The last start tried is 262143 - count, so block 262143 is
  // never handed out; nor is a block past the end of the data area.
  const int64_t end = AllocatableBlocks();
  const unsigned char* map = block_map_.get();
  const unsigned char* on_disk = disk_block_map_.get();
  for (int64_t b = 0; b < end;) {
    // The used blocks before the next free one are skipped by memchr.
    const void* free_block = std::memchr(map + b, kBlockFree, static_cast<size_t>(end - b));
    if (free_block == nullptr) break;
    const int64_t start = static_cast<const unsigned char*>(free_block) - map;
    b = start;
    while (b < end && b - start < count && map[b] == kBlockFree && on_disk[b] != kBlockUsed) ++b;
    if (b - start == count) {
      std::memset(block_map_.get() + start, kBlockUsed, static_cast<size_t>(count));
      *data_offset = start * kBlockSize;
      return Status::Ok();
    }
    ++b;  // block b ends the run: no run through it fits
  }
  return NoRunFor(size);
}

bool StoreEngine::BlockAvailable(int64_t b) const {
  return b >= 0 && b < AllocatableBlocks() && block_map_[static_cast<size_t>(b)] == kBlockFree &&
         disk_block_map_[static_cast<size_t>(b)] != kBlockUsed;
}

Status StoreEngine::Usage(StoreUsage* usage) const {
  *usage = StoreUsage{};
  if (!IsOpen()) return Status::Refused("no store is mounted");
  usage->capacity = std::max<int64_t>(Capacity(), 0);
  usage->blocks = AllocatableBlocks();
  const unsigned char* map = block_map_.get();
  const unsigned char* on_disk = disk_block_map_.get();
  for (int64_t b = 0; b < usage->blocks; ++b) {
    const auto at = static_cast<std::size_t>(b);
    if (map[at] != kBlockFree) {
      ++usage->blocks_used;
    } else if (on_disk[at] == kBlockUsed) {
      ++usage->blocks_freed;
    } else {
      ++usage->blocks_free;
    }
  }
  usage->bytes_free = usage->blocks_free * kBlockSize;
  usage->records = kRecordCount - 2;
  for (int i = 2; i < kRecordCount; ++i) {
    const auto at = static_cast<std::size_t>(i);
    if (record_map_[at] != 0) {
      ++usage->records_used;
      const EntryRecord& r = records_[at];
      if (record_map_[at] == 1 && r.Kind == kKindFile && RunInsideDataArea(r)) {
        usage->bytes_used = SaturatingAdd(usage->bytes_used, r.Size);
      }
    } else if (RecordAvailable(i)) {
      ++usage->records_free;
    } else {
      ++usage->records_freed;
    }
  }
  return Status::Ok();
}

Status StoreEngine::TakeBlocks(int64_t data_offset, int64_t size) {
  if (size < 0 || data_offset < 0 || data_offset % kBlockSize != 0) {
    return Status::Refused("not a run of whole blocks");
  }
  const int64_t first = data_offset / kBlockSize;
  const int64_t count = BlocksFor(size);
  for (int64_t b = first; b < first + count; ++b) {
    if (!BlockAvailable(b)) return Status::NoRoom("a block of the run is not free");
  }
  if (count > 0) std::memset(block_map_.get() + first, kBlockUsed, static_cast<size_t>(count));
  return Status::Ok();
}

Status StoreEngine::FreeBlocks(int64_t size, int64_t data_offset) {
  if (size < 0 || data_offset < 0) return Status::Refused("a negative run");
  const int64_t count = BlocksFor(size);
  const int64_t first = data_offset / kBlockSize;
  if (first + count > kBlockCount) return Status::Refused("the run ends past the block map");
  for (int64_t b = first; b < first + count; ++b) {
    if (block_map_[static_cast<size_t>(b)] != kBlockReserved)
      block_map_[static_cast<size_t>(b)] = kBlockFree;
  }
  return Status::Ok();
}

}  // namespace tovek
