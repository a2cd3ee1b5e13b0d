// Local folder routines.  Symbolic links are never followed into folders:
// a link inside the mirror must not make a wipe remove files elsewhere, and
// the sizes measured must be those an import will copy.
#include "store/LocalFolder.h"

#include <vector>

#include "store/TransferCounter.h"

namespace tovek {

Status DeleteLocalTree(Env* env, const std::string& path) {
  if (path.empty()) return Status::Refused("no folder given");
  LocalInfo info;
  // A link in place of the folder is not listed: its target is not ours.
  if (int err = env->LocalPathInfo(path, false, &info); err != 0) {
    return PosixError("cannot list " + path, err, FailureKind::kLocalRead);
  }
  if (info.kind != LocalKind::kFolder) return Status::Refused(path + " is not a folder");
  // The listing is read whole before the walk descends, so deep trees do
  // not hold one descriptor per level.
  std::vector<LocalChild> children;
  if (int err = env->ListFolder(path, &children); err != 0) {
    return PosixError("cannot list " + path, err, FailureKind::kLocalRead);
  }
  for (const LocalChild& child : children) {
    const std::string full = path + "/" + child.name;
    if (env->LocalPathInfo(full, false, &info) != 0) continue;
    if (info.kind == LocalKind::kFolder) {
      // What cannot be removed below stays, and so does this folder.
      DeleteLocalTree(env, full).IgnoreError();
    } else {
      TransferredBytes().fetch_add(static_cast<uint64_t>(info.size) & 0xFFFFFFFFu);
      // A file that stays keeps its folder too; nothing more to say.
      env->RemoveFile(full);
    }
  }
  // A folder that still holds something simply stays.
  env->RemoveFolder(path);
  return Status::Ok();
}

int64_t LocalFolderSize(Env* env, const std::string& path) {
  std::vector<LocalChild> children;
  if (env->ListFolder(path, &children) != 0) return 0;
  int64_t total = 0;
  for (const LocalChild& child : children) {
    const std::string full = path + "/" + child.name;
    LocalInfo info;
    if (env->LocalPathInfo(full, false, &info) != 0) continue;
    if (info.kind == LocalKind::kFolder) {
      total += LocalFolderSize(env, full);
    } else if (info.kind == LocalKind::kLink) {
      // A link to a folder is not followed by an import, so adds nothing.
      LocalInfo target;
      if (env->LocalPathInfo(full, true, &target) == 0 && target.kind == LocalKind::kFolder) {
        continue;
      }
      total += LocalFileSize(env, full);
    } else {
      total += LocalFileSize(env, full);
    }
  }
  return total;
}

int64_t LocalFileSize(Env* env, const std::string& path) {
  // Only regular files are imported; anything else has no size to copy.
  // Checked before the open, which could have effects on a device file.
  LocalInfo info;
  if (env->LocalPathInfo(path, true, &info) != 0 || info.kind != LocalKind::kFile) return -1;
  // Should the path turn into a FIFO meanwhile, the open does not wait.
  std::unique_ptr<LocalFile> file;
  if (env->OpenLocalFile(path, LocalOpen::kRead, &file) != 0) return -1;
  const bool regular = file->Info(&info) == 0 && info.kind == LocalKind::kFile;
  return regular ? info.size : -1;
}

}  // namespace tovek
