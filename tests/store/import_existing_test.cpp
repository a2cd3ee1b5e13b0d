// ImportEntry: a local file or folder whose name an entry of the folder
// bears already is skipped, kept beside it under a numbered name, or put in
// the old entry's place; a new entry that did not come in whole never
// replaces anything.  Each case is saved and mounted again.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <ostream>
#include <string>
#include <vector>

#include "store/LocalName.h"
#include "store/StoreEngine.h"
#include "tests/store/support/EngineFixture.h"
#include "tests/store/support/MemoryStore.h"

namespace tovek {
namespace {

using testing::ChildNames;
using testing::Pattern;
using Bytes = std::vector<unsigned char>;
using Done = ImportedEntry::Done;

// Builds a folder R holding a.txt, report.txt and z, imports local files or folders into it, and
// compares the outcome with what was there before. The fixture keeps the index and bytes of the
// old report.txt, so a test can tell an entry left alone from one that merely bears the same name.
// Where an import returns ok, the result and report are checked first, then the store is saved and
// a second engine reads it back from the same drive. Failed imports are checked in the engine that
// refused them.
class ImportExistingTest : public testing::StoreTest {
 protected:
  void SetUp() override {
    StoreTest::SetUp();
    // The old entry stands between two others, so the listing order shows whether a replacement
    // took its place or went to the end. The final save leaves no pending changes, which
    // AFailedImportLeavesTheOldEntry needs for its HasUnsavedChanges check.
    folder_ = Folder(kRootIndex, "R");
    File(folder_, "a.txt", Pattern(100, 1));
    old_ = File(folder_, "report.txt", old_bytes_);
    File(folder_, "z", Pattern(10, 3));
    ASSERT_TRUE((engine_.SaveStore()).ok());
  }

  // Saves, mounts the drive again in a second engine and checks it sound.
  void SaveAndRemount(StoreEngine* again) {
    // The save must come first: the second engine shares only the drive in env_ with the first, so
    // unsaved changes would not reach it. The 0 passed to MountStore gives no length for the area.
    ASSERT_TRUE((engine_.SaveStore()).ok());
    ASSERT_TRUE((again->MountStore(testing::kDrive, area_offset_, 0)).ok());
    EXPECT_TRUE(again->CheckStore().empty());
  }

  // A local file below the scratch folder, its folders made first.
  std::string Put(const std::string& relative, const Bytes& bytes) {
    const std::string path = scratch_ / relative;
    // Creates each missing folder on the way and accepts those already there, so several files can
    // be put below one folder in turn.
    std::filesystem::create_directories(std::filesystem::path(path).parent_path());
    testing::WriteLocalFile(path, bytes);
    return path;
  }

  // Reads a whole file piece by piece through the engine's transfer buffer, copying each piece out
  // before the next read. An empty file gives an empty vector without any read. Failures are
  // reported with EXPECT because ASSERT cannot be used in a function that returns a value.
  Bytes BytesOf(StoreEngine& engine, int index) {
    const EntryRecord& r = engine.Record(index);
    Bytes out(static_cast<std::size_t>(r.Size));
    for (int64_t at = 0; at < r.Size; at += kChunk256K) {
      // The minimum is taken in 64 bits and is at most kChunk256K, so narrowing it to 32 bits
      // loses nothing. The last piece is just the remainder.
      const auto n = static_cast<int32_t>(std::min<int64_t>(kChunk256K, r.Size - at));
      EXPECT_TRUE((engine.ReadFileTail(index, at, n)).ok());
      std::copy_n(engine.TransferBuffer(), n, out.begin() + at);
    }
    return out;
  }

  int folder_ = 0;
  int old_ = 0;
  // Both are set when the fixture is constructed, before SetUp stores old_bytes_. Their lengths
  // differ, so old and new contents can't compare equal.
  const Bytes old_bytes_ = Pattern(40000, 2);
  const Bytes new_bytes_ = Pattern(70000, 9);
};

struct TakenNameCase {
  const char* what;
  const char* local_name;
  ExistingFile choice;
  std::vector<std::string> taken_first;  // names added before the import
  Done done;
  // The name to look up afterwards; for a skipped import this is the old entry's own name.
  std::string stored_as;
  // Compared as an ordered list, so a wrong position fails as well as a wrong name.
  std::vector<std::string> names_after;
};

// GoogleTest finds this through the parameter's namespace and prints the case name in place of raw
// bytes.
void PrintTo(const TakenNameCase& c, std::ostream* os) { *os << c.what; }

// Uses WithParamInterface because the fixture already brings in the test base class; TestWithParam
// would add a second one.
class TakenNameTest : public ImportExistingTest,
                      public ::testing::WithParamInterface<TakenNameCase> {};

TEST_P(TakenNameTest, ATakenFileNameIsReplacedSkippedOrKeptBeside) {
  const TakenNameCase& c = GetParam();
  for (const std::string& name : c.taken_first) File(folder_, name, Pattern(5, 4));
  ASSERT_TRUE((engine_.SaveStore()).ok());
  const std::string local = Put(std::string("new/") + c.local_name, new_bytes_);
  ImportedEntry result;
  TransferReport report;
  const Status status = engine_.ImportEntry(folder_, local, c.choice, &result, &report);
  ASSERT_TRUE(status.ok()) << status.ToString();
  EXPECT_TRUE(report.failures.empty());
  EXPECT_EQ(result.done, c.done);
  EXPECT_EQ(result.name, c.stored_as);
  StoreEngine again(&env_);
  SaveAndRemount(&again);
  EXPECT_EQ(ChildNames(again, folder_), c.names_after);
  const int written = again.ChildNamed(folder_, c.stored_as);
  // Index 0 stands for no such child, so the contents are compared only once an entry has been
  // found.
  ASSERT_NE(written, 0);
  if (c.done == Done::kSkipped) {
    // A skip creates no record, so the result's index stays 0 and the name leads to the old bytes.
    EXPECT_EQ(result.index, 0);
    EXPECT_EQ(BytesOf(again, written), old_bytes_);
  } else {
    EXPECT_EQ(result.index, written);
    EXPECT_EQ(BytesOf(again, written), new_bytes_);
  }
  if (c.done == Done::kReplaced) {
    // The new entry lives in a record of its own, even though it appears in the old one's
    // position.
    EXPECT_EQ(again.RecordMap()[old_], 0) << "the old record is freed";
  } else {
    // Applies to added, renamed and skipped imports alike: report.txt must keep both its record
    // index and its contents.
    const int kept = again.ChildNamed(folder_, "report.txt");
    EXPECT_EQ(kept, old_);
    EXPECT_EQ(BytesOf(again, kept), old_bytes_);
  }
}

// FreeName asks for a replacement but meets no entry of that name, so it expects kAdded. The
// number goes before the extension, or at the end when there is none, and moves on to 3 when
// "report (2).txt" exists. Each case's text becomes part of a test name, so it must be unique and
// made of letters, digits or underscores.
INSTANTIATE_TEST_SUITE_P(
    Choices, TakenNameTest,
    ::testing::Values(TakenNameCase{"FreeName",
                                    "new.txt",
                                    ExistingFile::kReplace,
                                    {},
                                    Done::kAdded,
                                    "new.txt",
                                    {"a.txt", "report.txt", "z", "new.txt"}},
                      TakenNameCase{"ReplaceKeepsThePlace",
                                    "report.txt",
                                    ExistingFile::kReplace,
                                    {},
                                    Done::kReplaced,
                                    "report.txt",
                                    {"a.txt", "report.txt", "z"}},
                      TakenNameCase{"Skip",
                                    "report.txt",
                                    ExistingFile::kSkip,
                                    {},
                                    Done::kSkipped,
                                    "report.txt",
                                    {"a.txt", "report.txt", "z"}},
                      TakenNameCase{"KeepBoth",
                                    "report.txt",
                                    ExistingFile::kKeepBoth,
                                    {},
                                    Done::kRenamed,
                                    "report (2).txt",
                                    {"a.txt", "report.txt", "z", "report (2).txt"}},
                      TakenNameCase{"KeepBothPastATakenNumber",
                                    "report.txt",
                                    ExistingFile::kKeepBoth,
                                    {"report (2).txt"},
                                    Done::kRenamed,
                                    "report (3).txt",
                                    {"a.txt", "report.txt", "z", "report (2).txt",
                                     "report (3).txt"}},
                      TakenNameCase{"KeepBothWithoutExtension",
                                    "z",
                                    ExistingFile::kKeepBoth,
                                    {},
                                    Done::kRenamed,
                                    "z (2)",
                                    {"a.txt", "report.txt", "z", "z (2)"}}),
    [](const ::testing::TestParamInfo<TakenNameCase>& p) { return std::string(p.param.what); });

TEST_F(ImportExistingTest, AFolderReplacesAFolderWithEverythingBelowIt) {
  const int docs = Folder(folder_, "docs");
  const int below = Folder(docs, "below");
  const int deep = File(below, "deep.bin", Pattern(33000, 5));
  ASSERT_TRUE((engine_.SaveStore()).ok());
  // Taken while the old tree is stored, so deep.bin's 33000 bytes already count as used. After the
  // replacement the expected change is 33000 - 7 - 50000, that is 17007 bytes fewer, counted by
  // exact file sizes.
  const int64_t free_before = engine_.FreeBytes();
  Put("new/docs/one.txt", Pattern(7, 6));
  Put("new/docs/sub/two.txt", Pattern(50000, 7));
  ImportedEntry result;
  TransferReport report;
  ASSERT_TRUE(
      engine_.ImportEntry(folder_, scratch_ / "new/docs", ExistingFile::kReplace, &result, &report)
          .ok());
  EXPECT_TRUE(report.failures.empty());
  EXPECT_EQ(result.done, Done::kReplaced);
  EXPECT_EQ(report.entries_done, 4);  // docs, one.txt, sub, two.txt
  StoreEngine again(&env_);
  SaveAndRemount(&again);
  EXPECT_EQ(ChildNames(again, folder_),
            (std::vector<std::string>{"a.txt", "report.txt", "z", "docs"}));
  const int fresh = again.ChildNamed(folder_, "docs");
  EXPECT_EQ(fresh, result.index);
  std::vector<std::string> inside = ChildNames(again, fresh);
  // Sorted because the order in which a local folder lists its files is not fixed.
  std::sort(inside.begin(), inside.end());
  EXPECT_EQ(inside, (std::vector<std::string>{"one.txt", "sub"}));
  // The old folder, its subfolder and the file inside must all be freed, not just the top entry.
  // It also means the new tree took none of these three records.
  for (int gone : {docs, below, deep}) EXPECT_EQ(again.RecordMap()[gone], 0) << gone;
  // The old tree's blocks are free again: one block for one.txt and two
  // for two.txt are used, one for deep.bin is given back.
  EXPECT_EQ(again.FreeBytes(), free_before + 33000 - 7 - 50000);
}

TEST_F(ImportExistingTest, AFolderThatDidNotComeInWholeReplacesNothing) {
  const int docs = Folder(folder_, "docs");
  File(docs, "kept.txt", Pattern(300, 8));
  ASSERT_TRUE((engine_.SaveStore()).ok());
  Put("new/docs/fine.txt", Pattern(7, 6));
  // A name the store cannot hold: that file is left out.
  Put("new/docs/" + std::string(120, 'n'), Pattern(7, 6));
  ImportedEntry result;
  TransferReport report;
  // The call still returns ok although one file is left out; the loss shows only in the report's
  // failures. A caller that looks at the status alone would miss it.
  ASSERT_TRUE(
      engine_.ImportEntry(folder_, scratch_ / "new/docs", ExistingFile::kReplace, &result, &report)
          .ok());
  ASSERT_EQ(report.failures.size(), 1u);
  // Replacement was asked for, but the incomplete folder is kept beside the old one under a
  // numbered name, as kKeepBoth would do.
  EXPECT_EQ(result.done, Done::kRenamed);
  EXPECT_EQ(result.name, "docs (2)");
  StoreEngine again(&env_);
  SaveAndRemount(&again);
  // The old folder keeps its index and its one file, while the new folder holds just what could be
  // imported.
  EXPECT_EQ(again.ChildNamed(folder_, "docs"), docs);
  EXPECT_EQ(ChildNames(again, docs), (std::vector<std::string>{"kept.txt"}));
  EXPECT_EQ(ChildNames(again, result.index), (std::vector<std::string>{"fine.txt"}));
}

TEST_F(ImportExistingTest, AFailedImportLeavesTheOldEntry) {
  struct Case {
    const char* what;
    std::string local;
    FailureKind kind;
  };
  const std::vector<Case> cases = {
      {"missing local file", scratch_ / "missing/report.txt", FailureKind::kNotFound},
      {"name the store cannot hold", scratch_ / ("new/" + std::string(120, 'r')),
       FailureKind::kName},
  };
  // This file has to exist, so that the second case fails because of its name and not because it
  // is missing. The folder "missing" is never created.
  Put("new/" + std::string(120, 'r'), Pattern(3, 3));
  for (const Case& c : cases) {
    // Adds the case's text to failures inside the loop, which would otherwise look alike for both
    // cases.
    SCOPED_TRACE(c.what);
    ImportedEntry result;
    TransferReport report;
    const Status status =
        engine_.ImportEntry(folder_, c.local, ExistingFile::kReplace, &result, &report);
    EXPECT_TRUE(status.Is(c.kind)) << status.ToString();
    EXPECT_EQ(report.failures.size(), 1u);
    EXPECT_EQ(result.index, 0);
    // A refused import must leave nothing to save, so a half-made record or a changed link would
    // show here.
    EXPECT_FALSE(engine_.HasUnsavedChanges());
  }
  // Checked once after both failures, since neither may touch the old entry.
  EXPECT_EQ(engine_.ChildNamed(folder_, "report.txt"), old_);
  EXPECT_EQ(BytesOf(engine_, old_), old_bytes_);
}

}  // namespace
}  // namespace tovek
