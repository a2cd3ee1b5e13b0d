// BuildEntryTree: the node tree and the local mirror of stored folders.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

#include "store/StoreEngine.h"
#include "tests/store/support/EngineFixture.h"

namespace tovek {
namespace {

using testing::Pattern;
using testing::ReadLocalFile;
using testing::TreeBelow;
using testing::WriteLocalFile;
using Paths = std::vector<std::string>;

// Fills a store with known entries, has BuildEntryTree lay them out under a mirror folder in the
// scratch directory, and checks the result from two sides: the node tree in memory and the files
// on the local disk. Nodes hang together by first_child and next_sibling in list order, and the
// indices returned when entries were added tie each node back to its stored entry. The tree
// belongs to the root pointer that Build returns, so plain node pointers taken from it are good
// only while that root lives.
class MirrorTest : public testing::StoreTest {
 protected:
  std::string Mirror() const { return scratch_ / "mirror"; }
  // A null parent together with 1 asks for a new root, handed back through the last argument. The
  // rebuild test passes an existing node and 0 instead. If the call sets nothing, the result stays
  // null, so a test that walks the tree should assert on it first.
  EntryNodePtr Build() {
    EntryNodePtr root;
    engine_.BuildEntryTree(Mirror(), kRootIndex, nullptr, 1, &root);
    return root;
  }
};

// lstat does not follow links, so a link to a folder counts as no folder. The link test depends on
// that to tell a real folder from a link left in place.
bool IsFolder(const std::string& p) {
  struct stat st {};
  return ::lstat(p.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}
// Gives -1 for a missing path, a folder or a link, so an expected 0 proves that a regular, empty
// file is there. A link to a 77-byte file gives -1, not 77.
int64_t FileSize(const std::string& p) {
  struct stat st {};
  return ::lstat(p.c_str(), &st) == 0 && S_ISREG(st.st_mode) ? st.st_size : -1;
}

TEST_F(MirrorTest, OneFolderPerStoredFolderAndOneEmptyPlaceholderPerFile) {
  const int docs = Folder(kRootIndex, "docs");
  const int report = File(docs, "report.txt", Pattern(1234));
  const int inner = Folder(docs, "inner");
  const int top = File(kRootIndex, "top.bin", Pattern(10));

  EntryNodePtr root = Build();
  ASSERT_NE(root, nullptr);
  EXPECT_EQ(root->index, kRootIndex);
  EXPECT_EQ(root->path, Mirror());
  EXPECT_EQ(root->kind, kKindFolder);
  EXPECT_EQ(TreeBelow(Mirror()), (Paths{"docs", "docs/inner", "docs/report.txt", "top.bin"}));
  EXPECT_TRUE(IsFolder(Mirror() + "/docs/inner"));
  EXPECT_EQ(FileSize(Mirror() + "/docs/report.txt"), 0);
  EXPECT_EQ(FileSize(Mirror() + "/top.bin"), 0);

  // Nodes mirror the list order, with the local paths, kinds and sizes.
  const EntryNode* d = root->first_child;
  ASSERT_NE(d, nullptr);
  EXPECT_EQ(d->index, docs);
  EXPECT_EQ(d->path, Mirror() + "/docs");
  EXPECT_EQ(d->parent, root.get());
  const EntryNode* r = d->first_child;
  ASSERT_NE(r, nullptr);
  EXPECT_EQ(r->index, report);
  EXPECT_EQ(r->kind, kKindFile);
  // The node carries the stored size, while its placeholder on the local disk has 0 bytes.
  EXPECT_EQ(r->size, 1234);
  ASSERT_NE(r->next_sibling, nullptr);
  EXPECT_EQ(r->next_sibling->index, inner);
  ASSERT_NE(d->next_sibling, nullptr);
  EXPECT_EQ(d->next_sibling->index, top);
  EXPECT_EQ(d->next_sibling->path, Mirror() + "/top.bin");
  // Folders add nothing of their own: 1234 for report.txt and 10 for top.bin make 1244.
  EXPECT_EQ(NodeTreeSize(root.get()), 1244);
}

TEST_F(MirrorTest, RebuildingOneFolderAppendsItsEntriesUnderTheGivenNode) {
  const int docs = Folder(kRootIndex, "docs");
  EntryNodePtr root = Build();
  EntryNode* node = nullptr;
  ASSERT_TRUE(FindChildNode(root.get(), &node, Mirror() + "/docs"));
  // Added after the tree was built, so the node for docs knows nothing of it until the rebuild
  // below.
  File(docs, "new.txt", Pattern(5));
  // The rebuild appends to the node it is given, so children from an earlier build have to go
  // first or they would stay in the list beside the new ones.
  FreeNodeChildren(node);
  engine_.BuildEntryTree(node->path, docs, node, 0);
  ASSERT_NE(node->first_child, nullptr);
  EXPECT_EQ(node->first_child->path, Mirror() + "/docs/new.txt");
  EXPECT_EQ(node->first_child->parent, node);
  EXPECT_EQ(FileSize(Mirror() + "/docs/new.txt"), 0);
}

TEST_F(MirrorTest, AnExistingLocalFileIsReplacedByAnEmptyPlaceholder) {
  File(kRootIndex, "old.txt", Pattern(50));
  testing::MakeFolder(Mirror());
  // The local size of 999 differs from the stored 50, so the 0 expected below can come neither
  // from keeping the old file nor from giving the placeholder its stored size.
  WriteLocalFile(Mirror() + "/old.txt", Pattern(999));
  Build();
  EXPECT_EQ(FileSize(Mirror() + "/old.txt"), 0);
}

TEST_F(MirrorTest, ALinkInTheMirrorIsReplacedNotWrittenThrough) {
  File(kRootIndex, "victim", Pattern(5));
  Folder(kRootIndex, "dir");
  const std::string outside = scratch_ / "outside";
  testing::MakeFolder(outside);
  WriteLocalFile(outside + "/precious", Pattern(77));
  testing::MakeFolder(Mirror());
  // Opening this path for writing with truncation would follow the link and empty the file outside
  // the mirror.
  ASSERT_EQ(::symlink((outside + "/precious").c_str(), (Mirror() + "/victim").c_str()), 0);
  ASSERT_EQ(::symlink(outside.c_str(), (Mirror() + "/dir").c_str()), 0);
  Build();
  EXPECT_EQ(ReadLocalFile(outside + "/precious"), Pattern(77));
  // Nothing was added to the outside folder and nothing was removed from it: replacing the link
  // must not reach into its target.
  EXPECT_EQ(TreeBelow(outside), Paths{"precious"});
  EXPECT_EQ(FileSize(Mirror() + "/victim"), 0);
  EXPECT_TRUE(IsFolder(Mirror() + "/dir"));
}

// Stored names need not be unique; the mirror gives every entry a local
// name of its own by the rule of exports, "tovek-cli ls" and the mount (the
// first of a name keeps it, a later one takes the lowest free " (n)"), so
// every entry has its own placeholder and its own node.
struct SameNameCase {
  const char* what;
  std::vector<std::pair<std::string, bool>> entries;  // stored name, is a folder
  Paths local;                                        // local names, in list order
};

void PrintTo(const SameNameCase& c, std::ostream* os) { *os << c.what; }

class MirrorNamesTest : public MirrorTest, public ::testing::WithParamInterface<SameNameCase> {};

TEST_P(MirrorNamesTest, EveryEntryHasAPlaceOfItsOwn) {
  const SameNameCase& c = GetParam();
  std::vector<int> indices;
  for (const auto& [name, folder] : c.entries) {
    // The size is taken before the push, so the files get distinct sizes by position: 10 for an
    // entry at place 0, 11 at place 1.
    indices.push_back(
        folder ? Folder(kRootIndex, name)
               : File(kRootIndex, name, Pattern(static_cast<int64_t>(10 + indices.size()))));
  }
  EntryNodePtr root = Build();
  ASSERT_NE(root, nullptr);
  // TreeBelow lists paths in sorted order, while the case gives them in list order, so a sorted
  // copy is compared and c.local stays as it is for the walk over the nodes.
  Paths sorted = c.local;
  std::sort(sorted.begin(), sorted.end());
  EXPECT_EQ(TreeBelow(Mirror()), sorted);
  const EntryNode* n = root->first_child;
  for (std::size_t i = 0; i < c.local.size(); ++i, n = n->next_sibling) {
    // Stops the test before the loop step would follow next_sibling from a null node when there
    // are too few nodes. The check after the loop catches too many.
    ASSERT_NE(n, nullptr) << i;
    const std::string path = Mirror() + "/" + c.local[i];
    EXPECT_EQ(n->path, path);
    EXPECT_EQ(n->index, indices[i]);
    EXPECT_EQ(IsFolder(path), c.entries[i].second) << path;
    if (!c.entries[i].second) {
      EXPECT_EQ(FileSize(path), 0) << path;
    }
    // The search from a view's item reaches this very entry.
    EntryNode* found = nullptr;
    ASSERT_TRUE(FindNode(root.get(), path, &found));
    EXPECT_EQ(found->index, indices[i]);
  }
  EXPECT_EQ(n, nullptr);
}

// In the last case "a (2).txt" is already taken by a stored name, so the second "a.txt" moves on
// to "a (3).txt". The number goes before the extension, or at the end when there is none, as in
// "notes (2)".
INSTANTIATE_TEST_SUITE_P(
    Cases, MirrorNamesTest,
    ::testing::Values(SameNameCase{"a file named like a folder before it",
                                   {{"photos", true}, {"photos", false}, {"a.txt", false}},
                                   {"photos", "photos (2)", "a.txt"}},
                      SameNameCase{"a file imported twice",
                                   {{"report.txt", false}, {"report.txt", false}},
                                   {"report.txt", "report (2).txt"}},
                      SameNameCase{"a folder named like a file before it",
                                   {{"notes", false}, {"notes", true}},
                                   {"notes", "notes (2)"}},
                      SameNameCase{"a stored name that looks numbered keeps it",
                                   {{"a (2).txt", false}, {"a.txt", false}, {"a.txt", false}},
                                   {"a (2).txt", "a.txt", "a (3).txt"}}));

TEST_F(MirrorTest, APlaceholderThatCannotBeMadeLeavesOnlyItselfUnseen) {
  const int dir = Folder(kRootIndex, "dir");
  File(dir, "blocked", Pattern(1));
  File(dir, "after", Pattern(1));
  File(kRootIndex, "next", Pattern(1));
  // A folder in the way of the first placeholder.
  testing::MakeFolder(Mirror());
  testing::MakeFolder(Mirror() + "/dir");
  // An empty placeholder file cannot take the place of this folder, which is why "dir/blocked" is
  // still listed afterwards.
  testing::MakeFolder(Mirror() + "/dir/blocked");
  EntryNodePtr root = Build();
  EXPECT_EQ(TreeBelow(Mirror()), (Paths{"dir", "dir/after", "dir/blocked", "next"}));
  const EntryNode* d = root->first_child;
  ASSERT_NE(d, nullptr);
  // The entries after the failed placeholder are listed all the same.
  ASSERT_NE(d->first_child, nullptr);
  ASSERT_NE(d->first_child->next_sibling, nullptr);
  // "after" is the second child, so the entry whose placeholder failed still has a node in front
  // of it.
  EXPECT_EQ(d->first_child->next_sibling->path, Mirror() + "/dir/after");
  ASSERT_NE(d->next_sibling, nullptr);
  EXPECT_EQ(d->next_sibling->path, Mirror() + "/next");
}

TEST_F(MirrorTest, EntriesDeeperThanALocalPathCanReachGetNoNode) {
  // 60 nested folders of 99-character names: far past PATH_MAX (4096).
  int folder = kRootIndex;
  for (int depth = 0; depth < 60; ++depth) {
    // Each level adds 100 bytes to the path, the name and a "/". The letters repeat after 26
    // levels, which does no harm since each folder has a different parent.
    folder = Folder(folder, std::string(98, 'd') + static_cast<char>('A' + depth % 26));
  }
  EntryNodePtr root = Build();
  int nodes = 0;
  const EntryNode* deepest = root.get();
  // Every folder holds a single child, so following first_child alone visits the whole chain and
  // counts its depth.
  for (const EntryNode* n = root->first_child; n; n = n->first_child) {
    ++nodes;
    deepest = n;
  }
  EXPECT_LT(nodes, 60);
  EXPECT_GT(nodes, 30);
  // PATH_MAX counts the closing NUL, which leaves 4095 bytes. With a mirror path of 50 bytes, 40
  // levels give 4050 and fit, while a 41st would give 4150.
  EXPECT_LE(deepest->path.size(), 4095u);
  EXPECT_GT(deepest->path.size() + 100, 4095u);  // the next level would not fit

  TransferReport report;
  EXPECT_TRUE(engine_.ExportEntry(kRootIndex, scratch_ / "out", u"v", &report)
                  .Is(FailureKind::kLocalWrite));
  // Many levels lie past the limit, yet one failure is reported: the folders below the one that
  // could not be made get no entry of their own.
  ASSERT_EQ(report.failures.size(), 1u);
  EXPECT_NE(report.failures[0].reason.find("too long"), std::string::npos);
}

}  // namespace
}  // namespace tovek
