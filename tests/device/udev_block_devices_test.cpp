// The libudev side of disk discovery on real devices: a loop device over a
// partitioned image is listed as a whole disk with its size, its partition
// leads back to it, and the monitor sees it attached and detached.  The
// monitor needs a running udevd; one is started for the test when none runs.
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "tests/support/LoopDevice.h"
#include "device/BlockDevices.h"

namespace tovek {
namespace {

namespace fs = std::filesystem;

using tovek::testing::ShellOut;

bool Shell(const std::string& command) {
  return std::system((command + " >/dev/null 2>&1").c_str()) == 0;
}

// Waits for the monitor to report a change (up to 20 s: udevd first runs
// its rules for the device).
bool SawChange(BlockDeviceMonitor& monitor) {
  for (int i = 0; i < 40; ++i) {
    pollfd p{monitor.fd(), POLLIN, 0};
    if (::poll(&p, 1, 500) > 0 && monitor.Drain()) return true;
  }
  return false;
}

class UdevBlockDevicesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (::geteuid() != 0 || !fs::exists("/dev/loop-control") || !Shell("command -v losetup") ||
        !Shell("command -v sfdisk")) {
      GTEST_SKIP() << "needs root, loop devices, losetup and sfdisk";
    }
    char pattern[] = "/var/tmp/tovek-udev-XXXXXX";
    ASSERT_NE(::mkdtemp(pattern), nullptr);
    dir_ = pattern;
    image_ = dir_ + "/parted.img";
    ASSERT_TRUE(Shell("truncate -s 8M " + image_));
    ASSERT_TRUE(Shell("echo 'start=2048, size=4096, type=83' | sfdisk -q " + image_));
  }
  void TearDown() override {
    if (!loop_.empty()) Shell("losetup -d " + loop_);
    if (udevd_ > 0) {
      ::kill(udevd_, SIGTERM);
      ::waitpid(udevd_, nullptr, 0);
    }
    if (!dir_.empty()) fs::remove_all(dir_);
  }
  // A udevd of the test's own when none runs; false when there is none.
  bool EnsureUdevd() {
    if (Shell("pgrep -x systemd-udevd")) return true;
    const char* udevd = "/lib/systemd/systemd-udevd";
    if (!fs::exists(udevd)) return false;
    udevd_ = ::fork();
    if (udevd_ == 0) {
      std::freopen("/dev/null", "w", stderr);
      ::execl(udevd, udevd, static_cast<char*>(nullptr));
      ::_exit(127);
    }
    // Its netlink socket is ready once it answers a ping.
    for (int i = 0; i < 50; ++i) {
      if (Shell("udevadm control --ping --timeout=1")) return true;
      ::usleep(100 * 1000);
    }
    return false;
  }
  bool Attach() {
    loop_ = ShellOut("losetup -f --show -P " + image_ + " 2>/dev/null");
    if (loop_.rfind("/dev/loop", 0) != 0) loop_.clear();
    return !loop_.empty();
  }

  std::string dir_, image_, loop_;
  pid_t udevd_ = -1;
};

TEST_F(UdevBlockDevicesTest, ListsTheWholeDiskWithItsSize) {
  if (!Attach()) GTEST_SKIP() << "no loop device could be attached";
  Shell("udevadm settle --timeout=10");
  auto source = NewUdevBlockDevices();
  ASSERT_NE(source, nullptr);
  const std::string name = fs::path(loop_).filename().string();
  bool found = false;
  for (const BlockDeviceFacts& d : source->Disks()) {
    EXPECT_NE(d.name, name + "p1") << "a partition listed as a disk";
    if (d.name != name) continue;
    found = true;
    EXPECT_EQ(d.devnode, loop_);
    EXPECT_EQ(d.sectors, 8 * 1024 * 1024 / 512);
    EXPECT_FALSE(d.usb);
  }
  EXPECT_TRUE(found) << loop_ << " not among the disks";
  EXPECT_EQ(source->DiskOf(name), name);
  EXPECT_EQ(source->DiskOf("no-such-device"), "");
}

TEST_F(UdevBlockDevicesTest, PartitionLeadsBackToItsDisk) {
  if (!Attach()) GTEST_SKIP() << "no loop device could be attached";
  auto source = NewUdevBlockDevices();
  ASSERT_NE(source, nullptr);
  const std::string name = fs::path(loop_).filename().string();
  for (int i = 0; i < 30 && !fs::exists("/sys/class/block/" + name + "p1"); ++i) ::usleep(100000);
  if (!fs::exists("/sys/class/block/" + name + "p1")) {
    GTEST_SKIP() << "the kernel shows no partitions of " << loop_ << " here";
  }
  EXPECT_EQ(source->DiskOf(name + "p1"), name);
}

TEST_F(UdevBlockDevicesTest, MonitorSeesADiskAttachedAndDetached) {
  if (!EnsureUdevd()) GTEST_SKIP() << "no udevd could run";
  auto monitor = NewUdevBlockMonitor();
  ASSERT_NE(monitor, nullptr);
  EXPECT_FALSE(monitor->Drain());  // nothing yet
  if (!Attach()) GTEST_SKIP() << "no loop device could be attached";
  EXPECT_TRUE(SawChange(*monitor)) << "attaching " << loop_;
  ASSERT_TRUE(Shell("losetup -d " + loop_));
  loop_.clear();
  EXPECT_TRUE(SawChange(*monitor)) << "detaching";
}

}  // namespace
}  // namespace tovek
