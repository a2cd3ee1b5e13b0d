// The checksum of a file's contents, kept in the 16 bytes at offset 240 of
// its record (EntryRecord::Extension), which readers that do not know it
// ignore:
//
//   offset  width  field
//   0       2      tag "TC" (0x54 0x43)
//   2       1      version, 1
//   3       5      the file's Size, low 40 bits (little-endian)
//   8       8      XXH3-64 of the Size bytes of contents, seed 0 (little-endian)
//
// A record carries a checksum only when it is a file, the tag and version
// match, and the 40 size bits equal its Size: zero bytes, another
// program's bytes, and a record whose size another writer changed all
// read as "no checksum", never as damage.  Folders keep none.
#ifndef TOVEK_STORE_CONTENT_SUM_H_
#define TOVEK_STORE_CONTENT_SUM_H_

#include <cstddef>
#include <cstdint>
#include <memory>

#include "store/StoreFormat.h"

namespace tovek {

inline constexpr unsigned char kSumTag0 = 'T';
inline constexpr unsigned char kSumTag1 = 'C';
inline constexpr unsigned char kSumVersion = 1;

// What a file's contents are known to be.
enum class ContentState {
  kNoChecksum,  // the record carries none (or one that is not its own)
  kSound,       // read whole, and its checksum matched
  kDamaged,     // read whole, and its checksum did not match
};

// The checksum record carries for its contents: true (and *sum set) only
// when it carries one that belongs to it (see above).
bool StoredSum(const EntryRecord& record, uint64_t* sum);
// Gives a file record the checksum sum for its present Size.
void SetStoredSum(EntryRecord* record, uint64_t sum);
// Takes the checksum away: the 16 bytes become zero.
void ClearStoredSum(EntryRecord* record);

// XXH3-64 over bytes fed in pieces.
class ContentHasher {
 public:
  ContentHasher();
  ~ContentHasher();
  ContentHasher(const ContentHasher&) = delete;
  ContentHasher& operator=(const ContentHasher&) = delete;
  void Reset();
  void Update(const void* data, std::size_t length);
  uint64_t Digest() const;
  // The checksum of one whole piece of bytes.
  static uint64_t Of(const void* data, std::size_t length);

 private:
  struct State;
  std::unique_ptr<State> state_;
};

}  // namespace tovek

#endif  // TOVEK_STORE_CONTENT_SUM_H_
