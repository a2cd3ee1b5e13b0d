// Prepares a fresh private area: header, maps and an empty root folder.
#include "store/StoreFormatter.h"

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "store/StoreFormat.h"

namespace tovek {

int64_t CapacityForArea(int64_t area_bytes) {
  if (area_bytes < kMinAreaBytes) return 0;
  const int64_t blocks =
      std::min<int64_t>((area_bytes - kDataAreaOffset) / kBlockSize, kUsableBlocks);
  return blocks * kBlockSize;
}

Status FormatArea(Env* env, const std::string& device_path, const FormatOptions& options) {
  std::unique_ptr<Device> device;
  if (int err = env->Open(device_path, OpenMode::kReadWrite, &device); err != 0) {
    return PosixError("cannot open " + device_path, err);
  }
  const int64_t sector = std::max<int64_t>(512, device->SectorSize());
  const int64_t offset = options.area_offset;
  if (offset < 0 || offset % sector != 0) {
    return Status::Refused("the area offset is not a multiple of the sector size " +
                           std::to_string(sector));
  }
  const int64_t available = device->Size() - offset;
  const int64_t area = options.area_bytes > 0 ? options.area_bytes : available;
  if (area < kMinAreaBytes || area > available) {
    return Status::Refused("the area is smaller than " + std::to_string(kMinAreaBytes) +
                           " bytes or ends past the drive");
  }

  // The whole metadata (4 MiB) is written in one piece: a multiple of any
  // sector size, so it suits O_DIRECT as it is.
  AlignedBuffer meta = AllocateAligned(kDataAreaOffset);
  if (!meta) return Status::Failure(FailureKind::kOther, "out of memory");
  std::memset(meta.get(), 0, kDataAreaOffset);

  auto* header = reinterpret_cast<StoreHeader*>(meta.get() + kHeaderOffset);
  for (int i = 0; i < kHeaderSize; ++i) {
    header->bytes[i] = static_cast<unsigned char>(options.pattern_seed + i);
  }
  const int64_t capacity = CapacityForArea(area);
  header->SetCapacity(capacity);
  header->SetFreeBytes(capacity);

  // Blocks past the end of the area are reserved so they are never handed
  // out: the data area of a small disk is shorter than the map.
  unsigned char* block_map = meta.get() + kBlockMapOffset;
  const int64_t blocks = capacity / kBlockSize;
  std::memset(block_map + blocks, kBlockReserved, static_cast<size_t>(kBlockCount - blocks));

  unsigned char* record_map = meta.get() + kRecordMapOffset;
  record_map[kRootIndex] = 1;

  auto* records = reinterpret_cast<EntryRecord*>(meta.get() + kRecordTableOffset);
  records[kRootIndex].Kind = kKindFolder;

  if (int err = device->Seek(offset, SeekFrom::kBegin, nullptr); err != 0) {
    return PosixError("cannot seek on " + device_path, err);
  }
  int64_t put = 0;
  int err = device->Write(meta.get(), kDataAreaOffset, &put);
  if (err == 0 && put != kDataAreaOffset) err = EIO;
  if (err == 0) err = device->Flush();
  if (err != 0) return PosixError("writing " + device_path + " failed", err);
  return Status::Ok();
}

}  // namespace tovek
