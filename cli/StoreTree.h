// StoreTree: a read-only view of the mounted record table for the
// command-line tool.  The table is outside input, so every walk here is
// bounded: links out of range and links back to a record already seen end
// a list instead of looping, which keeps ls, tree, cat and export usable on
// a damaged store.
#ifndef TOVEK_CLI_STORE_TREE_H_
#define TOVEK_CLI_STORE_TREE_H_

#include <functional>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "store/StoreEngine.h"

namespace tovek {

class StoreTree {
 public:
  explicit StoreTree(const StoreEngine& engine) : engine_(engine) {}

  bool IsFolder(int index) const;
  int64_t Size(int index) const;
  // The name as the computer sees it (LocalName), made distinct within its
  // folder as an export and a mount make it ("a (2).txt" for the second
  // "a.txt", see store/DistinctNames.h): what paths match against.
  std::string Name(int index) const;
  // The folder's entries in list order.
  std::vector<int> Children(int folder) const;
  // The folder's entries in list order with their distinct names.
  std::vector<std::pair<int, std::string>> Entries(int folder) const;
  // "/A/b.txt" -> its record index (1 for "/").  False with *error set.
  bool Resolve(const std::string& path, int* index, std::string* error) const;
  // The entry of folder listed under that distinct name, else the first
  // whose whole stored name it is, or 0.
  int FindChild(int folder, const std::string& name) const;
  // Visits every entry below folder, depth first in list order; each
  // record at most once.  visit(index, depth) with depth 1 for the
  // folder's own entries.
  void Walk(int folder, const std::function<void(int, int)>& visit) const;
  // Walk, with each entry's distinct name.
  void WalkNamed(int folder, const std::function<void(int, int, const std::string&)>& visit) const;
  // Sum of the sizes of the files below folder (or the file itself);
  // negative sizes count as 0 and the sum saturates at the int64 limit.
  int64_t TotalSize(int index) const;

 private:
  const StoreEngine& engine_;
};

}  // namespace tovek

#endif  // TOVEK_CLI_STORE_TREE_H_
