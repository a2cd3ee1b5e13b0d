// Byte counts as the main window shows them (status bar, free space).
#ifndef TOVEK_WIDGETS_SIZE_TEXT_H_
#define TOVEK_WIDGETS_SIZE_TEXT_H_

#include <QString>

namespace tovek {

// "%3.2f B", "KB", "MB" or "GB" with strict thresholds: exactly 1024 bytes
// is already 1.00 KB.
QString FormatSize(double bytes);
// The free-space pane: whole bytes below 1024 ("512 B"), FormatSize above.
QString FreeSpaceText(double bytes);

}  // namespace tovek

#endif  // TOVEK_WIDGETS_SIZE_TEXT_H_
