// DiskHold: one program's claim on one disk for as long as it works on it
// (the desktop program from unlock to end, a tovek-cli command for its run).
//
// A writer holds the disk exclusively: a block device is opened with
// O_EXCL, which the kernel refuses while another program holds it that way
// or the system has mounted it, and the descriptor carries an exclusive
// flock, on block devices and image files alike.  A reader takes a shared
// flock, so it is refused while a writer holds the disk and keeps writers
// out while it reads.  Both go with the open file description: closing the
// hold, or the process ending in any way, frees them.
//
// The engine's own opens keep working while the hold lives: env() serves
// every open of the held disk from duplicates of the held descriptor, each
// with its own position, and passes other paths on.  So a descriptor that
// the program could not have opened itself (one handed over by a system
// service) serves the engine the same way.
#ifndef TOVEK_PLATFORM_DISK_HOLD_H_
#define TOVEK_PLATFORM_DISK_HOLD_H_

#include <sys/types.h>

#include <memory>
#include <string>

#include "platform/Device.h"

namespace tovek {

enum class HoldMode { kShared, kExclusive };

// What a user reads when DiskHold says EBUSY.
inline constexpr const char* kDiskInUseText = "the disk is in use by another program";

class DiskHold {
 public:
  // Opens path (read-only for kShared, read-write for kExclusive; block
  // devices with O_DIRECT) and takes the hold without waiting.  0, EBUSY
  // when another program holds the disk (or the system has it mounted), or
  // the errno of the failed open.  A block device the user may not open is
  // opened through Env's NodeOpener (udisks2); LastOpenFailure() then says
  // why a refusal happened.
  static int Take(const std::string& path, HoldMode mode, std::unique_ptr<DiskHold>* hold);

  // Holds a descriptor opened elsewhere (for example by udisks2's
  // OpenDevice, asked for O_EXCL when writing), owning it from now on: it
  // is closed when the hold ends, also when this fails.  A block device is
  // switched to O_DIRECT.  path is the name under which the engine will
  // open the disk.  0, EBUSY or another errno.
  static int Adopt(int fd, const std::string& path, HoldMode mode, std::unique_ptr<DiskHold>* hold);

  ~DiskHold();
  DiskHold(const DiskHold&) = delete;
  DiskHold& operator=(const DiskHold&) = delete;

  // An Env for the engine: opens of the held disk (by its path, or by any
  // other name of the same file or device) get a Device on a duplicate of
  // the held descriptor; a write open of a disk held kShared gets EBADF;
  // every other path goes to the Linux environment.  Lives as long as the
  // hold.
  Env* env() { return &env_; }

  const std::string& path() const { return path_; }
  HoldMode mode() const { return mode_; }
  int fd() const { return fd_; }

  // True when another name names the held file or device.
  bool Holds(const std::string& other) const;

 private:
  class HeldEnv final : public Env {
   public:
    explicit HeldEnv(DiskHold* hold) : hold_(hold) {}
    int Open(const std::string& path, OpenMode mode, std::unique_ptr<Device>* device) override;

   private:
    DiskHold* hold_;
  };

  DiskHold(int fd, std::string path, HoldMode mode, bool block, dev_t dev, ino_t ino);

  int fd_;
  std::string path_;
  HoldMode mode_;
  bool block_;
  dev_t dev_;  // st_rdev of a block device, st_dev of an image file
  ino_t ino_;  // 0 for a block device
  HeldEnv env_{this};
};

}  // namespace tovek

#endif  // TOVEK_PLATFORM_DISK_HOLD_H_
