/*
 * Runs one piece of work on a std::thread and reports its end on the thread the job object lives
 * in, through a queued call that joins the worker, marks the job finished and emits Finished().
 * RunTransferJob puts a wait window and a local event loop around that, and FailureText words a
 * recorded failure for the user.
 */
#include "transfers/TransferJob.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QPointer>

#include "widgets/BusyIndicator.h"
#include "widgets/LanguageResources.h"
#include "widgets/OperatorWait.h"
#include "transfers/TransferTexts.h"

namespace tovek {

TransferJob::TransferJob(quint64 total, QString message, Work work, bool cancellable,
                         QObject* parent)
    : QObject(parent),
      total_(total),
      message_(std::move(message)),
      work_(std::move(work)),
      cancellable_(cancellable) {
  // Whoever is handed the report also reaches this job's own counters and stop request through it.
  report_.progress = &progress_;
}

TransferJob::~TransferJob() {
  // The worker uses this object's members, so it must end before they are destroyed; destroying a
  // joinable std::thread would also terminate the program.
  if (worker_.joinable()) worker_.join();
}

void TransferJob::Start() {
  if (worker_.joinable() || finished_) return;
  worker_ = std::thread([this] {
    work_(*this);
    QMetaObject::invokeMethod(
        this,
        [this] {
          if (worker_.joinable()) worker_.join();
          finished_ = true;
          emit Finished();
        },
        Qt::QueuedConnection);
  });
}

void RunTransferJob(TransferJob* job) {
  const BusyScope busy;
  LanguageResources lang;
  lang.Load();
  QPointer<COperatorWait> wait = new COperatorWait(job->Total(), job->Message());
  if (job->Cancellable()) {
    wait->FollowTransfer(&job->Progress(), lang.Text(text::kCancel), lang.Text(text::kStopping));
  }
  wait->show();
  QEventLoop loop;
  QObject::connect(job, &TransferJob::Finished, &loop, &QEventLoop::quit);
  job->Start();
  // A job that finished earlier emits nothing more, so entering the loop for it would wait for
  // ever.
  if (!job->IsFinished()) loop.exec();
  // Gone before whatever the caller shows next.
  if (wait) {
    wait->hide();
    delete wait.data();
  }
}

QString FailureText(const LanguageResources& lang, const TransferFailure& failure) {
  const QString details = QString::fromStdString(failure.reason);
  int id = 0;
  // The device flag outranks the kind: kLocalRead with device set is worded as kFailedDisk.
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
    case FailureKind::kOther:
    case FailureKind::kNotFound:
    case FailureKind::kExists:
    case FailureKind::kRefused: break;
  }
  const QString form = id != 0 ? lang.Text(id) : QString();
  // Kinds that leave id at 0, and texts without %1, give the bare details.
  return form.contains(QLatin1String("%1")) ? form.arg(details) : details;
}

}  // namespace tovek
