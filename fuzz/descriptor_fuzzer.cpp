// libFuzzer target: the disk descriptor.  An input is the descriptor's 512
// bytes and one byte of options:
//   bit 0     put the right checksum in bytes 508-511 (so mutations reach
//             the fields behind the checksum)
//   bits 1-2  the drive it is read from: 4 MiB + 32 KiB past the slot with
//             512-byte sectors, the same with 4096-byte sectors, 8 MiB with
//             512-byte sectors, or a drive that ends inside the slot
// It decodes the sector (DecodeDescriptor), reads it through the device
// (ReadDescriptor, DescriptorSlotIsFree) and parses the verifier text.
//
// Beyond "no crash, no sanitizer finding" it checks what a decoded
// descriptor promises: a verifier within limits, an area that starts on a
// sector past the slot and is at least the smallest area, a label that
// encodes again, and that encoding it gives the same descriptor back;
// ReadDescriptor agrees with DecodeDescriptor and keeps the area inside the
// drive.
#include <zlib.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <string>

#include "device/DiskDescriptor.h"
#include "device/Password.h"
#include "fuzz/FuzzInput.h"
#include "platform/TestEnv.h"
#include "store/StoreFormatter.h"

using namespace tovek;
using namespace tovek::fuzz;

namespace {

struct Drive {
  std::string path;
  int64_t bytes;
  int64_t sector;
};
const Drive kDrives[] = {
    {"/dev/desc-small", kFirstAreaOffset + kMinAreaBytes, 0},
    {"/dev/desc-4k", kFirstAreaOffset + kMinAreaBytes, 4096},
    {"/dev/desc-8m", kFirstAreaOffset + 8 * 1048576, 0},
    {"/dev/desc-cut", kDescriptorOffset + 256, 0},
};

TestEnv* TheEnv() {
  static TestEnv* env = [] {
    auto* e = new TestEnv;
    for (const Drive& d : kDrives) {
      e->AddDrive(d.path, d.bytes);
      e->SetSectorSize(d.path, d.sector);
    }
    return e;
  }();
  return env;
}

bool Same(const DiskDescriptor& a, const DiskDescriptor& b) {
  return a.area_offset == b.area_offset && a.area_bytes == b.area_bytes &&
         std::memcmp(a.volume_id, b.volume_id, sizeof a.volume_id) == 0 && a.label == b.label &&
         a.verifier == b.verifier;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
  if (size > kDescriptorSize + 1) return -1;
  unsigned char sector[kDescriptorSize] = {};
  std::memcpy(sector, data, std::min<std::size_t>(size, kDescriptorSize));
  const uint8_t options = size > kDescriptorSize ? data[kDescriptorSize] : 0;
  if ((options & 1) != 0) {
    const auto crc = static_cast<uint32_t>(
        ::crc32(::crc32(0L, Z_NULL, 0), sector, static_cast<uInt>(kDescriptorSize - 4)));
    std::memcpy(sector + kDescriptorSize - 4, &crc, sizeof crc);
  }
  // The parser on its own, on the text where the verifier lies.
  (void)VerifierWithinLimits(
      std::string(reinterpret_cast<const char*>(sector) + 112,
                  strnlen(reinterpret_cast<const char*>(sector) + 112, kVerifierBytes)));

  DiskDescriptor decoded;
  const bool decodes = DecodeDescriptor(sector, &decoded).ok();
  if (decodes) {
    if (!VerifierWithinLimits(decoded.verifier)) Fail("a decoded verifier is out of limits");
    if (decoded.area_offset < kFirstAreaOffset || decoded.area_offset % 512 != 0 ||
        decoded.area_bytes < kMinAreaBytes) {
      Fail("a decoded area starts before the slot's end, off a sector, or is too small");
    }
    (void)decoded.VolumeName();
    unsigned char again[kDescriptorSize];
    if (!EncodeDescriptor(decoded, again)) Fail("a decoded descriptor does not encode");
    DiskDescriptor round;
    if (!DecodeDescriptor(again, &round).ok() || !Same(decoded, round)) {
      Fail("a descriptor encoded again does not decode to itself");
    }
  }

  TestEnv* env = TheEnv();
  env->ClearLog();  // the log of transfers would grow with every run
  const Drive& drive = kDrives[(options >> 1) & 3];
  std::vector<unsigned char>& bytes = env->Bytes(drive.path);
  const auto room = static_cast<std::size_t>(
      std::clamp<int64_t>(drive.bytes - kDescriptorOffset, 0, kDescriptorSize));
  std::memcpy(bytes.data() + kDescriptorOffset, sector, room);
  DiskDescriptor read;
  if (ReadDescriptor(env, drive.path, &read).ok()) {
    if (!decodes || !Same(decoded, read)) {
      Fail("ReadDescriptor accepted what DecodeDescriptor did not give");
    }
    if (read.area_bytes > drive.bytes || read.area_offset > drive.bytes - read.area_bytes) {
      Fail("ReadDescriptor accepted an area past the drive's end");
    }
  }
  bool free = false;
  // Only that it does not crash or read outside its slot: a refusal is
  // part of the run.
  DescriptorSlotIsFree(env, drive.path, &free).IgnoreError();
  return 0;
}
