// The form of one fuzz input: a disk descriptor and the metadata of a small
// private area, each field in a fixed place, so that mutations land on
// meaningful bytes.  An input shorter than the whole form leaves the rest
// as in a freshly made disk.  The seed maker and the fuzzer share it.
#ifndef TOVEK_FUZZ_FUZZ_INPUT_H_
#define TOVEK_FUZZ_FUZZ_INPUT_H_

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "platform/TestEnv.h"
#include "store/StoreFormat.h"

namespace tovek::fuzz {

// The drive: a prefix, the area (metadata and kDataBlocks blocks), and a
// tail standing for whatever follows the area on a real drive.
inline const std::string kDrivePath = "/dev/fuzz0";
inline const std::string kDescriptorDrivePath = "/dev/fuzz-descriptor";
inline constexpr int64_t kAreaOffset = 4096;
inline constexpr int64_t kDataBlocks = 16;
inline constexpr int64_t kAreaBytes = kDataAreaOffset + kDataBlocks * kBlockSize;
inline constexpr int64_t kTailBytes = 65536;
inline constexpr unsigned char kOutsideFill = 0x77;

// Fields of the input, in this order.
inline constexpr std::size_t kDescriptorAt = 0;            // 512 bytes
inline constexpr std::size_t kHeaderAt = 512;              // 1024
inline constexpr std::size_t kMapPrefix = 64;              // blocks / records 0..63
inline constexpr std::size_t kBlockMapAt = kHeaderAt + kHeaderSize;
inline constexpr std::size_t kRecordMapAt = kBlockMapAt + kMapPrefix;
inline constexpr int kRecordsInInput = 64;
inline constexpr std::size_t kRecordsAt = kRecordMapAt + kMapPrefix;
inline constexpr std::size_t kOpsAt = kRecordsAt + kRecordsInInput * sizeof(EntryRecord);
inline constexpr std::size_t kOpsBytes = 4;  // mkdir parent, import parent, delete index, flags
inline constexpr std::size_t kInputBytes = kOpsAt + kOpsBytes;

// A formatted, empty area on the drive, a valid descriptor on its own
// small drive, and the local file the imports copy.
void MakeFreshDrives(TestEnv* env);
// Replaces the drives' fields by the input's bytes (as many as it has).
void ApplyInput(TestEnv* env, const uint8_t* data, std::size_t size);
// The input that describes the drives as they are now; ops as given.
std::vector<uint8_t> CaptureInput(TestEnv* env, const uint8_t ops[kOpsBytes]);

}  // namespace tovek::fuzz

#endif  // TOVEK_FUZZ_FUZZ_INPUT_H_
