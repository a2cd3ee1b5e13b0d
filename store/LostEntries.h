// Lost entries: records that no list reaches from the root but that still
// hold something a user made.  A cut in the middle of a save (a move whose
// old list was written before its new one, for example) can leave a file or
// a whole folder reachable from nowhere.  Such a record is not a leak:
// repair gives it a place again (StoreEngine::ReclaimLeaks puts it in a
// folder "Recovered" at the root) and frees only what holds nothing.
//
// A lost entry is a taken, unreachable record that is sound on its own:
//  - a file (kind 1) whose contents lie inside the data area, whose blocks
//    are all marked in use, and no block of which belongs to a reachable
//    file or to a second unreachable one;
//  - a folder (kind 2) without a size or data offset.
// A lost folder keeps the entries of its own list that are lost entries
// themselves (list links in range, to unreachable records whose parent
// link names the folder, each once); its list ends at the first link that
// is not such, and what lies past that end is found on its own.  The tops
// of the lost trees are the lost entries that no lost folder keeps (in a
// ring of folders each listing the next, the lowest index becomes a top).
#ifndef TOVEK_STORE_LOST_ENTRIES_H_
#define TOVEK_STORE_LOST_ENTRIES_H_

#include <cstdint>
#include <map>
#include <vector>

namespace tovek {

class StoreEngine;

struct LostEntries {
  // The tops of the lost trees in index order, and how many lost entries
  // hang below each.
  std::vector<int> tops;
  std::vector<int> below;
  // Every lost folder's kept entries, in list order (empty lists left out).
  std::map<int, std::vector<int>> kept;
  // lost[i]: record i is a lost entry (tops and what hangs below them).
  // Empty when nothing is lost.
  std::vector<bool> lost;
  // The sizes of the lost files, added up.
  int64_t bytes = 0;

  bool Holds(int index) const { return !lost.empty() && lost[static_cast<std::size_t>(index)]; }
};

// The lost entries of the mounted store.  reached[i] tells which records the
// lists reach from the root (kRecordCount entries).
LostEntries FindLostEntries(const StoreEngine& engine, const std::vector<bool>& reached);

}  // namespace tovek

#endif  // TOVEK_STORE_LOST_ENTRIES_H_
