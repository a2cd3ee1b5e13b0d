// Files whose contents are replaced as a whole: a new run is imported from
// a local file, then takes the old entry's place in its folder's list, so
// the folder's order (and with it the names DistinctNames gives) stays.
#include "store/FileImporter.h"
#include "store/LocalName.h"
#include "store/StoreEngine.h"

namespace tovek {

Status StoreEngine::NewFileRecord(int folder, const std::string& name, EntryRecord* record) {
  const bool folder_ok =
      folder == kRootIndex || (InRange(folder) && records_[folder].Kind == kKindFolder &&
                               record_map_[static_cast<std::size_t>(folder)] == 1);
  if (!folder_ok) return Status::Refused("the parent is not a folder");
  if (!SetStoredName(name, record)) return Status::Failure(FailureKind::kName, StoredNameProblem(name));
  return Status::Ok();
}

Status StoreEngine::ImportFileAs(int folder, const std::string& local_path,
                                 const std::string& name, int* index) {
  EntryRecord record{};
  if (Status s = NewFileRecord(folder, name, &record); !s.ok()) return s;
  FileImporter* importer = Importer();
  if (!importer) return Status::Failure(FailureKind::kOther, "out of memory");
  return importer->ImportFile(folder, local_path, &record, index);
}

Status StoreEngine::AddFileOnRun(int folder, const std::string& name, int64_t size,
                                 int64_t data_offset, int* index) {
  EntryRecord record{};
  if (Status s = NewFileRecord(folder, name, &record); !s.ok()) return s;
  record.Kind = kKindFile;
  record.Size = size;
  record.DataOffset = data_offset;
  // The run must be one this engine handed out and lie inside the area.
  const int64_t first = data_offset / kBlockSize;
  const int64_t count = size / kBlockSize + (size % kBlockSize != 0 ? 1 : 0);
  bool run_ok = size >= 0 && data_offset >= 0 && data_offset % kBlockSize == 0 &&
                first + count <= AllocatableBlocks();
  for (int64_t b = first; run_ok && b < first + count; ++b) {
    run_ok = block_map_[static_cast<std::size_t>(b)] == kBlockUsed;
  }
  if (!run_ok) return Status::Refused("the file's run of blocks is not taken");
  return AddRecordOnRun(folder, &record, index);
}

Status StoreEngine::ReplaceEntry(int old_index, int fresh) {
  auto taken_file = [&](int i) {
    return i >= 2 && i < kRecordCount && record_map_[static_cast<std::size_t>(i)] == 1 &&
           records_[i].Kind == kKindFile;
  };
  if (!taken_file(old_index) || !taken_file(fresh) || old_index == fresh ||
      records_[old_index].Parent != records_[fresh].Parent) {
    return Status::Refused("the two entries are not files of one folder");
  }
  if (!UnlinkFromParent(fresh)) {
    return Status::Damaged("the new entry is not in its folder's list (the store is damaged)");
  }
  // fresh takes old's place: old's predecessor (or the folder) points at it.
  const int parent = records_[old_index].Parent;
  int previous = 0;
  int i = records_[parent].FirstChild;
  for (int steps = 0; InRange(i) && i != old_index && steps < kRecordCount; ++steps) {
    previous = i;
    i = records_[i].NextSibling;
  }
  if (i != old_index) {
    // old is not in the list: fresh goes back to the end, old stays.
    int tail = 0;
    for (int j = records_[parent].FirstChild, steps = 0; InRange(j) && steps < kRecordCount;
         j = records_[j].NextSibling, ++steps) {
      tail = j;
    }
    if (tail == 0) {
      records_[parent].FirstChild = static_cast<int16_t>(fresh);
    } else {
      records_[tail].NextSibling = static_cast<int16_t>(fresh);
    }
    return Status::Damaged("the old entry is not in its folder's list (the store is damaged)");
  }
  records_[fresh].NextSibling = records_[old_index].NextSibling;
  if (previous != 0) {
    records_[previous].NextSibling = static_cast<int16_t>(fresh);
  } else {
    records_[parent].FirstChild = static_cast<int16_t>(fresh);
  }
  // old is out of every list now: remove it as a childless entry of no list.
  records_[old_index].NextSibling = 0;
  records_[old_index].Parent = 0;
  return RemoveRecord(old_index);
}

void StoreEngine::BeginImportBatch() {
  if (FileImporter* importer = Importer()) importer->BeginBatch();
}

Status StoreEngine::EndImportBatch(TransferReport* report) {
  FileImporter* importer = Importer();
  return importer ? importer->EndBatch(report) : Status::Ok();
}

}  // namespace tovek
