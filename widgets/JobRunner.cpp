#include "widgets/JobRunner.h"

#include <QApplication>
#include <QCoreApplication>
#include <QEventLoop>
#include <QPointer>

#include "widgets/LanguageResources.h"
#include "widgets/MessageBoxes.h"
#include "widgets/WaitWindow.h"
#include "widgets/TextIds.h"

namespace tovek {

namespace {
// Texts of the wait window's Cancel button and of its label once pressed.
// Said when a job is refused because another one runs.
}  // namespace

Status RunJob(Job& job) {
  QEventLoop loop;
  QObject::connect(&job, &Job::finished, &loop, &QEventLoop::quit);
  if (Status started = job.Start(); !started.ok()) {
    LanguageResources lang;
    lang.Load();
    ShowMessage(QApplication::activeWindow(), lang, kTextAnotherJobRuns, QMessageBox::Warning);
    return started;
  }
  QPointer<WaitWindow> wait = new WaitWindow(job.Total(), job.Message());
  if (job.Cancellable()) {
    LanguageResources lang;
    lang.Load();
    wait->FollowTransfer(&job.Progress(), lang.Text(kTextCancel), lang.Text(kTextStopping));
  } else {
    wait->FollowProgress(&job.Progress());
  }
  wait->show();
  // Painted at once, even when the work is short.
  QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
  if (!job.IsFinished()) loop.exec();
  // Off the screen before the caller goes on.
  if (wait) {
    wait->Finish();
    delete wait.data();
  }
  return Status::Ok();
}

}  // namespace tovek
