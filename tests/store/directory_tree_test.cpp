// Linking, adding and removing records, and deleting folder trees.
#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "store/StoreEngine.h"
#include "tests/store/support/EngineFixture.h"

namespace tovek {
namespace {

using testing::ChildIndices;
using testing::ChildNames;
using testing::NameOf;
using testing::Pattern;

// Checks the links and use marks the engine keeps for its folder tree while entries come and go. A
// folder's record points to its first entry, each entry points to the next one and back to its
// Parent, and a 0 link ends the list; the record map says which indices are taken. Tests build a
// tree through the fixture's Folder and File helpers, whose returned index identifies the entry
// from then on, then change it and compare names, links, map bytes and free space. Damaged trees
// are made by writing a changed record back with PutRecord. GoogleTest builds the fixture anew for
// each test, so no entries carry over.
class DirectoryTreeTest : public testing::StoreTest {};

using Names = std::vector<std::string>;

TEST_F(DirectoryTreeTest, EntriesListInOrderAndRelinkAfterRemovals) {
  const int a = Folder(kRootIndex, "A");
  const int b = Folder(kRootIndex, "B");
  const int c = Folder(kRootIndex, "C");
  EXPECT_EQ(ChildNames(engine_, kRootIndex), (Names{"A", "B", "C"}));
  EXPECT_EQ(engine_.Record(kRootIndex).FirstChild, a);
  EXPECT_EQ(engine_.Record(c).Parent, kRootIndex);

  // Removing from the middle must join the neighbours: A's link goes from B to C.
  ASSERT_TRUE(engine_.RemoveRecord(b).ok());
  EXPECT_EQ(ChildNames(engine_, kRootIndex), (Names{"A", "C"}));
  EXPECT_EQ(engine_.Record(a).NextSibling, c);

  // A heads the list and has no earlier sibling to relink, so the root's FirstChild has to move to
  // C instead.
  ASSERT_TRUE(engine_.RemoveRecord(a).ok());
  EXPECT_EQ(engine_.Record(kRootIndex).FirstChild, c);
  ASSERT_TRUE(engine_.RemoveRecord(c).ok());
  EXPECT_EQ(engine_.Record(kRootIndex).FirstChild, 0);
  EXPECT_TRUE(ChildIndices(engine_, kRootIndex).empty());
  for (int i : {a, b, c}) EXPECT_EQ(engine_.RecordMap()[i], 0) << i;
}

// Positions count from 1, so with one entry 0 and -1 lie before the list and 2 lies after it. A
// refused call leaves the output as it was, which the odd starting value -7 makes visible. The
// only entry then gets index 2, the first after the root's 1.
TEST_F(DirectoryTreeTest, GetChildRefusesPositionsOutsideTheList) {
  Folder(kRootIndex, "only");
  int index = -7;
  for (int n : {0, -1, 2}) {
    EXPECT_FALSE(engine_.GetChild(kRootIndex, n, &index).ok()) << n;
  }
  EXPECT_EQ(index, -7);
  EXPECT_TRUE(engine_.GetChild(kRootIndex, 1, &index).ok());
  EXPECT_EQ(index, 2);
}

TEST_F(DirectoryTreeTest, LowestFreedIndexIsHandedOutFirst) {
  const int a = Folder(kRootIndex, "a");
  const int b = Folder(kRootIndex, "b");
  Folder(kRootIndex, "c");
  // Freed in the order b, a, yet a is handed out first: the lowest index wins, not the one freed
  // last. No save happens between adding and removing, so the indices can be reused at once.
  ASSERT_TRUE(engine_.RemoveRecord(b).ok());
  ASSERT_TRUE(engine_.RemoveRecord(a).ok());
  EXPECT_EQ(Folder(kRootIndex, "d"), a);
  EXPECT_EQ(Folder(kRootIndex, "e"), b);
  // New entries always go to the end of the list, whatever their index.
  EXPECT_EQ(ChildNames(engine_, kRootIndex), (Names{"c", "d", "e"}));
}

// Until a save, the store on disk still names the deleted records and blocks. Giving them to new
// entries earlier would let a crash leave old links pointing at new contents. So b and g get other
// places, and only after the second save do c and h receive the old index and blocks.
TEST_F(DirectoryTreeTest, AnIndexOrBlockFreedIsHandedOutOnlyOnceItsRemovalIsSaved) {
  const int a = Folder(kRootIndex, "a");
  const int f = File(kRootIndex, "f", Pattern(40000));
  const int64_t blocks = engine_.Record(f).DataOffset;
  ASSERT_TRUE(engine_.SaveStore().ok());
  ASSERT_TRUE(engine_.DeleteEntry(a).ok());
  ASSERT_TRUE(engine_.DeleteEntry(f).ok());
  // The disk still links both: their index and blocks stay out of use.
  const int b = Folder(kRootIndex, "b");
  const int g = File(kRootIndex, "g", Pattern(40000, 1));
  EXPECT_NE(b, a);
  EXPECT_NE(g, f);
  EXPECT_NE(engine_.Record(g).DataOffset, blocks);
  ASSERT_TRUE(engine_.SaveStore().ok());
  EXPECT_EQ(Folder(kRootIndex, "c"), a);
  const int h = File(kRootIndex, "h", Pattern(40000, 2));
  EXPECT_EQ(h, f);
  EXPECT_EQ(engine_.Record(h).DataOffset, blocks);
}

TEST_F(DirectoryTreeTest, TableFullRefusesWithTheRecordMapUnchanged) {
  // 12286 entries: every index from 2 up to 12287, spread over a few folders.
  int made = 0;
  int folder = kRootIndex;
  // Indices 0 and 1 are not available to new entries, hence 12288 - 2 rounds.
  while (made < kRecordCount - 2) {
    int index = 0;
    const Status added = engine_.AddFolder(folder, made % 1000 == 0 ? "dir" : "x", &index);
    ASSERT_TRUE(added.ok()) << "after " << made << ": " << added.ToString();
    ASSERT_GT(index, 1);
    // Every thousandth entry is a folder that takes the entries after it, so the folders nest: the
    // root gets one entry, and each later folder lies inside the one before. This keeps every list
    // to at most 1000 entries.
    if (made % 1000 == 0) folder = index;
    ++made;
  }
  // A copy is needed because RecordMap returns a pointer to the engine's own map, which would
  // otherwise be compared with itself.
  const std::vector<unsigned char> map(engine_.RecordMap(), engine_.RecordMap() + kRecordMapSize);
  const EntryRecord root = engine_.Record(kRootIndex);
  const Status full = engine_.AddFolder(kRootIndex, "one-more");
  EXPECT_TRUE(full.Is(FailureKind::kNoRoom)) << full.ToString();
  EXPECT_NE(full.message().find("no free entry"), std::string::npos) << full.ToString();
  EXPECT_FALSE(engine_.ImportFile(kRootIndex, scratch_ / "src").ok());
  EXPECT_EQ(std::memcmp(map.data(), engine_.RecordMap(), kRecordMapSize), 0);
  EXPECT_EQ(std::memcmp(&root, &engine_.Record(kRootIndex), sizeof root), 0);
  // The map byte just past the last valid index must stay 0, or a full table would have handed out
  // an index with no record.
  EXPECT_EQ(engine_.RecordMap()[kRecordCount], 0);
}

TEST_F(DirectoryTreeTest, DeletingANestedFolderRemovesEverythingAndRestoresFreeBytes) {
  const int64_t free_before = engine_.FreeBytes();
  const std::vector<unsigned char> blocks_before(engine_.BlockMap(),
                                                 engine_.BlockMap() + kBlockMapSize);
  const int keep = File(kRootIndex, "keep", Pattern(100));
  const int64_t free_with_keep = engine_.FreeBytes();
  const int top = Folder(kRootIndex, "top");
  const int f1 = File(top, "f1", Pattern(70000));
  const int sub = Folder(top, "sub");
  const int f2 = File(sub, "f2", Pattern(5));
  const int subsub = Folder(sub, "subsub");
  const int f3 = File(subsub, "f3", Pattern(40000));
  const int f4 = File(top, "f4", Pattern(1));
  // Free space drops by file sizes in bytes, here 110006, not by whole blocks, and folders cost
  // nothing.
  EXPECT_EQ(engine_.FreeBytes(), free_with_keep - 70000 - 5 - 40000 - 1);

  EXPECT_TRUE(engine_.DeleteEntry(top).ok());
  for (int i : {top, f1, sub, f2, subsub, f3, f4}) EXPECT_EQ(engine_.RecordMap()[i], 0) << i;
  EXPECT_EQ(engine_.FreeBytes(), free_with_keep);
  EXPECT_EQ(ChildIndices(engine_, kRootIndex), std::vector<int>{keep});
  EXPECT_TRUE(engine_.DeleteEntry(keep).ok());
  EXPECT_EQ(engine_.FreeBytes(), free_before);
  // Equal free bytes could still hide wrong blocks marked as used, so the block map itself is
  // compared with its state before the first file.
  EXPECT_EQ(std::memcmp(blocks_before.data(), engine_.BlockMap(), kBlockMapSize), 0);
}

TEST_F(DirectoryTreeTest, DeletingTheRootEmptiesTheStoreButKeepsRecordOne) {
  const int a = Folder(kRootIndex, "a");
  File(a, "f", Pattern(33000));
  File(kRootIndex, "g", Pattern(10));
  EXPECT_TRUE(engine_.DeleteEntry(kRootIndex).ok());
  EXPECT_EQ(engine_.Record(kRootIndex).FirstChild, 0);
  EXPECT_EQ(engine_.RecordMap()[kRootIndex], 1);
  EXPECT_EQ(engine_.FreeBytes(), engine_.Capacity());
  for (int i = 2; i < 10; ++i) EXPECT_EQ(engine_.RecordMap()[i], 0) << i;
}

TEST_F(DirectoryTreeTest, RemovalRefusesTheRootFreeIndicesAndFoldersWithEntries) {
  const int a = Folder(kRootIndex, "a");
  Folder(a, "inner");
  // In turn: the value that ends a list, the root, a folder that still holds an entry, a free
  // index, and one index past each end of the range.
  for (int index : {0, kRootIndex, a, 500, kRecordCount, -3}) {
    EXPECT_FALSE(engine_.RemoveRecord(index).ok()) << index;
  }
  EXPECT_EQ(ChildNames(engine_, kRootIndex), Names{"a"});
}

// The limit counts UTF-16 units, not bytes: 99 letters just fit, and the last name takes 3 units
// for its 5 bytes.
TEST_F(DirectoryTreeTest, AddFolderStoresTheNameAsGiven) {
  for (const std::string& name :
       {std::string("plain"), std::string("Grüße – 日本"), std::string(99, 'n'),
        std::string("a\xF0\x9F\x98\x80")}) {  // a surrogate pair
    int index = 0;
    const Status s = engine_.AddFolder(kRootIndex, name, &index);
    ASSERT_TRUE(s.ok()) << name << ": " << s.ToString();
    ASSERT_GT(index, 1);
    EXPECT_EQ(NameOf(engine_, index), name);
    EXPECT_EQ(engine_.Record(index).Kind, kKindFolder);
  }
}

TEST_F(DirectoryTreeTest, ImportFileTakesTheLastPathComponentAsTheName) {
  testing::MakeFolder(scratch_ / "src/dir");
  testing::WriteLocalFile(scratch_ / "src/dir/Reports", Pattern(3));
  // Trailing and doubled slashes must not yield an empty name. The same file goes in three times,
  // which works because equal names may share a folder.
  for (const std::string& path : {scratch_ / "src/dir/Reports", scratch_ / "src/dir/Reports/",
                                  scratch_ / "src//dir//Reports//"}) {
    int index = 0;
    const Status s = engine_.ImportFile(kRootIndex, path, &index);
    ASSERT_TRUE(s.ok()) << path << ": " << s.ToString();
    EXPECT_EQ(NameOf(engine_, index), "Reports");
    EXPECT_EQ(engine_.Record(index).Kind, kKindFile);
  }
}

TEST_F(DirectoryTreeTest, AddFolderRefusesNamesItCannotStoreWithAReason) {
  const char* const refused[] = {
      "",         "/", "dir/.", "..", "back\\slash",
      "\xC3\x28",  // not UTF-8
  };
  for (const char* name : refused) {
    const Status s = engine_.AddFolder(kRootIndex, name);
    EXPECT_TRUE(s.Is(FailureKind::kName)) << name;
    EXPECT_FALSE(s.message().empty()) << name;
  }
  // 100 units (50 characters beyond the BMP count twice) is one too many.
  std::string pairs;
  // 50 characters of 2 units each make 100 units, so a check counting characters would wrongly
  // accept this name.
  for (int i = 0; i < 50; ++i) pairs += "\xF0\x9F\x98\x80";
  const Status long_name = engine_.AddFolder(kRootIndex, std::string(100, 'n'));
  EXPECT_TRUE(long_name.Is(FailureKind::kName));
  EXPECT_NE(long_name.message().find("longer than 99"), std::string::npos);
  EXPECT_TRUE(engine_.AddFolder(kRootIndex, pairs).Is(FailureKind::kName));
  EXPECT_TRUE(ChildIndices(engine_, kRootIndex).empty());
}

TEST_F(DirectoryTreeTest, AddingUnderAFileOrAFreeIndexIsRefusedAndDoesNothing) {
  const int file = File(kRootIndex, "f", Pattern(3));
  // The first 64 map bytes are enough: only low indices are in use, and a wrongly added entry
  // would take the lowest free one.
  const std::vector<unsigned char> map(engine_.RecordMap(), engine_.RecordMap() + 64);
  testing::WriteLocalFile(scratch_ / "src/g", Pattern(3));
  for (int parent : {file, 300, 0, -2, kRecordCount}) {
    EXPECT_TRUE(engine_.AddFolder(parent, "x").Is(FailureKind::kRefused)) << parent;
    EXPECT_TRUE(engine_.ImportFile(parent, scratch_ / "src/g").Is(FailureKind::kRefused)) << parent;
  }
  EXPECT_TRUE(std::equal(map.begin(), map.end(), engine_.RecordMap()));
}

TEST_F(DirectoryTreeTest, DuplicateNamesAreKeptAsSeparateEntries) {
  const int a = Folder(kRootIndex, "same");
  const int b = Folder(kRootIndex, "same");
  EXPECT_NE(a, b);
  EXPECT_EQ(ChildNames(engine_, kRootIndex), (Names{"same", "same"}));
}

TEST_F(DirectoryTreeTest, ChildrenEndsADamagedListInsteadOfFollowingIt) {
  const int a = Folder(kRootIndex, "A");
  const int b = Folder(kRootIndex, "B");
  const int c = Folder(kRootIndex, "C");
  EXPECT_EQ(engine_.Children(kRootIndex), (std::vector<int>{a, b, c}));
  struct Case {
    const char* what;
    int16_t link;  // C's next-sibling link
    std::vector<int> listed;
  } cases[] = {
      {"back to the first entry", static_cast<int16_t>(a), {a, b, c}},
      {"to the root", kRootIndex, {a, b, c}},
      {"out of range", -5, {a, b, c}},
  };
  // Each round overwrites the same link of C, so the cases do not add up. PutRecord accepts these
  // bad links, which leaves it to Children to stop at them; following the first would loop
  // forever.
  for (const Case& k : cases) {
    SCOPED_TRACE(k.what);
    EntryRecord r = engine_.Record(c);
    r.NextSibling = k.link;
    ASSERT_TRUE(engine_.PutRecord(c, r).ok());
    EXPECT_EQ(engine_.Children(kRootIndex), k.listed);
  }
  EXPECT_TRUE(engine_.Children(a).empty());
  EXPECT_TRUE(engine_.Children(-1).empty());
}

// root { P/ { F/ { G/ { g1 }, f1 }, s1, s2 }, O/ { x1 } }: deleting F with
// a damaged list below it removes F's own entries and nothing else.
TEST_F(DirectoryTreeTest, DeletingAFolderWhoseListsLeadOutOfItRemovesOnlyItsOwnEntries) {
  // In every case the link leads to an entry whose Parent is not G. Followed blindly, a link from
  // G to P would make deleting F also take P, s1 and s2.
  struct Case {
    const char* what;
    int from;  // 0 G's first-child link, 1 g1's next-sibling link
    const char* to;
  };
  const Case cases[] = {
      {"a subfolder lists an ancestor", 0, "P"},
      {"a subfolder lists the folder itself", 0, "F"},
      {"a subfolder lists a folder elsewhere", 0, "O"},
      {"a sibling link runs into another folder", 1, "x1"},
      {"a sibling link runs into the ancestor's list", 1, "s1"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ASSERT_TRUE(engine_.DeleteEntry(kRootIndex).ok());
    // Indices are looked up by name, since a round that damages G's link ends with g1's record
    // still in use and the next round need not get the same numbers.
    std::map<std::string, int> id;
    id["P"] = Folder(kRootIndex, "P");
    id["F"] = Folder(id["P"], "F");
    id["G"] = Folder(id["F"], "G");
    id["g1"] = File(id["G"], "g1", Pattern(100));
    id["f1"] = File(id["F"], "f1", Pattern(40000));
    id["s1"] = File(id["P"], "s1", Pattern(200));
    id["s2"] = Folder(id["P"], "s2");
    id["O"] = Folder(kRootIndex, "O");
    id["x1"] = File(id["O"], "x1", Pattern(300));
    // Changing G's first-child link drops the only link to g1, while changing g1's own sibling
    // link leaves g1 listed in G. The map check on g1 below depends on this difference.
    EntryRecord r = engine_.Record(id[c.from == 0 ? "G" : "g1"]);
    (c.from == 0 ? r.FirstChild : r.NextSibling) = static_cast<int16_t>(id[c.to]);
    ASSERT_TRUE(engine_.PutRecord(id[c.from == 0 ? "G" : "g1"], r).ok());

    ASSERT_TRUE(engine_.DeleteEntry(id["F"]).ok());
    EXPECT_EQ(ChildNames(engine_, kRootIndex), (Names{"P", "O"}));
    EXPECT_EQ(ChildNames(engine_, id["P"]), (Names{"s1", "s2"}));
    EXPECT_EQ(ChildNames(engine_, id["O"]), (Names{"x1"}));
    for (const char* gone : {"F", "G", "f1"}) {
      EXPECT_EQ(engine_.RecordMap()[id[gone]], 0) << gone;
    }
    // g1 is removed when G still lists it; when the damage cut it off, it
    // stays behind unreachable: a leak, not damage.
    EXPECT_EQ(engine_.RecordMap()[id["g1"]], c.from == 0 ? 1 : 0);
    EXPECT_FALSE(HasDamage(engine_.CheckStore()));
  }
}

// Record 77 was never added, so storing a record does not require its index to be in use. The
// refused 0 and kRecordCount lie just outside the valid range.
TEST_F(DirectoryTreeTest, PutRecordStoresInRangeOnly) {
  EntryRecord r{};
  r.Kind = kKindFile;
  r.Size = 42;
  EXPECT_TRUE(engine_.PutRecord(77, r).ok());
  EXPECT_EQ(engine_.Record(77).Size, 42);
  EXPECT_FALSE(engine_.PutRecord(0, r).ok());
  EXPECT_FALSE(engine_.PutRecord(kRecordCount, r).ok());
}

}  // namespace
}  // namespace tovek
