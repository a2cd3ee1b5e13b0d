/*
 * Turns a folder's names, which may repeat, into local names that all differ. DistinctChildNames
 * gathers the children and their local names, DistinctNames settles the repeats in one pass, and
 * NumberedName builds each candidate. The vectors run in parallel: position i means the same entry
 * in the names, the flags and the result.
 */
#include "store/DistinctNames.h"

#include <unordered_map>
#include <unordered_set>

#include "store/LocalName.h"
#include "store/StoreEngine.h"

namespace tovek {

std::string NumberedName(const std::string& name, int n, bool file) {
  const std::string number = " (" + std::to_string(n) + ")";
  const std::string fitted = FitLocalName(name, file, number.size());
  // The dot is looked up in the cut name, since the cut may have moved it.
  const std::size_t dot = ExtensionStart(fitted, file);
  if (dot == std::string::npos) return fitted + number;
  return fitted.substr(0, dot) + number + fitted.substr(dot);
}

std::vector<std::string> DistinctNames(const std::vector<std::string>& names,
                                       const std::vector<bool>& is_file) {
  // Every name an entry bears is reserved for its first bearer.
  std::unordered_set<std::string> taken(names.begin(), names.end());
  std::unordered_set<std::string> given;
  std::unordered_map<std::string, int> next;  // next number to try per name
  std::vector<std::string> out;
  out.reserve(names.size());
  for (std::size_t i = 0; i < names.size(); ++i) {
    const std::string& name = names[i];
    if (given.insert(name).second) {
      out.push_back(name);
      continue;
    }
    const bool file = i < is_file.size() && is_file[i];
    // The counter is kept per name, so many repeats do not each start again at 2. For "a.txt",
    // "a.txt", "a (2).txt", "a.txt" the second entry finds 2 reserved and takes "a (3).txt", the
    // third keeps its name, and the fourth starts at 4.
    int& n = next.try_emplace(name, 2).first->second;
    std::string candidate = NumberedName(name, n, file);
    while (taken.count(candidate) != 0 || given.count(candidate) != 0) {
      candidate = NumberedName(name, ++n, file);
    }
    ++n;
    given.insert(candidate);
    out.push_back(std::move(candidate));
  }
  return out;
}

std::vector<std::string> DistinctChildNames(const StoreEngine& engine, int folder,
                                            std::vector<int>* children) {
  *children = engine.Children(folder);
  std::vector<std::string> names;
  std::vector<bool> is_file;
  names.reserve(children->size());
  is_file.reserve(children->size());
  for (int child : *children) {
    const EntryRecord& r = engine.Record(child);
    names.push_back(LocalName(r, child));
    is_file.push_back(r.Kind != kKindFolder);
  }
  return DistinctNames(names, is_file);
}

}  // namespace tovek
