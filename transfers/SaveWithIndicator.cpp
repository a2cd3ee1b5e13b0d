#include "transfers/SaveWithIndicator.h"

#include "store/StoreEngine.h"
#include "widgets/JobRunner.h"

tovek::Status SaveWithIndicator(tovek::StoreEngine* engine, const QString& message) {
  tovek::Status saved;
  // The wait window is gone when this returns, before any message after it.
  // No Cancel: the tables must not be left half written.
  const tovek::Status ran =
      tovek::RunInJob(message, [engine, &saved] { saved = engine->SaveStore(); });
  return ran.ok() ? saved : ran;
}
