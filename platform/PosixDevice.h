// The Linux Device on an open descriptor, shared by PosixEnv and DiskHold.
#ifndef TOVEK_PLATFORM_POSIX_DEVICE_H_
#define TOVEK_PLATFORM_POSIX_DEVICE_H_

#include <memory>

#include "platform/Device.h"

namespace tovek {

// Wraps fd (owned from now on, closed by the Device) after asking the
// system for its kind, sector size and size.  The Device keeps its own
// position and transfers with pread/pwrite, so several Devices on
// duplicates of one descriptor never move each other.  0 or an errno (fd is
// closed then).
int MakePosixDevice(int fd, std::unique_ptr<Device>* device);

}  // namespace tovek

#endif  // TOVEK_PLATFORM_POSIX_DEVICE_H_
