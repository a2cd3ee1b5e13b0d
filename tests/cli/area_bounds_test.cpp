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
  ASSERT_EQ(FormatArea(&env, kDisk, options), 0);
  DiskDescriptor descriptor;
  descriptor.area_offset = kAreaOffset;
  descriptor.area_bytes = kAreaBytes;
  descriptor.label = "bounds";
  descriptor.verifier = "$argon2id$v=19$m=8192,t=1,p=1$c2FsdHNhbHRzYWx0c2FsdA$"
                        "aGFzaGhhc2hoYXNoaGFzaGhhc2hoYXNoaGFzaGhhc2g";
  ASSERT_EQ(WriteDescriptor(&env, kDisk, descriptor), 0);
  const std::vector<unsigned char> front(drive.begin(), drive.begin() + kAreaOffset);
  const std::vector<unsigned char> behind(drive.begin() + kAreaOffset + kAreaBytes, drive.end());
  env.ClearLog();

  StoreEngine engine(&env);
  ASSERT_EQ(engine.MountStore(kDisk, kAreaOffset, kAreaBytes), kDone);
  const int docs = engine.AddEntry(kRootIndex, "Docs", kKindFolder);
  ASSERT_GT(docs, 1);
  ASSERT_EQ(engine.SaveStore(), kDone);  // mkdir
  ASSERT_EQ(engine.AddEntry(docs, Local("one.txt", std::string(4096, 'o')), kKindFile), 0);
  ASSERT_EQ(engine.AddEntry(docs, Local("two.txt", "two"), kKindFile), 0);
  ASSERT_EQ(engine.AddEntry(kRootIndex, Local("three.txt", "three"), kKindFile), 0);
  ASSERT_EQ(engine.SaveStore(), kDone);  // import
  const std::vector<int> files = engine.Children(docs);
  ASSERT_EQ(files.size(), 2u);
  ASSERT_EQ(engine.RenameEntry(files[1], "second.txt"), kDone);
  ASSERT_EQ(engine.SaveStore(), kDone);  // mv (rename)
  ASSERT_EQ(engine.DeleteEntry(engine.Children(kRootIndex).back()), 1);
  ASSERT_EQ(engine.SaveStore(), kDone);  // rm
  const int other = engine.AddEntry(kRootIndex, "Other", kKindFolder);
  ASSERT_EQ(engine.SaveStore(), kDone);
  ASSERT_EQ(engine.MoveEntry(docs, other), kDone);
  ASSERT_EQ(engine.SaveStore(), kDone);  // a move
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
  EXPECT_EQ(ReadDescriptor(&env, kDisk, &read), kDescriptorOk);
  EXPECT_EQ(read.area_offset, kAreaOffset);

  StoreEngine again(&env);
  ASSERT_EQ(again.MountStore(kDisk, kAreaOffset, kAreaBytes), kDone);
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
