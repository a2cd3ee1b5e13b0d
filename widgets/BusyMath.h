// The arithmetic of the wait window's progress bar and label, kept apart
// from the widget so it can be checked without a display.
#ifndef TOVEK_WIDGETS_BUSY_MATH_H_
#define TOVEK_WIDGETS_BUSY_MATH_H_

#include <QString>
#include <QtGlobal>

namespace tovek {

struct BusyScale {
  int range;     // bar maximum: whole MiB of the total clamped to 1..50, times 100
  quint64 unit;  // bytes per bar step, at least 1
};

BusyScale BusyScaleFor(quint64 total);

// Bar position for the bytes moved so far: never beyond range - 2, so the
// bar shows full only once the work has ended.
int BusyBarPosition(quint64 transferred, const BusyScale& scale);

// The label at tick k: the message followed by 0..4 dots, cycling.
QString BusyLabel(const QString& message, int k);

// Milliseconds between ticks.
inline constexpr int kBusyTickMs = 2000;

}  // namespace tovek

#endif  // TOVEK_WIDGETS_BUSY_MATH_H_
