// Which file systems the system has mounted from a disk or its partitions.
// A disk the system has mounted cannot be held exclusively (O_EXCL gives
// EBUSY), and a user plugging in a stick usually gets its partitions
// mounted on their own; saying which ones, and where, tells the user what
// to unmount.
#ifndef TOVEK_PLATFORM_DISK_MOUNTS_H_
#define TOVEK_PLATFORM_DISK_MOUNTS_H_

#include <sys/types.h>

#include <set>
#include <string>
#include <vector>

namespace tovek {

struct MountedPart {
  std::string source;      // as the mount table names it ("/dev/sdb1")
  std::string mountpoint;  // unescaped
};

// The mounts of /proc/self/mountinfo text whose device number is one of
// devices.
std::vector<MountedPart> MountsOfDevices(const std::string& mountinfo,
                                         const std::set<dev_t>& devices);

// The mounts of the block device at path and of its partitions; empty for
// anything else.
std::vector<MountedPart> MountedPartsOf(const std::string& path);

// What a user reads when a disk is in use (DiskHold gave EBUSY): the
// general text, and for a disk with mounted file systems which ones are
// mounted where.
std::string DiskInUseMessage(const std::string& path);

}  // namespace tovek

#endif  // TOVEK_PLATFORM_DISK_MOUNTS_H_
