#include "fuzz/FuzzInput.h"

#include <algorithm>
#include <cstring>

#include "device/DiskDescriptor.h"
#include "store/StoreFormatter.h"

namespace tovek::fuzz {

namespace {

// The shape of verifier mkdisk writes (salt and hash made up: nothing is
// ever hashed while fuzzing).
constexpr const char* kVerifier =
    "$argon2id$v=19$m=65536,t=2,p=1$lOH6EoJ/W6fytGsOxeyv4A$"
    "xdzPeDIyQNoTqMkpbiU91XHfBCK1V9E14pOGM30Q2fU";

struct Field {
  std::size_t input_at;
  const std::string* drive;
  int64_t drive_at;
  std::size_t length;
};

const Field kFields[] = {
    {kDescriptorAt, &kDescriptorDrivePath, kDescriptorOffset, kDescriptorSize},
    {kHeaderAt, &kDrivePath, kAreaOffset + kHeaderOffset, kHeaderSize},
    {kBlockMapAt, &kDrivePath, kAreaOffset + kBlockMapOffset, kMapPrefix},
    {kRecordMapAt, &kDrivePath, kAreaOffset + kRecordMapOffset, kMapPrefix},
    {kRecordsAt, &kDrivePath, kAreaOffset + kRecordTableOffset,
     kRecordsInInput * sizeof(EntryRecord)},
};

}  // namespace

void MakeFreshDrives(TestEnv* env) {
  env->AddDrive(kDrivePath, kAreaOffset + kAreaBytes + kTailBytes, kOutsideFill);
  FormatOptions options;
  options.area_offset = kAreaOffset;
  options.area_bytes = kAreaBytes;
  FormatArea(env, kDrivePath, options);

  env->AddDrive(kDescriptorDrivePath, kAreaOffset + kAreaBytes + kTailBytes, 0);
  DiskDescriptor d;
  d.area_offset = kFirstAreaOffset;
  d.area_bytes = kAreaBytes;
  d.label = "fuzz";
  d.verifier = kVerifier;
  for (int i = 0; i < 16; ++i) d.volume_id[i] = static_cast<unsigned char>(i);
  EncodeDescriptor(d, env->Bytes(kDescriptorDrivePath).data() + kDescriptorOffset);
  env->ClearLog();
}

void ApplyInput(TestEnv* env, const uint8_t* data, std::size_t size) {
  for (const Field& f : kFields) {
    if (size <= f.input_at) break;
    const std::size_t n = std::min(f.length, size - f.input_at);
    std::memcpy(env->Bytes(*f.drive).data() + f.drive_at, data + f.input_at, n);
  }
}

std::vector<uint8_t> CaptureInput(TestEnv* env, const uint8_t ops[kOpsBytes]) {
  std::vector<uint8_t> input(kInputBytes);
  for (const Field& f : kFields) {
    std::memcpy(input.data() + f.input_at, env->Bytes(*f.drive).data() + f.drive_at, f.length);
  }
  std::memcpy(input.data() + kOpsAt, ops, kOpsBytes);
  return input;
}

}  // namespace tovek::fuzz
