#include "widgets/SizeText.h"

#include <cmath>

namespace tovek {

QString FormatSize(double v) {
  if (v < 1024.0) return QString::asprintf("%3.2f B", v);
  if (v < 1048576.0) return QString::asprintf("%3.2f KB", v / 1024.0);
  if (v < 1073741824.0) return QString::asprintf("%3.2f MB", v / 1048576.0);
  return QString::asprintf("%3.2f GB", v / 1073741824.0);
}

QString FreeSpaceText(double v) {
  // Below one KiB the pane shows bytes without a fraction.  A negative
  // value (more recorded than the capacity) is shown as it is, not wrapped.
  if (v < 1024.0) return QString::asprintf("%lld B", static_cast<long long>(std::trunc(v)));
  return FormatSize(v);
}

}  // namespace tovek
