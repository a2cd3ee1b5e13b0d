// Linux implementation of the device seam.  Block devices are opened with
// O_DIRECT so that they accept only sector-aligned transfers and nothing
// sits in the page cache between a write and the stick; image files are
// opened without it.
#include <fcntl.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>

#include "platform/Device.h"
#include "platform/PosixDevice.h"

namespace tovek {

void AlignedFree::operator()(void* p) const noexcept { std::free(p); }

// Size 0 is raised to one alignment unit, so a null result means that the allocation failed and
// not that nothing was asked for. Only the address is aligned; size is not rounded up to whole
// sectors.
AlignedBuffer AllocateAligned(std::size_t size) {
  void* p = nullptr;
  if (posix_memalign(&p, kDirectAlignment, size == 0 ? kDirectAlignment : size) != 0) {
    return AlignedBuffer(nullptr);
  }
  return AlignedBuffer(static_cast<unsigned char*>(p));
}

namespace {

class PosixDevice final : public Device {
 public:
  PosixDevice(int fd, bool block, int64_t sector, int64_t size)
      : fd_(fd), block_(block), sector_(sector), size_(size) {}
  ~PosixDevice() override { ::close(fd_); }

  int Seek(int64_t offset, SeekFrom from, int64_t* position) override {
    // Anything but kBegin counts from pos_: at 4096 an offset of -512 gives 3584, while -4097
    // gives EINVAL and leaves pos_ alone. A target beyond the end is accepted.
    const int64_t target = from == SeekFrom::kBegin ? offset : pos_ + offset;
    if (target < 0) return EINVAL;
    pos_ = target;
    if (position) *position = pos_;
    return 0;
  }

  int Read(void* buffer, int64_t length, int64_t* done) override {
    return Loop(buffer, length, done, false);
  }

  int Write(const void* buffer, int64_t length, int64_t* done) override {
    return Loop(const_cast<void*>(buffer), length, done, true);
  }

  int Flush() override { return ::fsync(fd_) == 0 ? 0 : errno; }
  // A hint whose result is dropped; only Flush reports whether data got out. A length of 0 would
  // mean "to the end of the file" to the system, hence the test.
  void StartWriteback(int64_t offset, int64_t length) override {
    if (!block_ && length > 0) ::sync_file_range(fd_, offset, length, SYNC_FILE_RANGE_WRITE);
  }
  int64_t SectorSize() const override { return sector_; }
  int64_t Size() const override { return size_; }
  bool IsBlockDevice() const override { return block_; }
  void WillRead(int64_t offset, int64_t length) override {
    if (!block_ && offset >= 0 && length > 0)
      ::posix_fadvise(fd_, offset, length, POSIX_FADV_WILLNEED);
  }

 private:
  // Repeats partial transfers so callers see a short count only at the end
  // of the device or on a real error.
  int Loop(void* buffer, int64_t length, int64_t* done, bool write) {
    // pos_ moves with each partial transfer, so after an error *done and pos_ agree on what got
    // through. If 8192 bytes are asked for and 4096 arrive first, the second call asks for 4096 at
    // p + 4096.
    auto* p = static_cast<unsigned char*>(buffer);
    int64_t total = 0;
    while (total < length) {
      const auto want = static_cast<size_t>(length - total);
      ssize_t n =
          write ? ::pwrite(fd_, p + total, want, pos_) : ::pread(fd_, p + total, want, pos_);
      if (n < 0) {
        // An interrupted call moved nothing, so the same request is repeated.
        if (errno == EINTR) continue;
        if (done) *done = total;
        return errno;
      }
      // No progress ends the loop with result 0; the caller has to compare *done with length to
      // notice the end.
      if (n == 0) break;
      total += n;
      pos_ += n;
    }
    if (done) *done = total;
    return 0;
  }

  int fd_;
  bool block_;
  int64_t sector_;
  int64_t size_;
  int64_t pos_ = 0;
};

// Kept per thread, so opens running side by side do not mix their reasons. OpenDeviceNode clears
// it on entry, so it describes the latest attempt only.
thread_local std::string last_open_failure;

}  // namespace

int MakePosixDevice(int fd, std::unique_ptr<Device>* device) {
  struct stat st {};
  if (::fstat(fd, &st) != 0) {
    // Saved first because close may overwrite errno.
    const int err = errno;
    ::close(fd);
    return err;
  }
  const bool block = S_ISBLK(st.st_mode);
  if (!block && !S_ISREG(st.st_mode)) {
    ::close(fd);
    return EINVAL;
  }
  int64_t sector = 512;
  int64_t size = st.st_size;
  // st_size does not give a block device's capacity, so the kernel is asked. If the sector query
  // fails, 512 stays.
  if (block) {
    int ss = 0;
    if (::ioctl(fd, BLKSSZGET, &ss) == 0 && ss > 0) sector = ss;
    uint64_t bytes = 0;
    if (::ioctl(fd, BLKGETSIZE64, &bytes) == 0) size = static_cast<int64_t>(bytes);
  }
  *device = std::make_unique<PosixDevice>(fd, block, sector, size);
  return 0;
}

namespace {

class PosixEnv final : public Env {
 public:
  explicit PosixEnv(NodeOpener* opener) : opener_(opener) {}

  int Open(const std::string& path, OpenMode mode, std::unique_ptr<Device>* device) override {
    if (path.empty()) {
      last_open_failure.clear();
      return ENOENT;
    }
    struct stat st {};
    // The kind must be known before opening, since O_DIRECT is added for block devices only.
    if (::stat(path.c_str(), &st) != 0) {
      last_open_failure.clear();
      return errno;
    }
    const bool block = S_ISBLK(st.st_mode);
    int flags = (mode == OpenMode::kRead ? O_RDONLY : O_RDWR) | O_CLOEXEC;
    if (block) flags |= O_DIRECT;
    int fd = -1;
    if (int err = OpenDeviceNode(path, flags, opener_, &fd); err != 0) return err;
    // Ownership of fd passes on here, which is why a failure needs no close in this method.
    return MakePosixDevice(fd, device);
  }

 private:
  NodeOpener* opener_;
};

}  // namespace

std::unique_ptr<Env> NewPosixEnv(NodeOpener* opener) { return std::make_unique<PosixEnv>(opener); }

std::string LastOpenFailure() { return last_open_failure; }

NodeOpener* DefaultNodeOpener() {
  // Created on the first call and kept until exit; callers borrow the pointer. Env::Default builds
  // it before its own env, so it is destroyed after that env.
  static std::unique_ptr<NodeOpener> opener = NewUDisks2Opener();
  return opener.get();
}

int OpenDeviceNode(const std::string& path, int flags, NodeOpener* opener, int* fd) {
  last_open_failure.clear();
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0) return errno;
  const bool block = S_ISBLK(st.st_mode);
  if (!block && !S_ISREG(st.st_mode)) return EINVAL;
  *fd = ::open(path.c_str(), flags);
  if (*fd >= 0) return 0;
  const int err = errno;
  // The opener is a second try for block devices refused for lack of rights. An image file that
  // gives EACCES, or a busy device that gives EBUSY, returns its own error at once.
  if (!block || (err != EACCES && err != EPERM) || opener == nullptr) return err;
  std::string why;
  int opened = -1;
  if (int refused = opener->OpenNode(path, flags, &opened, &why); refused != 0) {
    last_open_failure = why;
    return refused;
  }
  // The handed descriptor is used only when it is the device asked for,
  // with the access asked for; O_DIRECT is set here when it came without.
  struct stat got {};
  // F_SETFL can add O_DIRECT but cannot change the access mode, so the mode is compared and a
  // read-only descriptor is turned down when O_RDWR was asked for.
  const int access = ::fcntl(opened, F_GETFL);
  if (::fstat(opened, &got) != 0 || !S_ISBLK(got.st_mode) || got.st_rdev != st.st_rdev ||
      access < 0 || (access & O_ACCMODE) != (flags & O_ACCMODE) ||
      ::fcntl(opened, F_SETFL, access | (flags & O_DIRECT)) != 0 ||
      ::fcntl(opened, F_SETFD, FD_CLOEXEC) != 0) {
    ::close(opened);
    last_open_failure = "the descriptor handed over is not this device as asked";
    return EIO;
  }
  *fd = opened;
  return 0;
}


Env* Env::Default() {
  static PosixEnv env(DefaultNodeOpener());
  return &env;
}

}  // namespace tovek
