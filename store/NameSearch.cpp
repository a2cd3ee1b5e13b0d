/*
 * Searches the node tree for names that contain a text, ignoring ASCII case. FindNodesByName folds
 * the text once, then steps through the tree with NextNode, which needs no stack because it climbs
 * back by the parent links.
 */
#include "store/NameSearch.h"

#include <algorithm>
#include <string>

namespace tovek {

namespace {

char FoldAscii(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

std::string Folded(std::string_view text) {
  std::string folded(text);
  std::transform(folded.begin(), folded.end(), folded.begin(), FoldAscii);
  return folded;
}

// The name of a node: what follows the last "/" of its path.
std::string_view NodeName(const EntryNode& node) {
  const std::string_view path = node.path;
  const std::size_t slash = path.rfind('/');
  return slash == std::string_view::npos ? path : path.substr(slash + 1);
}

bool ContainsFolded(std::string_view name, const std::string& folded_part) {
  // Folds only the name's side, so folded_part must already be folded: a raw "Ab" would never
  // match.
  const auto equal = [](char a, char b) { return FoldAscii(a) == b; };
  return std::search(name.begin(), name.end(), folded_part.begin(), folded_part.end(), equal) !=
         name.end();
}

// The node after node in depth-first list order below root; none at the end.
const EntryNode* NextNode(const EntryNode* node, const EntryNode* root) {
  if (node->first_child != nullptr) return node->first_child;
  // Stops at root before looking at its siblings, so the walk stays inside the subtree.
  for (; node != root; node = node->parent) {
    if (node->next_sibling != nullptr) return node->next_sibling;
  }
  return nullptr;
}

}  // namespace

std::vector<const EntryNode*> FindNodesByName(const EntryNode& root, std::string_view part) {
  std::vector<const EntryNode*> found;
  // std::search finds an empty pattern at once, so without this every node would match.
  if (part.empty()) return found;
  const std::string folded_part = Folded(part);
  for (const EntryNode* node = NextNode(&root, &root); node != nullptr;
       node = NextNode(node, &root)) {
    if (ContainsFolded(NodeName(*node), folded_part)) found.push_back(node);
  }
  return found;
}

}  // namespace tovek
