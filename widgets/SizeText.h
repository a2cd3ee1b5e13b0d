// Byte counts as the windows show them (status bar, free space, the
// replace question): whole bytes below 1024 ("8 B"), above that one
// decimal in binary units, named as such ("1.5 KiB", "2.0 MiB", "8.0 GiB").
#ifndef TOVEK_WIDGETS_SIZE_TEXT_H_
#define TOVEK_WIDGETS_SIZE_TEXT_H_

#include <QString>

namespace tovek {

// Strict thresholds: exactly 1024 bytes is already 1.0 KiB, and a value
// that would round to 1024.0 of a unit is shown in the next one.
QString FormatSize(double bytes);
// The free-space pane: the same; a negative value (more recorded than the
// capacity) is shown as it is, in bytes.
QString FreeSpaceText(double bytes);

}  // namespace tovek

#endif  // TOVEK_WIDGETS_SIZE_TEXT_H_
