// Nothing of a working session is written outside the private area: on a
// drive whose area starts at byte 28672 behind a partition-table-like
// pattern and the disk descriptor, mkdir, an import, a rename, a removal,
// a move and a rewrite through the mount (each saved) leave every byte in
// front of the area as it was, and the drive sees no write there or past
// the area's end; on drives of 512- and 4096-byte sectors.
#include <gtest/gtest.h>

#include <fcntl.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "CliRunner.h"
#include "cli/mount/StoreFs.h"
#include "device/DiskDescriptor.h"
#include "platform/TestEnv.h"
#include "store/StoreEngine.h"
#include "store/StoreFormatter.h"

namespace tovek {
namespace {

namespace fs = std::filesystem;

constexpr int64_t kAreaOffset = 28672;
constexpr int64_t kAreaBytes = 8 << 20;
constexpr int64_t kPatternBytes = 24576;
const std::string kDisk = "/dev/bounds";

class AreaBoundsTest : public ::testing::TestWithParam<int64_t> {
 protected:
  void SetUp() override { temp_ = MakeTempDir("tovek-bounds"); }
  void TearDown() override { fs::remove_all(temp_); }
  std::string Local(const std::string& name, const std::string& bytes) {
    const std::string path = temp_ + "/" + name;
    std::ofstream(path, std::ios::binary) << bytes;
    return path;
  }
  std::string temp_;
};

TEST_P(AreaBoundsTest, ASessionWritesNothingOutsideTheArea) {
  const int64_t sector = GetParam();
  TestEnv env;
  // One more MiB behind the area: what follows it on the drive.
  env.AddDrive(kDisk, kAreaOffset + kAreaBytes + (1 << 20), 0x5A);
  env.SetSectorSize(kDisk, sector);
  std::vector<unsigned char>& drive = env.Bytes(kDisk);
  for (int64_t i = 0; i < kPatternBytes; ++i) drive[i] = static_cast<unsigned char>(i * 13 + 7);
  FormatOptions options;
  options.area_offset = kAreaOffset;
  options.area_bytes = kAreaBytes;
  ASSERT_TRUE(FormatArea(&env, kDisk, options).ok());
  DiskDescriptor descriptor;
  descriptor.area_offset = kAreaOffset;
  descriptor.area_bytes = kAreaBytes;
  descriptor.label = "bounds";
  descriptor.verifier =
      "$argon2id$v=19$m=8192,t=1,p=1$c2FsdHNhbHRzYWx0c2FsdA$"
      "aGFzaGhhc2hoYXNoaGFzaGhhc2hoYXNoaGFzaGhhc2g";
  ASSERT_TRUE(WriteDescriptor(&env, kDisk, descriptor).ok());
  const std::vector<unsigned char> front(drive.begin(), drive.begin() + kAreaOffset);
  const std::vector<unsigned char> behind(drive.begin() + kAreaOffset + kAreaBytes, drive.end());
  env.ClearLog();

  StoreEngine engine(&env);
  ASSERT_TRUE(engine.MountStore(kDisk, kAreaOffset, kAreaBytes).ok());
  int docs = 0;
  ASSERT_TRUE(engine.AddFolder(kRootIndex, "Docs", &docs).ok());
  ASSERT_GT(docs, 1);
  ASSERT_TRUE(engine.SaveStore().ok());  // mkdir
  ASSERT_TRUE(engine.ImportFile(docs, Local("one.txt", std::string(4096, 'o'))).ok());
  ASSERT_TRUE(engine.ImportFile(docs, Local("two.txt", "two")).ok());
  ASSERT_TRUE(engine.ImportFile(kRootIndex, Local("three.txt", "three")).ok());
  ASSERT_TRUE(engine.SaveStore().ok());  // import
  const std::vector<int> files = engine.Children(docs);
  ASSERT_EQ(files.size(), 2u);
  ASSERT_TRUE(engine.RenameEntry(files[1], "second.txt").ok());
  ASSERT_TRUE(engine.SaveStore().ok());  // mv (rename)
  ASSERT_TRUE(engine.DeleteEntry(engine.Children(kRootIndex).back()).ok());
  ASSERT_TRUE(engine.SaveStore().ok());  // rm
  int other = 0;
  ASSERT_TRUE(engine.AddFolder(kRootIndex, "Other", &other).ok());
  ASSERT_TRUE(engine.SaveStore().ok());
  ASSERT_TRUE(engine.MoveEntry(docs, other).ok());
  ASSERT_TRUE(engine.SaveStore().ok());  // a move
  {
    StoreFsOptions fs_options;
    fs_options.temp_folder = temp_;
    StoreFs mount(engine, fs_options);
    uint64_t fh = 0;
    ASSERT_EQ(mount.Open("/Other/Docs/one.txt", O_WRONLY | O_TRUNC, &fh), 0);
    ASSERT_EQ(mount.Write(fh, "rewritten", 9, 0), 9);
    ASSERT_EQ(mount.Release(fh), 0);
    ASSERT_EQ(mount.SaveNow(), 0);  // a rewrite through the mount
  }

  int writes = 0;
  for (const Transfer& t : env.Log()) {
    if (t.kind != Transfer::kWrite) continue;
    ++writes;
    EXPECT_GE(t.offset, kAreaOffset) << "a write of " << t.length << " bytes at " << t.offset;
    EXPECT_LE(t.offset + t.length, kAreaOffset + kAreaBytes)
        << "a write of " << t.length << " bytes at " << t.offset;
  }
  EXPECT_GT(writes, 0);
  EXPECT_TRUE(std::equal(front.begin(), front.end(), drive.begin()))
      << "the pattern or the descriptor changed";
  EXPECT_TRUE(std::equal(behind.begin(), behind.end(), drive.begin() + kAreaOffset + kAreaBytes));
  DiskDescriptor read;
  EXPECT_TRUE(ReadDescriptor(&env, kDisk, &read).ok());
  EXPECT_EQ(read.area_offset, kAreaOffset);

  StoreEngine again(&env);
  ASSERT_TRUE(again.MountStore(kDisk, kAreaOffset, kAreaBytes).ok());
  EXPECT_TRUE(again.CheckStore().empty());
  ASSERT_EQ(again.Children(kRootIndex), std::vector<int>{other});
  EXPECT_EQ(again.Children(again.Children(other).at(0)).size(), 2u);
}

INSTANTIATE_TEST_SUITE_P(Sectors, AreaBoundsTest, ::testing::Values(int64_t{512}, int64_t{4096}),
                         [](const ::testing::TestParamInfo<int64_t>& p) {
                           return "Sector" + std::to_string(p.param);
                         });

}  // namespace
}  // namespace tovek
