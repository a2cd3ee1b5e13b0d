// Routines on the computer's own file system shared by the mirror and the
// transfers: deleting a local folder tree and measuring local files.
#ifndef TOVEK_STORE_LOCAL_FOLDER_H_
#define TOVEK_STORE_LOCAL_FOLDER_H_

#include <cstdint>
#include <string>

#include "store/Status.h"

namespace tovek {

// Removes the local folder and everything below it, as far as it can (a
// folder that still holds something stays).  kRefused for an empty path,
// kLocalRead (or kNotFound) when the folder cannot be listed.  Adds each
// removed file's size to TransferredBytes.
Status DeleteLocalTree(const std::string& path);
// Sum of the sizes of all files below the folder.
int64_t LocalFolderSize(const std::string& path);
// The file's size, or -1 when it cannot be opened.
int64_t LocalFileSize(const std::string& path);

}  // namespace tovek

#endif  // TOVEK_STORE_LOCAL_FOLDER_H_
