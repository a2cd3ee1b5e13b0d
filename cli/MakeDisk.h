// mkdisk: prepares a Tovek disk, an image file or a block device: a fresh,
// empty private area first, then the descriptor that points at it, so a
// half-made disk is never taken for a usable one.
#ifndef TOVEK_CLI_MAKE_DISK_H_
#define TOVEK_CLI_MAKE_DISK_H_

#include <cstdint>
#include <ostream>
#include <string>
#include <vector>

#include "platform/Device.h"

namespace tovek {

struct MakeDiskRequest {
  std::string path;
  int64_t image_size = 0;             // images only
  int64_t area_offset = 1024 * 1024;  // bytes, a multiple of 512
  std::string label;
  std::u16string password;
  bool confirmed = false;  // --yes
};

// One partition or file system found on a block device, in bytes.
struct UsedRange {
  int64_t start = 0;
  int64_t length = 0;
  std::string what;  // "partition 1", "vfat file system on the whole device"
};

// Partitions and whole-device file systems on path (libblkid).  False with
// *error set when the device cannot be probed.
bool ProbeUsedRanges(const std::string& path, std::vector<UsedRange>* ranges, std::string* error);

// Where the area may go on a device of device_size bytes that already
// holds ranges: from offset up to the next used range (or the end, keeping
// the last MiB free for a backup GPT), at most one full area.  0 with
// *area_bytes set; otherwise *error says why.
bool PlanArea(int64_t device_size, int64_t offset, const std::vector<UsedRange>& ranges,
              bool block_device, int64_t* area_bytes, std::string* error);

// "64M", "1G", "4096", "1.5G"... binary units.  False when malformed.
bool ParseSize(const std::string& text, int64_t* bytes);

// Runs mkdisk; an exit code.  Confirmation for a block device is asked on
// the terminal unless request.confirmed.
int MakeDisk(Env* env, const MakeDiskRequest& request, std::ostream& out, std::ostream& err);

}  // namespace tovek

#endif  // TOVEK_CLI_MAKE_DISK_H_
