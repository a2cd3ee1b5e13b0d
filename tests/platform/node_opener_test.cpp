// The Linux environment's hand-over to a NodeOpener: a process that may not
// open a block device itself takes the descriptor the opener gives, but only
// when it is the device asked for, opened as asked.  Runs the opens in a
// child that has dropped root, against loop devices.
#include <fcntl.h>
#include <grp.h>
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <string>

#include "tests/support/LoopDevice.h"
#include "platform/Device.h"

namespace tovek {
namespace {

namespace fs = std::filesystem;

using tovek::testing::ShellOut;

// Hands out a descriptor opened beforehand (by root) and records the flags.
class HandingOpener final : public NodeOpener {
 public:
  int OpenNode(const std::string& /*path*/, int flags, int* fd, std::string* why) override {
    seen_flags = flags;
    if (refuse != 0) {
      *why = "refused by the test";
      return refuse;
    }
    *fd = ::dup(give);
    return 0;
  }
  int give = -1;
  int refuse = 0;
  int seen_flags = 0;
};

// Runs body in a child without root; its result is the child's exit code.
int AsNobody(const std::function<int()>& body) {
  const pid_t pid = ::fork();
  if (pid == 0) {
    if (::setgroups(0, nullptr) != 0 || ::setresgid(65534, 65534, 65534) != 0 ||
        ::setresuid(65534, 65534, 65534) != 0) {
      ::_exit(120);
    }
    ::_exit(body());
  }
  int status = 0;
  ::waitpid(pid, &status, 0);
  return WIFEXITED(status) ? WEXITSTATUS(status) : 121;
}

class NodeOpenerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (::geteuid() != 0 || !fs::exists("/dev/loop-control")) {
      GTEST_SKIP() << "needs root and loop devices";
    }
    char pattern[] = "/var/tmp/tovek-opener-XXXXXX";
    ASSERT_NE(::mkdtemp(pattern), nullptr);
    dir_ = pattern;
    for (const char* name : {"a.img", "b.img"}) {
      const std::string image = dir_ + "/" + name;
      ASSERT_EQ(std::system(("truncate -s 4M " + image).c_str()), 0);
      const std::string loop = ShellOut("losetup -f --show " + image + " 2>/dev/null");
      if (loop.rfind("/dev/loop", 0) != 0) GTEST_SKIP() << "no loop device could be attached";
      loops_.push_back(loop);
      ::chmod(loop.c_str(), 0660);  // root:disk, closed to nobody
    }
  }
  void TearDown() override {
    for (const std::string& loop : loops_) std::system(("losetup -d " + loop).c_str());
    if (!dir_.empty()) fs::remove_all(dir_);
  }
  std::string dir_;
  std::vector<std::string> loops_;
};

TEST_F(NodeOpenerTest, TakesOnlyTheDeviceAskedForOpenedAsAsked) {
  const std::string& wanted = loops_[0];
  struct Case {
    const char* what;
    std::string given_path;  // what the opener hands over ("" : refuses)
    int given_flags;
    OpenMode mode;
    int result;
    bool says_why;
  };
  const Case cases[] = {
      {"the device, read-write", wanted, O_RDWR, OpenMode::kReadWrite, 0, false},
      {"the device, read-only", wanted, O_RDONLY, OpenMode::kRead, 0, false},
      {"another block device", loops_[1], O_RDWR, OpenMode::kReadWrite, EIO, true},
      {"read-only where writing was asked", wanted, O_RDONLY, OpenMode::kReadWrite, EIO, true},
      {"not a block device", "/dev/zero", O_RDWR, OpenMode::kReadWrite, EIO, true},
      {"a refusal", "", 0, OpenMode::kRead, EACCES, true},
  };
  for (const Case& c : cases) {
    HandingOpener opener;
    if (c.given_path.empty()) {
      opener.refuse = EACCES;
    } else {
      opener.give = ::open(c.given_path.c_str(), c.given_flags | O_CLOEXEC);
      ASSERT_GE(opener.give, 0) << c.what;
    }
    const int code = AsNobody([&] {
      auto env = NewPosixEnv(&opener);
      std::unique_ptr<Device> device;
      const int r = env->Open(wanted, c.mode, &device);
      if (r != c.result) return 10;
      if (LastOpenFailure().empty() == c.says_why) return 11;
      // The environment asked for what it would have opened itself.
      const int access = c.mode == OpenMode::kRead ? O_RDONLY : O_RDWR;
      if ((opener.seen_flags & O_ACCMODE) != access || !(opener.seen_flags & O_DIRECT)) return 12;
      if (r != 0) return 0;
      // A usable device with O_DIRECT on: an aligned sector reads.
      AlignedBuffer buffer = AllocateAligned(4096);
      int64_t done = 0;
      if (!device->IsBlockDevice() || device->Size() != 4 * 1024 * 1024) return 13;
      if (device->Read(buffer.get(), 4096, &done) != 0 || done != 4096) return 14;
      // O_DIRECT was set on the handed descriptor: an unaligned transfer fails.
      if (device->Read(buffer.get() + 1, 100, &done) != EINVAL) return 15;
      return 0;
    });
    EXPECT_EQ(code, 0) << c.what;
    if (opener.give >= 0) ::close(opener.give);
  }
}

TEST_F(NodeOpenerTest, WithoutAnOpenerTheSystemsAnswerStands) {
  const int code = AsNobody([&] {
    auto env = NewPosixEnv(nullptr);
    std::unique_ptr<Device> device;
    return env->Open(loops_[0], OpenMode::kRead, &device) == EACCES && LastOpenFailure().empty()
               ? 0
               : 1;
  });
  EXPECT_EQ(code, 0);
}

}  // namespace
}  // namespace tovek
