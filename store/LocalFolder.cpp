// Local folder routines.  Symbolic links are never followed into folders:
// a link inside the mirror must not make a wipe remove files elsewhere, and
// the sizes measured must be those an import will copy.
#include "store/LocalFolder.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <vector>

#include "store/TransferCounter.h"

namespace tovek {

namespace {

// The names in a folder, except "." and "..".  The listing is closed before
// the caller descends, so deep trees do not hold one descriptor per level.
bool ListNames(const std::string& path, std::vector<std::string>* names) {
  DIR* dir = ::opendir(path.c_str());
  if (!dir) return false;
  while (dirent* e = ::readdir(dir)) {
    const std::string name = e->d_name;
    if (name == "." || name == "..") continue;
    names->push_back(name);
  }
  ::closedir(dir);
  return true;
}

}  // namespace

Status DeleteLocalTree(const std::string& path) {
  if (path.empty()) return Status::Refused("no folder given");
  struct stat st {};
  // A link in place of the folder is not listed: its target is not ours.
  if (::lstat(path.c_str(), &st) != 0) {
    return PosixError("cannot list " + path, errno, FailureKind::kLocalRead);
  }
  if (!S_ISDIR(st.st_mode)) return Status::Refused(path + " is not a folder");
  std::vector<std::string> names;
  if (!ListNames(path, &names)) {
    return PosixError("cannot list " + path, errno, FailureKind::kLocalRead);
  }
  for (const std::string& name : names) {
    const std::string full = path + "/" + name;
    if (::lstat(full.c_str(), &st) != 0) continue;
    if (S_ISDIR(st.st_mode)) {
      // What cannot be removed below stays, and so does this folder.
      DeleteLocalTree(full).IgnoreError();
    } else {
      TransferredBytes().fetch_add(static_cast<uint64_t>(st.st_size) & 0xFFFFFFFFu);
      ::unlink(full.c_str());
    }
  }
  // A folder that still holds something simply stays.
  ::rmdir(path.c_str());
  return Status::Ok();
}

int64_t LocalFolderSize(const std::string& path) {
  std::vector<std::string> names;
  if (!ListNames(path, &names)) return 0;
  int64_t total = 0;
  for (const std::string& name : names) {
    const std::string full = path + "/" + name;
    struct stat st {};
    if (::lstat(full.c_str(), &st) != 0) continue;
    if (S_ISDIR(st.st_mode)) {
      total += LocalFolderSize(full);
    } else if (S_ISLNK(st.st_mode)) {
      // A link to a folder is not followed by an import, so adds nothing.
      struct stat target {};
      if (::stat(full.c_str(), &target) == 0 && S_ISDIR(target.st_mode)) continue;
      total += LocalFileSize(full);
    } else {
      total += LocalFileSize(full);
    }
  }
  return total;
}

int64_t LocalFileSize(const std::string& path) {
  // Only regular files are imported; anything else has no size to copy.
  // Checked before the open, which could have effects on a device file.
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return -1;
  // O_NONBLOCK: should the path turn into a FIFO meanwhile, do not wait.
  int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return -1;
  const bool regular = ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode);
  ::close(fd);
  return regular ? static_cast<int64_t>(st.st_size) : -1;
}

}  // namespace tovek
