// Serves one open store at a mount point through libfuse3 until it is
// unmounted (fusermount3 -u, tovek-cli umount) or interrupted (Ctrl-C,
// SIGTERM), then saves.  The file system itself is StoreFs.
#ifndef TOVEK_CLI_MOUNT_FUSE_MOUNT_H_
#define TOVEK_CLI_MOUNT_FUSE_MOUNT_H_

#include <ctime>
#include <functional>
#include <ostream>
#include <string>

#include "store/StoreEngine.h"

namespace tovek {

struct MountRequest {
  std::string disk;        // as the user named it, for messages and the mount table
  std::string mountpoint;  // resolved, absolute
  bool foreground = false;
  bool read_only = false;
  time_t mtime = 0;  // shown for every entry
  // Told of each file read through the mount (once per mount), on a thread
  // of its own; sync_read_log then makes what it was told so far durable,
  // once per batch of such files.
  std::function<void(const std::string& path)> on_read_open;
  std::function<void()> sync_read_log;
};

// Returns an exit code: 0 served and saved, 1 the mount or the last save
// failed.  Without foreground it detaches once the mount is ready; the
// messages after that go to the system log.
int ServeMount(StoreEngine& engine, const MountRequest& request, std::ostream& err);

// fusermount3 -u MOUNTPOINT, then waits until the mount has saved and
// ended.  An exit code.
int Unmount(const std::string& mountpoint, std::ostream& err);

}  // namespace tovek

#endif  // TOVEK_CLI_MOUNT_FUSE_MOUNT_H_
