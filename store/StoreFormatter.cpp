// Prepares a fresh private area: header, maps and an empty root folder.
#include "store/StoreFormatter.h"

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "store/StoreFormat.h"

namespace tovek {

int64_t CapacityForArea(int64_t area_bytes) {
  if (area_bytes < kMinAreaBytes) return 0;
  const int64_t blocks = std::min<int64_t>((area_bytes - kDataAreaOffset) / kBlockSize, kUsableBlocks);
  return blocks * kBlockSize;
}

int FormatArea(Env* env, const std::string& device_path, const FormatOptions& options) {
  std::unique_ptr<Device> device;
  if (int err = env->Open(device_path, OpenMode::kReadWrite, &device); err != 0) return err;
  const int64_t sector = std::max<int64_t>(512, device->SectorSize());
  const int64_t offset = options.area_offset;
  if (offset < 0 || offset % sector != 0) return EINVAL;
  const int64_t available = device->Size() - offset;
  const int64_t area = options.area_bytes > 0 ? options.area_bytes : available;
  if (area < kMinAreaBytes || area > available) return EINVAL;

  // The whole metadata (4 MiB) is written in one piece: a multiple of any
  // sector size, so it suits O_DIRECT as it is.
  AlignedBuffer meta = AllocateAligned(kDataAreaOffset);
  if (!meta) return ENOMEM;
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

  if (int err = device->Seek(offset, SeekFrom::kBegin, nullptr); err != 0) return err;
  int64_t put = 0;
  if (int err = device->Write(meta.get(), kDataAreaOffset, &put); err != 0) return err;
  if (put != kDataAreaOffset) return EIO;
  return device->Flush();
}

}  // namespace tovek
