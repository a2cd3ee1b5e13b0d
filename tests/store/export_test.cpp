// Export: piece and tail reads, the activity log's names, replacement of
// local files, failures, and folders.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <string>
#include <vector>

#include "store/StoreEngine.h"
#include "store/TransferCounter.h"
#include "tests/store/support/EngineFixture.h"
#include "tests/store/support/MemoryStore.h"

namespace tovek {
namespace {

using testing::Pattern;
using testing::ReadLocalFile;
using testing::RecordingLog;
using testing::TreeBelow;
using testing::WriteLocalFile;
using Paths = std::vector<std::string>;

constexpr int64_t kMiB = 1048576;
// The volume name handed to the exports; the tests compare it with what the log received.
const std::u16string kVolume = u"\\\\?\\Volume{1234}\\";

class ExportTest : public testing::StoreTest {
 protected:
  // Set in the constructor because that runs before SetUp, where the base class prepares the
  // store. 1 MiB is a multiple of both sector sizes used below, 512 and 4096, so the area starts
  // on a sector boundary with either.
  ExportTest() { area_offset_ = kMiB; }
  void SetUp() override {
    StoreTest::SetUp();
    engine_.SetActivityLog(&log_);
  }
  // Lengths of the drive reads in the order they were made; writes are left out. The log also
  // holds the transfers of importing the test files, so a test calls ClearLog after File and
  // before the operation it measures.
  std::vector<int64_t> ReadLengths() {
    std::vector<int64_t> out;
    for (const Transfer& t : env_.Log()) {
      if (t.kind == Transfer::kRead) out.push_back(t.length);
    }
    return out;
  }
  RecordingLog log_;
};

// A file size, a sector size and the exact lengths of the drive reads that an export of that file
// should make.
struct PieceCase {
  int64_t size;
  int64_t sector;
  std::vector<int64_t> reads;
};

void PrintTo(const PieceCase& c, std::ostream* os) {
  *os << c.size << " bytes, sector " << c.sector;
}

class ExportPieceTest : public ExportTest, public ::testing::WithParamInterface<PieceCase> {};

// The drive is read in pieces straight into one aligned buffer, 1 MiB from
// a block device, 512 KiB from an image file, the last piece rounded up to
// the sector (the test drive with a sector size refuses anything else, as
// O_DIRECT does; sector 0 stands for an image file).
TEST_P(ExportPieceTest, MiBPiecesThenATailRoundedUpToTheSector) {
  const PieceCase& c = GetParam();
  // The file is stored before the sector size is set and before the log is cleared, so the import
  // neither meets the alignment rule nor counts among the reads checked below.
  const int index = File(kRootIndex, "f", Pattern(c.size, 9));
  env_.SetSectorSize(testing::kDrive, c.sector);
  env_.ClearLog();
  // The counter runs on across exports, so the test takes a difference. It counts the file's own
  // bytes and not the rounded reads: a file of 5 bytes adds 5, although 512 were read.
  const uint64_t moved = TransferredBytes().load();
  TransferReport report;
  EXPECT_TRUE(engine_.ExportFile(index, scratch_ / "out", kVolume, &report).ok());
  EXPECT_EQ(ReadLengths(), c.reads);
  // An empty file needs no data, so its export does not open the drive at all, yet it still counts
  // as a finished entry and gets its log line and sync.
  EXPECT_EQ(env_.Opens(), c.reads.empty() ? 0 : 1);
  EXPECT_EQ(ReadLocalFile(scratch_ / "out"), Pattern(c.size, 9));
  EXPECT_EQ(TransferredBytes().load() - moved, static_cast<uint64_t>(c.size));
  EXPECT_EQ(report.entries_done, 1);
  EXPECT_TRUE(report.failures.empty());
  ASSERT_EQ(log_.entries.size(), 1u);
  EXPECT_EQ(log_.syncs, 1);
}

// For 2 MiB + 4097 bytes the tail of 4097 is one byte over a 4096 sector and becomes 8192. The
// last row is below one piece, so it is a single read: 534288 rounds up to 131 sectors, 536576.
// With sector 0 the tail of 5 is still read as 512.
INSTANTIATE_TEST_SUITE_P(Sizes, ExportPieceTest,
                         ::testing::Values(PieceCase{0, 512, {}}, PieceCase{5, 512, {512}},
                                           PieceCase{5, 4096, {4096}},
                                           PieceCase{kMiB + 5, 0, {524288, 524288, 512}},
                                           PieceCase{kMiB, 4096, {kMiB}},
                                           PieceCase{kMiB + 5, 512, {kMiB, 512}},
                                           PieceCase{2 * kMiB + 4097, 4096, {kMiB, kMiB, 8192}},
                                           PieceCase{524288 + 10000, 4096, {536576}}));

TEST_F(ExportTest, AFolderExportOpensTheDriveOnceAndSyncsTheLogOnce) {
  const int docs = Folder(kRootIndex, "docs");
  // Sizes and seeds both vary with i, so data that ended up in the wrong file, or a wrong length,
  // would show in the comparison below.
  for (int i = 0; i < 5; ++i) File(docs, "f" + std::to_string(i), Pattern(40000 + i, i));
  File(docs, "empty", {});
  env_.ClearLog();
  TransferReport report;
  EXPECT_TRUE(engine_.ExportEntry(docs, scratch_ / "docs", kVolume, &report).ok());
  // Seven entries are the folder, five files with data and the empty one. The log has six lines
  // because folders are not logged.
  EXPECT_EQ(report.entries_done, 7);
  EXPECT_EQ(env_.Opens(), 1);
  EXPECT_EQ(log_.entries.size(), 6u);
  EXPECT_EQ(log_.syncs, 1);
  for (int i = 0; i < 5; ++i) {
    EXPECT_EQ(ReadLocalFile(scratch_ / ("docs/f" + std::to_string(i))), Pattern(40000 + i, i));
  }
}

TEST_F(ExportTest, ALogThatCannotBeSyncedIsAReportedFailure) {
  const int index = File(kRootIndex, "f", Pattern(10));
  // A nonzero result makes the sync fail while lines are still taken. The sync comes after the
  // file is complete, so the data stays in place and the failure is reported beside it.
  log_.sync_result = 1;
  TransferReport report;
  EXPECT_FALSE(engine_.ExportEntry(index, scratch_ / "out", kVolume, &report).ok());
  EXPECT_EQ(ReadLocalFile(scratch_ / "out"), Pattern(10));
  ASSERT_EQ(report.failures.size(), 1u);
  EXPECT_NE(report.failures[0].reason.find("activity log"), std::string::npos);
}

// No file is exported without its line in the activity log: a log that
// takes no line (closed at the program's end, or failing) leaves no new
// file and an existing one as it was, the export writes nothing after it,
// and says so.
TEST_F(ExportTest, AFileTheLogDoesNotTakeIsNotKeptAndNothingElseIsWritten) {
  const int docs = Folder(kRootIndex, "docs");
  File(docs, "a.txt", Pattern(100, 1));
  File(docs, "b.txt", Pattern(200, 2));
  File(Folder(docs, "sub"), "c.txt", Pattern(300, 3));
  const int single = File(kRootIndex, "single.txt", Pattern(50, 4));
  // A nonzero result makes the log refuse the line itself, which is stricter than a failed sync:
  // here the file must not remain.
  log_.add_result = 1;
  TransferReport report;
  EXPECT_TRUE(
      engine_.ExportEntry(docs, scratch_ / "docs", kVolume, &report).Is(FailureKind::kActivityLog));
  // The folder itself was made before the first file; nothing stays in it.
  EXPECT_EQ(::access((scratch_ / "docs").c_str(), F_OK), 0);
  EXPECT_EQ(TreeBelow(scratch_ / "docs"), Paths{});
  EXPECT_TRUE(report.log_failed);
  EXPECT_FALSE(report.stopped);
  // The folder has three files, but the export ends at the first refused line. b.txt and c.txt are
  // not tried and so are not listed as failures.
  ASSERT_EQ(report.failures.size(), 1u);
  EXPECT_EQ(report.failures[0].kind, FailureKind::kActivityLog);
  EXPECT_EQ(report.failures[0].path, scratch_ / "docs/a.txt");
  EXPECT_EQ(report.entries_done, 1);  // the folder
  // A later entry of the same export is not even begun.
  EXPECT_FALSE(engine_.ExportEntry(single, scratch_ / "single.txt", kVolume, &report).ok());
  // The report passed in already has log_failed set, and that ends the call before anything is
  // created. The failure count stays at one, since the same fault is not reported twice.
  EXPECT_EQ(::access((scratch_ / "single.txt").c_str(), F_OK), -1);
  EXPECT_EQ(report.failures.size(), 1u);
  // A local file the export would replace stays as it was, and no
  // temporary file is left beside it.
  testing::MakeFolder(scratch_ / "keep");
  WriteLocalFile(scratch_ / "keep/single.txt", Pattern(30, 9));
  // Needs a fresh report: with the one above, the export would end at once and the replacement of
  // an existing file would not be tried.
  TransferReport replacing;
  EXPECT_TRUE(engine_.ExportEntry(single, scratch_ / "keep/single.txt", kVolume, &replacing)
                  .Is(FailureKind::kActivityLog));
  EXPECT_TRUE(replacing.log_failed);
  ASSERT_EQ(replacing.failures.size(), 1u);
  EXPECT_EQ(replacing.failures[0].kind, FailureKind::kActivityLog);
  EXPECT_EQ(ReadLocalFile(scratch_ / "keep/single.txt"), Pattern(30, 9));
  EXPECT_EQ(TreeBelow(scratch_ / "keep"), Paths{"single.txt"});
  // A new export on a log that works again writes and logs.
  log_.add_result = 0;
  // The failed state belongs to the report and not to the engine, so a new report is enough to
  // export again once the log takes lines.
  TransferReport again;
  EXPECT_TRUE(engine_.ExportEntry(single, scratch_ / "single.txt", kVolume, &again).ok());
  EXPECT_EQ(ReadLocalFile(scratch_ / "single.txt"), Pattern(50, 4));
  EXPECT_TRUE(again.failures.empty());
  EXPECT_EQ(log_.entries.size(), 1u);
}

TEST_F(ExportTest, ReadFileTailChoosesTheChunkByLength) {
  const int index = File(kRootIndex, "f", Pattern(600000, 3));
  // The rows sit on both sides of each change of chunk: 32768 below 4096 bytes, 16384 from there,
  // 131072 from 32768 and 262144 from 262144. The size does not simply grow with the length, so
  // both edges of each range are tested.
  struct Case {
    int32_t length;
    int32_t chunk;
  } cases[] = {{1, 32768},      {4095, 32768},    {4096, 16384},    {32767, 16384},
               {32768, 131072}, {262143, 131072}, {262144, 262144}, {524287, 262144}};
  const auto expected = Pattern(600000, 3);
  for (const Case& c : cases) {
    env_.ClearLog();
    ASSERT_TRUE(engine_.ReadFileTail(index, 0, c.length).ok()) << c.length;
    const auto reads = ReadLengths();
    ASSERT_FALSE(reads.empty());
    // The last read is a full chunk too, so more bytes may be read than were asked for. A length
    // of 32767 takes two reads of 16384, one byte more than requested.
    for (int64_t r : reads) EXPECT_EQ(r, c.chunk) << c.length;
    EXPECT_EQ(static_cast<int64_t>(reads.size()), (c.length + c.chunk - 1) / c.chunk);
    // The requested bytes lie together from the start of the transfer buffer, even when several
    // reads fetched them. What follows them is not compared.
    EXPECT_TRUE(std::equal(expected.begin(), expected.begin() + c.length, engine_.TransferBuffer()))
        << c.length;
  }
}

TEST_F(ExportTest, ReadFileTailRefusesPiecesPastTheFileOrTooLong) {
  const int index = File(kRootIndex, "f", Pattern(1000));
  env_.ClearLog();
  // The end of the piece counts as well as its start: 990 + 11 is 1001, one past the file. Offset
  // 1001 is refused even with length 0, while offset 1000 with length 0 is accepted below. Index 0
  // holds no file, and kRecordCount is one past the last record.
  struct Case {
    int index;
    int64_t offset;
    int32_t length;
  } refused[] = {{index, 990, 11}, {index, 1001, 0}, {index, -1, 5},      {index, 0, 524288},
                 {index, 0, -1},   {0, 0, 1},        {kRecordCount, 0, 1}};
  for (const Case& c : refused) {
    EXPECT_FALSE(engine_.ReadFileTail(c.index, c.offset, c.length).ok())
        << c.offset << "+" << c.length;
  }
  // The refusals are made before the drive is touched.
  EXPECT_TRUE(env_.Log().empty());
  EXPECT_TRUE(engine_.ReadFileTail(index, 990, 10).ok());
  EXPECT_TRUE(engine_.ReadFileTail(index, 1000, 0).ok());
}

TEST_F(ExportTest, PathsOfUpTo100CharactersAreLoggedWholeLongerOnesFromTheLastSlash) {
  const int index = File(kRootIndex, "f", Pattern(10));
  const std::string dir = scratch_.path();  // /var/tmp/tovek-test-XXXXXX
  // Fills up a name with "n" so that the folder, a slash and the name come to the given total. The
  // subtraction is unsigned, so the scratch path must be short enough to leave room for the
  // prefix.
  auto name_for = [&](std::size_t total, const std::string& prefix) {
    return prefix + std::string(total - dir.size() - 1 - prefix.size() /*units*/, 'n');
  };
  struct Case {
    std::string path;
    std::u16string logged;
  };
  const std::string n100 = name_for(100, "");
  const std::string n101 = name_for(101, "");
  // "é" is two bytes but one UTF-16 unit: 100 units, 101 bytes.
  const std::string e100 = "\xC3\xA9" + name_for(99, "");
  // Copying char by char to UTF-16 is right for ASCII, which the scratch path has to be. The
  // accented letter is not, so its row spells out the one unit and skips the two bytes.
  std::u16string wide_dir(dir.begin(), dir.end());
  // The limit counts UTF-16 units of the whole path. At 101 the folder is dropped and the name is
  // logged with its leading slash; the third path has 101 bytes but 100 units and stays whole.
  const Case cases[] = {
      {dir + "/" + n100, wide_dir + u"/" + std::u16string(n100.begin(), n100.end())},
      {dir + "/" + n101, u"/" + std::u16string(n101.begin(), n101.end())},
      {dir + "/" + e100, wide_dir + u"/\u00e9" + std::u16string(e100.begin() + 2, e100.end())},
  };
  for (const Case& c : cases) {
    log_.entries.clear();
    EXPECT_TRUE(engine_.ExportFile(index, c.path, kVolume).ok()) << c.path;
    ASSERT_EQ(log_.entries.size(), 1u) << c.path;
    EXPECT_EQ(log_.entries[0].name, c.logged) << c.path;
    EXPECT_EQ(log_.entries[0].zero, 0);
    EXPECT_EQ(log_.entries[0].volume, kVolume);
  }
  // Checks the test's own arithmetic, so that the two paths logged whole really sit on the limit.
  EXPECT_EQ(cases[0].logged.size(), 100u);
  EXPECT_EQ(cases[2].logged.size(), 100u);
}

TEST_F(ExportTest, ALongPathWithoutASlashIsNotLogged) {
  const int index = File(kRootIndex, "f", Pattern(10));
  // The working directory belongs to the whole process, so it is saved and put back before the
  // results are checked. With a null buffer getcwd allocates the string, which is freed below.
  char* cwd = ::getcwd(nullptr, 0);
  ASSERT_EQ(::chdir(scratch_.path().c_str()), 0);
  const std::string name(101, 'r');
  TransferReport report;
  // A relative name of 101 characters has no slash to shorten it from. This differs from a log
  // that refuses a line: the export succeeds, keeps the file and reports no failure for it.
  EXPECT_TRUE(engine_.ExportFile(index, name, kVolume, &report).ok());
  ASSERT_EQ(::chdir(cwd), 0);
  std::free(cwd);
  EXPECT_EQ(ReadLocalFile(scratch_ / name), Pattern(10));
  EXPECT_EQ(report.entries_done, 1);
  EXPECT_TRUE(log_.entries.empty());
}

TEST_F(ExportTest, AnExistingFileIsReplacedAndALinkIsNotWrittenThrough) {
  const int index = File(kRootIndex, "f", Pattern(100, 1));
  // The old file is longer than the new one, so bytes left over from it would show.
  WriteLocalFile(scratch_ / "existing", Pattern(5000, 2));
  EXPECT_TRUE(engine_.ExportFile(index, scratch_ / "existing", kVolume).ok());
  EXPECT_EQ(ReadLocalFile(scratch_ / "existing"), Pattern(100, 1));

  WriteLocalFile(scratch_ / "precious", Pattern(50, 3));
  ASSERT_EQ(::symlink("precious", (scratch_ / "link").c_str()), 0);
  EXPECT_TRUE(engine_.ExportFile(index, scratch_ / "link", kVolume).ok());
  EXPECT_EQ(ReadLocalFile(scratch_ / "precious"), Pattern(50, 3));
  struct stat st {};
  // lstat looks at the link itself where stat would follow it. A regular file here means the link
  // was replaced, and the file it pointed to keeps its 50 bytes.
  ASSERT_EQ(::lstat((scratch_ / "link").c_str(), &st), 0);
  EXPECT_TRUE(S_ISREG(st.st_mode));
  EXPECT_EQ(ReadLocalFile(scratch_ / "link"), Pattern(100, 1));
}

TEST_F(ExportTest, AnEmptyFileIsCreatedAndLogged) {
  const int index = File(kRootIndex, "empty", {});
  EXPECT_TRUE(engine_.ExportFile(index, scratch_ / "out", kVolume).ok());
  struct stat st {};
  ASSERT_EQ(::stat((scratch_ / "out").c_str(), &st), 0);
  EXPECT_EQ(st.st_size, 0);
  EXPECT_EQ(log_.entries.size(), 1u);
}

TEST_F(ExportTest, FailuresLeaveAPartialFileUnloggedAndAreReported) {
  // From an image this size takes three reads: 524288, 524288 and a tail. A failure at read 1, 2
  // or 3 therefore leaves 0, 524288 or 1048576 bytes in the local file.
  const int index = File(kRootIndex, "f", Pattern(kMiB + 5));
  const std::string fifo = scratch_ / "fifo";
  // Opening a FIFO for writing normally waits for a reader, so the export has to refuse it and not
  // hang.
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0644), 0);
  struct Case {
    const char* what;
    std::string destination;
    // Counts from 1; 0 means that no read fails.
    int fail_read;
    int fail_write;  // the nth write of the local file fails
    FailureKind kind;
    int64_t left;  // bytes in the destination afterwards, -1 none
  } cases[] = {
      {"first piece read fails", scratch_ / "nothing", 1, 0, FailureKind::kDisk, 0},
      {"second piece read fails", scratch_ / "partial", 2, 0, FailureKind::kDisk, 524288},
      {"tail read fails", scratch_ / "no-tail", 3, 0, FailureKind::kDisk, kMiB},
      {"second piece write fails", scratch_ / "full", 0, 2, FailureKind::kLocalWrite, 524288},
      {"folder in the way", scratch_.path(), 0, 0, FailureKind::kLocalWrite, -1},
      {"FIFO in the way", fifo, 0, 0, FailureKind::kLocalWrite, -1},
      {"missing folder", scratch_ / "none/out", 0, 0, FailureKind::kLocalWrite, -1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    env_.ClearLog();
    env_.FailRead(c.fail_read);
    env_.FailLocalWrite(c.fail_write);
    TransferReport report;
    const Status exported = engine_.ExportFile(index, c.destination, kVolume, &report);
    // Both faults are switched off before the checks, so that one which was not reached cannot
    // strike in the next case.
    env_.FailRead(0);
    env_.FailLocalWrite(0);
    EXPECT_TRUE(exported.Is(c.kind)) << exported.ToString();
    EXPECT_TRUE(log_.entries.empty());
    ASSERT_EQ(report.failures.size(), 1u);
    EXPECT_EQ(report.failures[0].kind, c.kind);
    EXPECT_EQ(report.failures[0].path, c.destination);
    EXPECT_EQ(report.entries_done, 0);
    if (c.left >= 0) {
      const auto got = ReadLocalFile(c.destination);
      ASSERT_EQ(static_cast<int64_t>(got.size()), c.left);
      const auto want = Pattern(kMiB + 5);
      // What is left must be an exact beginning of the file, so no rounding bytes or data from a
      // failed piece were written.
      EXPECT_TRUE(std::equal(got.begin(), got.end(), want.begin()));
    }
  }
}

// A fault in the middle of one file (a read of the disk, a write of the
// local file) ends that file only, and the next file of the same export,
// read through the same reader, arrives whole: from an image file (read on
// the export's thread) and from a block device (read ahead on the reader's
// thread while the piece before is written).
TEST_F(ExportTest, AFaultInTheMiddleOfAFileLeavesTheNextFileWhole) {
  const int docs = Folder(kRootIndex, "docs");
  // The size gives both kinds of drive enough pieces for the faults below. An image delivers it in
  // six pieces, a block device in three: two of 1 MiB and a tail of 524293 bytes, so a third local
  // write exists in either case.
  File(docs, "a", Pattern(5 * 524288 + 5, 1));
  File(docs, "b", Pattern(2 * kMiB + 9, 2));
  struct Case {
    const char* what;
    int64_t sector;  // 0: an image file
    int fail_read;
    int fail_write;
    FailureKind kind;
  } cases[] = {
      {"image, the second read of a fails", 0, 2, 0, FailureKind::kDisk},
      {"image, the third local write of a fails", 0, 0, 3, FailureKind::kLocalWrite},
      {"block device, the second read of a fails", 512, 2, 0, FailureKind::kDisk},
      {"block device, the third local write of a fails", 512, 0, 3, FailureKind::kLocalWrite},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    env_.SetSectorSize(testing::kDrive, c.sector);
    // Each case exports to a folder of its own, so files from an earlier case cannot pass for its
    // result.
    const std::string out = scratch_ / c.what;
    env_.FailRead(c.fail_read);
    env_.FailLocalWrite(c.fail_write);
    TransferReport report;
    const Status exported = engine_.ExportEntry(docs, out, kVolume, &report);
    env_.FailRead(0);
    env_.FailLocalWrite(0);
    EXPECT_TRUE(exported.Is(c.kind)) << exported.ToString();
    ASSERT_EQ(report.failures.size(), 1u);
    EXPECT_EQ(report.failures[0].path, out + "/a");
    // The fault strikes once and a is not counted as done, while the folder and b are.
    EXPECT_EQ(report.entries_done, 2);  // the folder and b
    const std::vector<unsigned char> a = ReadLocalFile(out + "/a");
    const std::vector<unsigned char> whole_a = Pattern(5 * 524288 + 5, 1);
    // The exact length is left open, as it depends on the piece size and on which step failed. The
    // test asks for a shorter file that agrees with the original as far as it goes.
    EXPECT_LT(a.size(), whole_a.size());
    EXPECT_TRUE(std::equal(a.begin(), a.end(), whole_a.begin()));
    EXPECT_EQ(ReadLocalFile(out + "/b"), Pattern(2 * kMiB + 9, 2));
  }
}

TEST_F(ExportTest, AFolderIsExportedAsATreeAndEachFileLoggedInListOrder) {
  const int docs = Folder(kRootIndex, "docs");
  // b.txt is stored before a.txt, so the list order differs from the alphabetical one. The tree
  // comparison below is sorted by name, while the log comparison expects b.txt, deep, a.txt, top.
  File(docs, "b.txt", Pattern(700000, 1));
  const int inner = Folder(docs, "inner");
  File(inner, "deep", Pattern(3, 2));
  Folder(docs, "empty");
  File(docs, "a.txt", Pattern(20, 3));
  File(kRootIndex, "top", Pattern(1, 4));

  TransferReport report;
  const std::string out = scratch_ / "out";
  // The given path stands for the exported folder itself, so the root's entries land directly in
  // it with no further level.
  EXPECT_TRUE(engine_.ExportEntry(kRootIndex, out, kVolume, &report).ok());
  EXPECT_EQ(TreeBelow(out), (Paths{"docs", "docs/a.txt", "docs/b.txt", "docs/empty", "docs/inner",
                                   "docs/inner/deep", "top"}));
  EXPECT_EQ(ReadLocalFile(out + "/docs/b.txt"), Pattern(700000, 1));
  EXPECT_EQ(ReadLocalFile(out + "/docs/inner/deep"), Pattern(3, 2));
  EXPECT_TRUE(report.failures.empty());
  std::vector<std::u16string> logged;
  for (const auto& e : log_.entries) logged.push_back(e.name);
  auto wide = [](const std::string& s) { return std::u16string(s.begin(), s.end()); };
  // Logged names: whole paths while short enough, else from the last "/".
  auto name = [&](const std::string& p) {
    // The length in bytes equals the length in UTF-16 units because these paths are ASCII. The
    // slash is kept in the shortened form.
    return p.size() <= 100 ? wide(p) : wide(p.substr(p.rfind('/')));
  };
  EXPECT_EQ(logged,
            (std::vector<std::u16string>{name(out + "/docs/b.txt"), name(out + "/docs/inner/deep"),
                                         name(out + "/docs/a.txt"), name(out + "/top")}));

  // One file by ExportEntry goes to the given path itself.
  EXPECT_TRUE(engine_.ExportEntry(docs, scratch_ / "docs-copy", kVolume).ok());
  EXPECT_EQ(ReadLocalFile(scratch_ / "docs-copy/a.txt"), Pattern(20, 3));
}

TEST_F(ExportTest, SameNamedEntriesAreWrittenBesideEachOtherAndNothingFollowsALink) {
  const int docs = Folder(kRootIndex, "docs");
  // The three entries share one name, and the number counts them through: the second is a file and
  // becomes "same (2).txt", the third is a folder without an extension and becomes "same.txt (3)".
  File(docs, "same.txt", Pattern(10, 1));
  File(docs, "same.txt", Pattern(20, 2));
  const int sub = Folder(docs, "same.txt");  // a folder of that name too
  File(sub, "inner", Pattern(5, 5));
  // A link where the exported folder goes, leading outside the destination.
  testing::MakeFolder(scratch_ / "outside");
  testing::MakeFolder(scratch_ / "dest");
  ASSERT_EQ(::symlink((scratch_ / "outside").c_str(), (scratch_ / "dest/docs").c_str()), 0);

  TransferReport report;
  EXPECT_TRUE(engine_.ExportEntry(docs, scratch_ / "dest/docs", kVolume, &report).ok());
  EXPECT_TRUE(TreeBelow(scratch_ / "outside").empty());
  struct stat st {};
  // The link in the folder's place must have been replaced by a real directory, which is also why
  // nothing reached "outside".
  ASSERT_EQ(::lstat((scratch_ / "dest/docs").c_str(), &st), 0);
  EXPECT_TRUE(S_ISDIR(st.st_mode));
  // The first keeps its name; the later ones go beside it, numbered.
  EXPECT_EQ(TreeBelow(scratch_ / "dest/docs"),
            (Paths{"same (2).txt", "same.txt", "same.txt (3)", "same.txt (3)/inner"}));
  EXPECT_EQ(ReadLocalFile(scratch_ / "dest/docs/same.txt"), Pattern(10, 1));
  EXPECT_EQ(ReadLocalFile(scratch_ / "dest/docs/same (2).txt"), Pattern(20, 2));
  EXPECT_TRUE(report.failures.empty());
  EXPECT_EQ(log_.entries.size(), 3u);
  // The report says where the later ones went.
  ASSERT_EQ(report.renamed.size(), 2u);
  EXPECT_EQ(report.renamed[0].wanted, scratch_ / "dest/docs/same.txt");
  EXPECT_EQ(report.renamed[0].written, scratch_ / "dest/docs/same (2).txt");
  EXPECT_EQ(report.renamed[1].written, scratch_ / "dest/docs/same.txt (3)");

  // A second call with the same report, to a place it wrote: numbered too,
  // and the report says where it went.
  const int top = File(kRootIndex, "same.txt", Pattern(30, 3));
  // The shared report is what makes this a numbered copy: it knows that same.txt was written by
  // this export. An existing file from before would be replaced, as the choice tests below show.
  // Since "same (2).txt" is taken, the new file gets 3.
  EXPECT_TRUE(engine_.ExportEntry(top, scratch_ / "dest/docs/same.txt", kVolume, &report).ok());
  EXPECT_EQ(ReadLocalFile(scratch_ / "dest/docs/same.txt"), Pattern(10, 1));
  EXPECT_EQ(ReadLocalFile(scratch_ / "dest/docs/same (3).txt"), Pattern(30, 3));
  ASSERT_EQ(report.renamed.size(), 3u);
  EXPECT_EQ(report.renamed[2].wanted, scratch_ / "dest/docs/same.txt");
  EXPECT_EQ(report.renamed[2].written, scratch_ / "dest/docs/same (3).txt");
  EXPECT_TRUE(report.failures.empty());
}

struct ExistingCase {
  const char* what;
  // The answer the callback gives when the destination already exists.
  ExistingFile choice;
  Paths tree;
  std::vector<unsigned char> kept;  // what a.txt holds afterwards
  std::size_t skipped;
};

void PrintTo(const ExistingCase& c, std::ostream* os) { *os << c.what; }

class ExistingFileTest : public ExportTest, public ::testing::WithParamInterface<ExistingCase> {};

TEST_P(ExistingFileTest, TheCallersChoiceIsAskedOnceAndDone) {
  const ExistingCase& c = GetParam();
  const int a = File(kRootIndex, "a.txt", Pattern(100, 7));
  testing::MakeFolder(scratch_ / "dest");
  WriteLocalFile(scratch_ / "dest/a.txt", Pattern(3, 1));
  // With 2 in use on the disk, keeping both has to go on to 3, and this file must stay as it is
  // whatever the choice.
  WriteLocalFile(scratch_ / "dest/a (2).txt", Pattern(4, 2));  // taken too
  std::vector<std::string> asked;
  TransferReport report;
  report.existing = [&](const std::string& path) {
    asked.push_back(path);
    return c.choice;
  };
  // Skipped or written, the export fails nothing.
  EXPECT_TRUE(engine_.ExportEntry(a, scratch_ / "dest/a.txt", kVolume, &report).ok());
  // The callback gets the wanted path once. The taken "a (2).txt" is passed over without a
  // question, because numbering does not replace it.
  EXPECT_EQ(asked, (Paths{scratch_ / "dest/a.txt"}));
  EXPECT_EQ(TreeBelow(scratch_ / "dest"), c.tree);
  EXPECT_EQ(ReadLocalFile(scratch_ / "dest/a.txt"), c.kept);
  EXPECT_EQ(ReadLocalFile(scratch_ / "dest/a (2).txt"), Pattern(4, 2));
  // A skipped file is listed apart from the failures, so the caller can tell a choice from an
  // error.
  EXPECT_EQ(report.skipped.size(), c.skipped);
  EXPECT_TRUE(report.failures.empty());
  if (c.choice == ExistingFile::kKeepBoth) {
    EXPECT_EQ(ReadLocalFile(scratch_ / "dest/a (3).txt"), Pattern(100, 7));
  }
}

INSTANTIATE_TEST_SUITE_P(
    Choices, ExistingFileTest,
    ::testing::Values(
        ExistingCase{"replace", ExistingFile::kReplace, {"a (2).txt", "a.txt"}, Pattern(100, 7), 0},
        ExistingCase{"skip", ExistingFile::kSkip, {"a (2).txt", "a.txt"}, Pattern(3, 1), 1},
        ExistingCase{"keep both",
                     ExistingFile::kKeepBoth,
                     {"a (2).txt", "a (3).txt", "a.txt"},
                     Pattern(3, 1),
                     0}));

TEST_F(ExportTest, ExportEntryRefusesIndicesThatHoldNoEntry) {
  // Covers a free index and both ends of the range; 0 is not the root, which is exported through
  // kRootIndex.
  for (int index : {0, 77, kRecordCount, -1}) {
    TransferReport report;
    EXPECT_FALSE(engine_.ExportEntry(index, scratch_ / "x", kVolume, &report).ok()) << index;
    EXPECT_EQ(report.failures.size(), 1u) << index;
  }
  // No "x" was created, so the refusal comes before anything local is made.
  EXPECT_TRUE(TreeBelow(scratch_.path()) == Paths{"src"});
}

}  // namespace
}  // namespace tovek
