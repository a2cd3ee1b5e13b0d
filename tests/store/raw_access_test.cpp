// Chunked reads and writes of the private area: which chunks are touched,
// that bytes outside the range survive, and how failures end an operation.
#include <gtest/gtest.h>

#include <cstring>
#include <numeric>
#include <vector>

#include "platform/TestEnv.h"
#include "store/StoreEngine.h"
#include "tests/store/support/MemoryStore.h"

namespace tovek {
namespace {

using testing::AreaBytes;
using testing::kDrive;
using testing::MakeFormattedDrive;

// 8 << 20 is 8388608 bytes, which is 64 chunks of 128 KiB, so the 3 MiB write and the four-chunk
// writes below fit inside the area.
constexpr int64_t kAreaBytes = 8 << 20;

// Byte i is seed + 7 * i cut to eight bits, so seed 3 gives 3, 10, 17 and so on. Neighbouring
// bytes differ, so data that lands one byte off does not compare equal.
std::vector<unsigned char> Pattern(int64_t n, unsigned char seed) {
  std::vector<unsigned char> v(static_cast<size_t>(n));
  for (size_t i = 0; i < v.size(); ++i) v[i] = static_cast<unsigned char>(seed + i * 7);
  return v;
}

class RawAccessTest : public ::testing::Test {
 protected:
  // Formats the drive and mounts it at area_offset, which the tests use to turn area offsets into
  // drive offsets. A failed ASSERT here ends only Mount, not the test that called it.
  void Mount(int64_t area_offset, int64_t sector = 0) {
    area_offset_ = area_offset;
    ASSERT_TRUE(MakeFormattedDrive(&env_, area_offset, kAreaBytes, sector).ok());
    ASSERT_TRUE(engine_.MountStore(kDrive, area_offset, 0).ok());
    // Mounting does transfers of its own. They are dropped here so that the logs checked later
    // hold only what the test itself caused.
    env_.ClearLog();
  }

  // Keeps the order of the log, so comparing the result with a list also checks the order of the
  // transfers.
  std::vector<Transfer> OfKind(Transfer::Kind kind) const {
    std::vector<Transfer> out;
    for (const Transfer& t : env_.Log()) {
      if (t.kind == kind) out.push_back(t);
    }
    return out;
  }

  // engine_ is built from a pointer to env_, so env_ must be declared first: it is then
  // constructed before the engine and destroyed after it.
  TestEnv env_;
  StoreEngine engine_{&env_};
  int64_t area_offset_ = 0;
};

// from counts from the start of the area, but the chunk grid counts from the start of the drive.
// The expected reads are therefore worked out from area_offset + from.
struct ReadCase {
  const char* name;
  int64_t area_offset;
  int64_t from;
  int32_t length;
  int32_t chunk;
  std::vector<Transfer> reads;  // expected, absolute offsets
};

// gtest finds this by the argument's namespace, so it must stay in the same namespace as ReadCase.
// Failures then print the case's name instead of its raw bytes.
void PrintTo(const ReadCase& c, std::ostream* os) { *os << c.name; }

class ReadChunks : public RawAccessTest, public ::testing::WithParamInterface<ReadCase> {};

TEST_P(ReadChunks, ReadsExactlyTheChunksThatHoldTheRange) {
  const ReadCase& c = GetParam();
  Mount(c.area_offset);
  const auto expected = AreaBytes(&env_, c.area_offset, c.from, c.length);
  // One byte more than asked for, all preset to 0x5A. The last one is a guard that must still hold
  // 0x5A after the read.
  std::vector<unsigned char> got(static_cast<size_t>(c.length) + 1, 0x5A);

  ASSERT_TRUE(engine_.ReadArea(c.from, c.length, got.data(), c.chunk).ok());

  EXPECT_EQ(OfKind(Transfer::kRead), c.reads);
  EXPECT_TRUE(std::equal(expected.begin(), expected.end(), got.begin()));
  EXPECT_EQ(got.back(), 0x5A) << "nothing is written past the destination's length";
}

// In CrossesOneBoundary the range starts at drive byte 1536 + 16384 - 1536 - 1 = 16383, so its two
// bytes lie in two different chunks. EndsOnChunkBoundary stops exactly at 131072 and must not read
// the next chunk. TwoChunksOf256K is one chunk long but starts at 4096, so it spills 4096 bytes
// into the second. The lambda makes each name part of a test name, so names must be unique and
// purely alphanumeric.
INSTANTIATE_TEST_SUITE_P(
    Cases, ReadChunks,
    ::testing::Values(
        // The area starts 3 sectors into the drive: the first chunk begins
        // before the area.
        ReadCase{
            "OffsetNotChunkAligned", 1536, 0, 100, kChunk16K, {{Transfer::kRead, 0, kChunk16K}}},
        ReadCase{"InsideOneChunk", 0, 100, 200, kChunk32K, {{Transfer::kRead, 0, kChunk32K}}},
        ReadCase{"EndsOnChunkBoundary",
                 0,
                 0,
                 kChunk128K,
                 kChunk128K,
                 {{Transfer::kRead, 0, kChunk128K}}},
        ReadCase{"CrossesOneBoundary",
                 1536,
                 kChunk16K - 1536 - 1,
                 2,
                 kChunk16K,
                 {{Transfer::kRead, 0, kChunk16K}, {Transfer::kRead, kChunk16K, kChunk16K}}},
        ReadCase{"Length0", 1536, 0, 0, kChunk256K, {}},
        ReadCase{"TwoChunksOf256K",
                 0,
                 4096,
                 kChunk256K,
                 kChunk256K,
                 {{Transfer::kRead, 0, kChunk256K}, {Transfer::kRead, kChunk256K, kChunk256K}}}),
    [](const auto& p) { return std::string(p.param.name); });

// 3 MiB / 128 KiB = 24. The write reads each chunk before writing it, even where the range covers
// the whole chunk, so both counts are 24.
TEST_F(RawAccessTest, ThreeMiBFromAChunkBoundaryIs24ReadsAnd24Writes) {
  Mount(0);
  const auto data = Pattern(3 << 20, 3);
  ASSERT_TRUE(engine_.WriteArea(kChunk128K, 3 << 20, data.data()).ok());
  EXPECT_EQ(OfKind(Transfer::kRead).size(), 24u);
  EXPECT_EQ(OfKind(Transfer::kWrite).size(), 24u);
  for (const Transfer& t : env_.Log()) EXPECT_EQ(t.length, kChunk128K);
  EXPECT_EQ(AreaBytes(&env_, 0, kChunk128K, 3 << 20), data);
  EXPECT_EQ(env_.Flushes(), 1) << "one flush per WriteArea, not per chunk";

  // Without this the 24 reads made by WriteArea would be added to those of ReadArea.
  env_.ClearLog();
  std::vector<unsigned char> back(3 << 20);
  ASSERT_TRUE(engine_.ReadArea(kChunk128K, 3 << 20, back.data(), kChunk128K).ok());
  EXPECT_EQ(OfKind(Transfer::kRead).size(), 24u);
  EXPECT_EQ(back, data);
}

TEST_F(RawAccessTest, WriteKeepsEveryByteOutsideTheRange) {
  Mount(1536);  // not a multiple of the chunk size
  // auto makes a copy here, so before keeps the old contents while the drive changes.
  const auto before = env_.Bytes(kDrive);
  const auto data = Pattern(300, 9);
  // The range starts at drive byte 1536 + 131072 - 1536 - 100 = 130972: 100 bytes fall before the
  // chunk boundary and 200 after it.
  ASSERT_TRUE(engine_.WriteArea(kChunk128K - 1536 - 100, 300, data.data()).ok());

  // Two chunks touched: the range crosses the first absolute boundary.  The
  // first is cut to the area: the drive's bytes before it are not written.
  EXPECT_EQ(OfKind(Transfer::kWrite),
            (std::vector<Transfer>{{Transfer::kWrite, 1536, kChunk128K - 1536},
                                   {Transfer::kWrite, kChunk128K, kChunk128K}}));
  auto after = env_.Bytes(kDrive);
  const int64_t at = kChunk128K - 100;
  // Walks the whole drive, not just the area, so a stray write in front of the area at 1536 shows
  // up too.
  for (int64_t i = 0; i < static_cast<int64_t>(after.size()); ++i) {
    if (i >= at && i < at + 300) {
      ASSERT_EQ(after[static_cast<size_t>(i)], data[static_cast<size_t>(i - at)]) << i;
    } else {
      ASSERT_EQ(after[static_cast<size_t>(i)], before[static_cast<size_t>(i)]) << i;
    }
  }
}

TEST_F(RawAccessTest, WriteNeverReachesPastTheArea) {
  Mount(1536);
  const auto data = Pattern(300, 5);
  const int64_t length = kAreaBytes;
  // This range would end 200 bytes past the area. It is refused as a whole: not even the 100 bytes
  // that fit are written.
  EXPECT_FALSE(engine_.WriteArea(length - 100, 300, data.data()).ok());
  EXPECT_TRUE(OfKind(Transfer::kWrite).empty());
  // Ends exactly on the last byte of the area, so this one must succeed, with its last chunk cut
  // to the area's end.
  ASSERT_TRUE(engine_.WriteArea(length - 300, 300, data.data()).ok());
  for (const Transfer& t : OfKind(Transfer::kWrite)) {
    EXPECT_GE(t.offset, 1536);
    EXPECT_LE(t.offset + t.length, 1536 + length);
  }
  EXPECT_EQ(AreaBytes(&env_, 1536, length - 300, 300), data);
}

// The pointer is valid and the offset is in range, so only the zero length decides: the call
// succeeds without a read or a write.
TEST_F(RawAccessTest, WriteOfLength0TouchesNothing) {
  Mount(1536);
  unsigned char b = 1;
  EXPECT_TRUE(engine_.WriteArea(10, 0, &b).ok());
  EXPECT_TRUE(env_.Log().empty());
}

TEST_F(RawAccessTest, WriteFailingInTheMiddleKeepsEarlierChunksAndStops) {
  Mount(0);
  const auto old = AreaBytes(&env_, 0, 0, 4 * kChunk128K);
  const auto data = Pattern(4 * kChunk128K, 1);
  // The third write fails, so chunks 0 and 1 (262144 bytes) hold the new data while chunks 2 and 3
  // keep the old. The failed attempt is logged too, which makes three writes.
  env_.FailWrite(3);
  EXPECT_FALSE(engine_.WriteArea(0, 4 * kChunk128K, data.data()).ok());

  const auto now = AreaBytes(&env_, 0, 0, 4 * kChunk128K);
  const auto mid = 2 * kChunk128K;
  EXPECT_TRUE(std::equal(now.begin(), now.begin() + mid, data.begin()));
  EXPECT_TRUE(std::equal(now.begin() + mid, now.end(), old.begin() + mid));
  EXPECT_EQ(OfKind(Transfer::kWrite).size(), 3u) << "the fourth chunk is not attempted";
  EXPECT_EQ(env_.Flushes(), 0);
}

TEST_F(RawAccessTest, FailedChunkReadIsNotWrittenBack) {
  Mount(0);
  const auto old = AreaBytes(&env_, 0, 0, 2 * kChunk128K);
  const auto data = Pattern(2 * kChunk128K, 1);
  // The second chunk cannot be read, so the bytes around the range are unknown and the chunk must
  // not be written. The single write belongs to the first chunk, which shows that each chunk is
  // finished before the next is read.
  env_.FailRead(2);
  EXPECT_FALSE(engine_.WriteArea(0, 2 * kChunk128K, data.data()).ok());
  EXPECT_EQ(OfKind(Transfer::kWrite).size(), 1u);
  const auto now = AreaBytes(&env_, 0, 0, 2 * kChunk128K);
  EXPECT_TRUE(std::equal(now.begin() + kChunk128K, now.end(), old.begin() + kChunk128K));
}

TEST_F(RawAccessTest, ReadFailureAndShortReadFail) {
  Mount(0);
  std::vector<unsigned char> buf(kChunk256K);
  env_.FailRead(1);
  EXPECT_FALSE(engine_.ReadArea(0, 100, buf.data(), kChunk16K).ok());
  // Past the drive's end the chunk cannot hold the wanted bytes.
  EXPECT_FALSE(engine_.ReadArea(kAreaBytes - 10, 100, buf.data(), kChunk16K).ok());
}

TEST_F(RawAccessTest, ReadEndingAtTheDriveEndWorksWithALargeChunk) {
  // The last chunk reaches past the end of the drive but holds every wanted
  // byte: the file at the very end of a disk must still be readable.
  Mount(1536);
  // The wanted bytes are drive bytes 8390044 to 8390143, in the 256 KiB chunk that starts at
  // 8388608. A short read of that chunk has to count as success as long as it covers them.
  const auto expected = AreaBytes(&env_, 1536, kAreaBytes - 100, 100);
  std::vector<unsigned char> got(100);
  ASSERT_TRUE(engine_.ReadArea(kAreaBytes - 100, 100, got.data(), kChunk256K).ok());
  EXPECT_EQ(got, expected);
}

TEST_F(RawAccessTest, RefusedArguments) {
  Mount(0);
  std::vector<unsigned char> buf(kChunk256K);
  EXPECT_FALSE(engine_.ReadArea(-1, 10, buf.data(), kChunk16K).ok());
  EXPECT_FALSE(engine_.ReadArea(0, -1, buf.data(), kChunk16K).ok());
  EXPECT_FALSE(engine_.ReadArea(0, 10, buf.data(), 4096).ok()) << "not a chunk size";
  EXPECT_FALSE(engine_.WriteArea(-5, 10, buf.data()).ok());
  // The arguments are checked before any transfer, so a refused call leaves the log empty.
  EXPECT_TRUE(env_.Log().empty());
}

// Uses no fixture, since the engine must stay unmounted. Opens() staying 0 shows that the calls
// fail before they even open the drive.
TEST(RawAccessBeforeMount, FailsWithoutTouchingTheDevice) {
  TestEnv env;
  env.AddDrive(kDrive, 8 << 20);
  StoreEngine engine(&env);
  std::vector<unsigned char> buf(1024);
  EXPECT_FALSE(engine.ReadArea(0, 1024, buf.data(), kChunk16K).ok());
  EXPECT_FALSE(engine.WriteArea(0, 1024, buf.data()).ok());
  EXPECT_TRUE(engine.SaveStore().Is(FailureKind::kRefused));
  EXPECT_EQ(env.Opens(), 0);
}

TEST_F(RawAccessTest, LargeSectorDriveGetsOnlyAlignedTransfers) {
  // The test drive refuses misaligned transfers as O_DIRECT does.
  Mount(3 * 4096, 4096);
  // The range starts at drive byte 12288 + 777 = 13065 and is 5000 long, neither a multiple of
  // 4096, so the engine must widen it. The write cut to the area's start stays aligned because
  // 12288 is 3 * 4096.
  const auto data = Pattern(5000, 4);
  ASSERT_TRUE(engine_.WriteArea(777, 5000, data.data()).ok());
  std::vector<unsigned char> back(5000);
  ASSERT_TRUE(engine_.ReadArea(777, 5000, back.data(), kChunk16K).ok());
  EXPECT_EQ(back, data);
}

// SeekDevice is static and needs no mounted store. Offset -1 makes the seek fail with EINVAL,
// whose system text must be part of the message.
TEST(SeekDevice, GivesTheSystemErrorOnFailure) {
  TestEnv env;
  env.AddDrive(kDrive, 4096);
  std::unique_ptr<Device> device;
  ASSERT_EQ(env.Open(kDrive, OpenMode::kRead, &device), 0);
  EXPECT_TRUE(StoreEngine::SeekDevice(device.get(), 512).ok());
  const Status s = StoreEngine::SeekDevice(device.get(), -1);
  EXPECT_TRUE(s.Is(FailureKind::kDisk)) << s.ToString();
  EXPECT_NE(s.message().find(std::strerror(EINVAL)), std::string::npos) << s.ToString();
}

}  // namespace
}  // namespace tovek
