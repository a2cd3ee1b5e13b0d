// RenameEntry and MoveEntry: the lists stay sound (CheckStore), contents
// stay where they were, refusals change nothing and say why, and the
// changes reach the disk with SaveStore.
#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "store/StoreEngine.h"
#include "tests/store/support/EngineFixture.h"
#include "tests/store/support/MemoryStore.h"

namespace tovek {
namespace {

using testing::ChildIndices;
using testing::NameOf;
using testing::Pattern;
using Lines = std::vector<std::string>;

// Every entry as "path" (folders end in "/"), depth first in list order.
Lines Listing(const StoreEngine& engine, int folder = kRootIndex, const std::string& at = "/") {
  // The path handed down already ends in "/", so a child's name is appended as it is. Sibling
  // order is part of the result, which lets one comparison check both the folder an entry is in
  // and its position there.
  Lines out;
  for (int child : ChildIndices(engine, folder)) {
    const bool is_folder = engine.Record(child).Kind == kKindFolder;
    const std::string path = at + NameOf(engine, child) + (is_folder ? "/" : "");
    out.push_back(path);
    if (is_folder) {
      Lines below = Listing(engine, child, path);
      out.insert(out.end(), below.begin(), below.end());
    }
  }
  return out;
}

// Gives one line for each problem CheckStore finds and an empty string for a sound store.
// Comparing with "" therefore prints the problems themselves when a test fails.
std::string Problems(const StoreEngine& engine) {
  std::string text;
  for (const StoreProblem& p : engine.CheckStore()) {
    text += std::to_string(p.index) + ": " + p.what + "\n";
  }
  return text;
}

// / : A/ (a1, B/ (b), a2), C/, x
class EntryMoveTest : public testing::StoreTest {
 protected:
  // Entries are created in the order the lists should have, and a folder before what goes into it,
  // because its index is looked up in ids_. B comes between a1 and a2 so that A has a first, a
  // middle and a last entry to unlink.
  void SetUp() override {
    StoreTest::SetUp();
    ids_["A"] = Folder(kRootIndex, "A");
    ids_["a1"] = File(ids_["A"], "a1", Pattern(40000, 1));
    ids_["B"] = Folder(ids_["A"], "B");
    ids_["b"] = File(ids_["B"], "b", Pattern(10, 2));
    ids_["a2"] = File(ids_["A"], "a2", Pattern(5, 3));
    ids_["C"] = Folder(kRootIndex, "C");
    ids_["x"] = File(kRootIndex, "x", Pattern(70000, 4));
    ids_["/"] = kRootIndex;
    // The store has to be sound before the test begins, so that a problem found later comes from
    // the operation under test.
    ASSERT_EQ(Problems(engine_), "");
  }
  // Uses at(), which throws on an unknown name, where operator[] would quietly add it with index
  // 0.
  int Id(const std::string& name) { return ids_.at(name); }
  std::map<std::string, int> ids_;
};

// One move: the entry and destination are keys of ids_, and the last member is the whole listing
// expected afterwards.
struct MoveCase {
  const char* what;
  const char* entry;
  const char* folder;
  Lines after;
};

void PrintTo(const MoveCase& c, std::ostream* os) { *os << c.what; }

class MoveTest : public EntryMoveTest, public ::testing::WithParamInterface<MoveCase> {};

TEST_P(MoveTest, RelinksAsTheLastEntryOfTheFolderAndKeepsTheStoreSound) {
  const MoveCase& c = GetParam();
  const int entry = Id(c.entry);
  // Contents and free space are taken before the move and compared after it under the same index.
  // A move changes links, so the entry keeps its index, its bytes and the space it occupies.
  const std::vector<unsigned char> bytes = StoredBytes(entry);
  const int64_t free_bytes = engine_.FreeBytes();
  ASSERT_TRUE(engine_.MoveEntry(entry, Id(c.folder)).ok());
  EXPECT_EQ(Listing(engine_), c.after);
  EXPECT_EQ(engine_.Record(entry).Parent, Id(c.folder));
  EXPECT_EQ(StoredBytes(entry), bytes);
  EXPECT_EQ(engine_.FreeBytes(), free_bytes);
  EXPECT_EQ(Problems(engine_), "");
}

// The rows differ in where the entry sits in its old list, since unlinking a first, middle, last
// or sole entry changes different links. Moving a1 to the root makes B the first entry of A and
// puts a1 behind x. The last row is the exception to joining at the end: a1 stays first in A.
INSTANTIATE_TEST_SUITE_P(
    Cases, MoveTest,
    ::testing::Values(MoveCase{"last file of the root into a folder",
                               "x",
                               "C",
                               {"/A/", "/A/a1", "/A/B/", "/A/B/b", "/A/a2", "/C/", "/C/x"}},
                      MoveCase{"first entry of a folder to the root",
                               "a1",
                               "/",
                               {"/A/", "/A/B/", "/A/B/b", "/A/a2", "/C/", "/x", "/a1"}},
                      MoveCase{"middle entry of a folder into an empty folder",
                               "B",
                               "C",
                               {"/A/", "/A/a1", "/A/a2", "/C/", "/C/B/", "/C/B/b", "/x"}},
                      MoveCase{"only entry of a folder up two levels",
                               "b",
                               "/",
                               {"/A/", "/A/a1", "/A/B/", "/A/a2", "/C/", "/x", "/b"}},
                      MoveCase{"a folder with entries into a sibling folder",
                               "A",
                               "C",
                               {"/C/", "/C/A/", "/C/A/a1", "/C/A/B/", "/C/A/B/b", "/C/A/a2", "/x"}},
                      MoveCase{"a folder down into a folder beside it",
                               "C",
                               "B",
                               {"/A/", "/A/a1", "/A/B/", "/A/B/b", "/A/B/C/", "/A/a2", "/x"}},
                      MoveCase{"into the folder it is in: nothing changes",
                               "a1",
                               "A",
                               {"/A/", "/A/a1", "/A/B/", "/A/B/b", "/A/a2", "/C/", "/x"}}));

struct RefusalCase {
  const char* what;
  const char* entry;     // name of the entry, or "free" for a free index
  const char* folder;    // move: destination; null for a rename
  const char* new_name;  // rename: the name; null for a move
  const char* reason;    // part of the Status's message
};

void PrintTo(const RefusalCase& c, std::ostream* os) { *os << c.what; }

class RefusalTest : public EntryMoveTest, public ::testing::WithParamInterface<RefusalCase> {};

TEST_P(RefusalTest, ChangesNothingAndSaysWhy) {
  const RefusalCase& c = GetParam();
  // The "free" rows rely on the fixture's entries not using index 100; if the fixture grew that
  // far, they would name a real entry.
  const int free_index = 100;
  ids_["free"] = free_index;
  ids_["file"] = Id("x");
  // Copies the whole record table, which lies in one block from record 0, and the record map.
  // Comparing raw bytes after the refusal also catches changes that a listing would not show, such
  // as a half-done unlink.
  const std::vector<unsigned char> table(reinterpret_cast<const unsigned char*>(&engine_.Record(0)),
                                         reinterpret_cast<const unsigned char*>(
                                             &engine_.Record(0)) +
                                             kRecordTableSize);
  const std::vector<unsigned char> map(engine_.RecordMap(), engine_.RecordMap() + kRecordMapSize);
  // A null folder selects the rename, so a row sets either folder or new_name and leaves the other
  // null.
  const Status rc = c.folder ? engine_.MoveEntry(Id(c.entry), Id(c.folder))
                             : engine_.RenameEntry(Id(c.entry), c.new_name);
  EXPECT_FALSE(rc.ok());
  EXPECT_NE(rc.message().find(c.reason), std::string::npos) << rc.ToString();
  EXPECT_EQ(std::memcmp(table.data(), &engine_.Record(0), kRecordTableSize), 0);
  EXPECT_EQ(std::memcmp(map.data(), engine_.RecordMap(), kRecordMapSize), 0);
  EXPECT_EQ(Problems(engine_), "");
}

// One character over the limit of 99. It is a constant of the file because the case below keeps
// the pointer from c_str(), which would dangle if the string were a temporary.
const std::string kLongName(100, 'n');

// A into B is refused because B lies inside A: the move would make each an ancestor of the other
// and cut both off from the root. The reasons are matched as parts of the message, so its other
// words may change but these phrases must stay.
INSTANTIATE_TEST_SUITE_P(
    Cases, RefusalTest,
    ::testing::Values(RefusalCase{"empty name", "a1", nullptr, "", "cannot be stored"},
                      RefusalCase{"a slash", "a1", nullptr, "p/q", "cannot be stored"},
                      RefusalCase{"the name /", "a1", nullptr, "/", "cannot be stored"},
                      RefusalCase{"the name ..", "B", nullptr, "..", "cannot be stored"},
                      RefusalCase{"100 characters", "a1", nullptr, kLongName.c_str(),
                                  "longer than 99"},
                      RefusalCase{"not UTF-8", "a1", nullptr, "\xff\xfe", "not valid UTF-8"},
                      RefusalCase{"rename the root", "/", nullptr, "root", "root folder"},
                      RefusalCase{"rename a free index", "free", nullptr, "z", "no such entry"},
                      RefusalCase{"move the root", "/", "C", nullptr, "root folder"},
                      RefusalCase{"a folder into itself", "A", "A", nullptr, "into itself"},
                      RefusalCase{"a folder into its subfolder", "A", "B", nullptr, "into itself"},
                      RefusalCase{"into a file", "a1", "file", nullptr, "not a folder"},
                      RefusalCase{"into a free index", "a1", "free", nullptr, "not a folder"},
                      RefusalCase{"a free index", "free", "C", nullptr, "no such entry"}));

TEST_F(EntryMoveTest, RenameKeepsThePlaceInTheListAndTheContents) {
  const std::vector<unsigned char> bytes = StoredBytes(Id("a1"));
  // 99 characters is the most a record holds; characters beyond the BMP
  // take two of them.
  for (const std::string& name :
       {std::string("renamed.txt"), std::string(99, 'r'), std::string("\xF0\x9F\x93\x81 f")}) {
    // The renames build on one another, each starting from the name the last one left, and the
    // index from Id("a1") stays valid throughout.
    ASSERT_TRUE(engine_.RenameEntry(Id("a1"), name).ok());
    EXPECT_EQ(Listing(engine_),
              (Lines{"/A/", "/A/" + name, "/A/B/", "/A/B/b", "/A/a2", "/C/", "/x"}));
  }
  EXPECT_EQ(StoredBytes(Id("a1")), bytes);
  EXPECT_EQ(Problems(engine_), "");
}

TEST_F(EntryMoveTest, RenameAndMoveReachTheDiskWithSaveStore) {
  // The order matters for the expected listing. B first joins the root behind x, then x leaves the
  // root and joins B behind b, so the root ends as A, C, Moved. ids_ still finds the folder under
  // its old key "B" after the rename.
  ASSERT_TRUE(engine_.MoveEntry(Id("B"), kRootIndex).ok());
  ASSERT_TRUE(engine_.RenameEntry(Id("B"), "Moved").ok());
  ASSERT_TRUE(engine_.MoveEntry(Id("x"), Id("B")).ok());
  ASSERT_TRUE(engine_.SaveStore().ok());

  // A second engine mounts the same drive, so its listing comes from what SaveStore wrote and not
  // from the first engine's memory.
  StoreEngine again(&env_);
  ASSERT_TRUE(again.MountStore(testing::kDrive, area_offset_, 0).ok());
  EXPECT_EQ(Listing(again),
            (Lines{"/A/", "/A/a1", "/A/a2", "/C/", "/Moved/", "/Moved/b", "/Moved/x"}));
  EXPECT_EQ(Problems(again), "");
}

}  // namespace
}  // namespace tovek
