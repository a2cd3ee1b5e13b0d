// SaveStore as a job under the wait window, for every place that writes the
// store's metadata back (end of the main window, import, delete).
#ifndef TOVEK_TRANSFERS_SAVE_WITH_INDICATOR_H_
#define TOVEK_TRANSFERS_SAVE_WITH_INDICATOR_H_

#include <QString>

#include "store/Status.h"

namespace tovek {
class StoreEngine;
}

// SaveStore's result; a refusal when another job was using the store
// (nothing was written then).  Must be called on the GUI thread; the save
// runs on a worker thread.
tovek::Status SaveWithIndicator(tovek::StoreEngine* engine, const QString& message);

#endif  // TOVEK_TRANSFERS_SAVE_WITH_INDICATOR_H_
