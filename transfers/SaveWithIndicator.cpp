#include "transfers/SaveWithIndicator.h"

#include "store/StoreEngine.h"
#include "widgets/JobRunner.h"

int SaveWithIndicator(tovek::StoreEngine* engine, const QString& message) {
  int saved = 0;  // not saved, unless the save ran and said so
  // The wait window is gone when this returns, before any message after it.
  // No Cancel: the tables must not be left half written.
  const tovek::Status ran =
      tovek::RunInJob(message, [engine, &saved] { saved = engine->SaveStore(); });
  return ran.ok() ? saved : 0;
}
