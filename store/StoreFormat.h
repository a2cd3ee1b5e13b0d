// On-disk layout of the private area.  All multi-byte integers are
// little-endian; the structures below are used directly as the bytes on the
// disk, which is sound on the little-endian hosts we build for.
#ifndef TOVEK_STORE_STORE_FORMAT_H_
#define TOVEK_STORE_STORE_FORMAT_H_

#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>

namespace tovek {

static_assert(std::endian::native == std::endian::little,
              "the store format is read and written as native little-endian");

// Regions, as offsets from the start of the private area.
inline constexpr int64_t kHeaderOffset = 0;
inline constexpr int32_t kHeaderSize = 1024;
inline constexpr int64_t kBlockMapOffset = 0x400;
inline constexpr int32_t kBlockMapSize = 0x40000;
inline constexpr int64_t kRecordMapOffset = 0xC0000;
inline constexpr int32_t kRecordMapSize = 0x40000;
inline constexpr int64_t kRecordTableOffset = 0x100000;
inline constexpr int32_t kRecordTableSize = 0x300000;
inline constexpr int64_t kDataAreaOffset = 0x400000;

inline constexpr int64_t kBlockSize = 32768;
inline constexpr int32_t kBlockCount = 262144;    // bytes in the block map
inline constexpr int32_t kUsableBlocks = 262143;  // the last block is never handed out
inline constexpr int32_t kRecordCount = 12288;
inline constexpr int32_t kRecordSize = 256;
inline constexpr int kRootIndex = 1;
inline constexpr int kNameUnits = 100;  // 99 characters and the NUL

// Chunk sizes used by ReadArea / WriteArea.
inline constexpr int32_t kChunk16K = 0x4000;
inline constexpr int32_t kChunk32K = 0x8000;
inline constexpr int32_t kChunk128K = 0x20000;
inline constexpr int32_t kChunk256K = 0x40000;
inline constexpr int32_t kBounceSize = 0x40000;
inline constexpr int32_t kTransferBufferSize = 524288;  // export, one piece at a time

// Block map values.
inline constexpr unsigned char kBlockFree = 0;
inline constexpr unsigned char kBlockUsed = 1;
inline constexpr unsigned char kBlockReserved = 2;

// Entry kinds.
inline constexpr uint16_t kKindFile = 1;
inline constexpr uint16_t kKindFolder = 2;

// Adds without overflowing: sizes and offsets come from the disk, so a sum
// of them saturates at the int64 limits instead of wrapping.
inline int64_t SaturatingAdd(int64_t a, int64_t b) {
  int64_t sum;
  if (__builtin_add_overflow(a, b, &sum)) return b > 0 ? INT64_MAX : INT64_MIN;
  return sum;
}

// The 1024-byte header.  Only Capacity and FreeBytes are understood; every
// other byte is carried through unchanged.
struct StoreHeader {
  unsigned char bytes[kHeaderSize];

  int64_t Capacity() const { return Get(kCapacityAt); }
  void SetCapacity(int64_t v) { Set(kCapacityAt, v); }
  int64_t FreeBytes() const { return Get(kFreeBytesAt); }
  void SetFreeBytes(int64_t v) { Set(kFreeBytesAt, v); }

  static constexpr std::size_t kCapacityAt = 208;
  static constexpr std::size_t kFreeBytesAt = 216;

 private:
  int64_t Get(std::size_t at) const {
    int64_t v;
    std::memcpy(&v, bytes + at, sizeof v);
    return v;
  }
  void Set(std::size_t at, int64_t v) { std::memcpy(bytes + at, &v, sizeof v); }
};
static_assert(sizeof(StoreHeader) == 1024);

// One 256-byte directory record; index = position in the record table.
struct EntryRecord {
  char16_t Name[kNameUnits];  // UTF-16 units, NUL-terminated
  unsigned char Reserved1[14];
  uint16_t Kind;  // 1 file, 2 folder
  int16_t Parent;
  int16_t FirstChild;          // 0 = none
  int16_t NextSibling;         // 0 = last
  unsigned char Reserved2[2];  // 0, or the folder a save is moving it to (MoveMark)
  int64_t DataOffset;          // inside the data area, multiple of 32768
  int64_t Size;                // bytes; 0 for folders
  // Zero in records the engine creates without contents; a file's
  // contents checksum otherwise (store/ContentSum.h).  Other bytes found
  // here are carried through unchanged.
  unsigned char Extension[16];
};
static_assert(sizeof(EntryRecord) == 256);
static_assert(offsetof(EntryRecord, Name) == 0);
static_assert(offsetof(EntryRecord, Reserved1) == 200);
static_assert(offsetof(EntryRecord, Kind) == 214);
static_assert(offsetof(EntryRecord, Parent) == 216);
static_assert(offsetof(EntryRecord, FirstChild) == 218);
static_assert(offsetof(EntryRecord, NextSibling) == 220);
static_assert(offsetof(EntryRecord, DataOffset) == 224);
static_assert(offsetof(EntryRecord, Size) == 232);
static_assert(offsetof(EntryRecord, Extension) == 240);
static_assert(kRecordCount * sizeof(EntryRecord) == kRecordTableSize);

// While a save moves an entry to another folder (or to the end of its own),
// the record carries the destination folder in its two bytes at 222; 0
// otherwise.  A store cut during the move is recognised by it at mount.
inline int16_t MoveMark(const EntryRecord& r) {
  int16_t v;
  std::memcpy(&v, r.Reserved2, sizeof v);
  return v;
}
inline void SetMoveMark(EntryRecord* r, int16_t folder) {
  std::memcpy(r->Reserved2, &folder, sizeof folder);
}

}  // namespace tovek

#endif  // TOVEK_STORE_STORE_FORMAT_H_
