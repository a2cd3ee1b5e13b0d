// DiskDescriptor: our own small record that marks a drive or image as a
// Tovek disk and tells where its private area lies.  It sits in one 512-byte
// slot at byte 24576, in the gap that every common partitioning leaves
// unused (see docs/DISK-FORMAT.md for the layout and why it is safe there).
#ifndef TOVEK_DEVICE_DISK_DESCRIPTOR_H_
#define TOVEK_DEVICE_DISK_DESCRIPTOR_H_

#include <cstdint>
#include <string>

#include "platform/Device.h"
#include "store/Status.h"

namespace tovek {

inline constexpr int64_t kDescriptorOffset = 24576;
inline constexpr int kDescriptorSize = 512;
inline constexpr uint32_t kDescriptorVersion = 1;
inline constexpr int kLabelBytes = 64;      // UTF-8 with its NUL
inline constexpr int kVerifierBytes = 128;  // crypto_pwhash_STRBYTES
// Nothing of the area may come before this: the descriptor's sector on a
// drive with 4096-byte sectors ends here.
inline constexpr int64_t kFirstAreaOffset = kDescriptorOffset + 4096;

struct DiskDescriptor {
  int64_t area_offset = 0;  // AreaOffset: absolute byte offset of the area
  int64_t area_bytes = 0;   // the second value: the area's length in bytes
  unsigned char volume_id[16] = {};
  std::string label;     // UTF-8, at most kLabelBytes - 1 bytes
  std::string verifier;  // Argon2id string from crypto_pwhash_str

  // The volume id as text, used as StoreVolumeName:
  // "tovek-xxxxxxxx-xxxx-xxxx-xxxx-xxxxxxxxxxxx".
  std::string VolumeName() const;
};

// Writes the 512-byte form.  False when the label or verifier does not fit.
bool EncodeDescriptor(const DiskDescriptor& descriptor, unsigned char* out512);
// Reads the 512-byte form.  kNotFound: no magic, not a Tovek disk;
// kDamaged: a bad checksum, an unknown version, or a value that is
// impossible (the message says which, in words a user can read).
Status DecodeDescriptor(const unsigned char* in512, DiskDescriptor* descriptor);

// Sector-aligned I/O through the platform seam (block devices use
// O_DIRECT).  Reading also checks that the area lies inside the device
// (kDamaged otherwise); kDisk when the sector cannot be read.
Status ReadDescriptor(Env* env, const std::string& path, DiskDescriptor* descriptor);
// Read-modify-write of the descriptor's sector.  kRefused: sectors that do
// not suit the descriptor's place, or fields that do not fit; kNoRoom: the
// drive ends before it; otherwise the device's errno.
Status WriteDescriptor(Env* env, const std::string& path, const DiskDescriptor& descriptor);
// *free: the descriptor's slot holds only zero bytes (or our own
// descriptor); a drive whose slot holds anything else is not ours to use.
// A failure when the slot cannot be read.
Status DescriptorSlotIsFree(Env* env, const std::string& path, bool* free);

}  // namespace tovek

#endif  // TOVEK_DEVICE_DISK_DESCRIPTOR_H_
