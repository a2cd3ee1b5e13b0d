/*
 * Adds up the blocks and records a local path would take, and reads from the engine what is left.
 * MeasureImportPath adds to the ImportNeed it is given, so several paths can share one, and
 * record_limit applies to that running total.
 */
#include "store/ImportRoom.h"

#include "store/LocalFolder.h"
#include "store/StoreEngine.h"
#include "store/StoreFormat.h"

namespace tovek {

namespace {

// Rounds up: 32768 bytes take 1 block, 32769 take 2, an empty file none.
int64_t BlocksOf(int64_t size) { return (size + kBlockSize - 1) / kBlockSize; }

void AddFile(Env* env, const std::string& path, ImportNeed* need) {
  const int64_t size = LocalFileSize(env, path);
  // Negative also for a path that is not a regular file, such as a FIFO.
  if (size < 0) {
    need->unreadable.push_back(path);
    return;
  }
  ++need->records;
  need->bytes += size;
  need->blocks += BlocksOf(size);
}

}  // namespace

void MeasureImportPath(Env* env, const std::string& path, ImportNeed* need, int64_t record_limit) {
  LocalInfo info;
  // A missing path goes to AddFile too, which lists it as unreadable.
  if (env->LocalPathInfo(path, true, &info) != 0 || info.kind != LocalKind::kFolder) {
    AddFile(env, path, need);
    return;
  }
  // A folder: its own record, then everything below it.  An explicit
  // stack, so a deep tree costs no call depth.
  ++need->records;
  std::vector<std::string> folders{path};
  std::vector<LocalChild> children;
  while (!folders.empty() && need->records <= record_limit) {
    const std::string folder = std::move(folders.back());
    folders.pop_back();
    // A folder it cannot list, the import reports.
    if (env->ListFolder(folder, &children) != 0) continue;
    for (const LocalChild& child : children) {
      if (need->records > record_limit) break;
      const std::string full = folder + "/" + child.name;
      if (env->LocalPathInfo(full, false, &info) != 0) continue;
      if (info.kind == LocalKind::kFolder) {
        ++need->records;
        folders.push_back(full);
        continue;
      }
      if (info.kind == LocalKind::kLink) {
        LocalInfo target;
        // A dangling link fails here and falls through to AddFile, so it ends up in unreadable.
        if (env->LocalPathInfo(full, true, &target) == 0 && target.kind == LocalKind::kFolder) {
          continue;
        }
      }
      AddFile(env, full, need);
    }
  }
}

StoreRoom FreeRoom(const StoreEngine& engine) {
  StoreRoom room;
  StoreUsage usage;
  // The zeros returned on failure make Fits refuse any need with a record.
  if (!engine.Usage(&usage).ok()) return room;
  room.free_blocks = usage.blocks_free;
  room.free_records = usage.records_free;
  return room;
}

}  // namespace tovek
