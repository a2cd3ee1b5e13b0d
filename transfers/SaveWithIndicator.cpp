#include "transfers/SaveWithIndicator.h"

#include "widgets/BusyIndicator.h"
#include "store/StoreEngine.h"

int SaveWithIndicator(tovek::StoreEngine* engine, const QString& message) {
  return RunWithIndicator(0, message, [engine] { return engine->SaveStore(); });
}
