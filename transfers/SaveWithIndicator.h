// SaveStore as a job under the wait window, for every place that writes the
// store's metadata back (end of the main window, import, delete).
#ifndef TOVEK_TRANSFERS_SAVE_WITH_INDICATOR_H_
#define TOVEK_TRANSFERS_SAVE_WITH_INDICATOR_H_

#include <QString>

namespace tovek {
class StoreEngine;
}

// SaveStore's result: -1 (kDone) saved, 0 a region could not be written or
// another job was using the store (nothing was written then).
// Must be called on the GUI thread; the save runs on a worker thread.
int SaveWithIndicator(tovek::StoreEngine* engine, const QString& message);

#endif  // TOVEK_TRANSFERS_SAVE_WITH_INDICATOR_H_
