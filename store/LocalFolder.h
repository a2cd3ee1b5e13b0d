// Routines on the computer's own file system shared by the mirror and the
// transfers: deleting a local folder tree and measuring local files, all
// through env's local-file calls.
#ifndef TOVEK_STORE_LOCAL_FOLDER_H_
#define TOVEK_STORE_LOCAL_FOLDER_H_

#include <cstdint>
#include <string>

#include "platform/Device.h"
#include "store/Status.h"

namespace tovek {

// Removes the local folder and everything below it, as far as it can (a
// folder that still holds something stays).  kRefused for an empty path,
// kLocalRead (or kNotFound) when the folder cannot be listed.  Adds each
// removed file's size to TransferredBytes.
Status DeleteLocalTree(Env* env, const std::string& path);
// Sum of the sizes of all files below the folder.
int64_t LocalFolderSize(Env* env, const std::string& path);
// The file's size, or -1 when it cannot be opened.
int64_t LocalFileSize(Env* env, const std::string& path);

}  // namespace tovek

#endif  // TOVEK_STORE_LOCAL_FOLDER_H_
