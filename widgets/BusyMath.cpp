/*
 * Turns byte counts into progress bar steps and tick counts into label dots.
 */
#include "widgets/BusyMath.h"

#include <algorithm>

namespace tovek {

namespace {
constexpr quint64 kMiB = 1048576;
const char* const kDots[5] = {"", ".", "..", "...", "...."};
}  // namespace

BusyScale BusyScaleFor(quint64 total) {
  const quint64 mib = std::clamp<quint64>(total / kMiB, 1, 50);
  BusyScale scale;
  scale.range = static_cast<int>(mib * 100);
  // At least 1, since BusyBarPosition divides by it; 10 MiB gives range 1000 and unit 10485.
  scale.unit = std::max<quint64>(total / static_cast<quint64>(scale.range), 1);
  return scale;
}

int BusyBarPosition(quint64 transferred, const BusyScale& scale) {
  const quint64 steps = transferred / scale.unit;
  const quint64 cap = static_cast<quint64>(scale.range - 2);
  return static_cast<int>(std::min(steps, cap));
}

QString BusyLabel(const QString& message, int k) {
  // Adding 5 keeps a negative k inside the table: -1 gives 4.
  const int phase = ((k % 5) + 5) % 5;
  return message + QLatin1String(kDots[phase]);
}

}  // namespace tovek
