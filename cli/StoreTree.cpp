/*
 * Turns the engine's numbered records into named paths and bounded walks. Entries pairs each child
 * with its distinct name, and Name, FindChild and WalkNamed all build on it, so a listed name can
 * be used in a path. Resolve descends one FindChild per path part, while TotalSize sums over Walk.
 * Nothing is cached: each call reads the engine again.
 */
#include "cli/StoreTree.h"

#include <algorithm>

#include "store/DistinctNames.h"
#include "store/LocalName.h"

namespace tovek {

bool StoreTree::IsFolder(int index) const {
  return index == kRootIndex || engine_.Record(index).Kind == kKindFolder;
}

int64_t StoreTree::Size(int index) const { return engine_.Record(index).Size; }

std::string StoreTree::Name(int index) const {
  if (index == kRootIndex) return "/";
  const int parent = engine_.Record(index).Parent;
  // A parent link out of range, or a parent that does not list this record, falls through to the
  // plain local name, without a distinguishing number.
  if (parent >= 1 && parent < kRecordCount) {
    for (const auto& [child, name] : Entries(parent)) {
      if (child == index) return name;
    }
  }
  return LocalName(engine_.Record(index), index);
}

std::vector<int> StoreTree::Children(int folder) const {
  if (!IsFolder(folder)) return {};
  return engine_.Children(folder);
}

std::vector<std::pair<int, std::string>> StoreTree::Entries(int folder) const {
  if (!IsFolder(folder)) return {};
  std::vector<int> children;
  std::vector<std::string> names = DistinctChildNames(engine_, folder, &children);
  std::vector<std::pair<int, std::string>> entries;
  entries.reserve(children.size());
  for (std::size_t i = 0; i < children.size(); ++i) {
    entries.emplace_back(children[i], std::move(names[i]));
  }
  return entries;
}

int StoreTree::FindChild(int folder, const std::string& name) const {
  const std::vector<std::pair<int, std::string>> entries = Entries(folder);
  // Listed names are tried over the whole folder first, so a stored name further up the list
  // cannot shadow an exact match.
  for (const auto& [child, child_name] : entries) {
    if (child_name == name) return child;
  }
  // A name too long for a local file is listed cut; its whole stored name
  // still reaches the first entry that bears it.
  std::string stored;
  for (const auto& entry : entries) {
    if (StoredName(engine_.Record(entry.first), &stored) && stored == name) return entry.first;
  }
  return 0;
}

bool StoreTree::Resolve(const std::string& path, int* index, std::string* error) const {
  if (path.empty() || path[0] != '/') {
    *error = "store paths start with /";
    return false;
  }
  int current = kRootIndex;
  std::size_t start = 1;
  while (start <= path.size()) {
    std::size_t end = path.find('/', start);
    if (end == std::string::npos) end = path.size();
    const std::string part = path.substr(start, end - start);
    start = end + 1;
    // Empty parts and "." stay in the same folder, so "/A//b/" and "/A/./b" both resolve like
    // "/A/b".
    if (part.empty() || part == ".") continue;
    if (part == "..") {
      *error = "\"..\" is not allowed in store paths";
      return false;
    }
    if (!IsFolder(current)) {
      *error = "Not a folder";
      return false;
    }
    current = FindChild(current, part);
    // 0 is FindChild's "not found", never a record; *index is left untouched on every failure.
    if (current == 0) {
      *error = "No such file or folder";
      return false;
    }
  }
  *index = current;
  return true;
}

void StoreTree::Walk(int folder, const std::function<void(int, int)>& visit) const {
  WalkNamed(folder, [&](int index, int depth, const std::string&) { visit(index, depth); });
}

void StoreTree::WalkNamed(int folder,
                          const std::function<void(int, int, const std::string&)>& visit) const {
  // An explicit stack: a damaged table may nest thousands of levels deep.
  struct Frame {
    std::vector<std::pair<int, std::string>> entries;
    std::size_t next;
  };
  // Holds the starting folder from the outset, so a link back to it is not visited as its own
  // descendant.
  std::set<int> seen{folder};
  std::vector<Frame> stack;
  stack.push_back({Entries(folder), 0});
  while (!stack.empty()) {
    Frame& top = stack.back();
    if (top.next == top.entries.size()) {
      stack.pop_back();
      continue;
    }
    const int child = top.entries[top.next].first;
    // Copied and stepped past before visit and the push below: the push may move the frames, and
    // the walk must resume at the next sibling.
    const std::string name = top.entries[top.next++].second;
    if (!seen.insert(child).second) continue;
    // Taken before the child's own frame is pushed: with only the starting folder on the stack,
    // its entries get depth 1.
    const int depth = static_cast<int>(stack.size());
    visit(child, depth, name);
    if (IsFolder(child)) stack.push_back({Entries(child), 0});  // top is no longer valid
  }
}

int64_t StoreTree::TotalSize(int index) const {
  if (!IsFolder(index)) return std::max<int64_t>(0, Size(index));
  int64_t total = 0;
  Walk(index, [&](int child, int) {
    if (!IsFolder(child) && Size(child) > 0) total = SaturatingAdd(total, Size(child));
  });
  return total;
}

}  // namespace tovek
