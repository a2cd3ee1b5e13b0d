// Files whose contents are replaced as a whole: a new run is imported from
// a local file, then takes the old entry's place in its folder's list, so
// the folder's order (and with it the names DistinctNames gives) stays.

#include <cerrno>

#include "store/DistinctNames.h"
#include "store/FileImporter.h"
#include "store/LocalName.h"
#include "store/PathNames.h"
#include "store/StoreEngine.h"

namespace tovek {

// Checks the parent, then puts the name into the caller's record. Nothing in the store changes
// here, so a refusal needs no undoing. Kind, size and run are left to the caller or the importer.
Status StoreEngine::NewFileRecord(int folder, const std::string& name, EntryRecord* record) {
  const bool folder_ok =
      folder == kRootIndex || (InRange(folder) && records_[folder].Kind == kKindFolder &&
                               record_map_[static_cast<std::size_t>(folder)] == 1);
  if (!folder_ok) return Status::Refused("the parent is not a folder");
  if (!SetStoredName(name, record))
    return Status::Failure(FailureKind::kName, StoredNameProblem(name));
  return Status::Ok();
}

// Makes no search of its own for an entry already called name; ImportEntry is the one that does.
Status StoreEngine::ImportFileAs(int folder, const std::string& local_path, const std::string& name,
                                 int* index) {
  EntryRecord record{};
  if (Status s = NewFileRecord(folder, name, &record); !s.ok()) return s;
  FileImporter* importer = Importer();
  if (!importer) return Status::Failure(FailureKind::kOther, "out of memory");
  return importer->ImportFile(folder, local_path, &record, index);
}

// Adds a file whose contents already lie in taken blocks: it checks the run and links a record to
// it, and copies no bytes itself.
Status StoreEngine::AddFileOnRun(int folder, const std::string& name, int64_t size,
                                 int64_t data_offset, int* index) {
  EntryRecord record{};
  if (Status s = NewFileRecord(folder, name, &record); !s.ok()) return s;
  record.Kind = kKindFile;
  record.Size = size;
  record.DataOffset = data_offset;
  // The run must be one this engine handed out and lie inside the area.
  const int64_t first = data_offset / kBlockSize;
  // Rounds up to whole blocks: one byte more than a block needs two, an empty file none. Dividing
  // first avoids the overflow that adding to a huge size could cause.
  const int64_t count = size / kBlockSize + (size % kBlockSize != 0 ? 1 : 0);
  bool run_ok = size >= 0 && data_offset >= 0 && data_offset % kBlockSize == 0 &&
                first + count <= AllocatableBlocks();
  // The range check above has to come first, as it keeps b inside the block map. The loop ends at
  // the first block that is not taken.
  for (int64_t b = first; run_ok && b < first + count; ++b) {
    run_ok = block_map_[static_cast<std::size_t>(b)] == kBlockUsed;
  }
  if (!run_ok) return Status::Refused("the file's run of blocks is not taken");
  return AddRecordOnRun(folder, &record, index);
}

// Puts fresh in old_index's position in the folder's list, then deletes the old entry. Both must
// already be children of the same folder. Indices below 2 are refused, which leaves 0 free to mean
// "no entry" in the walks below.
Status StoreEngine::ReplaceEntry(int old_index, int fresh) {
  auto taken_entry = [&](int i) {
    return i >= 2 && i < kRecordCount && record_map_[static_cast<std::size_t>(i)] == 1 &&
           (records_[i].Kind == kKindFile || records_[i].Kind == kKindFolder);
  };
  if (!taken_entry(old_index) || !taken_entry(fresh) || old_index == fresh ||
      records_[old_index].Parent != records_[fresh].Parent) {
    return Status::Refused("the two entries are not entries of one folder");
  }
  // Unlinking comes before the search for old's position. In a list A, old, fresh, old's next link
  // is fresh itself, and copying it later would make fresh point at itself.
  if (!UnlinkFromParent(fresh)) {
    return Status::Damaged("the new entry is not in its folder's list (the store is damaged)");
  }
  // fresh takes old's place: old's predecessor (or the folder) points at it.
  const int parent = records_[old_index].Parent;
  int previous = 0;
  int i = records_[parent].FirstChild;
  // The step limit ends the walk when a damaged list runs in a circle.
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
  // From here A, old, C becomes A, fresh, C; with no predecessor the folder's FirstChild is
  // changed instead.
  records_[fresh].NextSibling = records_[old_index].NextSibling;
  if (previous != 0) {
    records_[previous].NextSibling = static_cast<int16_t>(fresh);
  } else {
    records_[parent].FirstChild = static_cast<int16_t>(fresh);
  }
  // old is out of every list now: remove it as an entry of no list (a
  // folder with everything below it).
  records_[old_index].NextSibling = 0;
  records_[old_index].Parent = 0;
  if (records_[old_index].Kind == kKindFolder) return DeleteFolderTree(old_index);
  return RemoveRecord(old_index);
}

// Returns the first child in list order whose stored name equals name exactly, or 0 for none.
// Children whose name cannot be read are passed over.
int StoreEngine::ChildNamed(int folder, const std::string& name) const {
  std::string stored;
  for (int child : Children(folder)) {
    if (StoredName(records_[child], &stored) && stored == name) return child;
  }
  return 0;
}

namespace {

// The first "name (n)" that no entry of folder bears and that can be stored.
std::string FreeNumberedName(const StoreEngine& engine, int folder, const std::string& name,
                             bool file) {
  for (int n = 2; n < kRecordCount + 2; ++n) {
    std::string candidate = NumberedName(name, n, file);
    if (StoredNameProblem(candidate).empty() && engine.ChildNamed(folder, candidate) == 0) {
      return candidate;
    }
  }
  // An empty result means that no number would do; callers test for it before using the name.
  return {};
}

}  // namespace

// Brings one local file or folder into folder and settles a clash of names as existing says. A
// replacement is first added beside the old entry under the same name and swapped in only at the
// end, so a failed import leaves the old entry in place.
Status StoreEngine::ImportEntry(int folder, const std::string& local_path, ExistingFile existing,
                                ImportedEntry* result, TransferReport* report) {
  TransferReport own;
  TransferReport* r = report ? report : &own;
  *result = ImportedEntry{};
  // With a slash left at the end, the last component of "/tmp/a/" would not be "a".
  const std::string path = WithoutTrailingSlashes(local_path);
  const std::string name = LastPathComponent(path);
  auto fail = [&](Status status) {
    AddFailure(r, local_path, status.message(), status.kind());
    return status;
  };

  LocalInfo info;
  // Links are followed: a link is imported as the file or folder it points to, but under the
  // link's own name.
  if (int err = env_->LocalPathInfo(path, true, &info); err != 0) {
    return fail(PosixError("cannot read " + path, err, FailureKind::kLocalRead));
  }
  const bool is_folder = info.kind == LocalKind::kFolder;
  if (!is_folder && info.kind != LocalKind::kFile) {
    return fail(Status::Failure(FailureKind::kLocalRead, "not a regular file or folder"));
  }
  if (const std::string problem = StoredNameProblem(name); !problem.empty()) {
    return fail(Status::Failure(FailureKind::kName, problem));
  }
  // Looked up before anything is added, because afterwards the new entry may bear the same name.
  const int old = ChildNamed(folder, name);
  std::string stored_name = name;
  if (old != 0 && existing == ExistingFile::kSkip) {
    result->done = ImportedEntry::Done::kSkipped;
    result->name = name;
    return Status::Ok();
  }
  if (old != 0 && existing == ExistingFile::kKeepBoth) {
    stored_name = FreeNumberedName(*this, folder, name, !is_folder);
    if (stored_name.empty()) {
      return fail(Status::Failure(FailureKind::kName, "no numbered name is free for " + name));
    }
    result->done = ImportedEntry::Done::kRenamed;
  }

  EntryRecord record{};
  if (Status made = NewFileRecord(folder, stored_name, &record); !made.ok()) return fail(made);
  // The caller's report may already hold failures of earlier entries, so only growth from this
  // count tells of this one: 3 before and 4 after means something below this folder failed.
  const std::size_t failures_before = r->failures.size();
  int index = 0;
  if (is_folder) {
    record.Kind = kKindFolder;
    record.Size = 0;
    if (Status added = AddRecord(folder, &record, &index); !added.ok()) return fail(added);
    ++r->entries_done;
    // Failures below the folder are in the report; the folder stays.
    ImportFolderTree(path, index, r).IgnoreError();
  } else {
    FileImporter* importer = Importer();
    if (!importer) return fail(Status::Failure(FailureKind::kOther, "out of memory"));
    if (Status imported = importer->ImportFile(folder, path, &record, &index, r->progress);
        !imported.ok()) {
      if (importer->LastFailureStopped()) r->stopped = true;
      return fail(imported);
    }
    ++r->entries_done;
  }
  result->index = index;
  result->name = stored_name;
  if (old == 0 || existing != ExistingFile::kReplace) return Status::Ok();

  // Replace: only an entry that came in whole takes the old one's place.
  const bool whole = !r->stopped && r->failures.size() == failures_before;
  // A file that failed has already returned above, so a failure counted here comes from below a
  // folder. An incomplete copy skips the swap, and the Ok given then is only a filler; whole is
  // tested with it.
  Status replaced = whole ? ReplaceEntry(old, index) : Status::Ok();
  if (whole && replaced.ok()) {
    result->done = ImportedEntry::Done::kReplaced;
    return Status::Ok();
  }
  const std::string why = whole ? replaced.message() : std::string();
  // Old and new now share a name, so the new entry is moved aside, for instance to "a (2).txt". If
  // no name is free or the rename is refused, it keeps the shared name, and result->name still
  // says so.
  const std::string beside = FreeNumberedName(*this, folder, name, !is_folder);
  if (!beside.empty() && RenameEntry(index, beside).ok()) result->name = beside;
  result->done = ImportedEntry::Done::kRenamed;
  // Only a failed swap is reported here. For an incomplete folder the failures are already in the
  // report, so the call itself returns Ok.
  if (!why.empty()) return fail(Status::Damaged(why));
  return Status::Ok();
}

void StoreEngine::BeginImportBatch() {
  if (FileImporter* importer = Importer()) importer->BeginBatch();
}

// Without an importer no file can have been imported, so there is nothing to finish and the answer
// is Ok.
Status StoreEngine::EndImportBatch(TransferReport* report) {
  FileImporter* importer = Importer();
  return importer ? importer->EndBatch(report) : Status::Ok();
}

}  // namespace tovek
