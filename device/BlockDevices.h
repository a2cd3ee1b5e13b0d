// What the disk library needs to know about the machine's block devices,
// behind a small interface: libudev on a real machine, a fixed list in
// tests.
#ifndef TOVEK_DEVICE_BLOCK_DEVICES_H_
#define TOVEK_DEVICE_BLOCK_DEVICES_H_

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace tovek {

// One whole disk (not a partition).
struct BlockDeviceFacts {
  std::string name;     // kernel name: "sdb"
  std::string devnode;  // "/dev/sdb"
  bool removable = false;
  bool usb = false;     // somewhere below a USB device
  int64_t sectors = 0;  // 512-byte units; 0: no medium
  std::string vendor;   // as the device reports them, untrimmed
  std::string model;
};

class BlockDeviceSource {
 public:
  virtual ~BlockDeviceSource() = default;
  // Every whole disk, in no particular order.
  virtual std::vector<BlockDeviceFacts> Disks() = 0;
  // The kernel name of the disk that holds partition name ("sdb" for
  // "sdb1"); the name itself for a whole disk; empty when unknown.
  virtual std::string DiskOf(const std::string& name) = 0;
};

// Tells when block devices come or go.  fd() becomes readable on a change;
// Drain() reads what is pending and says whether a disk came, went or
// changed its medium.
class BlockDeviceMonitor {
 public:
  virtual ~BlockDeviceMonitor() = default;
  virtual int fd() const = 0;
  virtual bool Drain() = 0;
};

// libudev.  nullptr when udev cannot be used (the library then lists no
// block devices and says so).
std::unique_ptr<BlockDeviceSource> NewUdevBlockDevices();
std::unique_ptr<BlockDeviceMonitor> NewUdevBlockMonitor();

}  // namespace tovek

#endif  // TOVEK_DEVICE_BLOCK_DEVICES_H_
