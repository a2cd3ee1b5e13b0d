// Mounting and saving the metadata, and first-fit block allocation.
#include <gtest/gtest.h>

#include <cstdio>
#include <fcntl.h>
#include <unistd.h>

#include <cstring>
#include <set>
#include <vector>

#include "platform/TestEnv.h"
#include "store/StoreEngine.h"
#include "store/StoreFormatter.h"
#include "tests/store/support/EngineFixture.h"
#include "tests/store/support/MemoryStore.h"

namespace tovek {
namespace {

using testing::AreaBytes;
using testing::kDrive;
using testing::MakeFormattedDrive;

// Formats a drive held by TestEnv, mounts it and checks what mounting, saving and block allocation
// do to the engine's memory and to the drive. Changes gather in memory until SaveStore writes
// them, so a second engine mounted on the same drive shows what really reached it. TestEnv logs
// transfers and counts opens and flushes; tests clear that log just before the call they measure.
// The allocation tests write straight into the engine's block map to set up holes, and one of them
// uses a sparse image file because it needs a map of full size.
constexpr int64_t kAreaBytes = 8 << 20;
// Three sectors of 512 bytes. As it is not zero, offsets within the area differ from offsets on
// the drive, and there are bytes before the area that must stay untouched.
constexpr int64_t kOffset = 1536;

class MountTest : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(MakeFormattedDrive(&env_, kOffset, kAreaBytes).ok()); }
  TestEnv env_;
  // Declared after env_, whose address it takes, so the environment is built first and destroyed
  // last.
  StoreEngine engine_{&env_};
};

TEST_F(MountTest, MountReadsTheFormattedArea) {
  ASSERT_TRUE(engine_.MountStore(kDrive, kOffset, 7).ok());
  EXPECT_TRUE(engine_.IsOpen());
  EXPECT_EQ(engine_.SecondValue(), 7);
  // Capacity counts whole blocks, so this equality holds because the area is cut evenly: 8 MiB
  // less 4 MiB before the data leaves 4 MiB, or 128 blocks of 32768 bytes.
  EXPECT_EQ(engine_.Capacity(), kAreaBytes - kDataAreaOffset);
  EXPECT_EQ(engine_.FreeBytes(), engine_.Capacity());
  EXPECT_EQ(engine_.Record(kRootIndex).Kind, kKindFolder);
  EXPECT_EQ(engine_.Record(kRootIndex).FirstChild, 0);
  // Blocks past the small area are reserved, the rest free.
  const int64_t blocks = engine_.Capacity() / kBlockSize;
  EXPECT_EQ(engine_.BlockMap()[blocks - 1], kBlockFree);
  // With 128 blocks, 127 is the last free one and 128 the first reserved one. The map has its full
  // length whatever the size of the area, so this index is valid.
  EXPECT_EQ(engine_.BlockMap()[blocks], kBlockReserved);
  // Header bytes the engine does not interpret hold the formatter's pattern.
  EXPECT_EQ(engine_.Header().bytes[0], 0xA5);
  // The pattern counts up from 0xA5 and wraps at a byte: 165 + 1023 = 1188, which leaves 164, or
  // 0xA4.
  EXPECT_EQ(engine_.Header().bytes[1023], static_cast<unsigned char>(0xA5 + 1023));
}

TEST_F(MountTest, MountThenSaveLeavesTheMetadataByteIdentical) {
  const auto before = AreaBytes(&env_, kOffset, 0, kDataAreaOffset);
  const auto outside =
      std::vector<unsigned char>(env_.Bytes(kDrive).begin(), env_.Bytes(kDrive).begin() + kOffset);
  ASSERT_TRUE(engine_.MountStore(kDrive, kOffset, 0).ok());
  ASSERT_TRUE(engine_.SaveStore().ok());
  EXPECT_EQ(AreaBytes(&env_, kOffset, 0, kDataAreaOffset), before);
  EXPECT_TRUE(std::equal(outside.begin(), outside.end(), env_.Bytes(kDrive).begin()));
}

TEST_F(MountTest, MountUsesLargeChunks) {
  ASSERT_TRUE(engine_.MountStore(kDrive, kOffset, 0).ok());
  // An exact match and not a lower bound: a shorter last piece would fail as well.
  for (const Transfer& t : env_.Log()) EXPECT_EQ(t.length, kChunk256K);
}

TEST_F(MountTest, ASaveWithNothingChangedTouchesNothing) {
  ASSERT_TRUE(engine_.MountStore(kDrive, kOffset, 0).ok());
  env_.ClearLog();
  EXPECT_FALSE(engine_.HasUnsavedChanges());
  EXPECT_TRUE(engine_.SaveStore().ok());
  // The save must see that nothing changed before it opens the drive at all.
  EXPECT_EQ(env_.Opens(), 0);
  EXPECT_TRUE(env_.Log().empty());
}

// A new folder changes one record-map byte and two records (itself and the
// root's link to it): the sectors that hold them, and no other, are
// written, whole sectors of the drive at sector boundaries.
TEST(SaveSectors, ASaveWritesOnlyTheSectorsThatChanged) {
  struct Case {
    int64_t sector;
    int64_t offset;
  };
  // The offset has to lie on a sector of its drive. 28672 is 7 sectors of 4096, whereas 1536 would
  // be refused there.
  for (const Case c : {Case{512, 1536}, Case{4096, 28672}}) {
    SCOPED_TRACE("sector " + std::to_string(c.sector));
    TestEnv env;
    ASSERT_TRUE(MakeFormattedDrive(&env, c.offset, kAreaBytes, c.sector).ok());
    StoreEngine engine(&env);
    ASSERT_TRUE(engine.MountStore(kDrive, c.offset, 0).ok());
    int index = 0;
    ASSERT_TRUE(engine.AddFolder(kRootIndex, "folder", &index).ok());
    ASSERT_GT(index, 1);
    EXPECT_TRUE(engine.HasUnsavedChanges());
    env.ClearLog();
    ASSERT_TRUE(engine.SaveStore().ok());
    // Division rounds down to the drive sector that holds the byte: with 512-byte sectors and an
    // offset of 1536, byte 100 of the area is at 1636, in sector 3.
    auto sector_of = [&](int64_t area_offset) { return (c.offset + area_offset) / c.sector; };
    // A set, because the root's record and the new one may share a sector, which then counts once.
    const std::set<int64_t> changed{sector_of(kRecordMapOffset + index),
                                    sector_of(kRecordTableOffset + kRootIndex * kRecordSize),
                                    sector_of(kRecordTableOffset + index * kRecordSize)};
    std::set<int64_t> written;
    for (const Transfer& t : env.Log()) {
      if (t.kind != Transfer::kWrite) continue;
      EXPECT_EQ(t.offset % c.sector, 0);
      EXPECT_EQ(t.length % c.sector, 0);
      // One write may span several sectors, so each is noted: 1024 bytes at 1536 cover sectors 3
      // and 4.
      for (int64_t at = t.offset; at < t.offset + t.length; at += c.sector) {
        written.insert(at / c.sector);
      }
    }
    EXPECT_EQ(written, changed);
    EXPECT_FALSE(engine.HasUnsavedChanges());
    env.ClearLog();
    EXPECT_TRUE(engine.SaveStore().ok());
    EXPECT_TRUE(env.Log().empty()) << "the second save has nothing to write";
    StoreEngine again(&env);
    ASSERT_TRUE(again.MountStore(kDrive, c.offset, 0).ok());
    EXPECT_EQ(again.Children(kRootIndex), std::vector<int>{index});
  }
}

// Each step of a save ends with a flush, and a step with nothing to write
// has none: what is freed needs a step of its own after the links, what is
// added needs its records on the disk before the links to them.
TEST_F(MountTest, ASaveFlushesOncePerStepThatWrites) {
  struct Case {
    const char* what;
    bool add;
    bool remove;
    bool rename;
    int flushes;
  };
  // The last case takes 3 flushes and not 2 + 2, because both changes share the step that writes
  // links: first the new record, then the links, then the maps for what was freed.
  const Case cases[] = {
      {"a new folder: its record, then the link and the header", true, false, false, 2},
      {"a rename: the record alone", false, false, true, 1},
      {"a removal: the link, then the maps and the header", false, true, false, 2},
      {"a new folder and a removal", true, true, false, 3},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // The cases share one drive and one engine, so each starts by formatting and mounting again.
    // Otherwise entries left by the case before would change the counts.
    ASSERT_TRUE(MakeFormattedDrive(&env_, kOffset, kAreaBytes).ok());
    ASSERT_TRUE(engine_.MountStore(kDrive, kOffset, 0).ok());
    int old = 0;
    ASSERT_TRUE(engine_.AddFolder(kRootIndex, "old", &old).ok());
    ASSERT_GT(old, 1);
    // Puts "old" on the disk first. Without this save, removing or renaming it would only alter an
    // entry the disk has never seen.
    ASSERT_TRUE(engine_.SaveStore().ok());
    if (c.add) {
      ASSERT_TRUE(engine_.AddFolder(kRootIndex, "new").ok());
    }
    if (c.remove) {
      ASSERT_TRUE(engine_.DeleteEntry(old).ok());
    }
    if (c.rename) {
      ASSERT_TRUE(engine_.RenameEntry(old, "renamed").ok());
    }
    env_.ClearLog();
    ASSERT_TRUE(engine_.SaveStore().ok());
    EXPECT_EQ(env_.Flushes(), c.flushes);
    EXPECT_FALSE(engine_.HasUnsavedChanges());
    StoreEngine again(&env_);
    ASSERT_TRUE(again.MountStore(kDrive, kOffset, 0).ok());
    EXPECT_TRUE(again.CheckStore().empty());
  }
}

// A save that fails part-way is told, and the next one completes it: the
// engine's picture of the disk keeps what may not have reached it.
TEST_F(MountTest, AFailedSaveIsToldAndTheNextSaveCompletesIt) {
  struct Case {
    const char* what;
    int fail_write;
    bool fail_flush;
    bool read_only;
  };
  // The case for the fifth write needs a save that makes at least five writes. A change that joins
  // writes together could let that save succeed and fail this test.
  const Case cases[] = {
      {"first write", 1, false, false}, {"second write", 2, false, false},
      {"third write", 3, false, false}, {"fifth write", 5, false, false},
      {"flush", 0, true, false},        {"read-only drive", 0, false, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ASSERT_TRUE(MakeFormattedDrive(&env_, kOffset, kAreaBytes).ok());
    ASSERT_TRUE(engine_.MountStore(kDrive, kOffset, 0).ok());
    int folder = 0;
    ASSERT_TRUE(engine_.AddFolder(kRootIndex, "folder", &folder).ok());
    ASSERT_GT(folder, 1);
    const std::string local = ::testing::TempDir() + "/mount_test_file";
    {
      std::FILE* f = std::fopen(local.c_str(), "wb");
      ASSERT_NE(f, nullptr);
      std::fputs("some bytes", f);
      // Closing writes out the buffered text, so the import below finds all 10 bytes.
      std::fclose(f);
    }
    ASSERT_TRUE(engine_.ImportFile(folder, local).ok());
    // Set only after the import, so that the save is what fails. The count starts here, and 0
    // means that no write fails.
    env_.FailWrite(c.fail_write);
    env_.FailFlush(c.fail_flush);
    env_.SetReadOnly(kDrive, c.read_only);
    EXPECT_FALSE(engine_.SaveStore().ok());
    env_.FailWrite(0);
    env_.FailFlush(false);
    env_.SetReadOnly(kDrive, false);
    // If a failed save cleared this state, the retry would find nothing to write and the drive
    // would stay half updated.
    EXPECT_TRUE(engine_.HasUnsavedChanges());
    ASSERT_TRUE(engine_.SaveStore().ok());

    StoreEngine again(&env_);
    ASSERT_TRUE(again.MountStore(kDrive, kOffset, 0).ok());
    EXPECT_TRUE(again.CheckStore().empty());
    ASSERT_EQ(again.Children(kRootIndex), std::vector<int>{folder});
    EXPECT_EQ(again.Children(folder).size(), 1u);
    // Free space goes down by the file's 10 bytes and not by the whole block of 32768 that it
    // occupies.
    EXPECT_EQ(again.FreeBytes(), again.Capacity() - 10);
  }
}

struct BadMount {
  const char* name;
  std::string path;
  int64_t offset;
  int64_t second;
  bool refused;  // an argument is refused (kRefused), not the device or a read
};

void PrintTo(const BadMount& c, std::ostream* os) { *os << c.name; }

class MountRefused : public MountTest, public ::testing::WithParamInterface<BadMount> {};

TEST_P(MountRefused, LeavesTheEngineClosed) {
  const BadMount& c = GetParam();
  const Status s = engine_.MountStore(c.path, c.offset, c.second);
  EXPECT_FALSE(s.ok());
  // Checked in both directions: a bad argument must give kRefused, and a missing device or a
  // failed read must give some other kind.
  EXPECT_EQ(s.Is(FailureKind::kRefused), c.refused) << s.ToString();
  EXPECT_FALSE(engine_.IsOpen());
  EXPECT_FALSE(s.message().empty());
}

// The names become part of the test names, where only letters, digits and underscores are allowed.
// -512 and kAreaBytes - 4096 are both multiples of 512, so the first is refused for its sign alone
// and the second gets as far as reading.
INSTANTIATE_TEST_SUITE_P(
    Cases, MountRefused,
    ::testing::Values(BadMount{"NoPath", "", 0, 0, true},
                      BadMount{"NegativeOffset", kDrive, -512, 0, true},
                      BadMount{"NegativeSecondValue", kDrive, kOffset, -1, true},
                      BadMount{"MissingDevice", "/dev/nothing-here", 0, 0, false},
                      // The regions run past the end of the drive.
                      BadMount{"AreaPastTheEnd", kDrive, kAreaBytes - 4096, 0, false}),
    [](const auto& p) { return std::string(p.param.name); });

TEST_F(MountTest, FailedMountClosesAStoreThatWasOpen) {
  ASSERT_TRUE(engine_.MountStore(kDrive, kOffset, 0).ok());
  // The offset passes the argument checks, being a multiple of 512, so the failure comes later,
  // when the regions cannot be read. By then the earlier store has been given up.
  const Status s = engine_.MountStore(kDrive, kAreaBytes, 0);
  EXPECT_FALSE(s.ok());
  EXPECT_FALSE(s.Is(FailureKind::kRefused));
  EXPECT_FALSE(engine_.IsOpen());
  std::vector<unsigned char> buf(16);
  EXPECT_FALSE(engine_.ReadArea(0, 16, buf.data(), kChunk16K).ok());
}

TEST_F(MountTest, RefusedArgumentKeepsTheOpenFlag) {
  ASSERT_TRUE(engine_.MountStore(kDrive, kOffset, 0).ok());
  // Arguments are checked before the open store is let go, so a refusal leaves it mounted.
  EXPECT_TRUE(engine_.MountStore(kDrive, -1, 0).Is(FailureKind::kRefused));
  EXPECT_TRUE(engine_.IsOpen());
}

TEST(MountSector, OffsetNotOnTheDevicesSectorIsRefused) {
  TestEnv env;
  ASSERT_TRUE(MakeFormattedDrive(&env, 8192, kAreaBytes, 4096).ok());
  StoreEngine engine(&env);
  // 8704 is a multiple of 512 but not of 4096, so the check must use the sector size of the device
  // and not a fixed 512.
  const Status s = engine.MountStore(kDrive, 8192 + 512, 0);
  EXPECT_TRUE(s.Is(FailureKind::kRefused));
  EXPECT_NE(s.message().find("sector"), std::string::npos);
  EXPECT_TRUE(engine.MountStore(kDrive, 8192, 0).ok());
}

TEST_F(MountTest, OpenStoreResultsAndVolumeName) {
  std::u16string asked;
  engine_.SetVolumeResolver([&](const std::u16string& root) {
    asked = root;
    return std::u16string(u"vol-1234");
  });
  EXPECT_FALSE(engine_.OpenStore(u"H:", kDrive, -1, 0).ok());
  EXPECT_FALSE(engine_.IsOpen());
  EXPECT_TRUE(engine_.OpenStore(u"H:", kDrive, kOffset, 0).ok());
  EXPECT_TRUE(engine_.IsOpen());
  // The resolver is handed the first argument of OpenStore unchanged, and its answer becomes the
  // volume name.
  EXPECT_EQ(asked, u"H:");
  EXPECT_EQ(engine_.StoreVolumeName(), u"vol-1234");
}

TEST(OpenStoreDefaults, VolumeNameStaysEmptyWithoutAResolver) {
  TestEnv env;
  ASSERT_TRUE(MakeFormattedDrive(&env, 0, kAreaBytes).ok());
  StoreEngine engine(&env);
  EXPECT_TRUE(engine.OpenStore(u"H:", kDrive, 0, 0).ok());
  EXPECT_TRUE(engine.StoreVolumeName().empty());
}

// ---- Block allocation ----

class AllocateTest : public MountTest {
 protected:
  void SetUp() override {
    MountTest::SetUp();
    ASSERT_TRUE(engine_.MountStore(kDrive, kOffset, 0).ok());
    map_ = engine_.MutableBlockMap();
    // Also frees the blocks past the small area that mounting had marked reserved. map_ points
    // into the engine, so AllocateBlocks works on exactly these marks.
    std::memset(map_, kBlockFree, kBlockCount);  // a full-sized, empty map
  }
  unsigned char* map_ = nullptr;
};

struct AllocCase {
  const char* name;
  int64_t size;
  int64_t offset;  // expected data offset
  int blocks;      // blocks marked
};

void PrintTo(const AllocCase& c, std::ostream* os) { *os << c.name; }

class AllocateSizes : public AllocateTest, public ::testing::WithParamInterface<AllocCase> {};

TEST_P(AllocateSizes, MarksTheRunFromTheStart) {
  const AllocCase& c = GetParam();
  // A value no allocation can return, so the 0 expected for an empty file shows that the offset
  // was really set.
  int64_t offset = -7;
  ASSERT_TRUE(engine_.AllocateBlocks(c.size, &offset).ok());
  EXPECT_EQ(offset, c.offset);
  for (int b = 0; b < c.blocks; ++b) EXPECT_EQ(map_[b], kBlockUsed) << b;
  // The block after the run must stay free: 32769 bytes take blocks 0 and 1 and leave 2 alone, and
  // a size of 0 leaves even block 0 free.
  EXPECT_EQ(map_[c.blocks], kBlockFree);
}

INSTANTIATE_TEST_SUITE_P(Cases, AllocateSizes,
                         ::testing::Values(AllocCase{"Empty", 0, 0, 0},
                                           AllocCase{"OneByte", 1, 0, 1},
                                           AllocCase{"OneBlock", 32768, 0, 1},
                                           AllocCase{"OneBlockAndAByte", 32769, 0, 2}),
                         [](const auto& p) { return std::string(p.param.name); });

TEST_F(AllocateTest, FirstFitSkipsAHoleTooSmall) {
  map_[0] = kBlockUsed;
  map_[2] = kBlockReserved;  // hole of one block at 1
  int64_t offset = 0;
  ASSERT_TRUE(engine_.AllocateBlocks(2 * kBlockSize, &offset).ok());
  EXPECT_EQ(offset, 3 * kBlockSize);
  // Each search starts again from the front of the map, so the hole at block 1 is found even
  // though the last run began at block 3.
  ASSERT_TRUE(engine_.AllocateBlocks(1, &offset).ok());
  EXPECT_EQ(offset, 1 * kBlockSize) << "the small hole still serves a small file";
}

TEST_F(AllocateTest, FirstFitPassesOverBlocksEitherMapUses) {
  int64_t offset = 0;
  ASSERT_TRUE(engine_.AllocateBlocks(6 * kBlockSize, &offset).ok());  // 0..5
  // Puts the marks for blocks 0 to 5 on the disk. Without it the blocks freed below would be free
  // in both maps and could be handed out.
  ASSERT_TRUE(engine_.SaveStore().ok());
  // Freed in memory only: the disk still marks 1, 3 and 4 in use.
  ASSERT_TRUE(engine_.FreeBlocks(kBlockSize, 1 * kBlockSize).ok());
  ASSERT_TRUE(engine_.FreeBlocks(2 * kBlockSize, 3 * kBlockSize).ok());
  map_[7] = kBlockUsed;  // in memory only
  struct {
    int64_t size;
    // Blocks 1, 3 and 4 are passed over because the saved metadata may still point to them, and
    // new data there would overwrite it before the next save. Block 6 fits one byte, 7 is in use,
    // two blocks go to 8 and 9, the next byte to 10, and three blocks start at 11.
    int64_t block;
  } const cases[] = {{1, 6}, {2 * kBlockSize, 8}, {1, 10}, {3 * kBlockSize, 11}};
  for (const auto& c : cases) {
    ASSERT_TRUE(engine_.AllocateBlocks(c.size, &offset).ok()) << c.size;
    EXPECT_EQ(offset, c.block * kBlockSize) << c.size;
  }
  for (int b : {1, 3, 4}) EXPECT_EQ(map_[b], kBlockFree) << b;
}

// The map's last block lies inside an area of the largest size, so this
// needs a full-sized area: a sparse image file of 8 GiB + 4 MiB.
TEST(AllocateFullArea, TheLastBlockIsNeverHandedOut) {
  testing::ScratchDir scratch;
  const std::string image = scratch / "full.img";
  const int fd = ::open(image.c_str(), O_CREAT | O_WRONLY | O_CLOEXEC, 0600);
  ASSERT_GE(fd, 0);
  // The product is 2^18 blocks times 2^15 bytes, or 2^33, which does not fit in 32 bits, hence the
  // int64_t. The file is extended without data being written.
  ASSERT_EQ(::ftruncate(fd, kDataAreaOffset + int64_t{kBlockCount} * kBlockSize), 0);
  ::close(fd);
  ASSERT_TRUE(FormatArea(Env::Default(), image, FormatOptions{}).ok());
  StoreEngine engine;
  ASSERT_TRUE(engine.MountStore(image, 0, 0).ok());
  ASSERT_EQ(engine.AreaBlocks(), kBlockCount);
  unsigned char* map = engine.MutableBlockMap();
  std::memset(map, kBlockUsed, kBlockCount - 2);  // free: 262142 and 262143
  // Marked free by hand, so that a refusal below comes from the allocator's own limit and not from
  // the mark.
  map[262143] = kBlockFree;
  int64_t offset = 0;
  // Two blocks would need 262142 and 262143, and the second is out of bounds for the allocator.
  EXPECT_FALSE(engine.AllocateBlocks(2 * kBlockSize, &offset).ok());
  ASSERT_TRUE(engine.AllocateBlocks(kBlockSize, &offset).ok());
  EXPECT_EQ(offset, int64_t{262142} * kBlockSize);
  EXPECT_EQ(map[262143], kBlockFree);
  EXPECT_FALSE(engine.AllocateBlocks(1, &offset).ok());
}

TEST_F(AllocateTest, RefusalsChangeNothing) {
  const std::vector<unsigned char> before(map_, map_ + kBlockCount);
  int64_t offset = 0;
  // Every block is marked free here, but a run this long would have to include the last one.
  EXPECT_FALSE(engine_.AllocateBlocks(int64_t{kBlockCount} * kBlockSize, &offset).ok());
  EXPECT_FALSE(engine_.AllocateBlocks(-1, &offset).ok());
  EXPECT_EQ(std::vector<unsigned char>(map_, map_ + kBlockCount), before);
}

TEST_F(AllocateTest, FreeKeepsReservedBlocks) {
  int64_t offset = 0;
  ASSERT_TRUE(engine_.AllocateBlocks(3 * kBlockSize, &offset).ok());
  map_[1] = kBlockReserved;
  // The size comes first and the offset second. The call succeeds although it skips the reserved
  // block in the middle of the run.
  ASSERT_TRUE(engine_.FreeBlocks(3 * kBlockSize, offset).ok());
  EXPECT_EQ(map_[0], kBlockFree);
  EXPECT_EQ(map_[1], kBlockReserved);
  EXPECT_EQ(map_[2], kBlockFree);
}

TEST_F(AllocateTest, FreeOfARunPastTheMapChangesNothing) {
  std::memset(map_ + kBlockCount - 4, kBlockUsed, 4);
  const std::vector<unsigned char> before(map_, map_ + kBlockCount);
  // Five blocks from kBlockCount - 4 end one past the map. The whole call is refused, so the four
  // blocks that do lie inside it keep their marks.
  EXPECT_FALSE(engine_.FreeBlocks(5 * kBlockSize, int64_t{kBlockCount - 4} * kBlockSize).ok());
  EXPECT_FALSE(engine_.FreeBlocks(kBlockSize, -kBlockSize).ok());
  EXPECT_EQ(std::vector<unsigned char>(map_, map_ + kBlockCount), before);
  // A run that ends exactly at the end of the map is accepted.
  EXPECT_TRUE(engine_.FreeBlocks(4 * kBlockSize, int64_t{kBlockCount - 4} * kBlockSize).ok());
}

// ---- Formatting ----

TEST(FormatArea, CapacityFollowsTheAreaSizeUpToTheUsableBlocks) {
  EXPECT_EQ(CapacityForArea(kMinAreaBytes - 1), 0);
  // The smallest area holds exactly one block after the metadata, and one byte less holds none.
  EXPECT_EQ(CapacityForArea(kMinAreaBytes), kBlockSize);
  // The 100 bytes left over do not make a block and are dropped.
  EXPECT_EQ(CapacityForArea(kDataAreaOffset + 10 * kBlockSize + 100), 10 * kBlockSize);
  EXPECT_EQ(CapacityForArea(int64_t{64} << 30), int64_t{kUsableBlocks} * kBlockSize);
}

TEST(FormatArea, RefusesTooSmallAreasAndMisalignedOffsets) {
  TestEnv env;
  env.AddDrive(kDrive, kMinAreaBytes + 4096);
  FormatOptions o;
  o.area_offset = 8192;  // leaves less than the minimum
  EXPECT_TRUE(FormatArea(&env, kDrive, o).Is(FailureKind::kRefused));
  o.area_offset = 100;
  EXPECT_TRUE(FormatArea(&env, kDrive, o).Is(FailureKind::kRefused));
  // The drive is 4096 bytes larger than the minimum, so this offset leaves exactly enough, while
  // 8192 above leaves 4096 too few.
  o.area_offset = 4096;
  EXPECT_TRUE(FormatArea(&env, kDrive, o).ok());
  EXPECT_TRUE(FormatArea(&env, "/dev/none", o).Is(FailureKind::kNotFound));
}

}  // namespace
}  // namespace tovek
