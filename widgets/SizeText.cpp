/*
 * Formats a byte count by dividing by 1024 until the rounded decimal stays below 1024.0 or TiB,
 * the last unit, is reached.
 */
#include "widgets/SizeText.h"

#include <cmath>

namespace tovek {

QString FormatSize(double v) {
  // Negative values end here too; trunc cuts toward zero, so 1023.9 reads "1023 B".
  if (v < 1024.0) return QString::asprintf("%lld B", static_cast<long long>(std::trunc(v)));
  static const char* const kUnits[] = {"KiB", "MiB", "GiB", "TiB"};
  double scaled = v / 1024.0;
  int unit = 0;
  // 1023.95 KiB would read "1024.0 KiB": that is 1.0 MiB.
  while (unit + 1 < 4 && std::round(scaled * 10.0) >= 10240.0) {
    scaled /= 1024.0;
    ++unit;
  }
  return QString::asprintf("%.1f %s", scaled, kUnits[unit]);
}

QString FreeSpaceText(double v) { return FormatSize(v); }

}  // namespace tovek
