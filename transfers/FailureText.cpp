/*
 * Words one failed transfer: the failure's kind picks a text in the given language, and the
 * engine's reason is set into it or stands alone.
 */
#include "transfers/FailureText.h"

#include "transfers/TransferTexts.h"
#include "widgets/LanguageResources.h"
#include "widgets/TextIds.h"

namespace tovek {

// A set device flag overrides the kind, so a kLocalRead failure with device set reads as a disk
// failure.
QString FailureText(const LanguageResources& lang, const TransferFailure& failure) {
  const QString details = QString::fromStdString(failure.reason);
  int id = 0;
  switch (failure.device ? FailureKind::kDisk : failure.kind) {
    case FailureKind::kNoRoom: id = kTextFailedNoRoom; break;
    case FailureKind::kName: id = kTextFailedName; break;
    case FailureKind::kLocalRead: id = kTextFailedLocalRead; break;
    case FailureKind::kLocalWrite: id = kTextFailedLocalWrite; break;
    case FailureKind::kDamaged: id = kTextFailedDamaged; break;
    case FailureKind::kGone: id = kTextFailedGone; break;
    case FailureKind::kDisk: id = kTextFailedDisk; break;
    case FailureKind::kStopped: id = kTextFailedStopped; break;
    case FailureKind::kActivityLog: id = kTextFailedActivityLog; break;
    case FailureKind::kContentsDamaged: id = kTextFailedContents; break;
    case FailureKind::kOther: break;
  }
  // For kOther id stays 0 and the form is empty. A form without %1 would lose the reason, so the
  // reason is returned by itself.
  const QString form = id != 0 ? lang.Text(id) : QString();
  return form.contains(QLatin1String("%1")) ? form.arg(details) : details;
}

}  // namespace tovek
