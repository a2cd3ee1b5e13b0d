// A file past 4 GiB goes into a real image file and comes back byte for
// byte: sizes are 64-bit all the way.  The local file is sparse, so only
// the image and the exported copy take room on the disk.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <cstring>
#include <string>
#include <vector>

#include "store/StoreEngine.h"
#include "store/StoreFormatter.h"
#include "tests/store/support/EngineFixture.h"

namespace tovek {
namespace {

using testing::Pattern;

constexpr int64_t kSize = (int64_t{4} << 30) + 1048576 + 5;

void PutAt(int fd, int64_t offset, const std::vector<unsigned char>& bytes) {
  ASSERT_EQ(::pwrite(fd, bytes.data(), bytes.size(), offset), static_cast<ssize_t>(bytes.size()));
}

// Compares two files block by block; the first difference, or -1.
int64_t FirstDifference(const std::string& a, const std::string& b) {
  const int fa = ::open(a.c_str(), O_RDONLY | O_CLOEXEC);
  const int fb = ::open(b.c_str(), O_RDONLY | O_CLOEXEC);
  if (fa < 0 || fb < 0) return 0;
  std::vector<unsigned char> ba(1 << 20), bb(1 << 20);
  int64_t at = 0;
  int64_t result = -1;
  for (;;) {
    const ssize_t na = ::read(fa, ba.data(), ba.size());
    const ssize_t nb = ::read(fb, bb.data(), bb.size());
    if (na != nb || na < 0) {
      result = at;
      break;
    }
    if (na == 0) break;
    if (std::memcmp(ba.data(), bb.data(), static_cast<size_t>(na)) != 0) {
      result = at;
      break;
    }
    at += na;
  }
  ::close(fa);
  ::close(fb);
  return result;
}

TEST(BigFileTest, AFileOver4GiBIsImportedAndExportedByteForByte) {
  testing::ScratchDir scratch;
  struct statvfs vfs {};
  ASSERT_EQ(::statvfs(scratch.path().c_str(), &vfs), 0);
  const int64_t room = static_cast<int64_t>(vfs.f_bavail) * static_cast<int64_t>(vfs.f_frsize);
  if (room < 3 * kSize) {
    GTEST_SKIP() << "needs " << 3 * kSize / (1 << 20) << " MiB free under /var/tmp, has "
                 << room / (1 << 20);
  }
  // The source: holes, with recognisable bytes at the start, across the
  // 4 GiB line and at the very end.
  const std::string source = scratch / "source";
  const int fd = ::open(source.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  ASSERT_GE(fd, 0);
  ASSERT_EQ(::ftruncate(fd, kSize), 0);
  PutAt(fd, 0, Pattern(70000, 1));
  PutAt(fd, (int64_t{4} << 30) - 3000, Pattern(6000, 2));
  PutAt(fd, kSize - 5000, Pattern(5000, 3));
  ::close(fd);

  // An image just big enough for the metadata and the file's blocks.
  const std::string image = scratch / "image";
  const int64_t blocks = (kSize + kBlockSize - 1) / kBlockSize;
  const int image_fd = ::open(image.c_str(), O_CREAT | O_WRONLY | O_CLOEXEC, 0644);
  ASSERT_GE(image_fd, 0);
  ASSERT_EQ(::ftruncate(image_fd, kDataAreaOffset + (blocks + 1) * kBlockSize), 0);
  ::close(image_fd);
  Env* env = Env::Default();
  ASSERT_TRUE(FormatArea(env, image, FormatOptions{}).ok());
  StoreEngine engine(env);
  ASSERT_TRUE(engine.MountStore(image, 0, 0).ok());

  const Status s = engine.ImportFile(kRootIndex, source);
  ASSERT_TRUE(s.ok()) << s.ToString();
  int index = 0;
  ASSERT_TRUE(engine.GetChild(kRootIndex, 1, &index).ok());
  EXPECT_EQ(engine.Record(index).Size, kSize);
  // 4 GiB / 32 KiB consecutive blocks and one more for the rest.
  EXPECT_EQ(engine.BlockMap()[blocks - 1], kBlockUsed);
  EXPECT_EQ(engine.BlockMap()[blocks], kBlockFree);
  EXPECT_EQ(engine.FreeBytes(), engine.Capacity() - kSize);

  const std::string copy = scratch / "copy";
  TransferReport report;
  EXPECT_TRUE(engine.ExportEntry(index, copy, u"v", &report).ok());
  EXPECT_EQ(FirstDifference(source, copy), -1);
}

}  // namespace
}  // namespace tovek
