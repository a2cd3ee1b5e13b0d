// The data area as the mount reaches it: transfers by data-area offset on
// image files and on block devices of 512- and 4096-byte sectors, a change
// of a few bytes leaving the rest of its sectors as they were, and nothing
// read or written past the blocks files may use.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "platform/TestEnv.h"
#include "store/DataArea.h"
#include "store/StoreEngine.h"
#include "store/StoreFormat.h"
#include "tests/store/support/MemoryStore.h"

namespace tovek {
namespace {

using testing::kDrive;
using testing::MakeFormattedDrive;

constexpr int64_t kAreaOffset = 1 << 20;
constexpr int64_t kAreaBytes = 8 << 20;

class DataAreaTest : public ::testing::TestWithParam<int64_t> {
 protected:
  void SetUp() override {
    ASSERT_TRUE(MakeFormattedDrive(&env_, kAreaOffset, kAreaBytes, GetParam()).ok());
    // A drive longer than its store: past the blocks of the store's
    // capacity lie bytes that are not the files'.
    env_.Bytes(kDrive).resize(env_.Bytes(kDrive).size() + (1 << 20), 0x5A);
    ASSERT_TRUE((engine_.MountStore(kDrive, kAreaOffset, 0)).ok());
    ASSERT_TRUE(DataArea::Open(engine_, OpenMode::kReadWrite, &area_).ok());
    limit_ = engine_.AllocatableBlocks() * kBlockSize;
    ASSERT_GT(limit_, 0);
    ASSERT_LT(kAreaOffset + kDataAreaOffset + limit_ + kBlockSize,
              static_cast<int64_t>(env_.Bytes(kDrive).size()));
  }
  // The drive's byte at data-area offset at.
  unsigned char DriveByte(int64_t at) {
    return env_.Bytes(kDrive)[static_cast<std::size_t>(kAreaOffset + kDataAreaOffset + at)];
  }
  TestEnv env_;
  StoreEngine engine_{&env_};
  std::unique_ptr<DataArea> area_;
  int64_t limit_ = 0;
};

TEST_P(DataAreaTest, WritesLandAtTheirDataOffsetAndAPatchKeepsTheRestOfItsSectors) {
  const unsigned char before = DriveByte(kBlockSize - 1);
  const unsigned char after = DriveByte(2 * kBlockSize);
  AlignedBuffer block = AllocateAligned(kBlockSize);
  for (int64_t i = 0; i < kBlockSize; ++i)
    block[static_cast<std::size_t>(i)] = static_cast<unsigned char>(i * 7 + 1);
  ASSERT_TRUE(area_->Write(kBlockSize, block.get(), kBlockSize).ok());
  ASSERT_TRUE(area_->Patch(kBlockSize + 4097, "XYZ", 3).ok());
  ASSERT_TRUE(area_->Flush().ok());
  std::vector<unsigned char> expected(block.get(), block.get() + kBlockSize);
  std::memcpy(expected.data() + 4097, "XYZ", 3);
  for (int64_t i = 0; i < kBlockSize; ++i) {
    ASSERT_EQ(DriveByte(kBlockSize + i), expected[static_cast<std::size_t>(i)]) << "at " << i;
  }
  EXPECT_EQ(DriveByte(kBlockSize - 1), before);  // the block before is untouched
  EXPECT_EQ(DriveByte(2 * kBlockSize), after);   // and the one after
  // A read of any piece, across sectors, gives those bytes.
  std::string piece(5000, '\0');
  ASSERT_TRUE(area_->Read(kBlockSize + 4000, piece.data(), 5000).ok());
  EXPECT_EQ(0, std::memcmp(piece.data(), expected.data() + 4000, 5000));
}

TEST_P(DataAreaTest, NothingIsReadOrWrittenPastTheBlocksFilesMayUse) {
  const std::vector<unsigned char> before = env_.Bytes(kDrive);
  AlignedBuffer block = AllocateAligned(kBlockSize);
  std::memset(block.get(), 0xEE, kBlockSize);
  char byte = 0;
  const struct {
    const char* what;
    Status status;
  } cases[] = {
      {"a write of the block past the last", area_->Write(limit_, block.get(), kBlockSize)},
      {"a write running over the end", area_->Write(limit_ - 512, block.get(), 1024)},
      {"a write before the start", area_->Write(-512, block.get(), 512)},
      {"a patch running over the end", area_->Patch(limit_ - 1, "ab", 2)},
      {"a read running over the end", area_->Read(limit_ - 1, &byte, 2)},
  };
  for (const auto& c : cases) EXPECT_FALSE(c.status.ok()) << c.what;
  EXPECT_TRUE(env_.Bytes(kDrive) == before) << "the drive changed";
  // The last byte files may use is reachable.
  EXPECT_TRUE(area_->Patch(limit_ - 1, "z", 1).ok());
  EXPECT_EQ(DriveByte(limit_ - 1), 'z');
}

TEST(DataAreaSectorTest, ABlockDeviceTakesOnlyWholeSectorsFromWrite) {
  TestEnv env;
  ASSERT_TRUE(MakeFormattedDrive(&env, kAreaOffset, kAreaBytes, 4096).ok());
  StoreEngine engine(&env);
  ASSERT_TRUE((engine.MountStore(kDrive, kAreaOffset, 0)).ok());
  std::unique_ptr<DataArea> area;
  ASSERT_TRUE(DataArea::Open(engine, OpenMode::kReadWrite, &area).ok());
  EXPECT_EQ(area->WriteUnit(), 4096);
  EXPECT_FALSE(area->TakesAnyWrite());
  AlignedBuffer sector = AllocateAligned(4096);
  std::memset(sector.get(), 1, 4096);
  EXPECT_FALSE(area->Write(512, sector.get(), 4096).ok());
  EXPECT_FALSE(area->Write(0, sector.get(), 512).ok());
  EXPECT_TRUE(area->Write(4096, sector.get(), 4096).ok());
}

TEST(DataAreaSectorTest, NoStoreMountedOpensNothing) {
  TestEnv env;
  StoreEngine engine(&env);
  std::unique_ptr<DataArea> area;
  EXPECT_TRUE(DataArea::Open(engine, OpenMode::kRead, &area).Is(FailureKind::kRefused));
  EXPECT_EQ(area, nullptr);
  EXPECT_EQ(env.Opens(), 0);
}

INSTANTIATE_TEST_SUITE_P(Sectors, DataAreaTest, ::testing::Values(0, 512, 4096),
                         [](const ::testing::TestParamInfo<int64_t>& info) {
                           return info.param == 0 ? std::string("ImageFile")
                                                  : "Sector" + std::to_string(info.param);
                         });

}  // namespace
}  // namespace tovek
