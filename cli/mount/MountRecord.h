// The record a running mount keeps for its mount point, so that
// `tovek-cli umount` can wait until the mount has saved and ended: a file
// in the user's runtime folder, locked (flock) by the mount process for its
// whole life.  The lock is inherited when the mount detaches.
#ifndef TOVEK_CLI_MOUNT_MOUNT_RECORD_H_
#define TOVEK_CLI_MOUNT_MOUNT_RECORD_H_

#include <string>

namespace tovek {

// The user's runtime folder: $XDG_RUNTIME_DIR, else /run/user/UID, else
// $TMPDIR or /tmp.
std::string RuntimeFolder();

// Takes the record of mountpoint (an absolute, resolved path): the open,
// locked descriptor, or -1 with *error set (also when a mount of ours
// holds it already).
int HoldMountRecord(const std::string& mountpoint, std::string* error);
// Removes the record and lets go of it.
void DropMountRecord(const std::string& mountpoint, int fd);
// Waits until no mount holds the record of mountpoint.  false when one
// still holds it after timeout_seconds.
bool WaitForMountEnd(const std::string& mountpoint, int timeout_seconds);

}  // namespace tovek

#endif  // TOVEK_CLI_MOUNT_MOUNT_RECORD_H_
