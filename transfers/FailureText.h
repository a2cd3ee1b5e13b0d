// Why an entry was not transferred, as the window's language puts it.
#ifndef TOVEK_TRANSFERS_FAILURE_TEXT_H_
#define TOVEK_TRANSFERS_FAILURE_TEXT_H_

#include <QString>

#include "store/StoreEngine.h"

class LanguageResources;

namespace tovek {

// The kind of failure in words, with the engine's details.
QString FailureText(const LanguageResources& lang, const TransferFailure& failure);

}  // namespace tovek

#endif  // TOVEK_TRANSFERS_FAILURE_TEXT_H_
