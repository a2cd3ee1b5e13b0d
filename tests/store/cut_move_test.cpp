// A move cut at each of its writes: the mount finds the move half done,
// CheckStore tells it apart (neither damage nor a leak), every entry is
// still there once, and the next save (what fsck --repair does) leaves a
// sound store with the entry in its new place once the new folder's list
// reached it, else in its old folder.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/TestEnv.h"
#include "store/StoreEngine.h"
#include "tests/store/support/EngineFixture.h"
#include "tests/store/support/MemoryStore.h"

namespace tovek {
namespace {

using testing::kDrive;
using testing::Pattern;

class CutMoveTest : public testing::StoreTest {
 protected:
  // root { A/ { a1, X/ { x1 }, a2 }, B/ { b1 } }; X moves into B.
  void SetUp() override {
    StoreTest::SetUp();
    a_ = Folder(kRootIndex, "A");
    b_ = Folder(kRootIndex, "B");
    a1_ = File(a_, "a1", Pattern(100, 1));
    x_ = Folder(a_, "X");
    x1_ = File(x_, "x1", Pattern(40000, 2));
    a2_ = File(a_, "a2", Pattern(200, 3));
    b1_ = File(b_, "b1", Pattern(300, 4));
    ASSERT_TRUE(engine_.SaveStore().ok());
  }
  int a_ = 0, b_ = 0, a1_ = 0, x_ = 0, x1_ = 0, a2_ = 0, b1_ = 0;
};

TEST_F(CutMoveTest, EachCutIsToldApartAndTheSaveAfterItKeepsEveryEntry) {
  env_.RecordWrites(kDrive);
  ASSERT_TRUE(engine_.MoveEntry(x_, b_).ok());
  ASSERT_TRUE(engine_.SaveStore().ok());
  // One record per step: marked, ends its old list (three steps), linked
  // into the new list, unlinked from the old, its Parent.
  ASSERT_EQ(env_.RecordedWrites(kDrive), 7u);

  struct Case {
    std::size_t writes;
    bool half_done;
    std::vector<int> a;  // A's entries after the mount, in order
    std::vector<int> b;
  };
  const Case cases[] = {
      {0, false, {a1_, x_, a2_}, {b1_}}, {1, true, {a1_, x_, a2_}, {b1_}},  // marked
      {2, true, {a1_, x_, a2_}, {b1_}},  // A's list runs back onto X
      {3, true, {a1_, a2_, x_}, {b1_}},  // ... and from X onto a2
      {4, true, {a1_, a2_, x_}, {b1_}},  // X ends A
      {5, true, {a1_, a2_}, {b1_, x_}},  // X ends A and B
      {6, true, {a1_, a2_}, {b1_, x_}},  // X in B, its Parent still A
      {7, false, {a1_, a2_}, {b1_, x_}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE("cut after " + std::to_string(c.writes) + " writes");
    TestEnv env;
    env.AddDrive(kDrive, 0);
    env.Bytes(kDrive) = env_.CutAt(kDrive, c.writes, 0);
    StoreEngine engine(&env);
    ASSERT_TRUE(engine.MountStore(kDrive, area_offset_, 0).ok());
    const std::vector<StoreProblem> problems = engine.CheckStore();
    int told = 0;
    for (const StoreProblem& p : problems) {
      EXPECT_TRUE(p.cut_move) << p.what;
      EXPECT_FALSE(p.leak);
      EXPECT_EQ(p.index, x_);
      told += p.cut_move ? 1 : 0;
    }
    EXPECT_EQ(told, c.half_done ? 1 : 0);
    EXPECT_FALSE(HasDamage(problems));
    EXPECT_EQ(engine.Children(a_), c.a);
    EXPECT_EQ(engine.Children(b_), c.b);
    EXPECT_EQ(engine.Children(x_), std::vector<int>{x1_});

    // fsck --repair: reclaim (nothing here) and save.
    int records = 0;
    int64_t blocks = 0;
    ASSERT_TRUE(engine.ReclaimLeaks(&records, &blocks).ok());
    EXPECT_EQ(records, 0);
    EXPECT_EQ(blocks, 0);
    ASSERT_TRUE(engine.SaveStore().ok());
    EXPECT_TRUE(engine.CheckStore().empty());
    StoreEngine again(&env);
    ASSERT_TRUE(again.MountStore(kDrive, area_offset_, 0).ok());
    EXPECT_TRUE(again.CheckStore().empty());
    EXPECT_EQ(again.Children(a_), c.a);
    EXPECT_EQ(again.Children(b_), c.b);
    const int folder = c.b.back() == x_ ? b_ : a_;
    EXPECT_EQ(again.Record(x_).Parent, folder);
    EXPECT_EQ(again.Children(x_), std::vector<int>{x1_});
  }
}

// The same states made by hand on a store without the mark are damage, as
// before: only a move the save marked is finished.
TEST_F(CutMoveTest, AnUnmarkedEntryInTwoListsIsDamage) {
  EntryRecord b1 = engine_.Record(b1_);
  b1.NextSibling = static_cast<int16_t>(a2_);  // a2 ends A and B
  ASSERT_TRUE(engine_.PutRecord(b1_, b1).ok());
  ASSERT_TRUE(engine_.SaveStore().ok());
  StoreEngine again(&env_);
  ASSERT_TRUE(again.MountStore(kDrive, area_offset_, 0).ok());
  EXPECT_TRUE(HasDamage(again.CheckStore()));
}

}  // namespace
}  // namespace tovek
