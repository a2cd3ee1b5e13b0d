// Contents checksums: recorded by every import, kept by rename and move,
// checked by exports and by CheckContents, added to files stored without
// one; and what the 16 bytes may hold on a disk someone else wrote.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "store/ContentSum.h"
#include "store/StoreEngine.h"
#include "store/TransferProgress.h"
#include "tests/store/support/EngineFixture.h"
#include "tests/store/support/MemoryStore.h"

namespace tovek {
namespace {

using testing::kDrive;
using testing::Pattern;
using testing::ReadLocalFile;
using testing::TreeBelow;
using Paths = std::vector<std::string>;

const std::u16string kVolume = u"vol";

class ContentSumTest : public testing::StoreTest {
 protected:
  ContentSumTest() { area_offset_ = 1536; }

  // The one state CheckContents gives a file (without add).
  ContentState Check(StoreEngine& engine, int index, std::string* error = nullptr) {
    std::vector<ContentResult> results;
    EXPECT_TRUE(engine.CheckContents({index}, false, &results).ok());
    EXPECT_EQ(results.size(), 1u);
    if (results.empty()) return ContentState::kNoChecksum;
    if (error) *error = results[0].error;
    return results[0].state;
  }
  // The drive's bytes of record index, and of file contents.
  unsigned char* RecordOnDrive(int index) {
    return env_.Bytes(kDrive).data() + area_offset_ + kRecordTableOffset + index * kRecordSize;
  }
  unsigned char* DataOnDrive(int index, int64_t at) {
    return env_.Bytes(kDrive).data() + area_offset_ + kDataAreaOffset +
           engine_.Record(index).DataOffset + at;
  }
  // A second engine mounting what the drive holds now.
  std::unique_ptr<StoreEngine> Remount() {
    auto engine = std::make_unique<StoreEngine>(&env_);
    EXPECT_TRUE(engine->MountStore(kDrive, area_offset_, 0).ok());
    return engine;
  }
};

// Sizes around the import's 128 KiB chunks, the export's pieces and the
// check's 4 MiB pieces: every import records the checksum of exactly the
// file's bytes, single or in a folder import.
TEST_F(ContentSumTest, EveryImportRecordsTheChecksumOfItsBytes) {
  const std::vector<int64_t> sizes = {0, 1, 131071, 131072, 131077, 1048577, (4 << 20) + 3};
  std::vector<int> singles;
  for (std::size_t i = 0; i < sizes.size(); ++i) {
    singles.push_back(File(kRootIndex, "s" + std::to_string(i), Pattern(sizes[i], int(i))));
  }
  testing::MakeFolder(scratch_ / "tree");
  for (std::size_t i = 0; i < sizes.size(); ++i) {
    testing::WriteLocalFile(scratch_ / "tree/t" + std::to_string(i), Pattern(sizes[i], int(i)));
  }
  const int folder = Folder(kRootIndex, "tree");
  TransferReport report;
  ASSERT_TRUE(engine_.ImportFolderTree(scratch_ / "tree", folder, &report).ok());
  ASSERT_TRUE(report.failures.empty());
  std::vector<int> files = singles;
  for (int c : engine_.Children(folder)) files.push_back(c);
  ASSERT_EQ(files.size(), 2 * sizes.size());
  for (int f : files) {
    SCOPED_TRACE(testing::NameOf(engine_, f));
    EXPECT_TRUE(engine_.HasChecksum(f));
    uint64_t sum = 0;
    ASSERT_TRUE(StoredSum(engine_.Record(f), &sum));
    const std::vector<unsigned char> bytes = StoredBytes(f);
    EXPECT_EQ(sum, ContentHasher::Of(bytes.data(), bytes.size()));
    EXPECT_EQ(Check(engine_, f), ContentState::kSound);
  }
  EXPECT_FALSE(engine_.HasChecksum(folder));
  // Saved and mounted again, and after a rename and a move.
  ASSERT_TRUE(engine_.RenameEntry(singles[3], "renamed").ok());
  ASSERT_TRUE(engine_.MoveEntry(singles[4], folder).ok());
  ASSERT_TRUE(engine_.SaveStore().ok());
  auto again = Remount();
  for (int f : files) {
    EXPECT_TRUE(again->HasChecksum(f)) << f;
    EXPECT_EQ(Check(*again, f), ContentState::kSound) << f;
  }
}

// What the 16 bytes of a saved file's record may hold when the disk comes
// back, and what each way of reading the file makes of it.
struct DiskCase {
  const char* name;
  // Changes the drive: the file's record (256 bytes) and its contents.
  void (*change)(unsigned char* record, unsigned char* data);
  ContentState state;
};

void PrintTo(const DiskCase& c, std::ostream* os) { *os << c.name; }

void SetSize(unsigned char* record, int64_t size) { std::memcpy(record + 232, &size, 8); }
int64_t SizeOf(const unsigned char* record) {
  int64_t size;
  std::memcpy(&size, record + 232, 8);
  return size;
}

const DiskCase kDiskCases[] = {
    {"as imported", [](unsigned char*, unsigned char*) {}, ContentState::kSound},
    {"one bit flipped in the first byte",
     [](unsigned char*, unsigned char* data) { data[0] ^= 0x01; }, ContentState::kDamaged},
    {"one bit flipped in the last byte",
     [](unsigned char* r, unsigned char* data) { data[SizeOf(r) - 1] ^= 0x80; },
     ContentState::kDamaged},
    {"one bit flipped in the second export piece",
     [](unsigned char*, unsigned char* data) { data[524288 + 7] ^= 0x04; }, ContentState::kDamaged},
    {"a block of the file reads back as zeros",
     [](unsigned char*, unsigned char* data) { std::memset(data + 65536, 0, 32768); },
     ContentState::kDamaged},
    {"rewritten by another writer with a shorter size, checksum left",
     [](unsigned char* r, unsigned char*) { SetSize(r, SizeOf(r) - 1000); },
     ContentState::kNoChecksum},
    {"rewritten by another writer with a longer size, checksum left",
     [](unsigned char* r, unsigned char*) { SetSize(r, SizeOf(r) + 100); },  // same blocks
     ContentState::kNoChecksum},
    {"the 16 bytes zero (a disk made before checksums)",
     [](unsigned char* r, unsigned char*) { std::memset(r + 240, 0, 16); },
     ContentState::kNoChecksum},
    {"tag right, version 2", [](unsigned char* r, unsigned char*) { r[242] = 2; },
     ContentState::kNoChecksum},
    {"tag one letter off", [](unsigned char* r, unsigned char*) { r[241] = 'c'; },
     ContentState::kNoChecksum},
    {"tag and size right, the hash another file's",
     [](unsigned char* r, unsigned char*) { r[248] ^= 0x5A; }, ContentState::kDamaged},
};

class ContentSumDiskTest : public ContentSumTest, public ::testing::WithParamInterface<DiskCase> {};

// The same change is found by CheckContents (fsck --verify-data and Check
// disk use it) and by an export, which writes the bytes under name.damaged
// and reports the failure; a record without its own checksum exports as
// before, with no failure.
TEST_P(ContentSumDiskTest, CheckAndExportAgree) {
  const DiskCase& c = GetParam();
  // Three export pieces: the checksum is taken on the export's second
  // thread (a file of one piece is hashed on the way; see the hostile
  // test below).
  const std::vector<unsigned char> bytes = Pattern((3 << 19) - 123, 4);
  const int f = File(kRootIndex, "photo.jpg", bytes);
  ASSERT_TRUE(engine_.SaveStore().ok());
  c.change(RecordOnDrive(f), DataOnDrive(f, 0));
  auto engine = Remount();
  const int64_t size = engine->Record(f).Size;
  std::vector<unsigned char> on_disk(DataOnDrive(f, 0), DataOnDrive(f, 0) + size);

  EXPECT_EQ(engine->HasChecksum(f), c.state != ContentState::kNoChecksum);
  EXPECT_EQ(Check(*engine, f), c.state);

  TransferReport report;
  const Status exported = engine->ExportEntry(f, scratch_ / "photo.jpg", kVolume, &report);
  if (c.state == ContentState::kDamaged) {
    EXPECT_TRUE(exported.Is(FailureKind::kContentsDamaged)) << exported.ToString();
    ASSERT_EQ(report.failures.size(), 1u);
    EXPECT_EQ(report.failures[0].kind, FailureKind::kContentsDamaged);
    EXPECT_EQ(report.failures[0].path, scratch_ / "photo.jpg.damaged");
    EXPECT_EQ(report.entries_done, 0);
    EXPECT_EQ(TreeBelow(scratch_ / ""), (Paths{"photo.jpg.damaged", "src", "src/photo.jpg"}));
    EXPECT_EQ(ReadLocalFile(scratch_ / "photo.jpg.damaged"), on_disk);
  } else {
    EXPECT_TRUE(exported.ok()) << exported.ToString();
    EXPECT_EQ(report.entries_done, 1);
    EXPECT_EQ(ReadLocalFile(scratch_ / "photo.jpg"), on_disk);
  }
  // Nothing in the 16 bytes is metadata damage (a size changed by hand
  // leaves FreeBytes behind: a leak).
  EXPECT_FALSE(HasDamage(engine->CheckStore()));
}

INSTANTIATE_TEST_SUITE_P(Changes, ContentSumDiskTest, ::testing::ValuesIn(kDiskCases));

// Damaged contents never take the place of a local file: neither of the
// file asked for (even when Replace is answered) nor of one already named
// like the damaged copy.
TEST_F(ContentSumTest, DamagedContentsReplaceNoLocalFile) {
  const std::vector<unsigned char> bytes = Pattern(70000, 6);
  const int f = File(kRootIndex, "photo.jpg", bytes);
  ASSERT_TRUE(engine_.SaveStore().ok());
  DataOnDrive(f, 0)[5] ^= 0x10;
  auto engine = Remount();
  std::vector<unsigned char> on_disk(DataOnDrive(f, 0), DataOnDrive(f, 0) + bytes.size());
  const std::vector<unsigned char> mine = Pattern(100, 7);
  const std::vector<unsigned char> older = Pattern(200, 8);
  testing::WriteLocalFile(scratch_ / "photo.jpg", mine);
  testing::WriteLocalFile(scratch_ / "photo.jpg.damaged", older);
  TransferReport report;
  report.existing = [](const std::string&) { return ExistingFile::kReplace; };
  EXPECT_TRUE(engine->ExportEntry(f, scratch_ / "photo.jpg", kVolume, &report)
                  .Is(FailureKind::kContentsDamaged));
  ASSERT_EQ(report.failures.size(), 1u);
  EXPECT_EQ(report.failures[0].kind, FailureKind::kContentsDamaged);
  EXPECT_EQ(report.failures[0].path, scratch_ / "photo.jpg.damaged (2)");
  EXPECT_EQ(ReadLocalFile(scratch_ / "photo.jpg"), mine);
  EXPECT_EQ(ReadLocalFile(scratch_ / "photo.jpg.damaged"), older);
  EXPECT_EQ(ReadLocalFile(scratch_ / "photo.jpg.damaged (2)"), on_disk);
}

// Hostile 16 bytes: tag and version right, anything else random, on files
// of possible and impossible sizes.  Nothing crashes, and no file whose
// checksum is not its own is called sound.
TEST_F(ContentSumTest, HostileBytesWithTheRightTagNeverCallAFileSound) {
  const int f = File(kRootIndex, "f", Pattern(70000, 2));
  ASSERT_TRUE(engine_.SaveStore().ok());
  std::mt19937_64 random(19);
  const std::vector<unsigned char> original(RecordOnDrive(f), RecordOnDrive(f) + kRecordSize);
  int damaged = 0;
  for (int round = 0; round < 200; ++round) {
    unsigned char* r = RecordOnDrive(f);
    std::copy(original.begin(), original.end(), r);
    for (int i = 243; i < 256; ++i) r[i] = static_cast<unsigned char>(random());
    if (round % 2 == 0) {
      // The size bits of the real size, so the random hash is compared.
      const int64_t size = 70000;
      std::memcpy(r + 243, &size, 5);
    }
    if (round % 5 == 0) SetSize(r, static_cast<int64_t>(random()));  // impossible sizes too
    auto engine = Remount();
    std::string error;
    const ContentState state = Check(*engine, f, &error);
    EXPECT_NE(state, ContentState::kSound) << "round " << round;
    if (state == ContentState::kDamaged) ++damaged;
    TransferReport report;
    const bool exported = engine->ExportEntry(f, scratch_ / "out", kVolume, &report).ok();
    EXPECT_EQ(exported, state == ContentState::kNoChecksum && error.empty()) << "round " << round;
    EXPECT_EQ(report.entries_done == 1, exported) << "round " << round;
  }
  EXPECT_GT(damaged, 50) << "the rounds with the right size bits compare the hash";
}

// A disk made before checksums: nothing changes for it (listing, export,
// CheckStore), every file shows "no checksum", and after CheckContents with
// add and a save every file verifies sound.
TEST_F(ContentSumTest, ADiskWithoutChecksumsWorksAsBeforeAndGetsThem) {
  const int a = Folder(kRootIndex, "A");
  const std::vector<int> files = {File(a, "one", Pattern(5000, 1)), File(a, "empty", {}),
                                  File(kRootIndex, "two", Pattern(1 << 20, 2))};
  ASSERT_TRUE(engine_.SaveStore().ok());
  for (int f : files) std::memset(RecordOnDrive(f) + 240, 0, 16);
  const std::vector<unsigned char> before = env_.Bytes(kDrive);

  auto old = Remount();
  EXPECT_TRUE(old->CheckStore().empty());
  EXPECT_EQ(testing::ChildNames(*old, a), (Paths{"one", "empty"}));
  TransferReport report;
  EXPECT_TRUE(old->ExportEntry(kRootIndex, scratch_ / "out", kVolume, &report).ok());
  EXPECT_EQ(ReadLocalFile(scratch_ / "out/A/one"), Pattern(5000, 1));
  EXPECT_EQ(ReadLocalFile(scratch_ / "out/two"), Pattern(1 << 20, 2));
  std::vector<ContentResult> results;
  ASSERT_TRUE(old->CheckContents(files, false, &results).ok());
  for (const ContentResult& r : results) EXPECT_EQ(r.state, ContentState::kNoChecksum);
  EXPECT_FALSE(old->HasUnsavedChanges());
  EXPECT_EQ(env_.Bytes(kDrive), before) << "reading changes nothing";

  results.clear();
  ASSERT_TRUE(old->CheckContents(files, true, &results).ok());
  for (const ContentResult& r : results) {
    EXPECT_TRUE(r.added) << r.index;
    EXPECT_TRUE(r.error.empty()) << r.error;
  }
  ASSERT_TRUE(old->SaveStore().ok());
  auto fresh = Remount();
  results.clear();
  ASSERT_TRUE(fresh->CheckContents(files, false, &results).ok());
  for (const ContentResult& r : results) EXPECT_EQ(r.state, ContentState::kSound) << r.index;
  EXPECT_TRUE(fresh->CheckStore().empty());
}

// A read that fails, in any of the check's pieces, is told, not taken for
// a state; the next check reads again.  From an image file and from a
// block device (read ahead of the hash).
TEST_F(ContentSumTest, AFailedReadIsAnErrorNotAState) {
  const int f = File(kRootIndex, "f", Pattern((8 << 20) + 1, 3));
  for (const auto& [sector, fail_read] :
       {std::pair{0, 1}, {0, 2}, {0, 3}, {512, 1}, {512, 2}, {512, 3}}) {
    SCOPED_TRACE(::testing::Message() << "sector " << sector << ", read " << fail_read);
    env_.SetSectorSize(kDrive, sector);
    env_.FailRead(fail_read);
    std::string error;
    EXPECT_EQ(Check(engine_, f, &error), ContentState::kNoChecksum);
    env_.FailRead(0);
    EXPECT_FALSE(error.empty());
    EXPECT_EQ(Check(engine_, f), ContentState::kSound);
  }
}

// Cancel in Check disk: the pass ends between pieces, and the results hold
// the files finished before the stop and nothing about the rest; from an
// image file (pieces of 512 KiB) and from a block device (4 MiB, read
// ahead).
TEST_F(ContentSumTest, TheCheckStopsBetweenPiecesWhenAsked) {
  const int small = File(kRootIndex, "small", Pattern(1000, 1));
  const int big = File(kRootIndex, "big", Pattern((8 << 20) + 1, 2));
  const int last = File(kRootIndex, "last", Pattern(10, 3));
  // Asks to stop once the first piece of the big file is read.
  class StopInBig : public TransferProgress {
   public:
    void Advance(uint64_t bytes) override {
      TransferProgress::Advance(bytes);
      if (FilesStarted() == 2) RequestStop();
    }
  };
  for (const auto& [sector, piece] : {std::pair<int64_t, uint64_t>{0, 524288}, {512, 4 << 20}}) {
    SCOPED_TRACE(sector);
    env_.SetSectorSize(kDrive, sector);
    StopInBig progress;
    const std::vector<std::string> names = {"/small", "/big", "/last"};
    std::vector<ContentResult> results;
    EXPECT_TRUE(engine_.CheckContents({small, big, last}, false, &results, &progress, &names)
                    .Is(FailureKind::kStopped));
    ASSERT_EQ(results.size(), 1u);
    EXPECT_EQ(results[0].index, small);
    EXPECT_EQ(results[0].state, ContentState::kSound);
    EXPECT_EQ(progress.CurrentFile(), "/big");
    EXPECT_EQ(progress.BytesDone(), 1000u + piece) << "one piece of the big file";
  }
}

}  // namespace
}  // namespace tovek
