/*
 * Turns a DiskDescriptor into a checksummed 512-byte record and back, and moves that record to and
 * from its fixed place on a drive. ReadDescriptor, WriteDescriptor and DescriptorSlotIsFree share
 * one path: ReadSector opens the device, checks that its sectors suit the place and loads one
 * whole sector into aligned memory. Writing lays the new record over the start of that sector and
 * puts the sector back. Decoding tests magic, checksum, version and then values, so a foreign
 * drive is told apart from a damaged record. Nothing is kept between calls.
 */
#include "device/DiskDescriptor.h"

#include <cerrno>
#include <cstdio>
#include <cstring>

#include <zlib.h>

#include "device/Password.h"
#include "store/StoreFormatter.h"

namespace tovek {

namespace {

constexpr unsigned char kMagic[8] = {'T', 'O', 'V', 'E', 'K', 'D', 'S', 'K'};

// Field positions inside the 512 bytes.
constexpr int kMagicAt = 0;
constexpr int kVersionAt = 8;
constexpr int kSizeAt = 12;
constexpr int kAreaOffsetAt = 16;
constexpr int kAreaBytesAt = 24;
constexpr int kVolumeIdAt = 32;
constexpr int kLabelAt = 48;
constexpr int kVerifierAt = kLabelAt + kLabelBytes;  // 112
constexpr int kChecksumAt = kDescriptorSize - 4;     // 508
// 112 + 128 = 240, so bytes 240 to 507 hold no field; they are written as zeros and still count in
// the checksum.
static_assert(kVerifierAt + kVerifierBytes <= kChecksumAt);

constexpr const char* kNoDescriptorText = "not a Tovek disk (no disk descriptor)";
constexpr const char* kImpossibleValuesText = "disk descriptor holds impossible values";

// CRC-32 (zlib's): catches torn or stray writes.
uint32_t Crc32(const unsigned char* p, std::size_t n) {
  // The inner call with Z_NULL yields zlib's starting value, and the outer call continues from it
  // over the data.
  return static_cast<uint32_t>(::crc32(::crc32(0L, Z_NULL, 0), p, static_cast<uInt>(n)));
}

template <typename T>
void Put(unsigned char* out, int at, T v) {
  // Copying avoids unaligned access into the byte buffer. Integers keep the host's byte order, and
  // T fixes the stored width, which is why callers spell it out even for int constants.
  std::memcpy(out + at, &v, sizeof v);
}
template <typename T>
T Get(const unsigned char* in, int at) {
  T v;
  std::memcpy(&v, in + at, sizeof v);
  return v;
}

// A NUL-terminated text inside a fixed field; false when it has no NUL.
bool FieldText(const unsigned char* in, int at, int width, std::string* out) {
  // The search stops at the field's width, so a field without a NUL cannot run on into the next
  // one.
  const void* nul = std::memchr(in + at, 0, static_cast<std::size_t>(width));
  if (nul == nullptr) return false;
  out->assign(reinterpret_cast<const char*>(in + at),
              static_cast<const unsigned char*>(nul) - (in + at));
  return true;
}

// The descriptor's sector: its size and position for this device.
int OpenSector(Env* env, const std::string& path, OpenMode mode, std::unique_ptr<Device>* device,
               int64_t* sector) {
  if (int err = env->Open(path, mode, device); err != 0) return err;
  *sector = std::max<int64_t>(512, (*device)->SectorSize());
  // Sectors above 4096 bytes would reach past the gap we rely on.
  if (*sector > 4096 || kDescriptorOffset % *sector != 0) return ENOTSUP;
  // The whole sector must fit, not just the record: a drive with 512-byte sectors needs at least
  // 25088 bytes, one with 4096-byte sectors 28672.
  if ((*device)->Size() < kDescriptorOffset + *sector) return ENOSPC;
  return 0;
}

// Opens the device and reads the descriptor's whole sector into *buffer
// (aligned, for O_DIRECT).  0 or an errno value.
int ReadSector(Env* env, const std::string& path, OpenMode mode, std::unique_ptr<Device>* device,
               int64_t* sector, AlignedBuffer* buffer) {
  if (int err = OpenSector(env, path, mode, device, sector); err != 0) return err;
  *buffer = AllocateAligned(static_cast<std::size_t>(*sector));
  if (!*buffer) return ENOMEM;
  if (int err = (*device)->Seek(kDescriptorOffset, SeekFrom::kBegin, nullptr); err != 0) return err;
  int64_t done = 0;
  if (int err = (*device)->Read(buffer->get(), *sector, &done); err != 0) return err;
  // A short read counts as an error, since callers inspect or write back the full sector.
  return done == *sector ? 0 : EIO;
}

// What a failed ReadSector means: sectors that do not suit the descriptor's
// place are refused; the rest is the errno's.
Status SectorError(const std::string& context, int err) {
  // ENOTSUP is what OpenSector answers for an unsuitable sector size.
  if (err == ENOTSUP) {
    return Status::Refused(context +
                           ": the drive's sectors do not suit the disk descriptor's place");
  }
  return PosixError(context, err);
}

}  // namespace

// The text is 42 characters (6 for the prefix, 32 hex digits, 4 dashes), so the 64-byte buffer
// cannot cut it. Bytes are printed in stored order.
std::string DiskDescriptor::VolumeName() const {
  char text[64];
  const unsigned char* v = volume_id;
  std::snprintf(text, sizeof text,
                "tovek-%02x%02x%02x%02x-%02x%02x-%02x%02x-%02x%02x-%02x%02x%02x%02x%02x%02x", v[0],
                v[1], v[2], v[3], v[4], v[5], v[6], v[7], v[8], v[9], v[10], v[11], v[12], v[13],
                v[14], v[15]);
  return text;
}

bool EncodeDescriptor(const DiskDescriptor& d, unsigned char* out) {
  // The strict limit leaves room for the NUL that FieldText needs: a 64-byte field takes at most
  // 63 bytes. A NUL inside the text would cut it short on reading. A refusal leaves out untouched.
  if (d.label.size() >= kLabelBytes || d.label.find('\0') != std::string::npos) return false;
  if (d.verifier.size() >= kVerifierBytes || d.verifier.find('\0') != std::string::npos) {
    return false;
  }
  // Clearing first supplies the NULs after both texts and gives the unused bytes a fixed value.
  std::memset(out, 0, kDescriptorSize);
  std::memcpy(out + kMagicAt, kMagic, sizeof kMagic);
  Put<uint32_t>(out, kVersionAt, kDescriptorVersion);
  Put<uint32_t>(out, kSizeAt, kDescriptorSize);
  Put<int64_t>(out, kAreaOffsetAt, d.area_offset);
  Put<int64_t>(out, kAreaBytesAt, d.area_bytes);
  std::memcpy(out + kVolumeIdAt, d.volume_id, sizeof d.volume_id);
  std::memcpy(out + kLabelAt, d.label.data(), d.label.size());
  std::memcpy(out + kVerifierAt, d.verifier.data(), d.verifier.size());
  // Must come last: it covers bytes 0 to 507, so a field changed afterwards would make the record
  // read as damaged.
  Put<uint32_t>(out, kChecksumAt, Crc32(out, kChecksumAt));
  return true;
}

Status DecodeDescriptor(const unsigned char* in, DiskDescriptor* d) {
  if (std::memcmp(in + kMagicAt, kMagic, sizeof kMagic) != 0) {
    return Status::NotFound(kNoDescriptorText);
  }
  if (Get<uint32_t>(in, kChecksumAt) != Crc32(in, kChecksumAt)) {
    return Status::Damaged("disk descriptor damaged (bad checksum)");
  }
  // Tested after the checksum, so this message is given only for a record that arrived intact.
  if (Get<uint32_t>(in, kVersionAt) != kDescriptorVersion ||
      Get<uint32_t>(in, kSizeAt) != kDescriptorSize) {
    return Status::Damaged("disk descriptor of an unknown version");
  }
  // Filled locally, so *d changes only when the whole record is accepted.
  DiskDescriptor out;
  out.area_offset = Get<int64_t>(in, kAreaOffsetAt);
  out.area_bytes = Get<int64_t>(in, kAreaBytesAt);
  std::memcpy(out.volume_id, in + kVolumeIdAt, sizeof out.volume_id);
  if (!FieldText(in, kLabelAt, kLabelBytes, &out.label) ||
      !FieldText(in, kVerifierAt, kVerifierBytes, &out.verifier)) {
    return Status::Damaged(kImpossibleValuesText);
  }
  // Imports write whole 512-byte sectors, so the area must start on one.
  if (out.area_offset < kFirstAreaOffset || out.area_offset % 512 != 0 ||
      out.area_bytes < kMinAreaBytes || !VerifierWithinLimits(out.verifier)) {
    // The lowest accepted offset is 28672 (24576 + 4096), which is 56 sectors of 512 bytes; 28673
    // fails the remainder test.
    return Status::Damaged(kImpossibleValuesText);
  }
  *d = std::move(out);
  return Status::Ok();
}

Status ReadDescriptor(Env* env, const std::string& path, DiskDescriptor* d) {
  std::unique_ptr<Device> device;
  int64_t sector = 0;
  AlignedBuffer buffer;
  if (ReadSector(env, path, OpenMode::kRead, &device, &sector, &buffer) != 0) {
    return Status::Disk("cannot read the disk descriptor");
  }
  DiskDescriptor read;
  if (Status s = DecodeDescriptor(buffer.get(), &read); !s.ok()) return s;
  // Subtracting instead of adding offset and length keeps huge stored values from overflowing. The
  // first test ensures the difference is not negative.
  if (read.area_bytes > device->Size() || read.area_offset > device->Size() - read.area_bytes) {
    return Status::Damaged(kImpossibleValuesText);
  }
  *d = std::move(read);
  return Status::Ok();
}

Status WriteDescriptor(Env* env, const std::string& path, const DiskDescriptor& d) {
  std::unique_ptr<Device> device;
  int64_t sector = 0;
  AlignedBuffer buffer;
  // Reading first preserves the rest of a larger sector: with 4096-byte sectors, the 3584 bytes
  // after the record go back unchanged.
  if (int err = ReadSector(env, path, OpenMode::kReadWrite, &device, &sector, &buffer); err != 0) {
    return SectorError("writing the disk descriptor", err);
  }
  if (!EncodeDescriptor(d, buffer.get())) {
    return Status::Refused("the label or the password verifier does not fit the disk descriptor");
  }
  int64_t done = 0;
  // The read moved the position, so seek again. Each later step runs only if the one before
  // succeeded, which keeps the first error; success is reported only after the flush.
  int err = device->Seek(kDescriptorOffset, SeekFrom::kBegin, nullptr);
  if (err == 0) err = device->Write(buffer.get(), sector, &done);
  if (err == 0 && done != sector) err = EIO;
  if (err == 0) err = device->Flush();
  return err == 0 ? Status::Ok() : PosixError("writing the disk descriptor", err);
}

Status DescriptorSlotIsFree(Env* env, const std::string& path, bool* free) {
  std::unique_ptr<Device> device;
  int64_t sector = 0;
  AlignedBuffer buffer;
  if (int err = ReadSector(env, path, OpenMode::kRead, &device, &sector, &buffer); err != 0) {
    return SectorError("reading the disk descriptor's place", err);
  }
  DiskDescriptor ours;
  bool zero = true;
  // The whole sector must be zero, not just the record's 512 bytes. Otherwise only a record that
  // decodes fully counts as free, so a damaged descriptor makes the slot taken.
  for (int64_t i = 0; i < sector && zero; ++i) zero = buffer[static_cast<std::size_t>(i)] == 0;
  *free = zero || DecodeDescriptor(buffer.get(), &ours).ok();
  return Status::Ok();
}

}  // namespace tovek
