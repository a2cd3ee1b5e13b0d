// Renaming and moving entries inside the store.  A rename rewrites one
// record's name; a move unlinks one record from its folder's list and
// links it as the last entry of another.  Both change memory only; the
// caller's SaveStore brings them to the disk.
#include "store/LocalName.h"
#include "store/StoreEngine.h"

namespace tovek {

Status StoreEngine::RenameEntry(int index, const std::string& new_name) {
  if (index == kRootIndex) return Status::Refused("the root folder has no name to change");
  if (!InRange(index) || record_map_[static_cast<std::size_t>(index)] != 1) {
    return Status::NotFound("no such entry in the store");
  }
  EntryRecord renamed = records_[index];
  if (!SetStoredName(new_name, &renamed)) {
    return Status::Failure(FailureKind::kName, StoredNameProblem(new_name));
  }
  records_[index] = renamed;
  return Status::Ok();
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
  const int16_t next =
      InRange(records_[index].NextSibling) ? records_[index].NextSibling : int16_t{0};
  if (previous != 0) {
    records_[previous].NextSibling = next;
  } else {
    records_[parent].FirstChild = next;
  }
  records_[index].NextSibling = 0;
  return true;
}

Status StoreEngine::MoveEntry(int index, int folder) {
  if (index == kRootIndex) return Status::Refused("the root folder cannot be moved");
  if (!InRange(index) || record_map_[static_cast<std::size_t>(index)] != 1) {
    return Status::NotFound("no such entry in the store");
  }
  const bool is_folder =
      folder == kRootIndex || (InRange(folder) && records_[folder].Kind == kKindFolder &&
                               record_map_[static_cast<std::size_t>(folder)] == 1);
  if (!is_folder) return Status::Refused("the destination is not a folder");
  if (records_[index].Parent == folder) return Status::Ok();
  // The destination's chain of parents must reach the root without passing
  // the entry: otherwise the entry would hold itself.
  int steps = 0;
  for (int p = folder; p != kRootIndex; p = records_[p].Parent) {
    if (p == index) {
      return Status::Refused("a folder cannot be moved into itself or into a folder below it");
    }
    if (!InRange(p) || ++steps > kRecordCount) {
      return Status::Damaged("the destination's chain of folders is damaged");
    }
  }
  // The destination's last entry; a damaged list is not extended.
  int tail = 0;
  steps = 0;
  for (int i = records_[folder].FirstChild; i != 0; i = records_[i].NextSibling) {
    if (!InRange(i) || i == index || ++steps > kRecordCount) {
      return Status::Damaged("the destination folder's entry list is damaged");
    }
    tail = i;
  }
  if (!UnlinkFromParent(index)) {
    return Status::Damaged("the entry is not in its folder's list (the store is damaged)");
  }
  records_[index].Parent = static_cast<int16_t>(folder);
  if (tail == 0) {
    records_[folder].FirstChild = static_cast<int16_t>(index);
  } else {
    records_[tail].NextSibling = static_cast<int16_t>(index);
  }
  return Status::Ok();
}

}  // namespace tovek
