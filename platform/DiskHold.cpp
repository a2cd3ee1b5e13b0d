/*
 * Turns a path or an open descriptor into a locked claim on one disk, then serves the engine's
 * opens from it. Take opens the path and passes the descriptor to Adopt, which records the disk's
 * identity, locks it and builds the hold. HeldEnv later compares each path with that identity
 * through Holds and duplicates the held descriptor on a match.
 */
#include "platform/DiskHold.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "platform/PosixDevice.h"

namespace tovek {

namespace {

// The identity of a held disk: the device number of a block device (any
// node for it is the same disk), or file system and inode of an image.
bool Identity(const struct stat& st, dev_t* dev, ino_t* ino) {
  if (S_ISBLK(st.st_mode)) {
    *dev = st.st_rdev;
    *ino = 0;
    return true;
  }
  if (S_ISREG(st.st_mode)) {
    *dev = st.st_dev;
    *ino = st.st_ino;
    return true;
  }
  return false;
}

}  // namespace

DiskHold::DiskHold(int fd, std::string path, HoldMode mode, bool block, dev_t dev, ino_t ino)
    : fd_(fd), path_(std::move(path)), mode_(mode), block_(block), dev_(dev), ino_(ino) {}

DiskHold::~DiskHold() { ::close(fd_); }

int DiskHold::Take(const std::string& path, HoldMode mode, std::unique_ptr<DiskHold>* hold) {
  if (path.empty()) return ENOENT;
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0) return errno;
  const bool block = S_ISBLK(st.st_mode);
  if (!block && !S_ISREG(st.st_mode)) return EINVAL;
  int flags = O_CLOEXEC | (mode == HoldMode::kExclusive ? O_RDWR : O_RDONLY);
  if (block) flags |= O_DIRECT;
  if (block && mode == HoldMode::kExclusive) flags |= O_EXCL;
  // A device the user may not open goes through udisks2, with the same
  // flags (O_EXCL included).
  int fd = -1;
  if (int err = OpenDeviceNode(path, flags, DefaultNodeOpener(), &fd); err != 0) {
    return err;  // EBUSY from O_EXCL: held or mounted
  }
  return Adopt(fd, path, mode, hold);
}

int DiskHold::Adopt(int fd, const std::string& path, HoldMode mode,
                    std::unique_ptr<DiskHold>* hold) {
  // Adopt owns fd from its first line, so a failure closes it. err arrives by value, so close
  // cannot overwrite the errno being reported.
  auto fail = [fd](int err) {
    ::close(fd);
    return err;
  };
  struct stat st {};
  if (::fstat(fd, &st) != 0) return fail(errno);
  dev_t dev = 0;
  ino_t ino = 0;
  if (!Identity(st, &dev, &ino)) return fail(EINVAL);
  const bool block = S_ISBLK(st.st_mode);
  if (block) {
    const int fl = ::fcntl(fd, F_GETFL);
    if (fl < 0 || ::fcntl(fd, F_SETFL, fl | O_DIRECT) != 0) return fail(errno);
  }
  const int op = (mode == HoldMode::kExclusive ? LOCK_EX : LOCK_SH) | LOCK_NB;
  // LOCK_NB makes a taken lock answer EWOULDBLOCK at once; it becomes EBUSY, the same answer a
  // refused O_EXCL gives Take.
  while (::flock(fd, op) != 0) {
    if (errno == EINTR) continue;
    return fail(errno == EWOULDBLOCK ? EBUSY : errno);
  }
  hold->reset(new DiskHold(fd, path, mode, block, dev, ino));
  return 0;
}

bool DiskHold::Holds(const std::string& other) const {
  if (other == path_) return true;
  struct stat st {};
  dev_t dev = 0;
  ino_t ino = 0;
  // An image on file system 8:1 has st_dev 8:1, the number partition 8:1 has as st_rdev, so the
  // kind is compared too.
  return ::stat(other.c_str(), &st) == 0 && Identity(st, &dev, &ino) &&
         S_ISBLK(st.st_mode) == block_ && dev == dev_ && ino == ino_;
}

int DiskHold::HeldEnv::Open(const std::string& path, OpenMode mode,
                            std::unique_ptr<Device>* device) {
  if (!hold_->Holds(path)) return Env::Default()->Open(path, mode, device);
  if (mode == OpenMode::kReadWrite && hold_->mode_ != HoldMode::kExclusive) return EBADF;
  // The duplicate shares the open file description, so closing it leaves the flock in place; the
  // lock goes only with the last duplicate.
  const int dup = ::fcntl(hold_->fd_, F_DUPFD_CLOEXEC, 0);
  if (dup < 0) return errno;
  return MakePosixDevice(dup, device);
}

}  // namespace tovek
