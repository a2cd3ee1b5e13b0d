// CheckStore: silent on a sound store, names each kind of damage, and
// changes nothing.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "store/StoreEngine.h"
#include "tests/store/support/EngineFixture.h"
#include "tests/store/support/MemoryStore.h"

namespace tovek {
namespace {

using testing::Pattern;
using testing::SetRawName;

// Builds a small saved store, breaks it in memory one way at a time, and checks what CheckStore
// reports. The fixture stores five entries and saves them, and that save is what the table test
// mounts again before each case. A case's damage function changes a record through Edit or writes
// straight into the maps. The loop then looks for a problem with the expected index and text and
// compares its leak and lost flags. These enum values are positions in id_, not record indexes.
enum { A, F1, B, F2, F3 };

class CheckStoreTest : public testing::StoreTest {
 protected:
  // root { A/ { f1 (40000) }, B/ { f2 (100) }, f3 (70000) }
  void SetUp() override {
    StoreTest::SetUp();
    // Creation order matters: root's list becomes A, B, F3, and cases below relink exactly that
    // chain.
    id_[A] = Folder(kRootIndex, "A");
    // With 32 KiB blocks, 40000 bytes take two blocks, the 100 of f2 one, and the 70000 of f3
    // three.
    id_[F1] = File(id_[A], "f1", Pattern(40000, 1));
    id_[B] = Folder(kRootIndex, "B");
    id_[F2] = File(id_[B], "f2", Pattern(100, 2));
    id_[F3] = File(kRootIndex, "f3", Pattern(70000, 3));
    // Without this save, mounting again in the table test would not bring these entries back.
    ASSERT_TRUE(engine_.SaveStore().ok());
  }

 public:
  // Copies the record, lets change alter the copy and puts it back. It is public because the
  // lambdas in the test bodies call it through a CheckStoreTest pointer, which protected access
  // would refuse. A failed ASSERT here leaves only Edit, not the calling test.
  void Edit(int which, const std::function<void(EntryRecord*)>& change) {
    EntryRecord r = engine_.Record(id_[which]);
    change(&r);
    ASSERT_TRUE(engine_.PutRecord(id_[which], r).ok());
  }

 protected:
  int id_[5] = {};
};

// Also covers a store changed since its last save: a folder removed together with its file, and a
// file of zero bytes.
TEST_F(CheckStoreTest, ASoundStoreHasNoProblems) {
  EXPECT_TRUE(engine_.CheckStore().empty());
  ASSERT_TRUE(engine_.DeleteEntry(id_[B]).ok());
  File(kRootIndex, "empty", {});
  EXPECT_TRUE(engine_.CheckStore().empty());
}

TEST_F(CheckStoreTest, AnUnmountedEngineSaysSo) {
  StoreEngine closed(&env_);
  const auto problems = closed.CheckStore();
  ASSERT_EQ(problems.size(), 1u);
  EXPECT_EQ(problems[0].index, 0);
}

// What a problem is: harmless ones (a leak, a lost entry) let a repair go
// ahead and the program write; damage does not.
enum Finding { kDamage, kLeak, kLost };

struct DamageCase {
  const char* what;
  // Gets the fixture for Edit, the engine for direct map writes, and id_ as a plain pointer
  // because that member is protected.
  std::function<void(CheckStoreTest*, StoreEngine&, const int*)> damage;
  int problem_at;  // index into ids, or -1 for the store as a whole (0)
  // A part of the problem's text, so the full wording may change around it.
  const char* finds;
  Finding finding;
};

TEST_F(CheckStoreTest, EachKindOfDamageIsNamedWithTheRecordConcernedAndItsFinding) {
  const DamageCase cases[] = {
      {"link out of range",
       [](CheckStoreTest* t, StoreEngine&, const int*) {
         t->Edit(B, [](EntryRecord* r) { r->NextSibling = 12288; });
       },
       B, "out of range", kDamage},
      {"cycle in a sibling list",
       [](CheckStoreTest* t, StoreEngine&, const int* id) {
         // The root list now runs A, B, F3, B and would never end, so the walk has to stop at B's
         // second visit.
         t->Edit(F3, [id](EntryRecord* r) { r->NextSibling = static_cast<int16_t>(id[B]); });
       },
       B, "reached a second time", kDamage},
      {"entry in two lists",
       [](CheckStoreTest* t, StoreEngine&, const int* id) {
         // B's list continues into A's child. F1 is reached through A first, so the repeat is
         // reported at F1 and not at F2, whose link was changed.
         t->Edit(F2, [id](EntryRecord* r) { r->NextSibling = static_cast<int16_t>(id[F1]); });
       },
       F1, "reached a second time", kDamage},
      {"taken but unreachable",
       [](CheckStoreTest* t, StoreEngine&, const int*) {
         t->Edit(A, [](EntryRecord* r) { r->FirstChild = 0; });
       },
       F1, "not reachable", kLost},
      {"listed but free",
       [](CheckStoreTest*, StoreEngine& e, const int* id) { e.MutableRecordMap()[id[F2]] = 0; }, F2,
       "not taken", kDamage},
      {"parent link disagrees",
       [](CheckStoreTest* t, StoreEngine&, const int* id) {
         t->Edit(F2, [id](EntryRecord* r) { r->Parent = static_cast<int16_t>(id[A]); });
       },
       F2, "parent link", kDamage},
      {"parent chain cycle",
       [](CheckStoreTest* t, StoreEngine&, const int* id) {
         // F1's parent is still A, so climbing from A goes to F1 and back to A.
         t->Edit(A, [id](EntryRecord* r) { r->Parent = static_cast<int16_t>(id[F1]); });
       },
       A, "cycle", kDamage},
      {"kind neither file nor folder",
       [](CheckStoreTest* t, StoreEngine&, const int*) {
         t->Edit(F3, [](EntryRecord* r) { r->Kind = 3; });
       },
       F3, "neither 1", kDamage},
      {"file with entries",
       [](CheckStoreTest* t, StoreEngine&, const int* id) {
         t->Edit(F3, [id](EntryRecord* r) { r->FirstChild = static_cast<int16_t>(id[F2]); });
       },
       F3, "not a folder but has entries", kDamage},
      {"empty name",
       [](CheckStoreTest* t, StoreEngine&, const int*) {
         t->Edit(F1, [](EntryRecord* r) { SetRawName(r, u""); });
       },
       F1, "empty", kDamage},
      {"backslash in a name",
       [](CheckStoreTest* t, StoreEngine&, const int*) {
         t->Edit(F1, [](EntryRecord* r) { SetRawName(r, u"a\\b"); });
       },
       F1, "holds", kDamage},
      {"name without NUL",
       [](CheckStoreTest* t, StoreEngine&, const int*) {
         t->Edit(B, [](EntryRecord* r) { SetRawName(r, std::u16string(100, u'z')); });
       },
       B, "no NUL", kDamage},
      {"run outside the data area",
       [](CheckStoreTest* t, StoreEngine& e, const int*) {
         // An offset equal to the capacity is the first one past the end of the data area.
         const int64_t cap = e.Capacity();
         t->Edit(F3, [cap](EntryRecord* r) { r->DataOffset = cap; });
       },
       F3, "inside the data area", kDamage},
      {"run not marked in use",
       [](CheckStoreTest*, StoreEngine& e, const int* id) {
         // Frees the middle one of f3's three blocks, so looking at just the first or the last
         // block of a run would miss it.
         e.MutableBlockMap()[e.Record(id[F3]).DataOffset / kBlockSize + 1] = kBlockFree;
       },
       F3, "not marked in use", kDamage},
      {"runs overlap",
       [](CheckStoreTest* t, StoreEngine& e, const int* id) {
         // Both runs now start at the same block, which is marked in use, so the block map alone
         // cannot show the clash. The later file, F2, gets the blame.
         const int64_t at = e.Record(id[F1]).DataOffset;
         t->Edit(F2, [at](EntryRecord* r) { r->DataOffset = at; });
       },
       F2, "overlaps", kDamage},
      {"block in use that no file owns",
       [](CheckStoreTest*, StoreEngine& e, const int*) { e.MutableBlockMap()[300] = kBlockUsed; },
       -1, "block 300 marked in use", kLeak},
      {"unreachable folder with entries below it",
       [](CheckStoreTest* t, StoreEngine&, const int* id) {
         // The root list skips from A to F3. B keeps its own child f2, hence the 1 in the expected
         // text.
         t->Edit(A, [id](EntryRecord* r) { r->NextSibling = static_cast<int16_t>(id[F3]); });
       },
       B, "with 1 entry below it", kLost},
      {"unreachable record that is neither file nor folder",
       [](CheckStoreTest* t, StoreEngine&, const int*) {
         t->Edit(A, [](EntryRecord* r) { r->FirstChild = 0; });
         // Once unreachable, a bad kind counts as a leak, while the same fault in the reachable F3
         // above is damage.
         t->Edit(F1, [](EntryRecord* r) { r->Kind = 7; });
       },
       F1, "holds nothing to recover", kLeak},
      {"unreachable file whose blocks another file uses",
       [](CheckStoreTest* t, StoreEngine& e, const int* id) {
         t->Edit(A, [](EntryRecord* r) { r->FirstChild = 0; });
         // The bytes at that offset belong to the reachable f3, so F1 has no contents of its own
         // left to recover.
         const int64_t at = e.Record(id[F3]).DataOffset;
         t->Edit(F1, [at](EntryRecord* r) { r->DataOffset = at; });
       },
       F1, "holds nothing to recover", kLeak},
      {"unreachable file whose blocks are not marked in use",
       [](CheckStoreTest* t, StoreEngine& e, const int* id) {
         t->Edit(A, [](EntryRecord* r) { r->FirstChild = 0; });
         e.MutableBlockMap()[e.Record(id[F1]).DataOffset / kBlockSize] = kBlockFree;
       },
       F1, "holds nothing to recover", kLeak},
      {"folder with a size",
       [](CheckStoreTest* t, StoreEngine&, const int*) {
         t->Edit(B, [](EntryRecord* r) { r->Size = 5; });
       },
       B, "folder with a size", kDamage},
  };
  for (const DamageCase& c : cases) {
    SCOPED_TRACE(c.what);
    // Each case starts again from the sound store.
    ASSERT_TRUE(engine_.MountStore(testing::kDrive, area_offset_, 0).ok());
    // Shows that the remount dropped the previous case's edits, which were never saved, so what is
    // found below comes from this case alone.
    ASSERT_TRUE(engine_.CheckStore().empty());
    c.damage(this, engine_, id_);

    // Copied after the damage is done, so the comparison at the end shows what CheckStore itself
    // changed and not what the case did.
    const std::vector<unsigned char> blocks(engine_.BlockMap(), engine_.BlockMap() + kBlockMapSize);
    const std::vector<unsigned char> map(engine_.RecordMap(), engine_.RecordMap() + kRecordMapSize);
    const auto problems = engine_.CheckStore();
    // Store-wide problems are reported at index 0, the same value an unmounted engine uses.
    const int index = c.problem_at < 0 ? 0 : id_[c.problem_at];
    bool named = false;
    for (const StoreProblem& p : problems) {
      // One edit can cause several findings, such as blocks left without an owner when a run is
      // moved, so the others are passed over.
      if (p.index != index || p.what.find(c.finds) == std::string::npos) continue;
      named = true;
      // Damage is expected to have both flags false.
      EXPECT_EQ(p.leak, c.finding == kLeak) << p.what;
      EXPECT_EQ(p.lost, c.finding == kLost) << p.what;
    }
    EXPECT_TRUE(named) << "expected at " << index << ": " << c.finds << "; got "
                       << (problems.empty() ? std::string("nothing") : problems[0].what);
    // Only damage stops a repair and keeps the program from writing.
    EXPECT_EQ(HasDamage(problems), c.finding == kDamage);
    EXPECT_TRUE(std::equal(blocks.begin(), blocks.end(), engine_.BlockMap()));
    EXPECT_TRUE(std::equal(map.begin(), map.end(), engine_.RecordMap()));
  }
}

}  // namespace
}  // namespace tovek
