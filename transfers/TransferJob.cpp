#include "transfers/TransferJob.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QPointer>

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
  report_.progress = &progress_;
}

TransferJob::~TransferJob() {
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
  if (!job->IsFinished()) loop.exec();
  // Gone before whatever the caller shows next.
  if (wait) {
    wait->hide();
    delete wait.data();
  }
}

}  // namespace tovek
