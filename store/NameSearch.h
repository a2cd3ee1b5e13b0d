// Finding entries by a part of their name in the node tree the engine
// builds (the whole store, held in memory), for the program's "Find in
// disk".  The names searched are the entries' local names, the ones the
// window shows, so every match can be found again in the views.
#ifndef TOVEK_STORE_NAME_SEARCH_H_
#define TOVEK_STORE_NAME_SEARCH_H_

#include <string_view>
#include <vector>

#include "store/EntryNode.h"

namespace tovek {

// The nodes below root (root itself left out) whose name, the last
// component of their path, contains part, in depth-first list order.
// Letters A to Z match either case; every other character (UTF-8) matches
// only itself.  An empty part matches nothing.  Walks without recursion,
// so any depth is safe.
std::vector<const EntryNode*> FindNodesByName(const EntryNode& root, std::string_view part);

}  // namespace tovek

#endif  // TOVEK_STORE_NAME_SEARCH_H_
