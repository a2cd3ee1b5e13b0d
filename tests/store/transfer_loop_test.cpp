// Import and export on a real block device opened with O_DIRECT, with 512-
// and 4096-byte sectors: the writer's whole-sector writes from its aligned
// gather buffer must be accepted, and the contents come back byte for byte.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <vector>

#include "store/StoreEngine.h"
#include "store/StoreFormatter.h"
#include "tests/store/support/EngineFixture.h"
#include "tests/support/LoopDevice.h"

namespace tovek {
namespace {

using testing::Pattern;
using testing::ReadLocalFile;
using testing::WriteLocalFile;

constexpr int64_t kImageBytes = 32 << 20;

class TransferLoopTest : public ::testing::TestWithParam<int> {
 protected:
  void SetUp() override {
    image_ = scratch_ / "disk.img";
    std::vector<char> fill(kImageBytes, '\x5A');
    std::ofstream(image_, std::ios::binary).write(fill.data(), kImageBytes);
    if (std::string why = loop_.Attach(image_, GetParam()); !why.empty()) {
      GTEST_SKIP() << "no loop device: " << why;
    }
    FormatOptions options;
    options.area_offset = 2 * GetParam();  // on a sector, not on a chunk
    offset_ = options.area_offset;
    ASSERT_TRUE(FormatArea(Env::Default(), loop_.path(), options).ok());
  }
  void TearDown() override { loop_.Detach(); }

  std::vector<unsigned char> ImageBytes(int64_t from, int64_t length) {
    std::vector<unsigned char> v(static_cast<size_t>(length));
    const int fd = ::open(image_.c_str(), O_RDONLY | O_CLOEXEC);
    EXPECT_EQ(::pread(fd, v.data(), v.size(), from), static_cast<ssize_t>(length));
    ::close(fd);
    return v;
  }

  testing::ScratchDir scratch_;
  std::string image_;
  int64_t offset_ = 0;
  testing::LoopDevice loop_;
};

TEST_P(TransferLoopTest, FilesGoInWholeSectorsAndComeBackByteForByte) {
  const int64_t sector = GetParam();
  StoreEngine engine;
  ASSERT_TRUE(engine.MountStore(loop_.path(), offset_, 0).ok());

  const int64_t sizes[] = {1, 131072, 1048576 + 1, 3 * 1048576 + 5};
  std::vector<int> indices;
  for (int64_t size : sizes) {
    const std::string path = scratch_ / ("f" + std::to_string(size));
    WriteLocalFile(path, Pattern(size, static_cast<int>(size % 200)));
    const Status s = engine.ImportFile(kRootIndex, path);
    ASSERT_TRUE(s.ok()) << s.ToString();
    indices.push_back(testing::ChildIndices(engine, kRootIndex).back());
  }
  // A folder tree goes through the batch writer on the same device.
  const std::string tree = scratch_ / "tree";
  testing::MakeFolder(tree);
  for (int i = 0; i < 5; ++i) {
    WriteLocalFile(tree + "/t" + std::to_string(i), Pattern(1000 * i + 7, i));
  }
  int top = 0;
  ASSERT_TRUE(engine.AddFolder(kRootIndex, "tree", &top).ok());
  ASSERT_GT(top, 1);
  TransferReport report;
  EXPECT_TRUE(engine.ImportFolderTree(tree, top, &report).ok());
  EXPECT_TRUE(report.failures.empty());
  ASSERT_TRUE(engine.SaveStore().ok());
  EXPECT_TRUE(engine.CheckStore().empty());

  // What is on the disk: the contents, then zeros to the end of the sector.
  for (std::size_t i = 0; i < indices.size(); ++i) {
    const EntryRecord& r = engine.Record(indices[i]);
    const int64_t at = offset_ + kDataAreaOffset + r.DataOffset;
    const int64_t padded = (r.Size + sector - 1) / sector * sector;
    const auto disk = ImageBytes(at, padded);
    const auto want = Pattern(sizes[i], static_cast<int>(sizes[i] % 200));
    EXPECT_TRUE(std::equal(want.begin(), want.end(), disk.begin())) << sizes[i];
    EXPECT_TRUE(std::all_of(disk.begin() + r.Size, disk.end(), [](unsigned char b) {
      return b == 0;
    })) << sizes[i];
  }

  // A fresh engine reads everything back through the device.
  StoreEngine again;
  ASSERT_TRUE(again.MountStore(loop_.path(), offset_, 0).ok());
  const std::string out = scratch_ / "out";
  EXPECT_TRUE(again.ExportEntry(kRootIndex, out, u"v", &report).ok());
  for (int64_t size : sizes) {
    EXPECT_EQ(ReadLocalFile(out + "/f" + std::to_string(size)),
              Pattern(size, static_cast<int>(size % 200)));
  }
  for (int i = 0; i < 5; ++i) {
    EXPECT_EQ(ReadLocalFile(out + "/tree/t" + std::to_string(i)), Pattern(1000 * i + 7, i));
  }
}

INSTANTIATE_TEST_SUITE_P(Sectors, TransferLoopTest, ::testing::Values(512, 4096));

}  // namespace
}  // namespace tovek
