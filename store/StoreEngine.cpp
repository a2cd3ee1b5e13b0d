// Raw chunked access to the private area, mount, save and block allocation.
#include "store/StoreEngine.h"

#include <algorithm>
#include <cstring>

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

int64_t BlocksFor(int64_t size) { return (size + kBlockSize - 1) / kBlockSize; }

}  // namespace

StoreEngine::StoreEngine(Env* env)
    : env_(env),
      block_map_(new unsigned char[kBlockMapSize]()),
      record_map_(new unsigned char[kRecordMapSize]()),
      records_(new EntryRecord[kRecordCount]()),
      transfer_buffer_(new unsigned char[kTransferBufferSize]()) {}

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

  const ChunkSpan span = SpanOf(area_offset_ + area_offset, length, chunk);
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
  device.reset();
  if (area_offset % sector != 0) {
    last_error_ = "the area offset " + std::to_string(area_offset) +
                  " is not a multiple of the device's sector size " + std::to_string(sector);
    return kFailed;
  }

  device_path_ = device_path;
  area_offset_ = area_offset;
  second_value_ = second_value;
  open_ = 1;

  for (const MetadataRegion& r : MetadataRegions()) {
    if (ReadArea(r.offset, r.length, r.bytes, kChunk256K) != kDone) {
      open_ = 0;
      last_error_ = "the store's metadata cannot be read";
      return 0;
    }
  }
  return kDone;
}

std::array<StoreEngine::MetadataRegion, 4> StoreEngine::MetadataRegions() {
  return {{{kHeaderOffset, kHeaderSize, header_.bytes},
           {kBlockMapOffset, kBlockMapSize, block_map_.get()},
           {kRecordMapOffset, kRecordMapSize, record_map_.get()},
           {kRecordTableOffset, kRecordTableSize, reinterpret_cast<unsigned char*>(records_.get())}}};
}

int StoreEngine::SaveStore() {
  for (const MetadataRegion& r : MetadataRegions()) {
    if (WriteArea(r.offset, r.length, r.bytes) != kDone) return 0;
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
  // never handed out.
  const int64_t last_start = kUsableBlocks - count;
  const unsigned char* map = block_map_.get();
  int64_t run = 0;
  for (int64_t b = 0; b <= last_start + count - 1; ++b) {
    run = map[b] == kBlockFree ? run + 1 : 0;
    if (run == count) {
      const int64_t start = b - count + 1;
      std::memset(block_map_.get() + start, kBlockUsed, static_cast<size_t>(count));
      *data_offset = start * kBlockSize;
      return kDone;
    }
  }
  return kFailed;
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
