// mkdisk and the disk commands on a real block device: a loop device over
// an image on the ordinary disk (opened with O_DIRECT like a USB stick).
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>

#include "tests/support/LoopDevice.h"
#include "CliRunner.h"
#include "platform/DiskHold.h"
#include "store/StoreEngine.h"

namespace tovek {
namespace {

namespace fs = std::filesystem;

// Runs the command-line tool against loop devices, each laid over a sparse image in a temporary
// folder, and checks exit codes, messages and the bytes left on the image. The fixture makes the
// folder and password file, attaches devices and cleans up; each test sizes an image, attaches it,
// then runs commands on the device path. One test also takes the disk hold and drives the store
// engine in its own process, to act as a competing writer. Where root, a tool or a kernel feature
// is absent, the tests skip.
constexpr int64_t kMiB = 1024 * 1024;

bool Shell(const std::string& command) {
  return std::system((command + " >/dev/null 2>&1").c_str()) == 0;
}

using tovek::testing::ShellOut;

class CliLoopDeviceTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // A skip here still runs TearDown, which then finds no loops and an empty home_ and so removes
    // nothing.
    if (::geteuid() != 0 || !Shell("command -v losetup") || !fs::exists("/dev/loop-control")) {
      GTEST_SKIP() << "loop devices need root, losetup and /dev/loop-control";
    }
    home_ = MakeTempDir("tovek-loop");
    ASSERT_FALSE(home_.empty());
    runner_ = std::make_unique<CliRunner>(home_);
    WriteFile(home_ + "/pw", "Loop-Pass\n");
  }
  void TearDown() override {
    // Devices are detached before the folder goes, since their backing images lie in it.
    for (const std::string& loop : loops_) Shell("losetup -d " + loop);
    if (!home_.empty()) fs::remove_all(home_);
  }

  // A loop device over a new image; "" (and a skip) when none can be made.
  std::string Attach(const std::string& image, int sector = 512) {
    const std::string loop = ShellOut("losetup -f --show --sector-size " + std::to_string(sector) +
                                      " " + image + " 2>/dev/null");
    // Only a real device path is recorded for TearDown; an error yields "". The caller must do the
    // skipping, because GTEST_SKIP returns from the function it stands in and cannot be used in
    // one that returns a string.
    if (loop.rfind("/dev/loop", 0) == 0) loops_.push_back(loop);
    return loop.rfind("/dev/loop", 0) == 0 ? loop : "";
  }
  CliResult On(const std::string& disk, std::vector<std::string> args) {
    // The disk and password options go ahead of the command word. mkdisk takes its disk as an
    // argument of its own, so the tests call the runner directly for it.
    args.insert(args.begin(), {"-d", disk, "--password-file", home_ + "/pw"});
    return runner_->Run(args);
  }
  std::string Bytes(const std::string& path, int64_t from, int64_t length) {
    return ReadFile(path).substr(static_cast<std::size_t>(from), static_cast<std::size_t>(length));
  }

  std::string home_;
  std::vector<std::string> loops_;
  std::unique_ptr<CliRunner> runner_;
};

TEST_F(CliLoopDeviceTest, MkdiskBesideAFatPartitionLeavesItUntouched) {
  const std::string image = home_ + "/usb.img";
  WriteFile(home_ + "/hello.txt", "hello from FAT\n");
  ASSERT_TRUE(Shell("truncate -s 64M " + image));
  // sfdisk counts 512-byte sectors: start 2048 is 1 MiB and size 32768 is 16 MiB, so the partition
  // covers 1 MiB to 17 MiB. mkfs.vfat takes the same start in sectors but its size in KiB (16384),
  // and mtools takes a byte offset (@@1M).
  ASSERT_TRUE(Shell("echo 'start=2048, size=32768, type=c' | sfdisk -q " + image));
  ASSERT_TRUE(Shell("mkfs.vfat -n STICK --offset=2048 " + image + " 16384"));
  ASSERT_TRUE(Shell("mcopy -i " + image + "@@1M " + home_ + "/hello.txt ::"));
  // Both copies are taken before the tool first sees the disk, so the comparison at the end covers
  // the refused attempts as well as the successful one.
  const std::string table = Bytes(image, 0, 512);
  const std::string partition = Bytes(image, kMiB, 16 * kMiB);
  const std::string loop = Attach(image);
  if (loop.empty()) GTEST_SKIP() << "no loop device could be attached";

  const std::vector<std::string> make{"--password-file", home_ + "/pw", "mkdisk", loop};
  auto with = [&](std::vector<std::string> extra) {
    std::vector<std::string> args = make;
    args.insert(args.end(), extra.begin(), extra.end());
    return runner_->Run(args);
  };
  // 2 MiB lies inside the partition, which ends at 17 MiB; the 32 MiB used below lies clear of it.
  CliResult r = with({"--area-offset", "2M", "--yes"});
  EXPECT_EQ(r.code, 1);
  EXPECT_NE(r.err.find("overlap partition 1"), std::string::npos) << r.err;
  r = with({"--area-offset", "32M"});  // no terminal to confirm on
  EXPECT_EQ(r.code, 1);
  EXPECT_NE(r.err.find("--yes"), std::string::npos) << r.err;
  // Exit code 3 is what a disk without a descriptor gives, so it shows that neither refusal left
  // one behind.
  r = On(loop, {"ls"});
  EXPECT_EQ(r.code, 3) << "refused attempts wrote nothing";

  r = with({"--area-offset", "32M", "--label", "Loop", "--yes"});
  ASSERT_EQ(r.code, 0) << r.err;

  // Several pieces of the export (1 MiB) and of the contents check (4 MiB),
  // read ahead through O_DIRECT on the reader's thread.
  WriteFile(home_ + "/odd.bin", Pattern(5 * kMiB + 1, 3));
  // At 5,242,881 bytes the file makes five full 1 MiB pieces and a last one of a single byte, so
  // the end falls off every sector boundary.
  r = On(loop, {"import", home_ + "/odd.bin", "/"});
  ASSERT_EQ(r.code, 0) << r.err;
  fs::create_directories(home_ + "/out");
  r = On(loop, {"export", "/odd.bin", home_ + "/out"});
  ASSERT_EQ(r.code, 0) << r.err;
  EXPECT_TRUE(ReadFile(home_ + "/out/odd.bin") == ReadFile(home_ + "/odd.bin"));
  r = On(loop, {"fsck"});
  EXPECT_EQ(r.code, 0) << r.out;
  r = On(loop, {"fsck", "--verify-data"});
  EXPECT_EQ(r.code, 0) << r.out << r.err;
  EXPECT_NE(r.out.find("contents: 1 sound, 0 damaged, 0 without a checksum"), std::string::npos)
      << r.out;

  // The image is read back through its own path, not the device, so pending writes are flushed
  // first.
  Shell("sync");
  EXPECT_TRUE(Bytes(image, 0, 512) == table);
  EXPECT_TRUE(Bytes(image, kMiB, 16 * kMiB) == partition);
  EXPECT_EQ(ShellOut("mtype -i " + image + "@@1M ::hello.txt"), "hello from FAT");
}

TEST_F(CliLoopDeviceTest, ASecondWriterIsRefusedWhileTheFirstWorks) {
  const std::string image = home_ + "/held.img";
  ASSERT_TRUE(Shell("truncate -s 32M " + image));
  const std::string loop = Attach(image);
  if (loop.empty()) GTEST_SKIP() << "no loop device could be attached";
  ASSERT_EQ(runner_->Run({"--password-file", home_ + "/pw", "mkdisk", loop, "--yes"}).code, 0);

  std::unique_ptr<DiskHold> hold;
  ASSERT_EQ(DiskHold::Take(loop, HoldMode::kExclusive, &hold), 0);
  // An exclusive hold shuts out readers too, so ls is refused just like mkdir.
  for (const std::vector<std::string>& command :
       {std::vector<std::string>{"mkdir", "/second"}, std::vector<std::string>{"ls"}}) {
    CliResult r = On(loop, command);
    EXPECT_EQ(r.code, 3) << command[0];
    EXPECT_NE(r.err.find(kDiskInUseText), std::string::npos) << r.err;
  }
  // --yes answers the confirmation but does not override the hold.
  CliResult r = runner_->Run({"--password-file", home_ + "/pw", "mkdisk", loop, "--yes"});
  EXPECT_EQ(r.code, 3) << "mkdisk over a held disk: " << r.err;

  // The engine works through the hold's own env, so the holder can write while others are refused.
  // The save must come before the hold is released, as ls then reads the folder from the disk.
  StoreEngine first(hold->env());
  ASSERT_TRUE(first.MountStore(loop, kMiB, 0).ok());
  ASSERT_TRUE(first.AddFolder(kRootIndex, "first").ok());
  ASSERT_TRUE(first.SaveStore().ok());
  hold.reset();

  r = On(loop, {"ls"});
  EXPECT_EQ(r.code, 0) << r.err;
  EXPECT_EQ(r.out, "first/\n");
}

// A disk the system has mounted a file system from cannot be written (the
// kernel refuses O_EXCL); the refusal says what is mounted where.  Reading
// beside the mount works.  A 4 KiB read-only file system at the disk's
// start leaves the disk descriptor and the store untouched.
TEST_F(CliLoopDeviceTest, AWriterRefusedForAMountedDiskIsToldWhereItIsMounted) {
  if (!Shell("command -v mksquashfs")) GTEST_SKIP() << "mksquashfs is missing (squashfs-tools)";
  const std::string image = home_ + "/mounted.img";
  ASSERT_TRUE(Shell("truncate -s 64M " + image));
  const std::string loop = Attach(image);
  if (loop.empty()) GTEST_SKIP() << "no loop device could be attached";
  CliResult r = runner_->Run(
      {"--password-file", home_ + "/pw", "mkdisk", loop, "--area-offset", "32M", "--yes"});
  ASSERT_EQ(r.code, 0) << r.err;
  fs::create_directories(home_ + "/tree");
  WriteFile(home_ + "/tree/a.txt", "mounted\n");
  ASSERT_TRUE(Shell("mksquashfs " + home_ + "/tree " + home_ + "/fs.img -noappend -quiet"));
  // Keeps the dd below from reaching further than the first 8 KiB of the disk.
  ASSERT_LE(fs::file_size(home_ + "/fs.img"), 8192u);
  ASSERT_TRUE(Shell("dd if=" + home_ + "/fs.img of=" + loop + " conv=notrunc,fsync"));
  // The space is deliberate: the kernel's mount tables write it as \040, while the message must
  // show the plain path.
  const std::string where = home_ + "/stick mount";
  fs::create_directories(where);
  if (!Shell("mount -t squashfs -o ro " + loop + " '" + where + "'")) {
    GTEST_SKIP() << "squashfs cannot be mounted here";
  }

  r = On(loop, {"mkdir", "/x"});
  const CliResult ls = On(loop, {"ls"});
  const std::string seen = ReadFile(where + "/a.txt");
  // Unmounted before any result is checked, because TearDown detaches loops and deletes the folder
  // but does not unmount.
  Shell("umount '" + where + "'");
  EXPECT_EQ(seen, "mounted\n");
  EXPECT_EQ(r.code, 3);
  EXPECT_NE(r.err.find(std::string(kDiskInUseText) + ": " + loop + " is mounted at " + where +
                       "; unmount it first"),
            std::string::npos)
      << r.err;
  EXPECT_EQ(ls.code, 0) << ls.err;  // read beside the mount
  // The same command now succeeds, so the mount alone caused the refusal.
  r = On(loop, {"mkdir", "/x"});
  EXPECT_EQ(r.code, 0) << r.err;
}

TEST_F(CliLoopDeviceTest, ALoopDeviceWithoutOurDescriptorIsRefused) {
  const std::string image = home_ + "/blank.img";
  ASSERT_TRUE(Shell("truncate -s 16M " + image));
  const std::string loop = Attach(image);
  if (loop.empty()) GTEST_SKIP() << "no loop device could be attached";
  CliResult r = On(loop, {"ls"});
  EXPECT_EQ(r.code, 3);
  EXPECT_EQ(r.err, "tovek-cli: ls: " + loop + ": not a Tovek disk (no disk descriptor)\n");
}

TEST_F(CliLoopDeviceTest, WorksOnFourKilobyteSectors) {
  const std::string image = home_ + "/4k.img";
  ASSERT_TRUE(Shell("truncate -s 32M " + image));
  const std::string loop = Attach(image, 4096);
  if (loop.empty()) GTEST_SKIP() << "no loop device with 4096-byte sectors";
  const std::vector<std::string> make{"--password-file", home_ + "/pw",  "mkdisk", loop,
                                      "--yes",           "--area-offset"};
  auto with_offset = [&](const std::string& offset) {
    std::vector<std::string> args = make;
    args.push_back(offset);
    return runner_->Run(args);
  };
  // 1049088 is 1 MiB + 512: a multiple of 512, but 512 bytes past a 4096-byte boundary.
  CliResult r = with_offset("1049088");  // on a 512-byte boundary only
  EXPECT_EQ(r.code, 1);
  EXPECT_NE(r.err.find("4096-byte sectors"), std::string::npos) << r.err;
  ASSERT_EQ(with_offset("1M").code, 0);
  // 300000 bytes are 73 sectors of 4096 and 992 bytes more, so the last sector is partly filled
  // and cat must still return the exact length.
  WriteFile(home_ + "/a.bin", Pattern(300000, 5));
  ASSERT_EQ(On(loop, {"import", home_ + "/a.bin", "/"}).code, 0);
  r = On(loop, {"cat", "/a.bin"});
  EXPECT_EQ(r.code, 0) << r.err;
  EXPECT_TRUE(r.out == ReadFile(home_ + "/a.bin"));
}

}  // namespace
}  // namespace tovek
