// Prepares a fresh, empty private area: the engine itself never formats,
// so disk preparation (mkdisk) and tests use this.
#ifndef TOVEK_STORE_STORE_FORMATTER_H_
#define TOVEK_STORE_STORE_FORMATTER_H_

#include <cstdint>
#include <string>

#include "platform/Device.h"
#include "store/Status.h"

namespace tovek {

struct FormatOptions {
  int64_t area_offset = 0;
  // Bytes the area may use from area_offset on; 0 = to the end of the drive.
  int64_t area_bytes = 0;
  // Fill for the header bytes the engine does not interpret, so tests can
  // prove they are carried through.  Byte i gets pattern_seed + i.
  unsigned char pattern_seed = 0xA5;
};

// Smallest area: the metadata regions plus one data block.
inline constexpr int64_t kMinAreaBytes = 0x400000 + 32768;

// Capacity for an area of the given size: whole data blocks, at most the
// 262143 usable ones.
int64_t CapacityForArea(int64_t area_bytes);

// Writes header, maps and a root record (an empty folder).  kRefused when
// the area is too small or the offset is not sector-aligned; otherwise the
// device's failure.
Status FormatArea(Env* env, const std::string& device_path, const FormatOptions& options);

}  // namespace tovek

#endif  // TOVEK_STORE_STORE_FORMATTER_H_
