// The room an import needs and the room a store has, compared before any
// file is added.  The store gives space in whole 32 KiB blocks and one
// record per entry, so a plain sum of byte counts can pass a check that the
// import then cannot keep: these counts are the ones the import uses.
#ifndef TOVEK_STORE_IMPORT_ROOM_H_
#define TOVEK_STORE_IMPORT_ROOM_H_

#include <cstdint>
#include <string>
#include <vector>

#include "platform/Device.h"

namespace tovek {

class StoreEngine;

struct ImportNeed {
  int64_t bytes = 0;    // the readable files' sizes added up
  int64_t blocks = 0;   // whole blocks, counted file by file
  int64_t records = 0;  // one per file and per folder
  // Files that cannot be opened for reading: they count nothing and the
  // import will leave them out.
  std::vector<std::string> unreadable;
};

// Adds what importing path takes.  A file takes one record and its blocks;
// a folder takes one record and everything below it, as ImportFolderTree
// walks it (a link to a folder inside is not followed, a link to a file
// counts as that file).  The path itself may be a link to either.
// The walk ends early once need->records passes record_limit: a tree with
// more entries than the store has records cannot fit however it goes on,
// and counting the rest of a huge tree would only keep the user waiting.
// The local files are reached through env.
void MeasureImportPath(Env* env, const std::string& path, ImportNeed* need,
                       int64_t record_limit = INT64_MAX);

// What the store can take now (StoreEngine::Usage): room freed since the
// last save is handed out only after the next one.
struct StoreRoom {
  int64_t free_blocks = 0;   // blocks the allocator may hand out now
  int64_t free_records = 0;  // records it may hand out now
};
StoreRoom FreeRoom(const StoreEngine& engine);

// True when need fits into room by both counts.
inline bool Fits(const ImportNeed& need, const StoreRoom& room) {
  return need.blocks <= room.free_blocks && need.records <= room.free_records;
}

}  // namespace tovek

#endif  // TOVEK_STORE_IMPORT_ROOM_H_
