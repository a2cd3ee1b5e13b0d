// The chunked access on a real block device opened with O_DIRECT, with 512-
// and 4096-byte sectors: every transfer must be sector-aligned into aligned
// buffers, or the kernel refuses it.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <vector>

#include "platform/Device.h"
#include "store/StoreEngine.h"
#include "store/StoreFormatter.h"
#include "tests/support/LoopDevice.h"

namespace tovek {
namespace {

// Formats, mounts and uses a store on a loop device laid over a 16 MiB image file, once for each
// sector size. The engine works through the device, while the tests read the image file directly
// and so see what really arrived, including bytes that should not have changed. SetUp writes the
// image and then attaches it; TearDown detaches before the files are removed. Where no loop device
// can be had, the tests are skipped.
constexpr int64_t kImageBytes = 16 << 20;

struct LoopCase {
  // Also becomes the end of the test's name, so it may hold only letters and digits.
  const char* name;
  int sector;
  int64_t area_offset;  // a multiple of the sector, not of the chunk sizes
};

void PrintTo(const LoopCase& c, std::ostream* os) { *os << c.name; }

class LoopDeviceTest : public ::testing::TestWithParam<LoopCase> {
 protected:
  void SetUp() override {
    dir_ = testing::DiskScratchDir();
    ASSERT_FALSE(dir_.empty());
    image_ = dir_ + "/disk.img";
    std::vector<char> fill(kImageBytes, '\x3C');
    // The temporary stream closes at the end of this statement, so the whole image is in the file
    // before the device is attached to it.
    std::ofstream(image_, std::ios::binary).write(fill.data(), kImageBytes);
    // Attach returns the reason it failed, or an empty string on success. A skip here leaves out
    // the test's body, but TearDown still runs.
    if (std::string why = loop_.Attach(image_, GetParam().sector); !why.empty()) {
      GTEST_SKIP() << "no loop device: " << why;
    }
  }
  void TearDown() override {
    loop_.Detach();
    std::filesystem::remove_all(dir_);
  }

  // Opens the image without O_DIRECT, so any offset and length will do.
  std::vector<unsigned char> ImageBytes(int64_t from, int64_t length) {
    std::vector<unsigned char> v(static_cast<size_t>(length));
    int fd = ::open(image_.c_str(), O_RDONLY);
    EXPECT_EQ(::pread(fd, v.data(), v.size(), from), static_cast<ssize_t>(length));
    ::close(fd);
    return v;
  }

  std::string dir_, image_;
  testing::LoopDevice loop_;
};

TEST_P(LoopDeviceTest, OpensAsABlockDeviceWithItsSector) {
  std::unique_ptr<Device> device;
  ASSERT_EQ(Env::Default()->Open(loop_.path(), OpenMode::kRead, &device), 0);
  EXPECT_TRUE(device->IsBlockDevice());
  EXPECT_EQ(device->SectorSize(), GetParam().sector);
  EXPECT_EQ(device->Size(), kImageBytes);
  // O_DIRECT refuses a misaligned transfer: the seam does not hide it.
  std::vector<unsigned char> unaligned(1000);
  int64_t got = 0;
  // Both the odd address and the length of 100, which is no multiple of a sector, break the rules
  // of O_DIRECT.
  EXPECT_NE(device->Read(unaligned.data() + 1, 100, &got), 0);
}

TEST_P(LoopDeviceTest, ReadAndWriteAreaKeepEveryOtherByte) {
  const LoopCase& c = GetParam();
  FormatOptions options;
  options.area_offset = c.area_offset;
  ASSERT_TRUE(FormatArea(Env::Default(), loop_.path(), options).ok());

  StoreEngine engine;
  ASSERT_TRUE(engine.MountStore(loop_.path(), c.area_offset, 0).ok());
  EXPECT_EQ(engine.Capacity(), CapacityForArea(kImageBytes - c.area_offset));

  // Taken after formatting and mounting, so the comparison below shows the effect of WriteArea
  // alone.
  const auto before = ImageBytes(0, kImageBytes);
  std::vector<unsigned char> data(300000);
  // The values repeat only every 256 bytes, so data shifted by less than that would be noticed.
  for (size_t i = 0; i < data.size(); ++i) data[i] = static_cast<unsigned char>(i * 13 + 1);
  // 777 is a multiple of neither sector size, so the write must keep the neighbouring bytes of the
  // sectors it only partly covers.
  const int64_t at = kDataAreaOffset + 777;  // straddles several chunks
  ASSERT_TRUE(engine.WriteArea(at, static_cast<int32_t>(data.size()), data.data()).ok());

  const auto after = ImageBytes(0, kImageBytes);
  const int64_t abs = c.area_offset + at;
  for (int64_t i = 0; i < kImageBytes; ++i) {
    const bool inside = i >= abs && i < abs + static_cast<int64_t>(data.size());
    // Stops at the first wrong byte; going on could report millions of them.
    ASSERT_EQ(after[static_cast<size_t>(i)],
              inside ? data[static_cast<size_t>(i - abs)] : before[static_cast<size_t>(i)])
        << "byte " << i;
  }

  // Data written once must read back the same whatever chunk size the read is split into.
  for (int32_t chunk : {kChunk16K, kChunk32K, kChunk128K, kChunk256K}) {
    std::vector<unsigned char> back(data.size());
    ASSERT_TRUE(engine.ReadArea(at, static_cast<int32_t>(back.size()), back.data(), chunk).ok())
        << chunk;
    EXPECT_EQ(back, data) << chunk;
  }
}

TEST_P(LoopDeviceTest, MountThenSaveKeepsTheMetadata) {
  const LoopCase& c = GetParam();
  FormatOptions options;
  options.area_offset = c.area_offset;
  ASSERT_TRUE(FormatArea(Env::Default(), loop_.path(), options).ok());
  // Nothing is changed between mounting and saving, so the save must write back exactly what
  // formatting left.
  const auto before = ImageBytes(0, kImageBytes);
  StoreEngine engine;
  ASSERT_TRUE(engine.MountStore(loop_.path(), c.area_offset, 0).ok());
  ASSERT_TRUE(engine.SaveStore().ok());
  EXPECT_EQ(ImageBytes(0, kImageBytes), before);
}

TEST_P(LoopDeviceTest, OffsetOffTheSectorIsRefusedWithAReason) {
  const LoopCase& c = GetParam();
  if (c.sector == 512) GTEST_SKIP() << "every 512-byte multiple is on a 512-byte sector";
  StoreEngine engine;
  // 12288 + 512 = 12800 is a multiple of 512 but not of 4096. Nothing was formatted here, so the
  // message is checked to make sure that the offset is the reason for the refusal.
  const Status s = engine.MountStore(loop_.path(), c.area_offset + 512, 0);
  EXPECT_TRUE(s.Is(FailureKind::kRefused));
  EXPECT_NE(s.message().find("sector size 4096"), std::string::npos) << s.ToString();
  EXPECT_FALSE(engine.IsOpen());
}

INSTANTIATE_TEST_SUITE_P(Sectors, LoopDeviceTest,
                         ::testing::Values(LoopCase{"Sector512", 512, 3 * 512},
                                           LoopCase{"Sector4096", 4096, 3 * 4096}),
                         [](const auto& p) { return std::string(p.param.name); });

}  // namespace
}  // namespace tovek
