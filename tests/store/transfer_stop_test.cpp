// Per-transfer progress and the stop request: what a stopped import or
// export leaves behind, which failures mark the disk as failed, and the
// room an import needs against the room a store has.
#include <gtest/gtest.h>

#include <functional>
#include <sys/stat.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "store/ImportRoom.h"
#include "store/StoreEngine.h"
#include "store/TransferProgress.h"
#include "tests/store/support/EngineFixture.h"

namespace tovek {
namespace {

using testing::ChildIndices;
using testing::ChildNames;
using testing::MakeFolder;
using testing::Pattern;
using testing::ReadLocalFile;
using testing::WriteLocalFile;

// An import stopped after this many bytes has reported exactly 131072 of them; the import tests
// build their file sizes from it.
constexpr int64_t kChunk = 131072;

// Asks for a stop once the given file has moved at least `after` bytes.
class StopAt : public TransferProgress {
 public:
  // The suffix is matched against the end of the path given to BeginFile, so a leading slash pins
  // it to a whole file name. A threshold of UINT64_MAX is out of reach and requests no stop.
  StopAt(std::string file_suffix, uint64_t after)
      : suffix_(std::move(file_suffix)), after_(after) {}
  void BeginFile(const std::string& path) override {
    TransferProgress::BeginFile(path);
    // The length test comes first because the subtraction is unsigned: for a path shorter than the
    // suffix it would wrap and make compare throw.
    in_file_ = path.size() >= suffix_.size() &&
               path.compare(path.size() - suffix_.size(), suffix_.size(), suffix_) == 0;
    // Starting over with each file keeps the bytes of earlier files from bringing a later one to
    // the threshold.
    moved_ = 0;
  }
  void Advance(uint64_t bytes) override {
    // The base class counts the bytes first, so BytesDone includes the step that reached the
    // threshold.
    TransferProgress::Advance(bytes);
    moved_ += bytes;
    if (in_file_ && moved_ >= after_) RequestStop();
  }

 private:
  std::string suffix_;
  uint64_t after_;
  bool in_file_ = false;
  uint64_t moved_ = 0;
};

class TransferStopTest : public testing::StoreTest {
 protected:
  // The record table, both maps and the free count, for "nothing changed".
  struct State {
    int64_t free_bytes;
    std::vector<unsigned char> blocks, records;
    bool operator==(const State&) const = default;
  };
  // Copies the maps out of the engine's memory; keeping the pointers instead would make a snapshot
  // follow later changes and compare equal to them.
  State Now() const {
    return {engine_.FreeBytes(),
            {engine_.BlockMap(), engine_.BlockMap() + kBlockMapSize},
            {engine_.RecordMap(), engine_.RecordMap() + kRecordMapSize}};
  }
};

TEST_F(TransferStopTest, AStoppedSingleImportLeavesNoRecordAndNoBlocks) {
  const std::string source = scratch_ / "big.bin";
  WriteLocalFile(source, Pattern(5 * kChunk + 17));
  const State before = Now();
  StopAt progress("big.bin", kChunk);
  TransferReport report;
  report.progress = &progress;
  EXPECT_TRUE(engine_.ImportFile(kRootIndex, source, nullptr, &report).Is(FailureKind::kStopped));
  EXPECT_TRUE(report.stopped);
  ASSERT_EQ(report.failures.size(), 1u);
  EXPECT_EQ(report.failures[0].path, source);
  EXPECT_FALSE(report.failures[0].device);
  EXPECT_EQ(report.entries_done, 0);
  EXPECT_TRUE(ChildNames(engine_, kRootIndex).empty());
  // Comparing the maps shows more than the free count: a record or block left marked would be seen
  // even if the totals agreed.
  EXPECT_TRUE(Now() == before);
  EXPECT_TRUE(engine_.CheckStore().empty());
  // Stopped after the first chunk, before the second was read.
  EXPECT_EQ(progress.BytesDone(), static_cast<uint64_t>(kChunk));
}

TEST_F(TransferStopTest, AStoppedFolderImportKeepsTheFilesBeforeAndStopsTheWalk) {
  const std::string tree = scratch_ / "tree";
  MakeFolder(tree);
  const std::vector<std::string> names{"one", "two", "three", "four"};
  for (std::size_t i = 0; i < names.size(); ++i) {
    WriteLocalFile(tree + "/" + names[i], Pattern(3 * kChunk, static_cast<int>(i)));
  }
  // The second file the walk meets is the one stopped.
  const std::vector<std::string> order = testing::ListInSystemOrder(tree);
  // The order comes from the folder listing because a file system may list entries differently
  // from how they were made.
  ASSERT_EQ(order.size(), 4u);
  const int top = Folder(kRootIndex, "tree");
  StopAt progress("/" + order[1], kChunk);
  TransferReport report;
  report.progress = &progress;
  EXPECT_TRUE(engine_.ImportFolderTree(tree, top, &report).Is(FailureKind::kStopped));

  EXPECT_TRUE(report.stopped);
  EXPECT_EQ(ChildNames(engine_, top), std::vector<std::string>{order[0]});
  EXPECT_EQ(StoredBytes(ChildIndices(engine_, top)[0]), ReadLocalFile(tree + "/" + order[0]));
  ASSERT_EQ(report.failures.size(), 1u);
  EXPECT_EQ(report.failures[0].path, tree + "/" + order[1]);
  EXPECT_EQ(progress.FilesStarted(), 2);  // the later files were never begun
  // The one kept file holds 3 * 131072 = 393216 bytes, which fills whole blocks, so no rounding
  // enters the sum; the folder itself takes no data blocks.
  EXPECT_EQ(engine_.FreeBytes(), engine_.Capacity() - 3 * kChunk);
  EXPECT_TRUE(engine_.CheckStore().empty());
}

TEST_F(TransferStopTest, AStopRequestedBeforehandImportsNothing) {
  const std::string source = scratch_ / "a.txt";
  WriteLocalFile(source, Pattern(1000));
  const State before = Now();
  TransferProgress progress;
  // The flag is set before the call, which StopAt cannot do: its request comes from Advance, once
  // bytes have moved.
  progress.RequestStop();
  TransferReport report;
  report.progress = &progress;
  EXPECT_TRUE(engine_.ImportFile(kRootIndex, source, nullptr, &report).Is(FailureKind::kStopped));
  EXPECT_TRUE(report.stopped);
  EXPECT_TRUE(Now() == before);
}

TEST_F(TransferStopTest, ProgressCountsEveryImportedByteAndNamesTheFile) {
  const std::string tree = scratch_ / "tree";
  MakeFolder(tree);
  WriteLocalFile(tree + "/a", Pattern(2 * kChunk + 5));
  WriteLocalFile(tree + "/b", Pattern(77));
  const int top = Folder(kRootIndex, "tree");
  TransferProgress progress;
  TransferReport report;
  report.progress = &progress;
  EXPECT_TRUE(engine_.ImportFolderTree(tree, top, &report).ok());
  EXPECT_TRUE(report.failures.empty());
  EXPECT_FALSE(report.stopped);
  // The sum is 262144 + 5 + 77 = 262226: the files' contents are counted, not the blocks they
  // occupy.
  EXPECT_EQ(progress.BytesDone(), static_cast<uint64_t>(2 * kChunk + 5 + 77));
  EXPECT_EQ(progress.FilesStarted(), 2);
  const std::string last = tree + "/" + testing::ListInSystemOrder(tree).back();
  EXPECT_EQ(progress.CurrentFile(), last);
}

// One row for each combination of entry point and failing side; the expected mark equals
// fail_write in all four.
struct DeviceCase {
  const char* name;
  bool folder;      // through ImportFolderTree instead of ImportFile
  bool fail_write;  // the disk fails; otherwise the local file is missing
  bool device;      // expected mark
};

class FailureKindTest : public TransferStopTest,
                        public ::testing::WithParamInterface<DeviceCase> {};

TEST_P(FailureKindTest, OnlyTheDisksOwnFailuresAreMarkedAsDeviceFailures) {
  const DeviceCase& c = GetParam();
  const std::string tree = scratch_ / "tree";
  MakeFolder(tree);
  const std::string file = tree + "/f.bin";
  WriteLocalFile(file, Pattern(3 * kChunk));
  // A dangling link: the walk lists it, the open fails.
  const std::string missing = tree + "/gone";
  // The link is made just for the local cases, because with a failing disk it could add a second
  // failure where exactly one is expected.
  if (!c.fail_write) {
    ASSERT_EQ(::symlink("/nonexistent/x", missing.c_str()), 0);
  }
  if (c.fail_write) env_.FailWrite(1);
  TransferReport report;
  const Status s =
      c.folder ? engine_.ImportFolderTree(tree, Folder(kRootIndex, "tree"), &report)
               : engine_.ImportFile(kRootIndex, c.fail_write ? file : missing, nullptr, &report);
  env_.FailWrite(0);
  EXPECT_TRUE(s.Is(c.device ? FailureKind::kDisk : FailureKind::kLocalRead)) << s.ToString();
  ASSERT_EQ(report.failures.size(), 1u) << report.failures[0].reason;
  // In the local folder case f.bin imports normally and the link alone is reported, so a good file
  // beside a bad one adds no failure.
  EXPECT_EQ(report.failures[0].path, c.fail_write ? file : missing);
  EXPECT_EQ(report.failures[0].device, c.device);
  EXPECT_EQ(report.failures[0].kind, c.device ? FailureKind::kDisk : FailureKind::kLocalRead);
  EXPECT_TRUE(engine_.CheckStore().empty());
}

// A disk that fails during a folder import ends the walk: the files after
// it are not read and written in vain.
TEST_F(TransferStopTest, AFailingDiskEndsAFolderImport) {
  const std::string tree = scratch_ / "many";
  MakeFolder(tree);
  constexpr int kFiles = 40;  // more chunks than the ring holds
  for (int i = 0; i < kFiles; ++i) {
    WriteLocalFile(tree + "/f" + std::to_string(i), Pattern(3 * kChunk, i));
  }
  env_.FailWrite(1);
  TransferReport report;
  EXPECT_TRUE(
      engine_.ImportFolderTree(tree, Folder(kRootIndex, "many"), &report).Is(FailureKind::kDisk));
  env_.FailWrite(0);
  ASSERT_FALSE(report.failures.empty());
  EXPECT_TRUE(report.failures[0].device);
  // A file the walk tried is either done or failed, so a sum of 40 would mean that all were tried;
  // a smaller one shows that some were left alone.
  EXPECT_LT(report.entries_done + static_cast<int64_t>(report.failures.size()), kFiles);
  EXPECT_TRUE(engine_.CheckStore().empty());
}

// Each failure says what kind it is, so a window can say it in its own
// language; the reason keeps the details.
TEST_F(TransferStopTest, FailuresSayTheirKind) {
  const std::string big = scratch_ / "big.bin";
  WriteLocalFile(big, Pattern(1000));
  // 120 characters fit the 255 bytes a local file system usually allows for a name, but exceed the
  // store's 99 units.
  const std::string long_name = scratch_ / std::string(120, 'n');
  WriteLocalFile(long_name, Pattern(10));
  const int kept = Folder(kRootIndex, "kept");
  File(kept, "a.txt", Pattern(100));
  // The index outlives its entry: after DeleteEntry it refers to a removed record. No case below
  // succeeds in adding an entry, so nothing takes the index over.
  const int gone = Folder(kRootIndex, "gone");
  ASSERT_TRUE(engine_.DeleteEntry(gone).ok());
  // A plain file where a folder is needed makes creating anything below it fail, whatever the
  // user's permissions.
  const std::string blocker = scratch_ / "plain-file";
  WriteLocalFile(blocker, Pattern(1));
  struct Case {
    const char* what;
    std::function<void(TransferReport*)> run;
    FailureKind kind;
  };
  const Case cases[] = {
      {"a name longer than 99 units",
       [&](TransferReport* r) {
         EXPECT_TRUE(engine_.ImportFile(kRootIndex, long_name, nullptr, r).Is(FailureKind::kName));
       },
       FailureKind::kName},
      {"a file larger than the free room",
       [&](TransferReport* r) {
         // Growing the 1000-byte file with truncate puts it one block beyond the store's capacity
         // without writing that much data to the scratch disk. A failed ASSERT here leaves just
         // the lambda, and the checks in the loop still run.
         ASSERT_EQ(::truncate(big.c_str(), engine_.Capacity() + kBlockSize), 0);
         EXPECT_TRUE(engine_.ImportFile(kRootIndex, big, nullptr, r).Is(FailureKind::kNoRoom));
       },
       FailureKind::kNoRoom},
      {"an entry removed meanwhile",
       [&](TransferReport* r) {
         EXPECT_TRUE(engine_.ExportEntry(gone, scratch_ / "out1", u"v", r).Is(FailureKind::kGone));
       },
       FailureKind::kGone},
      {"a destination below a plain file",
       [&](TransferReport* r) {
         EXPECT_TRUE(
             engine_.ExportEntry(kept, blocker + "/kept", u"v", r).Is(FailureKind::kLocalWrite));
       },
       FailureKind::kLocalWrite},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TransferReport report;
    c.run(&report);
    ASSERT_EQ(report.failures.size(), 1u);
    EXPECT_EQ(report.failures[0].kind, c.kind) << report.failures[0].reason;
    EXPECT_FALSE(report.failures[0].reason.empty());
  }
}

INSTANTIATE_TEST_SUITE_P(Kinds, FailureKindTest,
                         ::testing::Values(DeviceCase{"single_write_fails", false, true, true},
                                           DeviceCase{"single_local_missing", false, false, false},
                                           DeviceCase{"folder_write_fails", true, true, true},
                                           DeviceCase{"folder_local_missing", true, false, false}),
                         [](const ::testing::TestParamInfo<DeviceCase>& p) {
                           // googletest accepts letters, digits and underscores in these names and
                           // needs them to be unique, which also binds the name of any new row.
                           return std::string(p.param.name);
                         });

TEST_F(TransferStopTest, AStoppedExportRemovesThePartlyWrittenFileAndKeepsTheOnesBefore) {
  const int folder = Folder(kRootIndex, "docs");
  File(folder, "first", Pattern(3 * 524288 + 9, 1));
  File(folder, "second", Pattern(3 * 524288 + 9, 2));
  File(folder, "third", Pattern(100, 3));
  const std::string out = scratch_ / "out";
  // Each of the two large files has 3 * 524288 + 9 = 1572873 bytes, so the threshold lies a third
  // of the way into the second, after the first is whole and before the third is begun.
  StopAt progress("/second", 524288);
  TransferReport report;
  report.progress = &progress;
  EXPECT_TRUE(engine_.ExportEntry(folder, out, u"vol", &report).Is(FailureKind::kStopped));

  EXPECT_TRUE(report.stopped);
  EXPECT_EQ(ReadLocalFile(out + "/first"), Pattern(3 * 524288 + 9, 1));
  struct stat st {};
  EXPECT_NE(::lstat((out + "/second").c_str(), &st), 0) << "the partial file is still there";
  EXPECT_NE(::lstat((out + "/third").c_str(), &st), 0) << "the export went on after the stop";
  ASSERT_EQ(report.failures.size(), 1u);
  EXPECT_EQ(report.failures[0].path, out + "/second");
  EXPECT_EQ(report.failures[0].kind, FailureKind::kStopped);
}

// An existing local file that an export replaces keeps its bytes until the
// copy is whole: a stop or a read failure part-way leaves it as it was,
// with no temporary file beside it; a whole copy replaces it, keeping its
// permissions.
TEST_F(TransferStopTest, AReplacedLocalFileStaysWholeUntilTheCopyIsComplete) {
  // The stored file has 1572873 bytes of seed 4 and the local one 70000 of seed 9, so a mixture or
  // a shortened copy equals neither.
  const int index = File(kRootIndex, "report", Pattern(3 * 524288 + 9, 4));
  struct Case {
    const char* what;
    uint64_t stop_after;  // 0: no stop
    // The contents are three pieces of 524288 bytes and a tail of 9, so 2 fails the second piece
    // and 4 fails the tail, when nearly everything has been copied.
    int fail_read;        // 0: no failure
    bool replaced;
    // Compared just for the cases that fail, so the kOther of the whole copy is not looked at.
    FailureKind kind;
  } cases[] = {
      {"replace, then stop", 524288, 0, false, FailureKind::kStopped},
      {"replace, then a read failure", 0, 2, false, FailureKind::kDisk},
      {"replace, then a read failure of the tail", 0, 4, false, FailureKind::kDisk},
      {"replace, copied whole", 0, 0, true, FailureKind::kOther},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string folder = scratch_ / c.what;
    MakeFolder(folder);
    const std::string old = folder + "/report";
    WriteLocalFile(old, Pattern(70000, 9));
    // 0640 differs from the 0644 a new file commonly gets under umask 022, so a replacement that
    // lost the old mode would show.
    ASSERT_EQ(::chmod(old.c_str(), 0640), 0);
    StopAt progress("/report", c.stop_after == 0 ? UINT64_MAX : c.stop_after);
    TransferReport report;
    report.progress = &progress;
    int asked = 0;
    // Counting the calls checks that one existing file is asked about once. The counter is
    // captured by reference and has to outlive the export.
    report.existing = [&asked](const std::string&) {
      ++asked;
      return ExistingFile::kReplace;
    };
    // Armed right before the export and cleared right after it, so the import above and the next
    // case do not meet the failure. Zero arms nothing.
    env_.FailRead(c.fail_read);
    const Status exported = engine_.ExportEntry(index, old, u"vol", &report);
    env_.FailRead(0);
    EXPECT_EQ(exported.ok(), c.replaced) << exported.ToString();

    EXPECT_EQ(asked, 1);
    EXPECT_EQ(ReadLocalFile(old), c.replaced ? Pattern(3 * 524288 + 9, 4) : Pattern(70000, 9));
    EXPECT_EQ(testing::TreeBelow(folder), std::vector<std::string>{"report"});
    struct stat st {};
    ASSERT_EQ(::stat(old.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0640u);
    if (c.replaced) {
      EXPECT_TRUE(report.failures.empty());
      EXPECT_EQ(report.entries_done, 1);
    } else {
      ASSERT_EQ(report.failures.size(), 1u);
      EXPECT_EQ(report.failures[0].path, old);
      EXPECT_EQ(report.failures[0].kind, c.kind);
      // A read failure ends the copy but is not a stop, so the flag is expected in the first case
      // alone.
      EXPECT_EQ(report.stopped, c.stop_after != 0);
    }
  }
}

// ---- Room ----

TEST_F(TransferStopTest, AFreshStoreOffersAllItsBlocksAndEveryRecordButTheRoot) {
  const StoreRoom room = FreeRoom(engine_);
  EXPECT_EQ(room.free_blocks, engine_.Capacity() / kBlockSize);
  // Two records are not on offer even in a fresh store, the root's among them.
  EXPECT_EQ(room.free_records, kRecordCount - 2);
  // One byte over a block takes a second block, so this file costs 2 blocks and 1 record.
  File(kRootIndex, "f", Pattern(kBlockSize + 1));
  const StoreRoom after = FreeRoom(engine_);
  EXPECT_EQ(after.free_blocks, room.free_blocks - 2);
  EXPECT_EQ(after.free_records, room.free_records - 1);
}

TEST_F(TransferStopTest, TheNeedCountsWholeBlocksPerFileAndARecordPerEntry) {
  const std::string tree = scratch_ / "tree";
  MakeFolder(tree);
  MakeFolder(tree + "/sub");
  WriteLocalFile(tree + "/a", Pattern(1000));
  WriteLocalFile(tree + "/sub/b", Pattern(kBlockSize + 1));
  WriteLocalFile(tree + "/empty", {});
  // Following this link back to its own parent would lead in circles. It adds neither a record nor
  // an unreadable path, whereas the dangling link below is listed as unreadable.
  ASSERT_EQ(::symlink(tree.c_str(), (tree + "/loop").c_str()), 0);  // not followed
  ASSERT_EQ(::symlink("/nonexistent/x", (tree + "/gone").c_str()), 0);
  ImportNeed need;
  MeasureImportPath(Env::Default(), tree, &need);
  EXPECT_EQ(need.bytes, 1000 + kBlockSize + 1);
  // 1000 bytes round up to 1 block and kBlockSize + 1 to 2; the empty file takes none but still
  // needs a record.
  EXPECT_EQ(need.blocks, 1 + 2);
  EXPECT_EQ(need.records, 5);  // tree, sub, a, b, empty
  EXPECT_EQ(need.unreadable, std::vector<std::string>{tree + "/gone"});

  ImportNeed single;
  MeasureImportPath(Env::Default(), tree + "/a", &single);
  // Results add up in the same ImportNeed, so several paths can be measured into one total; the
  // missing path is noted and leaves the counts as they were.
  MeasureImportPath(Env::Default(), tree + "/missing", &single);
  EXPECT_EQ(single.bytes, 1000);
  EXPECT_EQ(single.blocks, 1);
  EXPECT_EQ(single.records, 1);
  EXPECT_EQ(single.unreadable, std::vector<std::string>{tree + "/missing"});
}

TEST_F(TransferStopTest, TheCountStopsOncePastTheRecordLimit) {
  const std::string tree = scratch_ / "many";
  MakeFolder(tree);
  for (int folder = 0; folder < 5; ++folder) {
    const std::string sub = tree + "/f" + std::to_string(folder);
    MakeFolder(sub);
    for (int i = 0; i < 20; ++i) WriteLocalFile(sub + "/" + std::to_string(i), Pattern(10));
  }
  ImportNeed all;
  MeasureImportPath(Env::Default(), tree, &all);
  EXPECT_EQ(all.records, 1 + 5 + 100);
  ImportNeed limited;
  MeasureImportPath(Env::Default(), tree, &limited, 30);
  EXPECT_EQ(limited.records, 31);  // one past the limit: enough to know it cannot fit
  // 31 records do not go into 30, though blocks are plentiful. A count cut short serves this
  // verdict, not as a total.
  EXPECT_FALSE(Fits(limited, StoreRoom{1000, 30}));
  ImportNeed exact;
  // A limit equal to the true total is not passed, so the count is complete and fits exactly; the
  // 100 small files need 100 of the 1000 blocks.
  MeasureImportPath(Env::Default(), tree, &exact, 106);
  EXPECT_EQ(exact.records, 106);
  EXPECT_TRUE(Fits(exact, StoreRoom{1000, 106}));
}

TEST(RoomTest, ANeedFitsOnlyWhenBothCountsFit) {
  struct Case {
    int64_t blocks, records, free_blocks, free_records;
    bool fits;
  };
  // The rows cover an exact fit, too few blocks, too few records, nothing into nothing, and a
  // record needed without a block, as for a folder.
  const Case cases[] = {{2, 2, 2, 2, true},
                        {2, 2, 1, 5, false},
                        {2, 3, 9, 2, false},
                        {0, 0, 0, 0, true},
                        {0, 1, 5, 0, false}};
  for (const Case& c : cases) {
    ImportNeed need;
    need.blocks = c.blocks;
    need.records = c.records;
    EXPECT_EQ(Fits(need, StoreRoom{c.free_blocks, c.free_records}), c.fits)
        << c.blocks << " blocks, " << c.records << " records into " << c.free_blocks << ", "
        << c.free_records;
  }
}

}  // namespace
}  // namespace tovek
