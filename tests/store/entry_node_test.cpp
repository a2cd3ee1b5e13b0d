// The node tree: order, searches, sizes and release of very wide and very
// deep trees.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "store/EntryNode.h"

namespace tovek {
namespace {

EntryNode* Add(EntryNode* parent, const std::string& path, uint16_t kind, int64_t size = 0) {
  auto n = std::make_unique<EntryNode>();
  n->path = path;
  n->kind = kind;
  n->size = size;
  return parent->AppendChild(std::move(n));
}

// root: a (10), d/ { b (20), e/ { c (5) } }, dup (1), dup/ (folder)
class EntryNodeTest : public ::testing::Test {
 protected:
  void SetUp() override {
    root_.path = "/m";
    root_.kind = 2;
    a_ = Add(&root_, "/m/a", 1, 10);
    d_ = Add(&root_, "/m/d", 2);
    b_ = Add(d_, "/m/d/b", 1, 20);
    e_ = Add(d_, "/m/d/e", 2);
    c_ = Add(e_, "/m/d/e/c", 1, 5);
    dup1_ = Add(&root_, "/m/dup", 1, 1);
    dup2_ = Add(&root_, "/m/dup", 2);
  }
  EntryNode root_;
  EntryNode *a_, *d_, *b_, *e_, *c_, *dup1_, *dup2_;
};

TEST_F(EntryNodeTest, AppendChildKeepsOrderAndSetsParent) {
  EXPECT_EQ(root_.first_child, a_);
  EXPECT_EQ(a_->next_sibling, d_);
  EXPECT_EQ(d_->next_sibling, dup1_);
  EXPECT_EQ(dup2_->next_sibling, nullptr);
  EXPECT_EQ(c_->parent, e_);
  EXPECT_EQ(d_->parent, &root_);
}

TEST_F(EntryNodeTest, FindNodeSearchesTheWholeSubtreeDepthFirst) {
  struct Case {
    std::string path;
    EntryNode* expected;
  } cases[] = {
      {"/m/a", a_}, {"/m/d/e/c", c_}, {"/m/d/b", b_}, {"/m/dup", dup1_},  // the first in list order
  };
  for (const Case& c : cases) {
    EntryNode* found = nullptr;
    EXPECT_TRUE(FindNode(&root_, c.path, &found)) << c.path;
    EXPECT_EQ(found, c.expected) << c.path;
  }
  for (const char* missing : {"/m/A", "/m/d/e/C", "/m", "/m/d/e/c/", ""}) {
    EntryNode* found = nullptr;
    EXPECT_FALSE(FindNode(&root_, missing, &found)) << missing;
    EXPECT_EQ(found, nullptr);
  }
  EntryNode* found = nullptr;
  EXPECT_FALSE(FindNode(nullptr, "/m/a", &found));
  // A search below a subtree does not wander into the subtree's siblings.
  EXPECT_FALSE(FindNode(e_, "/m/dup", &found));
}

TEST_F(EntryNodeTest, FindChildNodeLooksAtDirectChildrenOnly) {
  EntryNode* found = nullptr;
  EXPECT_TRUE(FindChildNode(&root_, &found, "/m/d"));
  EXPECT_EQ(found, d_);
  found = nullptr;
  EXPECT_TRUE(FindChildNode(&root_, &found, "/m/dup"));
  EXPECT_EQ(found, dup1_);
  found = nullptr;
  EXPECT_FALSE(FindChildNode(&root_, &found, "/m/d/e/c"));
  EXPECT_FALSE(FindChildNode(&root_, &found, "/m/D"));
  EXPECT_EQ(found, nullptr);
  EXPECT_FALSE(FindChildNode(nullptr, &found, "/m/d"));
}

TEST_F(EntryNodeTest, NodeTreeSizeAddsFileSizesBelowANode) {
  EXPECT_EQ(NodeTreeSize(d_), 25);
  EXPECT_EQ(NodeTreeSize(&root_), 36);
  EXPECT_EQ(NodeTreeSize(dup2_), 0);
  EXPECT_EQ(NodeTreeSize(nullptr), 255);
  // Sizes from a damaged table do not overflow the sum.
  Add(dup2_, "/m/dup/huge", 1, INT64_MAX);
  Add(dup2_, "/m/dup/huge2", 1, INT64_MAX);
  EXPECT_EQ(NodeTreeSize(dup2_), INT64_MAX);
}

TEST_F(EntryNodeTest, FreeNodeChildrenReleasesBelowAndKeepsTheNode) {
  FreeNodeChildren(d_);
  EXPECT_EQ(d_->first_child, nullptr);
  EntryNode* found = nullptr;
  EXPECT_FALSE(FindNode(&root_, "/m/d/e/c", &found));
  EXPECT_EQ(NodeTreeSize(&root_), 11);
  EXPECT_EQ(d_->next_sibling, dup1_);
  // Children can be attached again afterwards.
  Add(d_, "/m/d/new", 1, 7);
  EXPECT_EQ(NodeTreeSize(d_), 7);
}

TEST(EntryNodeShapes, WideAndDeepTreesAreReleasedWithoutRecursion) {
  // A damaged store can give 12288 siblings or a chain 12288 deep; the
  // latter, many times over, would overflow the stack of a recursive walk.
  auto wide = std::make_unique<EntryNode>();
  EntryNode* last = nullptr;
  for (int i = 0; i < 12288; ++i) {
    auto n = std::make_unique<EntryNode>();
    n->kind = 1;
    n->size = 1;
    n->parent = wide.get();
    EntryNode* raw = n.release();
    (last ? last->next_sibling : wide->first_child) = raw;
    last = raw;
  }
  EXPECT_EQ(NodeTreeSize(wide.get()), 12288);
  wide.reset();

  auto deep = std::make_unique<EntryNode>();
  EntryNode* tip = deep.get();
  for (int i = 0; i < 200000; ++i) {
    auto n = std::make_unique<EntryNode>();
    n->kind = 2;
    n->path = std::to_string(i);
    n->parent = tip;
    tip->first_child = n.release();
    tip = tip->first_child;
  }
  tip->kind = 1;
  tip->size = 3;
  EntryNode* found = nullptr;
  EXPECT_TRUE(FindNode(deep.get(), "199999", &found));
  EXPECT_EQ(found, tip);
  EXPECT_EQ(NodeTreeSize(deep.get()), 3);
  deep.reset();
}

}  // namespace
}  // namespace tovek
