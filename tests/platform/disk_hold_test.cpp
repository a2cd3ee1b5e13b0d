// DiskHold: one writer or several readers per disk, across processes, on
// image files and block devices; the engine keeps working through a hold.
#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <string>

#include "platform/DiskHold.h"
#include "store/StoreEngine.h"
#include "store/StoreFormatter.h"
#include "tests/store/support/EngineFixture.h"
#include "tests/support/LoopDevice.h"

namespace tovek {
namespace {

using testing::ScratchDir;

constexpr int64_t kImageBytes = 8 << 20;

// Takes a hold in a child process, so the lock belongs to another program
// as it would in real use.  The child keeps it until Release() or death.
class OtherProgram {
 public:
  // false when the child could not take the hold (*err holds its errno).
  bool Hold(const std::string& path, HoldMode mode, int* err) {
    int to_parent[2], to_child[2];
    if (::pipe(to_parent) != 0 || ::pipe(to_child) != 0) return false;
    pid_ = ::fork();
    if (pid_ == 0) {
      ::close(to_parent[0]);
      ::close(to_child[1]);
      std::unique_ptr<DiskHold> hold;
      const int e = DiskHold::Take(path, mode, &hold);
      if (::write(to_parent[1], &e, sizeof e) != sizeof e || e != 0) ::_exit(2);
      char c;
      while (::read(to_child[0], &c, 1) < 0 && errno == EINTR) {
      }
      ::_exit(0);
    }
    ::close(to_parent[1]);
    ::close(to_child[0]);
    release_ = to_child[1];
    *err = -1;
    const bool got = ::read(to_parent[0], err, sizeof *err) == sizeof *err;
    ::close(to_parent[0]);
    return got && *err == 0;
  }
  void Release() { End(false); }
  void Crash() { End(true); }
  ~OtherProgram() { End(true); }

 private:
  void End(bool kill) {
    if (pid_ <= 0) return;
    if (kill) ::kill(pid_, SIGKILL);
    ::close(release_);
    int status = 0;
    ::waitpid(pid_, &status, 0);
    pid_ = -1;
  }
  pid_t pid_ = -1;
  int release_ = -1;
};

std::string MakeImage(const ScratchDir& dir, const std::string& name) {
  const std::string path = dir / name;
  const int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_TRUNC, 0600);
  EXPECT_GE(fd, 0);
  EXPECT_EQ(::ftruncate(fd, kImageBytes), 0);
  ::close(fd);
  return path;
}

struct HoldCase {
  const char* what;
  HoldMode first;
  HoldMode second;
  int expected;  // what the second Take gives while the first holds
};

TEST(DiskHoldTest, OneWriterOrManyReadersPerImage) {
  const HoldCase cases[] = {
      {"writer then writer", HoldMode::kExclusive, HoldMode::kExclusive, EBUSY},
      {"writer then reader", HoldMode::kExclusive, HoldMode::kShared, EBUSY},
      {"reader then writer", HoldMode::kShared, HoldMode::kExclusive, EBUSY},
      {"reader then reader", HoldMode::kShared, HoldMode::kShared, 0},
  };
  ScratchDir dir;
  const std::string image = MakeImage(dir, "disk.img");
  for (const HoldCase& c : cases) {
    SCOPED_TRACE(c.what);
    OtherProgram other;
    int err = 0;
    ASSERT_TRUE(other.Hold(image, c.first, &err)) << std::strerror(err);
    std::unique_ptr<DiskHold> hold;
    EXPECT_EQ(DiskHold::Take(image, c.second, &hold), c.expected);
    EXPECT_EQ(hold != nullptr, c.expected == 0);
    hold.reset();
    other.Release();
    // Once the other program lets go, the disk is free for either kind.
    EXPECT_EQ(DiskHold::Take(image, c.second, &hold), 0);
  }
}

TEST(DiskHoldTest, ACrashedHolderFreesTheDisk) {
  ScratchDir dir;
  const std::string image = MakeImage(dir, "disk.img");
  OtherProgram other;
  int err = 0;
  ASSERT_TRUE(other.Hold(image, HoldMode::kExclusive, &err));
  std::unique_ptr<DiskHold> hold;
  ASSERT_EQ(DiskHold::Take(image, HoldMode::kExclusive, &hold), EBUSY);
  other.Crash();
  EXPECT_EQ(DiskHold::Take(image, HoldMode::kExclusive, &hold), 0);
}

TEST(DiskHoldTest, TheEngineWorksThroughTheHoldWhileOthersAreKeptOut) {
  ScratchDir dir;
  const std::string image = MakeImage(dir, "disk.img");
  const std::string other_name = dir / "link.img";
  ASSERT_EQ(::symlink(image.c_str(), other_name.c_str()), 0);
  std::unique_ptr<DiskHold> hold;
  ASSERT_EQ(DiskHold::Take(image, HoldMode::kExclusive, &hold), 0);
  StoreEngine engine(hold->env());
  ASSERT_TRUE(FormatArea(hold->env(), image, FormatOptions{}).ok());
  ASSERT_TRUE(engine.MountStore(other_name, 0, 0).ok());  // another name, same disk
  ASSERT_TRUE(engine.AddFolder(kRootIndex, "kept").ok());
  ASSERT_TRUE(engine.SaveStore().ok());

  OtherProgram other;
  int err = 0;
  EXPECT_FALSE(other.Hold(image, HoldMode::kShared, &err));
  EXPECT_EQ(err, EBUSY);

  // Devices from the hold keep positions of their own.
  std::unique_ptr<Device> a, b;
  ASSERT_EQ(hold->env()->Open(image, OpenMode::kRead, &a), 0);
  ASSERT_EQ(hold->env()->Open(image, OpenMode::kRead, &b), 0);
  ASSERT_EQ(a->Seek(4096, SeekFrom::kBegin, nullptr), 0);
  unsigned char x[512], y[512];
  int64_t got = 0;
  ASSERT_EQ(b->Read(y, 512, &got), 0);
  ASSERT_EQ(a->Read(x, 512, &got), 0);
  int64_t pos = 0;
  ASSERT_EQ(b->Seek(0, SeekFrom::kCurrent, &pos), 0);
  EXPECT_EQ(pos, 512);

  StoreEngine again(hold->env());
  ASSERT_TRUE(again.MountStore(image, 0, 0).ok());
  ASSERT_EQ(again.Children(kRootIndex).size(), 1u);
}

TEST(DiskHoldTest, AReaderCannotWriteThroughItsHold) {
  ScratchDir dir;
  const std::string image = MakeImage(dir, "disk.img");
  std::unique_ptr<DiskHold> hold;
  ASSERT_EQ(DiskHold::Take(image, HoldMode::kShared, &hold), 0);
  std::unique_ptr<Device> device;
  EXPECT_EQ(hold->env()->Open(image, OpenMode::kReadWrite, &device), EBADF);
  EXPECT_EQ(hold->env()->Open(image, OpenMode::kRead, &device), 0);
}

TEST(DiskHoldTest, AnAdoptedDescriptorIsHeldLikeAnOpenedOne) {
  ScratchDir dir;
  const std::string image = MakeImage(dir, "disk.img");
  const int fd = ::open(image.c_str(), O_RDWR | O_CLOEXEC);
  ASSERT_GE(fd, 0);
  std::unique_ptr<DiskHold> hold;
  ASSERT_EQ(DiskHold::Adopt(fd, image, HoldMode::kExclusive, &hold), 0);
  OtherProgram other;
  int err = 0;
  EXPECT_FALSE(other.Hold(image, HoldMode::kExclusive, &err));
  EXPECT_EQ(err, EBUSY);
  std::unique_ptr<Device> device;
  ASSERT_EQ(hold->env()->Open(image, OpenMode::kReadWrite, &device), 0);
  int64_t put = 0;
  const unsigned char bytes[512] = {7};
  EXPECT_EQ(device->Write(bytes, 512, &put), 0);

  // A descriptor that cannot be locked (a second open file description
  // conflicts even within one process) is refused, and closed.
  const int second = ::open(image.c_str(), O_RDONLY | O_CLOEXEC);
  ASSERT_GE(second, 0);
  std::unique_ptr<DiskHold> refused;
  EXPECT_EQ(DiskHold::Adopt(second, image, HoldMode::kShared, &refused), EBUSY);
  EXPECT_EQ(refused, nullptr);
  EXPECT_EQ(::fcntl(second, F_GETFD), -1);
}

TEST(DiskHoldTest, ABlockDeviceIsHeldWithOExclAndTheLock) {
  ScratchDir dir;
  const std::string image = MakeImage(dir, "disk.img");
  testing::LoopDevice loop;
  if (std::string why = loop.Attach(image); !why.empty()) GTEST_SKIP() << why;
  std::unique_ptr<DiskHold> hold;
  ASSERT_EQ(DiskHold::Take(loop.path(), HoldMode::kExclusive, &hold), 0);

  // Both guards stand on their own: an O_EXCL open (as another program's
  // hold, or the kernel's mount, makes) and a lock on a plain open.
  const int excl = ::open(loop.path().c_str(), O_RDWR | O_EXCL | O_CLOEXEC);
  EXPECT_EQ(excl, -1);
  EXPECT_EQ(errno, EBUSY);
  if (excl >= 0) ::close(excl);
  const int plain = ::open(loop.path().c_str(), O_RDONLY | O_CLOEXEC);
  ASSERT_GE(plain, 0);
  EXPECT_EQ(::flock(plain, LOCK_SH | LOCK_NB), -1);
  EXPECT_EQ(errno, EWOULDBLOCK);
  ::close(plain);

  OtherProgram other;
  int err = 0;
  EXPECT_FALSE(other.Hold(loop.path(), HoldMode::kShared, &err));
  EXPECT_EQ(err, EBUSY);

  // The engine's opens go through the hold (the device is opened O_EXCL
  // already, a second O_EXCL open would fail).
  FormatOptions options;
  options.area_offset = 1 << 20;
  ASSERT_TRUE(FormatArea(hold->env(), loop.path(), options).ok());
  StoreEngine engine(hold->env());
  ASSERT_TRUE(engine.MountStore(loop.path(), 1 << 20, 0).ok());
  ASSERT_TRUE(engine.AddFolder(kRootIndex, "kept").ok());
  EXPECT_TRUE(engine.SaveStore().ok());
  hold.reset();
  EXPECT_TRUE(other.Hold(loop.path(), HoldMode::kExclusive, &err)) << std::strerror(err);
}

TEST(DiskHoldTest, AMountedBlockDeviceIsRefusedForWriting) {
  ScratchDir dir;
  const std::string image = MakeImage(dir, "fs.img");
  testing::LoopDevice loop;
  if (std::string why = loop.Attach(image); !why.empty()) GTEST_SKIP() << why;
  const std::string mount_point = dir / "mnt";
  ::mkdir(mount_point.c_str(), 0700);
  if (std::system(("mkfs.ext2 -q -F " + loop.path() + " >/dev/null 2>&1 && mount " + loop.path() +
                   " " + mount_point + " >/dev/null 2>&1")
                      .c_str()) != 0) {
    GTEST_SKIP() << "cannot make and mount a file system here";
  }
  std::unique_ptr<DiskHold> hold;
  const int writer = DiskHold::Take(loop.path(), HoldMode::kExclusive, &hold);
  hold.reset();
  const int reader = DiskHold::Take(loop.path(), HoldMode::kShared, &hold);
  hold.reset();
  EXPECT_EQ(std::system(("umount " + mount_point).c_str()), 0);
  EXPECT_EQ(writer, EBUSY);
  EXPECT_EQ(reader, 0);
}

}  // namespace
}  // namespace tovek
