// DeleteLocalTree, LocalFolderSize and LocalFileSize.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>

#include "store/LocalFolder.h"
#include "store/TransferCounter.h"
#include "tests/store/support/EngineFixture.h"

namespace tovek {
namespace {

using testing::MakeFolder;
using testing::Pattern;
using testing::ScratchDir;
using testing::TreeBelow;
using testing::WriteLocalFile;
using Paths = std::vector<std::string>;

bool Exists(const std::string& p) {
  struct stat st {};
  return ::lstat(p.c_str(), &st) == 0;
}

class LocalFolderTest : public ::testing::Test {
 protected:
  // tree/ { ten (10), twenty (20), sub/ { five (5), subsub/ { one (1) } } }
  void SetUp() override {
    tree_ = scratch_ / "tree";
    MakeFolder(tree_);
    WriteLocalFile(tree_ + "/ten", Pattern(10));
    WriteLocalFile(tree_ + "/twenty", Pattern(20));
    MakeFolder(tree_ + "/sub");
    WriteLocalFile(tree_ + "/sub/five", Pattern(5));
    MakeFolder(tree_ + "/sub/subsub");
    WriteLocalFile(tree_ + "/sub/subsub/one", Pattern(1));
  }
  ScratchDir scratch_;
  std::string tree_;
};

TEST_F(LocalFolderTest, DeleteLocalTreeRemovesEverythingAndCountsTheBytes) {
  const uint64_t before = TransferredBytes().load();
  EXPECT_TRUE(DeleteLocalTree(Env::Default(), tree_).ok());
  EXPECT_FALSE(Exists(tree_));
  EXPECT_EQ(TransferredBytes().load() - before, 36u);
}

TEST_F(LocalFolderTest, DeleteLocalTreeRefusesEmptyAndMissingPaths) {
  EXPECT_TRUE(DeleteLocalTree(Env::Default(), "").Is(FailureKind::kRefused));
  EXPECT_TRUE(DeleteLocalTree(Env::Default(), scratch_ / "missing").Is(FailureKind::kNotFound));
  EXPECT_TRUE(DeleteLocalTree(Env::Default(), tree_ + "/ten")
                  .Is(FailureKind::kRefused));  // a file is not a folder
  EXPECT_TRUE(Exists(tree_ + "/ten"));
}

TEST_F(LocalFolderTest, DeleteLocalTreeRemovesLinksWithoutFollowingThem) {
  const std::string outside = scratch_ / "outside";
  MakeFolder(outside);
  WriteLocalFile(outside + "/keep", Pattern(3));
  ASSERT_EQ(::symlink(outside.c_str(), (tree_ + "/sub/dirlink").c_str()), 0);
  ASSERT_EQ(::symlink((outside + "/keep").c_str(), (tree_ + "/filelink").c_str()), 0);
  EXPECT_TRUE(DeleteLocalTree(Env::Default(), tree_).ok());
  EXPECT_FALSE(Exists(tree_));
  EXPECT_EQ(TreeBelow(outside), Paths{"keep"});
  // A link given as the folder itself is not listed either.
  const std::string link = scratch_ / "link";
  ASSERT_EQ(::symlink(outside.c_str(), link.c_str()), 0);
  EXPECT_TRUE(DeleteLocalTree(Env::Default(), link).Is(FailureKind::kRefused));
  EXPECT_EQ(TreeBelow(outside), Paths{"keep"});
}

TEST_F(LocalFolderTest, LocalFolderSizeAddsAllFilesBelow) {
  EXPECT_EQ(LocalFolderSize(Env::Default(), tree_), 36);
  EXPECT_EQ(LocalFolderSize(Env::Default(), tree_ + "/sub"), 6);
  MakeFolder(scratch_ / "empty");
  EXPECT_EQ(LocalFolderSize(Env::Default(), scratch_ / "empty"), 0);
  EXPECT_EQ(LocalFolderSize(Env::Default(), scratch_ / "missing"), 0);
}

TEST_F(LocalFolderTest, LinksCountAsAnImportWouldCopyThem) {
  // A link to a file counts the file; a link to a folder (here a loop) adds
  // nothing, since an import does not follow it.
  ASSERT_EQ(::symlink("ten", (tree_ + "/alias").c_str()), 0);
  ASSERT_EQ(::symlink("..", (tree_ + "/sub/loop").c_str()), 0);
  EXPECT_EQ(LocalFolderSize(Env::Default(), tree_), 46);
}

TEST_F(LocalFolderTest, AFileThatCannotBeMeasuredCountsMinusOne) {
  // Only regular files are imported: a FIFO has no size to copy.
  const std::string fifo = tree_ + "/fifo";
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0644), 0);
  EXPECT_EQ(LocalFileSize(Env::Default(), fifo), -1);
  EXPECT_EQ(LocalFolderSize(Env::Default(), tree_), 35);
}

TEST_F(LocalFolderTest, LocalFileSizeGivesTheFullLengthOrMinusOne) {
  EXPECT_EQ(LocalFileSize(Env::Default(), tree_ + "/twenty"), 20);
  EXPECT_EQ(LocalFileSize(Env::Default(), scratch_ / "missing"), -1);
  EXPECT_EQ(LocalFileSize(Env::Default(), tree_), -1);
  EXPECT_EQ(LocalFileSize(Env::Default(), "/dev/null"), -1);
  // Lengths past 4 GiB keep their high half (a sparse file takes no room).
  const std::string big = scratch_ / "big";
  WriteLocalFile(big, {});
  ASSERT_EQ(::truncate(big.c_str(), (int64_t{5} << 32) + 3), 0);
  EXPECT_EQ(LocalFileSize(Env::Default(), big), (int64_t{5} << 32) + 3);
}

}  // namespace
}  // namespace tovek
