// Import: chunking and write sizes, contents on the disk, refusals and the
// failures that must leave no record behind.
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "store/FileImporter.h"
#include "store/StoreEngine.h"
#include "store/TransferCounter.h"
#include "tests/store/support/EngineFixture.h"
#include "tests/store/support/MemoryStore.h"

namespace tovek {
namespace {

using testing::ChildIndices;
using testing::ChildNames;
using testing::kDrive;
using testing::ListInSystemOrder;
using testing::MakeFolder;
using testing::Pattern;
using testing::WriteLocalFile;

// Drives the engine's import calls against a drive whose Env logs transfers and can be told to
// fail an open, a write or a flush. A test first takes the state it will need (a Snapshot, the
// free bytes or the flush count), then runs the import and compares the returned Status, the
// TransferReport, the log and the bytes on the drive. Injected failures are switched off right
// after the import, before the store is examined or used again. The single-file tests build small
// local files, while the FolderImportTest ones build a local tree and match it against the store's
// folders.
constexpr int64_t kMiB = 1048576;

// The engine's in-memory state that an import must either change as told
// or leave exactly as it was.
struct Snapshot {
  // Copies both maps and the root record, so a Snapshot keeps the old state while the engine goes
  // on changing its own.
  explicit Snapshot(const StoreEngine& e)
      : free_bytes(e.FreeBytes()),
        blocks(e.BlockMap(), e.BlockMap() + kBlockMapSize),
        map(e.RecordMap(), e.RecordMap() + kRecordMapSize),
        root(e.Record(kRootIndex)) {}
  // Compares the root record byte by byte, so a change in any of its fields counts. Of the other
  // records only their entries in the record map are compared, not their contents.
  bool operator==(const Snapshot& o) const {
    return free_bytes == o.free_bytes && blocks == o.blocks && map == o.map &&
           std::memcmp(&root, &o.root, sizeof root) == 0;
  }
  int64_t free_bytes;
  std::vector<unsigned char> blocks, map;
  EntryRecord root;
};

class ImportTest : public testing::StoreTest {
 protected:
  // GoogleTest constructs the fixture before it calls SetUp, so values set here are in place by
  // then. An offset other than zero makes a write that forgot to add it land at the wrong place in
  // the checks below.
  ImportTest() { area_offset_ = kMiB; }
  // Keeps the order of the log and does not clear it, so a write logged before the import under
  // test would be counted too.
  std::vector<Transfer> Writes() {
    std::vector<Transfer> out;
    for (const Transfer& t : env_.Log()) {
      if (t.kind == Transfer::kWrite) out.push_back(t);
    }
    return out;
  }
  // A record's DataOffset counts from the start of the data area, whereas the log holds positions
  // on the whole drive. The area's offset and the data area's offset inside it make up the
  // difference.
  int64_t Absolute(int index) const {
    return area_offset_ + kDataAreaOffset + engine_.Record(index).DataOffset;
  }
};

// The last write is rounded up to whole sectors: 1000 bytes on 512-byte sectors give one write of
// 1024, and 1 MiB + 1 on 4096-byte sectors gives 1048576 and then 4096.
struct SizeCase {
  int64_t size;
  int64_t sector;               // 0: an image that takes any length (512 used)
  std::vector<int64_t> writes;  // lengths of the disk writes, in order
};

// GoogleTest finds this by argument-dependent lookup and uses it to describe the parameter of a
// failed case.
void PrintTo(const SizeCase& c, std::ostream* os) {
  *os << c.size << " bytes, sector " << c.sector;
}

class ImportSizeTest : public ImportTest, public ::testing::WithParamInterface<SizeCase> {
 protected:
  ImportSizeTest() { sector_ = GetParam().sector; }
};

TEST_P(ImportSizeTest, WritesAreWholeMebibytesThenOneRoundedTail) {
  const SizeCase& c = GetParam();
  // The counter is not reset for a test, so only its growth over this import is compared.
  const uint64_t moved_before = TransferredBytes().load();
  const int64_t free_before = engine_.FreeBytes();
  const int index = File(kRootIndex, "f", Pattern(c.size));
  ASSERT_GT(index, 1);
  const EntryRecord& r = engine_.Record(index);
  EXPECT_EQ(r.Kind, kKindFile);
  EXPECT_EQ(r.Size, c.size);
  // Free space falls by the exact file size, not by the sectors written or the blocks taken: a
  // 1-byte file costs 1 byte here although 512 bytes reach the disk. The transfer counter leaves
  // the padding out in the same way.
  EXPECT_EQ(engine_.FreeBytes(), free_before - c.size);
  EXPECT_EQ(TransferredBytes().load() - moved_before, static_cast<uint64_t>(c.size));

  const auto writes = Writes();
  ASSERT_EQ(writes.size(), c.writes.size());
  // The position where the next write must start. For 1 MiB + 1 bytes the writes must begin at the
  // file's start and at 1048576 past it.
  int64_t at = Absolute(index);
  for (std::size_t i = 0; i < writes.size(); ++i) {
    EXPECT_EQ(writes[i].length, c.writes[i]) << "write " << i;
    EXPECT_EQ(writes[i].offset, at) << "write " << i;  // one after the other
    at += writes[i].length;
  }
  // The length with padding. For 1000 bytes it is 1024, so the read below asks for 24 bytes of
  // padding and one byte more, 1025 in all.
  const int64_t written = at - Absolute(index);
  // The contents, the zeros that fill the last sector, and nothing beyond.
  const auto stored = StoredBytes(index, written - c.size + 1);
  EXPECT_TRUE(std::equal(stored.begin(), stored.begin() + c.size, Pattern(c.size).begin()));
  // Leaves out the last byte, which lies past the padding. With a size that is already a whole
  // number of sectors the range is empty and the check holds trivially.
  EXPECT_TRUE(std::all_of(stored.begin() + c.size, stored.end() - 1,
                          [](unsigned char b) { return b == 0; }));
  EXPECT_EQ(stored.back(), 0xEE);  // the drive's fill, untouched
}

// The sizes sit on and just past the boundaries. Exactly 1 MiB must not add an empty second write,
// and 131072 + 4096 on 4096-byte sectors needs no padding. In the long case the tail of 262144 + 7
// bytes becomes 262144 + 512.
INSTANTIATE_TEST_SUITE_P(
    Sizes, ImportSizeTest,
    ::testing::Values(SizeCase{0, 0, {}}, SizeCase{1, 0, {512}}, SizeCase{1000, 0, {1024}},
                      SizeCase{131072, 0, {131072}}, SizeCase{kMiB, 0, {kMiB}},
                      SizeCase{kMiB + 1, 0, {kMiB, 512}},
                      SizeCase{3 * kMiB + 131072 * 2 + 7, 0, {kMiB, kMiB, kMiB, 262144 + 512}},
                      SizeCase{kMiB + 1, 4096, {kMiB, 4096}},
                      SizeCase{131072 + 4096, 4096, {131072 + 4096}}));

TEST_F(ImportTest, AnEmptyFileTakesNoBlocksAndWritesNothing) {
  const Snapshot before(engine_);
  const int index = File(kRootIndex, "empty", {});
  EXPECT_EQ(engine_.Record(index).DataOffset, 0);
  EXPECT_EQ(engine_.Record(index).Size, 0);
  EXPECT_TRUE(env_.Log().empty());
  EXPECT_EQ(engine_.FreeBytes(), before.free_bytes);
  // Only the block map is compared, not the whole Snapshot, because the new record rightly changes
  // the record map.
  EXPECT_EQ(std::vector<unsigned char>(engine_.BlockMap(), engine_.BlockMap() + kBlockMapSize),
            before.blocks);
}

TEST_F(ImportTest, EachFileIsFlushedBeforeTheImportReturns) {
  // Earlier work may have flushed already, so the test counts from here.
  const int flushes = env_.Flushes();
  File(kRootIndex, "a", Pattern(10));
  EXPECT_EQ(env_.Flushes(), flushes + 1);
}

TEST_F(ImportTest, AFileLargerThanEveryFreeRunIsRefusedWithTheStoreUnchanged) {
  // 20 MiB of data: fill it, then free two 4 MiB holes that are not adjacent.
  File(kRootIndex, "a", Pattern(6 * kMiB));
  // The second and fourth files become the holes. The 6 MiB file between them keeps the two from
  // merging into one run of 8 MiB.
  const int b = File(kRootIndex, "b", Pattern(4 * kMiB));
  File(kRootIndex, "c", Pattern(6 * kMiB));
  const int d = File(kRootIndex, "d", Pattern(4 * kMiB));
  ASSERT_TRUE(engine_.RemoveRecord(b).ok());
  ASSERT_TRUE(engine_.RemoveRecord(d).ok());
  // Proves the setup: the four files filled the store completely, so the two holes are all the
  // room there is and no free run is longer than 4 MiB.
  ASSERT_EQ(engine_.FreeBytes(), 8 * kMiB);
  env_.ClearLog();

  // Taken after the removals, so it describes the store with its holes. 5 MiB is less than the 8
  // MiB free in total but more than either run, which makes the refusal depend on the runs and not
  // on the sum.
  const Snapshot before(engine_);
  TransferReport report;
  WriteLocalFile(scratch_ / "src/big", Pattern(5 * kMiB));
  const Status s = engine_.ImportFile(kRootIndex, scratch_ / "src/big", nullptr, &report);
  EXPECT_TRUE(s.Is(FailureKind::kNoRoom)) << s.ToString();
  EXPECT_TRUE(Snapshot(engine_) == before);
  EXPECT_TRUE(env_.Log().empty());
  EXPECT_NE(s.message().find("no free run"), std::string::npos) << s.ToString();
  ASSERT_EQ(report.failures.size(), 1u);
  EXPECT_EQ(report.failures[0].path, scratch_ / "src/big");
  // A file that fits a hole still goes in.
  File(kRootIndex, "fits", Pattern(4 * kMiB));
}

// A failure after the record was added takes it out again: blocks freed,
// FreeBytes restored, nothing left that points at unwritten blocks.
struct FailureCase {
  const char* name;
  // A plain function pointer is enough because the lambdas in the table capture nothing; they
  // reach the drive through the argument.
  void (*arrange)(TestEnv* env);
  const char* reason;  // part of the Status's message
};

// The file used with this table is 5 MiB + 3 bytes long and so needs six writes, five of 1 MiB and
// a tail. The third write therefore fails with data already on the disk and more still to come.
const FailureCase kFailures[] = {
    {"device cannot be opened", [](TestEnv* env) { env->SetReadOnly(kDrive, true); },
     "cannot open the device"},
    {"first write fails", [](TestEnv* env) { env->FailWrite(1); }, "writing to the device failed"},
    {"third write fails", [](TestEnv* env) { env->FailWrite(3); }, "writing to the device failed"},
    {"flush fails", [](TestEnv* env) { env->FailFlush(true); }, "writing to the device failed"},
    {"writer thread cannot start", [](TestEnv*) { FileImporter::FailThreadStartsForTesting(1); },
     "writer thread"},
};

TEST_F(ImportTest, FailuresAfterTheRecordWasAddedRemoveItAgain) {
  // With a file already in the root, taking the failed record out must leave the other child in
  // place, not just restore an empty folder.
  const int keep = File(kRootIndex, "keep", Pattern(100));
  WriteLocalFile(scratch_ / "src/f", Pattern(5 * kMiB + 3));
  for (const FailureCase& c : kFailures) {
    SCOPED_TRACE(c.name);
    // Taken anew in each round, before the failure is set up, so each case is measured against the
    // state right before its own import.
    const Snapshot before(engine_);
    c.arrange(&env_);
    TransferReport report;
    const Status s = engine_.ImportFile(kRootIndex, scratch_ / "src/f", nullptr, &report);
    EXPECT_FALSE(s.ok());
    // Resets every switch, whichever one the case used. This comes before the ASSERT below, which
    // could leave the test early, and the thread switch is static and would otherwise reach into
    // later tests.
    env_.SetReadOnly(kDrive, false);
    env_.FailWrite(0);
    env_.FailFlush(false);
    FileImporter::FailThreadStartsForTesting(0);
    EXPECT_TRUE(Snapshot(engine_) == before);
    EXPECT_EQ(ChildIndices(engine_, kRootIndex), std::vector<int>{keep});
    EXPECT_NE(s.message().find(c.reason), std::string::npos) << s.ToString();
    ASSERT_EQ(report.failures.size(), 1u);
    // The caller hears of one failure in two ways, by the Status and by the report, and both must
    // give the same reason and kind.
    EXPECT_EQ(report.failures[0].reason, s.message());
    EXPECT_EQ(report.failures[0].kind, s.kind());
    EXPECT_EQ(report.entries_done, 0);
  }
  // The machinery is sound again afterwards.
  const int again = File(kRootIndex, "again", Pattern(5 * kMiB + 3));
  // The same size as the failed imports, so it goes through several writes, the writer thread and
  // a flush once more.
  EXPECT_EQ(StoredBytes(again), Pattern(5 * kMiB + 3));
}

TEST_F(ImportTest, AFileThatCannotBeReadToItsEndIsNotKept) {
  // sysfs files claim a whole page but give only a few bytes.
  std::string path;
  for (const char* p :
       {"/sys/kernel/uevent_seqnum", "/sys/kernel/mm/transparent_hugepage/enabled"}) {
    struct stat st {};
    // A candidate counts only if it is a regular file that claims 4096 bytes and really gives
    // fewer. The kernel decides that, so it is measured here and the test is skipped if neither
    // file qualifies.
    if (::stat(p, &st) == 0 && S_ISREG(st.st_mode) && st.st_size == 4096 &&
        testing::ReadLocalFile(p).size() < 4096) {
      path = p;
      break;
    }
  }
  if (path.empty()) GTEST_SKIP() << "no sysfs file that reads short is available here";
  const Snapshot before(engine_);
  const Status s = engine_.ImportFile(kRootIndex, path);
  EXPECT_TRUE(s.Is(FailureKind::kLocalRead)) << s.ToString();
  EXPECT_NE(s.message().find("could not be read to its end"), std::string::npos) << s.ToString();
  EXPECT_TRUE(Snapshot(engine_) == before);
}

// The engine's drive, and the computer's own files but for a file that
// claims more bytes than it gives and a folder that cannot be listed: what
// the real file system cannot be made to do on demand.  The engine reaches
// local files only through its Env, so this is what it meets.
class MisbehavingLocalEnv final : public Env {
 public:
  // The pointer is not owned: the wrapped Env must outlive this one.
  explicit MisbehavingLocalEnv(Env* drives) : drives_(drives) {}
  // Devices come from the wrapped Env, so an engine built on this one works on the same test drive
  // as the fixture.
  int Open(const std::string& path, OpenMode mode, std::unique_ptr<Device>* device) override {
    return drives_->Open(path, mode, device);
  }
  int ListFolder(const std::string& path, std::vector<LocalChild>* children) override {
    // The qualified call runs the base class's own listing. An unqualified one would come back to
    // this override and never end.
    return path == unlistable ? EACCES : Env::ListFolder(path, children);
  }
  int OpenLocalFile(const std::string& path, LocalOpen how,
                    std::unique_ptr<LocalFile>* file) override {
    // Paths are compared as plain text, so a test must pass the engine exactly the string it
    // stored here.
    if (path != short_file) return Env::OpenLocalFile(path, how, file);
    *file = std::make_unique<ShortFile>(read_error);
    return 0;
  }
  std::string unlistable;
  std::string short_file;
  int read_error = 0;  // of the read after the first 1000 bytes; 0: the file just ends

 private:
  // Claims 300000 bytes but holds 1000, all of them 'x'.
  class ShortFile final : public LocalFile {
   public:
    explicit ShortFile(int error) : error_(error) {}
    int Info(LocalInfo* info) override {
      *info = {LocalKind::kFile, 300000};
      return 0;
    }
    // A first request for 300000 bytes gets 1000 and returns error_; a later one gets 0 bytes.
    // With an error of 0 the call succeeds and only *done shows the shortfall, so the importer has
    // to compare the lengths itself.
    int ReadFully(void* buffer, int64_t length, int64_t* done) override {
      *done = std::min<int64_t>(length, 1000 - given_);
      std::memset(buffer, 'x', static_cast<std::size_t>(*done));
      given_ += *done;
      return *done < length ? error_ : 0;
    }

   private:
    int error_;
    int64_t given_ = 0;
  };
  Env* drives_;
};

TEST_F(ImportTest, ALocalFileThatGivesLessThanItsSizeLeavesNoRecord) {
  // Declared before the engine, so it is destroyed after it; the engine keeps using this Env while
  // it lives.
  MisbehavingLocalEnv env(&env_);
  env.short_file = scratch_ / "src/short";
  StoreEngine engine(&env);
  ASSERT_TRUE(engine.MountStore(kDrive, area_offset_, 0).ok());
  // A file that just ends and a read that fails take different paths to the same kind of failure.
  // The message tells them apart: the second carries the system's text for EIO.
  const struct {
    int error;
    const char* says;
  } cases[] = {{0, "could not be read to its end"}, {EIO, "Input/output error"}};
  for (const auto& c : cases) {
    // ShortFile takes its error when it is opened, so the value must be set before the import
    // starts.
    env.read_error = c.error;
    const Snapshot before(engine);
    const Status s = engine.ImportFile(kRootIndex, env.short_file);
    EXPECT_TRUE(s.Is(FailureKind::kLocalRead)) << s.ToString();
    EXPECT_NE(s.message().find(c.says), std::string::npos) << s.ToString();
    EXPECT_TRUE(Snapshot(engine) == before) << c.says;
  }
}

TEST_F(ImportTest, AFolderThatCannotBeListedIsReportedAndTheRestImported) {
  MisbehavingLocalEnv env(&env_);
  const std::string tree = scratch_ / "src/tree";
  MakeFolder(tree);
  MakeFolder(tree + "/locked");
  // Gives the locked folder a child, so that its being empty in the store shows that the listing
  // failed, not that there was nothing to list.
  WriteLocalFile(tree + "/locked/hidden", Pattern(10));
  WriteLocalFile(tree + "/kept", Pattern(70000, 2));
  env.unlistable = tree + "/locked";
  StoreEngine engine(&env);
  ASSERT_TRUE(engine.MountStore(kDrive, area_offset_, 0).ok());
  TransferReport report;
  int folder = 0;
  // ImportFolder adds a record for the folder itself and hands back its index, unlike
  // ImportFolderTree, which fills a folder that exists already.
  const Status s = engine.ImportFolder(kRootIndex, tree, &folder, &report);
  EXPECT_TRUE(s.Is(FailureKind::kLocalRead)) << s.ToString();
  ASSERT_EQ(report.failures.size(), 1u);
  EXPECT_EQ(report.failures[0].path, env.unlistable);
  // The text after the colon is the system's message for EACCES, the value ListFolder returned.
  EXPECT_EQ(report.failures[0].reason, "cannot list the folder: Permission denied");
  // The folder itself is added (empty), the file beside it imported.
  EXPECT_EQ(ChildNames(engine, folder), ListInSystemOrder(tree));
  const int locked = engine.ChildNamed(folder, "locked");
  ASSERT_GT(locked, 0);
  EXPECT_TRUE(ChildNames(engine, locked).empty());
}

TEST_F(ImportTest, OnlyRegularFilesAreReadAndNothingBlocks) {
  const std::string fifo = scratch_ / "src/fifo";
  // Opening a FIFO for reading normally waits for a writer. None ever comes here, so an import
  // that opened it that way would hang the test.
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0644), 0);
  const std::string sock = scratch_ / "src/sock";
  const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
  sockaddr_un addr{};
  addr.sun_family = AF_UNIX;
  std::strncpy(addr.sun_path, sock.c_str(), sizeof addr.sun_path - 1);
  // Binding is what creates the socket's entry in the file system.
  ASSERT_EQ(::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);
  const std::string folder = scratch_ / "src/folder";
  MakeFolder(folder);
  const Snapshot before(engine_);
  for (const std::string& path :
       {fifo, sock, std::string("/dev/null"), folder, scratch_ / "src/missing"}) {
    const Status s = engine_.ImportFile(kRootIndex, path);
    EXPECT_FALSE(s.ok()) << path;
    EXPECT_FALSE(s.message().empty()) << path;
  }
  ::close(fd);
  EXPECT_TRUE(Snapshot(engine_) == before);
  EXPECT_TRUE(env_.Log().empty());
}

TEST_F(ImportTest, ALinkToAFileImportsTheFilesContents) {
  WriteLocalFile(scratch_ / "src/target", Pattern(300000, 5));
  // A relative target is resolved from the folder that holds the link, so "target" means the file
  // beside it.
  ASSERT_EQ(::symlink("target", (scratch_ / "src/link").c_str()), 0);
  ASSERT_TRUE(engine_.ImportFile(kRootIndex, scratch_ / "src/link").ok());
  // The newest child comes last in its folder. Its name must be the link's own, while its contents
  // are the target's.
  const int index = ChildIndices(engine_, kRootIndex).back();
  EXPECT_EQ(testing::NameOf(engine_, index), "link");
  EXPECT_EQ(StoredBytes(index), Pattern(300000, 5));
}

TEST_F(ImportTest, AnUnmountedEngineRefusesImports) {
  // Built on the working Env but never mounted, so the refusal can only come from the engine's own
  // state.
  StoreEngine closed(&env_);
  WriteLocalFile(scratch_ / "src/f", Pattern(10));
  const Status s = closed.ImportFile(kRootIndex, scratch_ / "src/f");
  EXPECT_FALSE(s.ok());
  EXPECT_FALSE(s.message().empty());
  EXPECT_EQ(closed.RecordMap()[2], 0);
  EXPECT_TRUE(env_.Log().empty());
}

// ---- Folder trees ----

class FolderImportTest : public ImportTest {
 protected:
  // tree/ { a.txt, empty, sub/ { b.bin, deeper/ { c } , nothing/ }, z.txt }
  void SetUp() override {
    // The base class has to run first, since the lines below build on what it sets up.
    ImportTest::SetUp();
    root_ = scratch_ / "tree";
    MakeFolder(root_);
    WriteLocalFile(root_ + "/a.txt", Pattern(10, 1));
    WriteLocalFile(root_ + "/empty", {});
    MakeFolder(root_ + "/sub");
    WriteLocalFile(root_ + "/sub/b.bin", Pattern(200000, 2));
    MakeFolder(root_ + "/sub/deeper");
    WriteLocalFile(root_ + "/sub/deeper/c", Pattern(3, 3));
    MakeFolder(root_ + "/sub/nothing");
    WriteLocalFile(root_ + "/z.txt", Pattern(40000, 4));
  }
  // Each local folder's entries appear in its store folder in the order the
  // system lists them, with the same contents.
  void ExpectSameTree(const std::string& local, int folder) {
    const auto names = ListInSystemOrder(local);
    EXPECT_EQ(ChildNames(engine_, folder), names) << local;
    const auto kids = ChildIndices(engine_, folder);
    // The name check above does not stop the test, so the lists may differ in length; the loop
    // stays inside both.
    for (std::size_t i = 0; i < kids.size() && i < names.size(); ++i) {
      const std::string path = local + "/" + names[i];
      struct stat st {};
      // On failure this leaves only the current call; the levels above it carry on with their own
      // entries.
      ASSERT_EQ(::lstat(path.c_str(), &st), 0);
      if (S_ISDIR(st.st_mode)) {
        EXPECT_EQ(engine_.Record(kids[i]).Kind, kKindFolder);
        ExpectSameTree(path, kids[i]);
      } else {
        EXPECT_EQ(engine_.Record(kids[i]).Kind, kKindFile);
        EXPECT_EQ(StoredBytes(kids[i]), testing::ReadLocalFile(path)) << path;
      }
    }
  }
  std::string root_;
};

TEST_F(FolderImportTest, NestedFoldersImportAsTheSameTreeInEnumerationOrder) {
  const int top = Folder(kRootIndex, "tree");
  TransferReport report;
  EXPECT_TRUE(engine_.ImportFolderTree(root_, top, &report).ok());
  ExpectSameTree(root_, top);
  EXPECT_TRUE(report.failures.empty());
  // Three folders (sub, deeper, nothing) and five files, the empty one included. The top folder
  // was added beforehand and is not counted.
  EXPECT_EQ(report.entries_done, 8);
}

TEST_F(FolderImportTest, ATreeIsFlushedOnceAtItsEnd) {
  const int top = Folder(kRootIndex, "tree");
  // Read after the folder was added, so only the import's own flushes make up the difference.
  const int flushes = env_.Flushes();
  ASSERT_TRUE(engine_.ImportFolderTree(root_, top).ok());
  EXPECT_EQ(env_.Flushes(), flushes + 1);
}

// Meanwhile a folder import hands what it wrote to the drive a range at a
// time, so that its one flush finds little left; a single import, flushed
// at once, hands nothing over.
TEST_F(ImportTest, AFolderImportStartsTheWritebackOfWhatItWroteRangeByRange) {
  const std::string local = scratch_ / "many";
  MakeFolder(local);
  constexpr int kFiles = 40;  // a block each: 1.25 MiB of the data area
  for (int i = 0; i < kFiles; ++i) {
    WriteLocalFile(local + "/f" + std::to_string(i), Pattern(4096, i));
  }
  const int top = Folder(kRootIndex, "many");
  // Drops what the setup recorded, so that the ranges read below are this import's alone.
  env_.ClearLog();
  TransferReport report;
  ASSERT_TRUE(engine_.ImportFolderTree(local, top, &report).ok());
  ASSERT_TRUE(report.failures.empty());
  const int flushes = env_.Flushes();
  EXPECT_EQ(flushes, 1);

  // Pairs of an offset on the drive and a length, in the order they were handed over.
  const auto ranges = env_.Writebacks();
  ASSERT_FALSE(ranges.empty());
  int64_t previous_end = 0;
  for (const auto& [offset, length] : ranges) {
    EXPECT_GT(length, 0);
    // Together with the order check this means that the ranges neither overlap nor repeat, and
    // that none grows beyond the span.
    EXPECT_LE(length, FileImporter::kWritebackSpan);
    EXPECT_GE(offset, previous_end) << "each range once, in the order written";
    previous_end = offset + length;
  }
  const int64_t data = engine_.AreaOffset() + kDataAreaOffset;
  // Where the data of the last file ends. It is the 4096 bytes of contents that count here, not
  // the end of the block they sit in.
  int64_t last_end = 0;
  for (int kid : ChildIndices(engine_, top)) {
    last_end = std::max(last_end, data + engine_.Record(kid).DataOffset + 4096);
  }
  // Every file but those of the last range (left to the flush) was handed over.
  int handed = 0;
  for (int kid : ChildIndices(engine_, top)) {
    const int64_t start = data + engine_.Record(kid).DataOffset;
    const bool inside = std::any_of(ranges.begin(), ranges.end(), [start](const auto& r) {
      return start >= r.first && start + 4096 <= r.first + r.second;
    });
    if (inside) ++handed;
    // Only data within one span of the end may still be waiting when the import reaches its flush,
    // so a file that ends before that must lie wholly inside one range.
    if (start + 4096 <= last_end - FileImporter::kWritebackSpan) {
      EXPECT_TRUE(inside) << start;
    }
  }
  // The files left over fill at most one span of blocks, with one more allowed for a file at its
  // edge.
  EXPECT_GE(handed, kFiles - FileImporter::kWritebackSpan / kBlockSize - 1);

  env_.ClearLog();
  File(kRootIndex, "single", Pattern(4096));
  EXPECT_TRUE(env_.Writebacks().empty());
}

TEST_F(FolderImportTest, AFailedFinalFlushTakesTheTreesFilesOut) {
  const int top = Folder(kRootIndex, "tree");
  // Taken after the folder was added. Returning to this value shows that every block the tree's
  // files took was given back.
  const int64_t free_before = engine_.FreeBytes();
  env_.FailFlush(true);
  TransferReport report;
  EXPECT_TRUE(engine_.ImportFolderTree(root_, top, &report).Is(FailureKind::kDisk));
  env_.FailFlush(false);
  // Folders and the empty file hold no contents and stay; the rest go.
  EXPECT_EQ(engine_.FreeBytes(), free_before);
  // One flush covers the whole tree, so its failure makes all four files with contents doubtful:
  // a.txt, b.bin, c and z.txt. Of 8 entries that leaves 4 done.
  ASSERT_EQ(report.failures.size(), 4u);
  for (const TransferFailure& f : report.failures)
    EXPECT_EQ(f.path.rfind(root_ + "/", 0), 0u) << f.path;
  EXPECT_EQ(report.entries_done, 4);  // three folders and the empty file
  for (int i : ChildIndices(engine_, top)) {
    EXPECT_TRUE(engine_.Record(i).Kind == kKindFolder || engine_.Record(i).Size == 0)
        << testing::NameOf(engine_, i);
  }
}

TEST_F(FolderImportTest, AFileWhoseWriteFailsIsTakenOutAndTheRestKept) {
  // A folder import does not wait for each file's writes: the failure is
  // found when the tree ends, and only that file goes.
  std::string short_source;
  struct stat st {};
  if (::stat("/sys/kernel/uevent_seqnum", &st) == 0 && st.st_size == 4096) {
    short_source = "/sys/kernel/uevent_seqnum";
    // A link to a file is imported as that file's contents, so this adds a ninth entry that fails
    // while being read, beside the one whose write fails.
    ASSERT_EQ(::symlink(short_source.c_str(), (root_ + "/sub/short").c_str()), 0);
  }
  const int top = Folder(kRootIndex, "tree");
  // Each file here is under 1 MiB and needs one write, so the second write belongs to a single
  // file. Which one depends on the order in which the system lists the folder, so the test looks
  // it up by its reason.
  env_.FailWrite(2);
  TransferReport report;
  EXPECT_FALSE(engine_.ImportFolderTree(root_, top, &report).ok());
  env_.FailWrite(0);
  const std::size_t expected = short_source.empty() ? 1 : 2;
  ASSERT_EQ(report.failures.size(), expected);
  int64_t stored = 0;
  // A stack of folders still to visit, so the sum covers the files at every depth.
  std::vector<int> pending{top};
  while (!pending.empty()) {
    const int f = pending.back();
    pending.pop_back();
    for (int i : ChildIndices(engine_, f)) {
      if (engine_.Record(i).Kind == kKindFolder) pending.push_back(i);
      stored += engine_.Record(i).Size;
    }
  }
  // The failed files are gone, with their sizes and blocks given back.
  EXPECT_EQ(
      stored, 10 + 200000 + 3 + 40000 - [&] {
        // Without a failure the files hold 240013 bytes. If b.bin is the one that failed, 200000
        // are subtracted and 40013 must remain.
        for (const TransferFailure& f : report.failures) {
          if (f.reason.find("writing") != std::string::npos) {
            return static_cast<int64_t>(testing::ReadLocalFile(f.path).size());
          }
        }
        // Reached if no failure speaks of writing. The expected sum then becomes 240014, which the
        // tree cannot hold, so the comparison fails.
        return int64_t{-1};
      }());
  // The tree is all that the store contains, so its free space must be the capacity less these
  // bytes.
  EXPECT_EQ(engine_.FreeBytes(), engine_.Capacity() - stored);
  EXPECT_TRUE(engine_.CheckStore().empty());
  EXPECT_EQ(report.entries_done, 8 - 1);
}

TEST_F(FolderImportTest, LinksToFoldersAreSkippedAndOddFilesFailWithoutStoppingTheWalk) {
  // Leads from sub back to the top of the tree, so a walk that followed it would go round in
  // circles.
  ASSERT_EQ(::symlink("..", (root_ + "/sub/loop").c_str()), 0);
  ASSERT_EQ(::symlink("a.txt", (root_ + "/alias").c_str()), 0);
  ASSERT_EQ(::mkfifo((root_ + "/sub/fifo").c_str(), 0644), 0);
  const int top = Folder(kRootIndex, "tree");
  TransferReport report;
  EXPECT_TRUE(engine_.ImportFolderTree(root_, top, &report).Is(FailureKind::kLocalRead));
  EXPECT_EQ(report.skipped, std::vector<std::string>{root_ + "/sub/loop"});
  ASSERT_EQ(report.failures.size(), 1u);
  EXPECT_EQ(report.failures[0].path, root_ + "/sub/fifo");
  // Everything else arrived; the link to a file as a copy of it.
  auto names = ChildNames(engine_, top);
  EXPECT_NE(std::find(names.begin(), names.end(), "alias"), names.end());
  EXPECT_NE(std::find(names.begin(), names.end(), "z.txt"), names.end());
  // The usual 8 and the copy made through alias. The skipped link and the failed FIFO are not
  // counted.
  EXPECT_EQ(report.entries_done, 9);
}

TEST_F(FolderImportTest, AFolderThatCannotBeListedImportsNothing) {
  const int top = Folder(kRootIndex, "tree");
  TransferReport report;
  const Status s = engine_.ImportFolderTree(scratch_ / "no-such-folder", top, &report);
  EXPECT_TRUE(s.Is(FailureKind::kLocalRead)) << s.ToString();
  EXPECT_TRUE(ChildIndices(engine_, top).empty());
  // The folder that could not be listed is itself the one failure reported.
  EXPECT_EQ(report.failures.size(), 1u);
}

TEST_F(FolderImportTest, AFolderWhoseNameCannotBeStoredIsSkippedWithItsContents) {
  // A name of 120 characters is fine for common local file systems but too long for the store.
  const std::string bad = root_ + "/" + std::string(120, 'x');
  MakeFolder(bad);
  WriteLocalFile(bad + "/inside", Pattern(5));
  const int top = Folder(kRootIndex, "tree");
  TransferReport report;
  EXPECT_TRUE(engine_.ImportFolderTree(root_, top, &report).Is(FailureKind::kName));
  ASSERT_EQ(report.failures.size(), 1u);
  EXPECT_EQ(report.failures[0].path, bad);
  // The usual 8: neither the refused folder nor the file inside it counts, and that file gets no
  // failure of its own.
  EXPECT_EQ(report.entries_done, 8);
}

}  // namespace
}  // namespace tovek
