// The tree of directory records: linking, adding, removing, deleting, and
// handing a folder to the user interface as nodes and a local mirror.
//
// The record table comes from the disk and is never trusted: every walk
// checks each link and stops at one out of range or at an index it has
// already seen, so a damaged table ends a walk early instead of crashing it
// or sending it round for ever.

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "store/FileImporter.h"
#include "store/DistinctNames.h"
#include "store/LocalName.h"
#include "store/PathNames.h"
#include "store/StoreEngine.h"

namespace tovek {

// ---- Walk helpers ----

bool StoreEngine::ListChildren(int folder, std::vector<int>* children,
                               std::vector<bool>* seen) const {
  children->clear();
  if (!InRange(folder)) return false;
  int i = records_[folder].FirstChild;
  while (i != 0) {
    if (!InRange(i) || (*seen)[static_cast<std::size_t>(i)]) return false;
    (*seen)[static_cast<std::size_t>(i)] = true;
    children->push_back(i);
    i = records_[i].NextSibling;
  }
  return true;
}

int64_t StoreEngine::DataAreaLimit() const {
  const int64_t map_limit = std::min<int64_t>(kUsableBlocks, area_blocks_) * kBlockSize;
  const int64_t capacity = Capacity();
  return capacity > 0 && capacity < map_limit ? capacity : map_limit;
}

bool StoreEngine::FileContentsInsideArea(int index) const {
  return InRange(index) && RunInsideDataArea(records_[index]);
}

bool StoreEngine::RunInsideDataArea(const EntryRecord& record) const {
  if (record.Size < 0 || record.DataOffset < 0) return false;
  if (record.Size == 0) return true;
  const int64_t limit = DataAreaLimit();
  return record.DataOffset % kBlockSize == 0 && record.DataOffset <= limit &&
         record.Size <= limit - record.DataOffset;
}

// ---- Records ----

Status StoreEngine::GetChild(int folder, int n, int* index) const {
  const Status none = Status::NotFound("no such entry in the folder");
  if (n <= 0 || !InRange(folder)) return none;
  int i = records_[folder].FirstChild;
  // A cycle cannot hold more distinct entries than the table has.
  for (int pos = 1; pos <= kRecordCount; ++pos) {
    if (!InRange(i)) return none;
    if (pos == n) {
      *index = i;
      return Status::Ok();
    }
    i = records_[i].NextSibling;
  }
  return none;
}

std::vector<int> StoreEngine::Children(int folder) const {
  std::vector<bool> seen(kRecordCount);
  seen[kRootIndex] = true;  // the root is in no folder's list
  std::vector<int> children;
  ListChildren(folder, &children, &seen);
  return children;
}

Status StoreEngine::PutRecord(int index, const EntryRecord& record) {
  if (!InRange(index)) return Status::Refused("no such record index");
  records_[index] = record;
  return Status::Ok();
}

Status StoreEngine::AddRecord(int parent, EntryRecord* record, int* index) {
  return AddRecordWith(parent, record, index, true);
}

Status StoreEngine::AddRecordOnRun(int parent, EntryRecord* record, int* index) {
  return AddRecordWith(parent, record, index, false);
}

bool StoreEngine::RecordAvailable(int index) const {
  if (index < 2 || index >= kRecordCount) return false;
  const auto at = static_cast<std::size_t>(index);
  return record_map_[at] == 0 && disk_record_map_[at] != 1;
}

bool StoreEngine::EntryTaken(int index) const {
  return IsOpen() && InRange(index) && record_map_[static_cast<std::size_t>(index)] == 1;
}

int64_t StoreEngine::AvailableRecords(int64_t enough) const {
  if (!IsOpen()) return 0;
  const unsigned char* map = record_map_.get();
  int64_t available = 0;
  for (int i = 2; i < kRecordCount; ++i) {
    // The taken records before the next free one are skipped by memchr.
    const void* free_at = std::memchr(map + i, 0, static_cast<std::size_t>(kRecordCount - i));
    if (free_at == nullptr) break;
    i = static_cast<int>(static_cast<const unsigned char*>(free_at) - map);
    available += RecordAvailable(i) ? 1 : 0;
    if (enough > 0 && available >= enough) break;
  }
  return available;
}

Status StoreEngine::AddRecordWith(int parent, EntryRecord* record, int* index, bool allocate) {
  if (!InRange(parent))
    return Status::Failure(FailureKind::kOther, "the parent folder does not exist");
  int free_index = 0;
  for (int i = 2; i < kRecordCount; ++i) {
    // The taken indices before the next free one are skipped by memchr.
    const void* free_at =
        std::memchr(record_map_.get() + i, 0, static_cast<std::size_t>(kRecordCount - i));
    if (free_at == nullptr) break;
    i = static_cast<int>(static_cast<const unsigned char*>(free_at) - record_map_.get());
    // An index the disk still marks taken may still be linked there.
    if (disk_record_map_[static_cast<std::size_t>(i)] != 1) {
      free_index = i;
      break;
    }
  }
  if (free_index == 0) return Status::NoRoom("no free entry is left in the store (12286 at most)");
  // The last entry of the parent's list; a damaged list is not extended.
  // A list longer than the table has entries runs in a cycle.
  int tail = 0;
  int steps = 0;
  for (int i = records_[parent].FirstChild; i != 0; i = records_[i].NextSibling) {
    if (!InRange(i) || ++steps > kRecordCount) {
      return Status::Damaged("the folder's entry list is damaged");
    }
    tail = i;
  }
  int64_t data_offset = record->DataOffset;
  if (record->Size < 0 || (allocate && !AllocateBlocks(record->Size, &data_offset).ok())) {
    return Status::NoRoom("no free run of blocks is large enough for " +
                          std::to_string(record->Size) + " bytes");
  }
  if (record->Size == 0) data_offset = 0;
  record->DataOffset = data_offset;
  record->Parent = static_cast<int16_t>(parent);
  record->FirstChild = 0;
  record->NextSibling = 0;
  if (tail == 0) {
    records_[parent].FirstChild = static_cast<int16_t>(free_index);
  } else {
    records_[tail].NextSibling = static_cast<int16_t>(free_index);
  }
  header_.SetFreeBytes(SaturatingAdd(header_.FreeBytes(), -record->Size));
  record_map_[static_cast<std::size_t>(free_index)] = 1;
  records_[free_index] = *record;
  *index = free_index;
  return Status::Ok();
}

Status StoreEngine::RemoveRecord(int index) {
  // The root is never removed, and a free index holds only stale bytes:
  // "removing" it would free blocks that may belong to another file.
  if (index < 2 || index >= kRecordCount) return Status::Refused("not a removable record index");
  if (record_map_[static_cast<std::size_t>(index)] != 1)
    return Status::Refused("the record is free");
  const EntryRecord& r = records_[index];
  if (r.FirstChild != 0) return Status::Refused("the folder is not empty");

  const int parent = r.Parent;
  if (InRange(parent)) {
    int previous = 0;
    int i = records_[parent].FirstChild;
    for (int steps = 0; InRange(i) && i != index && steps < kRecordCount; ++steps) {
      previous = i;
      i = records_[i].NextSibling;
    }
    // Not found in its parent's list (damaged data): the list stays as is.
    if (i == index) {
      const int16_t next = InRange(r.NextSibling) ? r.NextSibling : int16_t{0};
      if (previous != 0) {
        records_[previous].NextSibling = next;
      } else {
        records_[parent].FirstChild = next;
      }
    }
  }
  if (r.Size > 0) {
    // A run inside the data area always fits the map.
    if (RunInsideDataArea(r)) FreeBlocks(r.Size, r.DataOffset).IgnoreError();
    header_.SetFreeBytes(SaturatingAdd(header_.FreeBytes(), r.Size));
  }
  record_map_[static_cast<std::size_t>(index)] = 0;
  return Status::Ok();
}

Status StoreEngine::DeleteFolderTree(int folder) {
  if (!InRange(folder)) return Status::NotFound("no such entry in the store");
  // Every record below the folder, each once, in depth-first list order.
  // Removing them in the reverse of that order takes each folder's entries
  // from the last to the first, the contents of a subfolder before the
  // subfolder itself: each removal unlinks the current tail of a list.
  //
  // A damaged list may lead out of the folder: back to the folder itself,
  // to one of its ancestors (whose other entries would go too, up to the
  // whole store), or into another folder's list.  So the folder, its
  // ancestors and the root count as seen, and a list is followed only
  // while its entries name the listing folder as their parent.
  std::vector<bool> seen(kRecordCount);
  seen[kRootIndex] = true;
  for (int a = folder, steps = 0;
       InRange(a) && !seen[static_cast<std::size_t>(a)] && steps < kRecordCount;
       a = records_[a].Parent, ++steps) {
    seen[static_cast<std::size_t>(a)] = true;
  }
  seen[static_cast<std::size_t>(folder)] = true;
  auto own_children = [this, &seen](int f, std::vector<int>* children) {
    ListChildren(f, children, &seen);
    for (std::size_t i = 0; i < children->size(); ++i) {
      if (records_[(*children)[i]].Parent != f) {
        children->resize(i);
        break;
      }
    }
  };
  std::vector<int> order;
  std::vector<int> pending;
  std::vector<int> children;
  own_children(folder, &children);
  pending.assign(children.rbegin(), children.rend());
  while (!pending.empty()) {
    const int c = pending.back();
    pending.pop_back();
    order.push_back(c);
    // Only taken folders are descended into: a free index holds stale links.
    if (records_[c].Kind == kKindFolder && record_map_[static_cast<std::size_t>(c)] == 1) {
      own_children(c, &children);
      pending.insert(pending.end(), children.rbegin(), children.rend());
    }
  }
  // By the time a folder is removed its own entries are gone; a link left
  // in it leads out of the tree being deleted and goes with it.
  auto remove = [this](int index) {
    if (records_[index].Kind == kKindFolder) records_[index].FirstChild = 0;
    // Only taken entries are listed; one whose list led nowhere stays, a
    // leak that a repair frees.
    RemoveRecord(index).IgnoreError();
  };
  for (auto it = order.rbegin(); it != order.rend(); ++it) remove(*it);
  if (folder != kRootIndex) {
    remove(folder);
  } else if (!InRange(records_[kRootIndex].FirstChild) ||
             record_map_[static_cast<std::size_t>(records_[kRootIndex].FirstChild)] != 1) {
    records_[kRootIndex].FirstChild = 0;
  }
  return Status::Ok();
}

Status StoreEngine::DeleteEntry(int index) {
  if (!InRange(index) ||
      (index != kRootIndex && record_map_[static_cast<std::size_t>(index)] != 1)) {
    return Status::NotFound("no such entry in the store");
  }
  if (records_[index].Kind == kKindFile) return RemoveRecord(index);
  return DeleteFolderTree(index);
}

// ---- Adding entries ----

Status StoreEngine::AddFolder(int parent, const std::string& name, int* index) {
  EntryRecord record{};
  if (Status s = NewFileRecord(parent, name, &record); !s.ok()) return s;
  record.Kind = kKindFolder;
  record.Size = 0;
  int added = 0;
  if (Status s = AddRecord(parent, &record, &added); !s.ok()) return s;
  if (index) *index = added;
  return Status::Ok();
}

Status StoreEngine::ImportFolder(int parent, const std::string& local_path, int* index,
                                 TransferReport* report) {
  if (index) *index = 0;
  const std::string path = WithoutTrailingSlashes(local_path);
  const std::string name = LastPathComponent(path);
  int added = 0;
  if (Status s = AddFolder(parent, name, &added); !s.ok()) {
    AddFailure(report, local_path, s.message(), s.kind());
    return s;
  }
  if (index) *index = added;
  if (report) ++report->entries_done;
  return ImportFolderTree(path, added, report);
}

Status StoreEngine::ImportFile(int parent, const std::string& local_path, int* index,
                               TransferReport* report) {
  auto failed = [&](Status s) {
    AddFailure(report, local_path, s.message(), s.kind());
    if (report && s.Is(FailureKind::kStopped)) report->stopped = true;
    return s;
  };
  // The name is the last "/" component; trailing slashes name the folder.
  const std::string path = WithoutTrailingSlashes(local_path);
  const std::string name = LastPathComponent(path);

  EntryRecord record{};
  if (Status s = NewFileRecord(parent, name, &record); !s.ok()) return failed(std::move(s));
  FileImporter* importer = Importer();
  if (!importer) return failed(Status::Failure(FailureKind::kOther, "out of memory"));
  int added = 0;
  if (Status s =
          importer->ImportFile(parent, path, &record, &added, report ? report->progress : nullptr);
      !s.ok()) {
    return failed(std::move(s));
  }
  if (index) *index = added;
  if (report) ++report->entries_done;
  return Status::Ok();
}

// ---- Node tree and local mirror ----

bool StoreEngine::MakeLocalFolder(const std::string& path) const {
  const int err = env_->MakeFolder(path);
  if (err == 0) return true;
  if (err != EEXIST) return false;
  LocalInfo info;
  if (env_->LocalPathInfo(path, false, &info) != 0) return false;
  if (info.kind == LocalKind::kFolder) return true;
  // A link here would lead the files below it out of the folder: replace it.
  return info.kind == LocalKind::kLink && env_->RemoveFile(path) == 0 &&
         env_->MakeFolder(path) == 0;
}

int StoreEngine::CreateLocalFile(const std::string& path, std::unique_ptr<LocalFile>* file) const {
  // Usually nothing is there yet: a new file needs no look first.
  const int made = env_->OpenLocalFile(path, LocalOpen::kCreateNew, file);
  if (made != EEXIST) return made;
  LocalInfo info;
  if (env_->LocalPathInfo(path, false, &info) == 0 && info.kind != LocalKind::kFile &&
      info.kind != LocalKind::kFolder) {
    // Links are replaced, never written through; device files, FIFOs and
    // sockets are left alone and the file is not created.
    if (info.kind != LocalKind::kLink || env_->RemoveFile(path) != 0) return EEXIST;
  }
  return env_->OpenLocalFile(path, LocalOpen::kReplace, file);
}

void StoreEngine::BuildEntryTree(const std::string& local_path, int folder, EntryNode* node,
                                 int create_root, EntryNodePtr* root) {
  EntryNodePtr made;
  if (create_root == 1 || !node) {
    made = std::make_unique<EntryNode>();
    made->index = kRootIndex;
    made->path = local_path;
    made->kind = kKindFolder;
    node = made.get();
  }
  std::vector<bool> seen(kRecordCount);
  if (InRange(folder)) seen[static_cast<std::size_t>(folder)] = true;
  BuildFolder(local_path, folder, node, &seen);
  if (create_root == 1 && root) *root = std::move(made);
}

void StoreEngine::BuildFolder(const std::string& local_path, int folder, EntryNode* node,
                              std::vector<bool>* seen) {
  struct Frame {
    std::string path;
    EntryNode* node;
    EntryNode* last;  // tail of node's list, so appending stays cheap
    std::vector<int> children;
    // The children's local names: distinct within the folder by the rule
    // of exports, the tool and the mount, so every entry has a place of
    // its own in the mirror and the window reaches the entry it shows.
    std::vector<std::string> names;
    std::size_t next = 0;
  };
  const auto list = [this, seen](int of, Frame* frame) {
    ListChildren(of, &frame->children, seen);
    std::vector<bool> is_file;
    for (int c : frame->children) {
      frame->names.push_back(LocalName(records_[c], c));
      is_file.push_back(records_[c].Kind != kKindFolder);
    }
    frame->names = DistinctNames(frame->names, is_file);
  };
  MakeLocalFolder(local_path);
  std::vector<Frame> frames;
  frames.push_back({local_path, node, node->first_child, {}, {}});
  while (frames.back().last && frames.back().last->next_sibling) {
    frames.back().last = frames.back().last->next_sibling;
  }
  list(folder, &frames.back());

  while (!frames.empty()) {
    Frame& f = frames.back();
    if (f.next >= f.children.size()) {
      frames.pop_back();
      continue;
    }
    const std::size_t at = f.next++;
    const int e = f.children[at];
    const EntryRecord& r = records_[e];
    std::string path = f.path + "/" + f.names[at];
    // Deeper than a local path can reach: no node and no placeholder.
    if (path.size() > kMaxLocalPath) continue;

    auto child = std::make_unique<EntryNode>();
    child->index = e;
    child->path = path;
    child->kind = r.Kind;
    child->size = r.Size;
    child->parent = f.node;
    EntryNode* added = child.release();
    if (f.last) {
      f.last->next_sibling = added;
    } else {
      f.node->first_child = added;
    }
    f.last = added;

    if (r.Kind == kKindFolder) {
      MakeLocalFolder(path);
      Frame sub{std::move(path), added, nullptr, {}, {}};
      list(e, &sub);
      frames.push_back(std::move(sub));  // f is no longer valid from here
    } else {
      // A placeholder the local file system refuses leaves this entry
      // unseen; the entries after it are still listed.
      std::unique_ptr<LocalFile> placeholder;
      CreateLocalFile(path, &placeholder);
    }
  }
}

}  // namespace tovek
