// Renaming and moving entries inside the store.  A rename rewrites one
// record's name; a move unlinks one record from its folder's list and
// links it as the last entry of another.  Both change memory only; the
// caller's SaveStore brings them to the disk.
#include "store/LocalName.h"
#include "store/StoreEngine.h"

namespace tovek {

int StoreEngine::RenameEntry(int index, const std::string& new_name) {
  ClearError();
  if (index == kRootIndex) {
    last_error_ = "the root folder has no name to change";
    return kFailed;
  }
  if (!InRange(index) || record_map_[static_cast<std::size_t>(index)] != 1) {
    last_error_ = "no such entry in the store";
    return kFailed;
  }
  EntryRecord renamed = records_[index];
  if (!SetStoredName(new_name, &renamed)) {
    SetNameError(new_name);
    return kFailed;
  }
  records_[index] = renamed;
  return kDone;
}

bool StoreEngine::UnlinkFromParent(int index) {
  const int parent = records_[index].Parent;
  if (!InRange(parent)) return false;
  int previous = 0;
  int i = records_[parent].FirstChild;
  for (int steps = 0; InRange(i) && i != index && steps < kRecordCount; ++steps) {
    previous = i;
    i = records_[i].NextSibling;
  }
  if (i != index) return false;
  const int16_t next = InRange(records_[index].NextSibling) ? records_[index].NextSibling
                                                             : int16_t{0};
  if (previous != 0) {
    records_[previous].NextSibling = next;
  } else {
    records_[parent].FirstChild = next;
  }
  records_[index].NextSibling = 0;
  return true;
}

int StoreEngine::MoveEntry(int index, int folder) {
  ClearError();
  if (index == kRootIndex) {
    last_error_ = "the root folder cannot be moved";
    return kFailed;
  }
  if (!InRange(index) || record_map_[static_cast<std::size_t>(index)] != 1) {
    last_error_ = "no such entry in the store";
    return kFailed;
  }
  const bool is_folder =
      folder == kRootIndex ||
      (InRange(folder) && records_[folder].Kind == kKindFolder &&
       record_map_[static_cast<std::size_t>(folder)] == 1);
  if (!is_folder) {
    last_error_ = "the destination is not a folder";
    return kFailed;
  }
  if (records_[index].Parent == folder) return kDone;
  // The destination's chain of parents must reach the root without passing
  // the entry: otherwise the entry would hold itself.
  int steps = 0;
  for (int p = folder; p != kRootIndex; p = records_[p].Parent) {
    if (p == index) {
      last_error_ = "a folder cannot be moved into itself or into a folder below it";
      return kFailed;
    }
    if (!InRange(p) || ++steps > kRecordCount) {
      last_error_ = "the destination's chain of folders is damaged";
      return kFailed;
    }
  }
  // The destination's last entry; a damaged list is not extended.
  int tail = 0;
  steps = 0;
  for (int i = records_[folder].FirstChild; i != 0; i = records_[i].NextSibling) {
    if (!InRange(i) || i == index || ++steps > kRecordCount) {
      last_error_ = "the destination folder's entry list is damaged";
      return kFailed;
    }
    tail = i;
  }
  if (!UnlinkFromParent(index)) {
    last_error_ = "the entry is not in its folder's list (the store is damaged)";
    return kFailed;
  }
  records_[index].Parent = static_cast<int16_t>(folder);
  if (tail == 0) {
    records_[folder].FirstChild = static_cast<int16_t>(index);
  } else {
    records_[tail].NextSibling = static_cast<int16_t>(index);
  }
  return kDone;
}

}  // namespace tovek
