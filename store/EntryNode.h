// The node tree that BuildEntryTree hands to the user interface: one node per
// stored entry, carrying the entry's path in the local mirror.  A node owns
// its children; the user interface owns the root.
#ifndef TOVEK_STORE_ENTRY_NODE_H_
#define TOVEK_STORE_ENTRY_NODE_H_

#include <cstdint>
#include <memory>
#include <string>

namespace tovek {

struct EntryNode {
  int index = 0;                      // record index
  std::string path;                   // full path in the local mirror (UTF-8, "/")
  EntryNode* parent = nullptr;        // none for the root node
  EntryNode* first_child = nullptr;   // owned
  EntryNode* next_sibling = nullptr;  // owned by the parent's list
  uint16_t kind = 0;                  // 1 file, 2 folder
  int64_t size = 0;                   // file length; 0 for folders

  EntryNode() = default;
  EntryNode(const EntryNode&) = delete;
  EntryNode& operator=(const EntryNode&) = delete;
  ~EntryNode();  // releases every node below (iteratively: no deep recursion)

  // Appends child at the end of this node's list and takes ownership.
  EntryNode* AppendChild(std::unique_ptr<EntryNode> child);
};

using EntryNodePtr = std::unique_ptr<EntryNode>;

// Searches the whole subtree below node (depth first, list order) for a
// node whose path equals path exactly.  true when found (*result set).
bool FindNode(const EntryNode* node, const std::string& path, EntryNode** result);
// Searches only node's direct children.  true when found (*result set).
bool FindChildNode(const EntryNode* node, EntryNode** result, const std::string& path);
// Sum of the sizes of all file nodes below node; 255 for a missing node.
int64_t NodeTreeSize(const EntryNode* node);
// Releases every node below node and sets its first child to none.
void FreeNodeChildren(EntryNode* node);

}  // namespace tovek

#endif  // TOVEK_STORE_ENTRY_NODE_H_
