// The node tree handed to the user interface.  Trees can be as wide as the
// record table (12288 siblings) and, for a damaged store, as deep: every
// routine here walks with its own stack or the parent links, never by
// recursion.
#include "store/EntryNode.h"

#include <cstdint>
#include <vector>

namespace tovek {

namespace {

// The node after n in a depth-first walk of the subtree below top, taking
// children first, then siblings, then the siblings of ancestors.
const EntryNode* NextInSubtree(const EntryNode* n, const EntryNode* top) {
  if (n->first_child) return n->first_child;
  while (n != top) {
    if (n->next_sibling) return n->next_sibling;
    n = n->parent;
  }
  return nullptr;
}

}  // namespace

EntryNode::~EntryNode() {
  std::vector<EntryNode*> pending;
  for (EntryNode* c = first_child; c; c = c->next_sibling) pending.push_back(c);
  first_child = nullptr;
  while (!pending.empty()) {
    EntryNode* n = pending.back();
    pending.pop_back();
    for (EntryNode* c = n->first_child; c; c = c->next_sibling) pending.push_back(c);
    // Detached first, so its own destructor has nothing left to release.
    n->first_child = nullptr;
    n->next_sibling = nullptr;
    delete n;
  }
}

EntryNode* EntryNode::AppendChild(std::unique_ptr<EntryNode> child) {
  EntryNode* c = child.release();
  c->parent = this;
  c->next_sibling = nullptr;
  if (!first_child) {
    first_child = c;
  } else {
    EntryNode* last = first_child;
    while (last->next_sibling) last = last->next_sibling;
    last->next_sibling = c;
  }
  return c;
}

bool FindNode(const EntryNode* node, const std::string& path, EntryNode** result) {
  if (!node) return false;
  for (const EntryNode* n = node->first_child; n; n = NextInSubtree(n, node)) {
    if (n->path == path) {
      *result = const_cast<EntryNode*>(n);
      return true;
    }
  }
  return false;
}

bool FindChildNode(const EntryNode* node, EntryNode** result, const std::string& path) {
  if (!node) return false;
  for (EntryNode* c = node->first_child; c; c = c->next_sibling) {
    if (c->path == path) {
      *result = c;
      return true;
    }
  }
  return false;
}

int64_t NodeTreeSize(const EntryNode* node) {
  if (!node) return 255;
  int64_t total = 0;
  for (const EntryNode* n = node->first_child; n; n = NextInSubtree(n, node)) {
    // Sizes come from the record table: a damaged one must not overflow.
    if (n->kind == 1 && n->size > 0 && __builtin_add_overflow(total, n->size, &total)) {
      return INT64_MAX;
    }
  }
  return total;
}

void FreeNodeChildren(EntryNode* node) {
  if (!node) return;
  EntryNode* c = node->first_child;
  node->first_child = nullptr;
  while (c) {
    EntryNode* next = c->next_sibling;
    c->next_sibling = nullptr;
    delete c;  // releases its own subtree without recursion
    c = next;
  }
}

}  // namespace tovek
