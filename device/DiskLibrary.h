// The disk library: the calls the program makes to find disks, read their
// geometry, check the password and keep the activity log.  The Linux
// implementation (LinuxDiskLibrary) stands behind it; tests use fakes.
// Callers use the named calls (ListDisks, DiskNumber, ReadDiskGeometry,
// OpenActivityLog, ...), which answer with a Status; they are the one
// adapter over the virtual calls of the original shapes that
// implementations provide.
#ifndef TOVEK_DEVICE_DISK_LIBRARY_H_
#define TOVEK_DEVICE_DISK_LIBRARY_H_

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "store/StoreEngine.h"

namespace tovek {

// One listed disk: Id -1 marks an empty slot.  The text's second character
// is the disk's drive letter and the first colon follows it, for example
// "(H:) demo.img 64 MiB".
struct UsbDiskSlot {
  int32_t Id;
  char16_t Text[260];
};
static_assert(sizeof(UsbDiskSlot) == 524);

// Disk information, 512 bytes.  Bytes 49-56 the area offset, 57-64 the
// second value (little-endian, signed 64-bit).  Bytes 8..47 and the length
// at 48 (a password field) are never filled: the password is
// checked with VerifyPassword and never leaves the library.
struct DiskEncryptInfo {
  unsigned char bytes[512];

  int64_t AreaOffset() const { return Get(49); }
  int64_t SecondValue() const { return Get(57); }
  void SetAreaOffset(int64_t v) { std::memcpy(bytes + 49, &v, 8); }
  void SetSecondValue(int64_t v) { std::memcpy(bytes + 57, &v, 8); }

 private:
  int64_t Get(std::size_t at) const {
    int64_t v;
    std::memcpy(&v, bytes + at, 8);
    return v;
  }
};
static_assert(sizeof(DiskEncryptInfo) == 512);

// Where a disk's private area lies.
struct DiskGeometry {
  int64_t area_offset = 0;  // absolute byte offset of the area on the drive
  int64_t area_length = 0;  // the area's length in bytes; 0 when unknown
};

inline constexpr int kMaxDiskSlots = 10;
inline constexpr int kMaxPasswordUnits = 20;
inline constexpr int kDriveTypeListable = 255;

class DiskLibrary : public ActivityLog {
 public:
  ~DiskLibrary() override = default;

  // ---- The named calls ----
  // Fills all count slots (at most 10), empty ones with Id -1; how many
  // disks are listed.
  int ListDisks(UsbDiskSlot* listed, int count) { return GetCurUsbMassNum(listed, count); }
  // The number (see DevicePathForNumber) of the disk whose drive text is
  // drive (the letter alone or letter and colon); kNotFound when none.
  Status DiskNumber(const std::u16string& drive, uint32_t* number) {
    uint32_t out1 = 0, out2 = 0, out3 = 0, out4 = 0;
    if (GetNVLVolInfo(drive, &out1, &out2, &out3, &out4) != 0 || out4 != 0) {
      return Status::NotFound("no disk has this drive letter");
    }
    *number = out3;
    return Status::Ok();
  }
  // Where the private area of the disk with that letter lies; kNotFound
  // when no disk has it.
  Status ReadDiskGeometry(char16_t letter, DiskGeometry* geometry) {
    DiskEncryptInfo info{};
    if (GetDiskEncryptInfo(letter, &info) != 0) {
      return Status::NotFound("no disk has this drive letter");
    }
    geometry->area_offset = info.AreaOffset();
    geometry->area_length = info.SecondValue();
    return Status::Ok();
  }
  // True when the local file picker may list the mounted volume at
  // mount_point (a real local file system, not the chosen disk).
  bool VolumeListable(const std::string& mount_point) {
    return DZGetDriveTypeEx(mount_point, 1) == kDriveTypeListable;
  }
  // Opens the activity log for appending (kActivityLog when it cannot be).
  Status OpenActivityLog(char16_t letter) {
    if (NvInitInSideLog(letter) != 0) {
      return Status::Failure(FailureKind::kActivityLog,
                             "the activity log cannot be opened for appending");
    }
    return Status::Ok();
  }
  // Appends what is kept, makes it durable and closes the log.
  Status CloseActivityLog() {
    if (CloseInsideFileLog() != 0) {
      return Status::Failure(FailureKind::kActivityLog,
                             "the activity log could not be written to the disk");
    }
    return Status::Ok();
  }

  // Fills all count slots (at most 10), empty ones with Id -1.
  virtual int GetCurUsbMassNum(UsbDiskSlot* slots, int count) = 0;
  // drive: the letter alone or letter and colon.  0 with *out4 == 0 on
  // success; *out3 is the disk's number (see DevicePathForNumber).
  virtual int GetNVLVolInfo(const std::u16string& drive, uint32_t* out1, uint32_t* out2,
                            uint32_t* out3, uint32_t* out4) = 0;
  // Fills the area offset and the second value of the disk with that letter.
  virtual int GetDiskEncryptInfo(char16_t letter, DiskEncryptInfo* info) = 0;
  // 255 when the local file picker may list the mounted volume at
  // mount_point (a real local file system, not the chosen disk).
  virtual int DZGetDriveTypeEx(const std::string& mount_point, int one) = 0;
  // Activity log.  0: ready; non-zero: cannot be opened for appending.
  virtual int NvInitInSideLog(char16_t letter) = 0;
  // (AddInsideFileLog comes from ActivityLog.)
  virtual int CloseInsideFileLog() = 0;

  // The device path (block device or image file) of a disk number; empty
  // for an unknown number.
  virtual std::string DevicePathForNumber(uint32_t number) = 0;
  // Constant-time check of a password (UTF-16 units, no folding) against
  // the disk's verifier.  True only on a match.
  virtual bool VerifyPassword(char16_t letter, const std::u16string& password) = 0;
  // The disk's volume id, used as StoreVolumeName; empty when unknown.
  virtual std::u16string VolumeName(char16_t letter) = 0;
  // Why disks were left out of the last GetCurUsbMassNum (one sentence
  // each, such as a USB disk that udisks2 refused to open); none by default.
  virtual std::vector<std::string> DiscoveryProblems() const { return {}; }
};

}  // namespace tovek

#endif  // TOVEK_DEVICE_DISK_LIBRARY_H_
