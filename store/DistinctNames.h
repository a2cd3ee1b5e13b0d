// Names are not unique inside a stored folder.  Wherever the entries of
// one folder must become distinct local names (an export, the mounted
// folder), the first entry of a name keeps it and each later one is called
// "name (2)", "name (3)" and so on, the number before a file's extension
// ("a (2).txt").  This file holds that one rule.
#ifndef TOVEK_STORE_DISTINCT_NAMES_H_
#define TOVEK_STORE_DISTINCT_NAMES_H_

#include <string>
#include <vector>

namespace tovek {

class StoreEngine;

// name with " (n)" added: before the last "." of a file's name when that
// dot is neither its first nor its last character, otherwise at the end;
// the name is cut first (FitLocalName) when the result would be too long
// for a local file name.
std::string NumberedName(const std::string& name, int n, bool file);

// Distinct names for a folder's entries in list order: names[i] stays when
// it is the first entry of that name; a later one takes the lowest
// NumberedName that no entry of the folder bears and no earlier entry was
// given, so an entry whose own name is "a (2).txt" keeps it.
std::vector<std::string> DistinctNames(const std::vector<std::string>& names,
                                       const std::vector<bool>& is_file);

// The folder's entries (list order, as StoreEngine::Children) in
// *children and their distinct local names (LocalName, then the rule above).
std::vector<std::string> DistinctChildNames(const StoreEngine& engine, int folder,
                                            std::vector<int>* children);

}  // namespace tovek

#endif  // TOVEK_STORE_DISTINCT_NAMES_H_
