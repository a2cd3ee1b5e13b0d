#include "store/ImportRoom.h"

#include <dirent.h>
#include <sys/stat.h>

#include "store/LocalFolder.h"
#include "store/StoreEngine.h"
#include "store/StoreFormat.h"

namespace tovek {

namespace {

int64_t BlocksOf(int64_t size) { return (size + kBlockSize - 1) / kBlockSize; }

void AddFile(const std::string& path, ImportNeed* need) {
  const int64_t size = LocalFileSize(path);
  if (size < 0) {
    need->unreadable.push_back(path);
    return;
  }
  ++need->records;
  need->bytes += size;
  need->blocks += BlocksOf(size);
}

}  // namespace

void MeasureImportPath(const std::string& path, ImportNeed* need, int64_t record_limit) {
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) {
    AddFile(path, need);
    return;
  }
  // A folder: its own record, then everything below it.  An explicit
  // stack, so a deep tree costs no call depth.
  ++need->records;
  std::vector<std::string> folders{path};
  while (!folders.empty() && need->records <= record_limit) {
    const std::string folder = std::move(folders.back());
    folders.pop_back();
    DIR* dir = ::opendir(folder.c_str());
    if (!dir) continue;  // the import reports a folder it cannot list
    while (need->records <= record_limit) {
      const dirent* d = ::readdir(dir);
      if (d == nullptr) break;
      const std::string name = d->d_name;
      if (name == "." || name == "..") continue;
      const std::string full = folder + "/" + name;
      struct stat entry {};
      if (::lstat(full.c_str(), &entry) != 0) continue;
      if (S_ISDIR(entry.st_mode)) {
        ++need->records;
        folders.push_back(full);
        continue;
      }
      if (S_ISLNK(entry.st_mode)) {
        struct stat target {};
        if (::stat(full.c_str(), &target) == 0 && S_ISDIR(target.st_mode)) continue;
      }
      AddFile(full, need);
    }
    ::closedir(dir);
  }
}

StoreRoom FreeRoom(const StoreEngine& engine) {
  StoreRoom room;
  StoreUsage usage;
  if (!engine.Usage(&usage).ok()) return room;
  room.free_blocks = usage.blocks_free;
  room.free_records = usage.records_free;
  return room;
}

}  // namespace tovek
