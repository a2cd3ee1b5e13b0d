#include "transfers/SaveWithIndicator.h"

#include "store/StoreEngine.h"
#include "transfers/TransferJob.h"

tovek::Status SaveWithIndicator(tovek::StoreEngine* engine, const QString& message) {
  // The wait window is gone when this returns, before any message after it.
  return tovek::RunUnderWaitWindow(message, [engine] { return engine->SaveStore(); });
}
