/*
 * Ties a checksum to a file record and computes it with xxHash. The sum is written beside the low
 * 40 bits of the record's size, and reading it back compares the two first. Contents are hashed in
 * pieces by a reset, updates in file order and a digest, or in one call when they are already in
 * memory.
 */
#include "store/ContentSum.h"

#include <xxhash.h>
#if defined(__x86_64__)
// The library picks the widest vector unit the processor has at run time
// (AVX-512, AVX2 or SSE2): about four times the speed of the plain calls.
#include <xxh_x86dispatch.h>
#endif

#include <cstring>

namespace tovek {

namespace {

constexpr std::size_t kSizeAt = 3;
constexpr std::size_t kSizeBytes = 5;
constexpr std::size_t kHashAt = 8;

}  // namespace

bool StoredSum(const EntryRecord& record, uint64_t* sum) {
  const unsigned char* x = record.Extension;
  if (record.Kind != kKindFile || x[0] != kSumTag0 || x[1] != kSumTag1 || x[2] != kSumVersion) {
    return false;
  }
  uint64_t size_bits = 0;
  // The five bytes land in the low end of the zeroed integer, so a size of 2^40 + 7 is stored and
  // compared as 7.
  std::memcpy(&size_bits, x + kSizeAt, kSizeBytes);
  if (record.Size < 0 || size_bits != (static_cast<uint64_t>(record.Size) & 0xFFFFFFFFFFull)) {
    return false;
  }
  std::memcpy(sum, x + kHashAt, sizeof *sum);
  return true;
}

// Size must be final before this call, since a later change makes StoredSum return false.
void SetStoredSum(EntryRecord* record, uint64_t sum) {
  unsigned char* x = record->Extension;
  x[0] = kSumTag0;
  x[1] = kSumTag1;
  x[2] = kSumVersion;
  const uint64_t size_bits = static_cast<uint64_t>(record->Size) & 0xFFFFFFFFFFull;
  std::memcpy(x + kSizeAt, &size_bits, kSizeBytes);
  std::memcpy(x + kHashAt, &sum, sizeof sum);
}

void ClearStoredSum(EntryRecord* record) {
  std::memset(record->Extension, 0, sizeof record->Extension);
}

struct ContentHasher::State {
  XXH3_state_t* xxh = XXH3_createState();
  ~State() { XXH3_freeState(xxh); }
};

ContentHasher::ContentHasher() : state_(new State) { Reset(); }

// Defined here because unique_ptr needs the complete State to delete it.
ContentHasher::~ContentHasher() = default;

void ContentHasher::Reset() { XXH3_64bits_reset(state_->xxh); }

void ContentHasher::Update(const void* data, std::size_t length) {
  XXH3_64bits_update(state_->xxh, data, length);
}

uint64_t ContentHasher::Digest() const { return XXH3_64bits_digest(state_->xxh); }

uint64_t ContentHasher::Of(const void* data, std::size_t length) {
  return XXH3_64bits(data, length);
}

}  // namespace tovek
