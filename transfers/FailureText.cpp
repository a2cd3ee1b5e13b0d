#include "transfers/FailureText.h"

#include "transfers/TransferTexts.h"
#include "widgets/LanguageResources.h"

namespace tovek {

QString FailureText(const LanguageResources& lang, const TransferFailure& failure) {
  const QString details = QString::fromStdString(failure.reason);
  int id = 0;
  switch (failure.device ? FailureKind::kDisk : failure.kind) {
    case FailureKind::kNoRoom: id = text::kFailedNoRoom; break;
    case FailureKind::kName: id = text::kFailedName; break;
    case FailureKind::kLocalRead: id = text::kFailedLocalRead; break;
    case FailureKind::kLocalWrite: id = text::kFailedLocalWrite; break;
    case FailureKind::kDamaged: id = text::kFailedDamaged; break;
    case FailureKind::kGone: id = text::kFailedGone; break;
    case FailureKind::kDisk: id = text::kFailedDisk; break;
    case FailureKind::kStopped: id = text::kFailedStopped; break;
    case FailureKind::kActivityLog: id = text::kFailedActivityLog; break;
    case FailureKind::kContentsDamaged: id = text::kFailedContents; break;
    case FailureKind::kOther: break;
  }
  const QString form = id != 0 ? lang.Text(id) : QString();
  return form.contains(QLatin1String("%1")) ? form.arg(details) : details;
}

}  // namespace tovek
