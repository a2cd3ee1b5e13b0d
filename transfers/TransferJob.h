// A transfer job: one import or export run on a worker thread, with its own
// progress (bytes moved, the file being moved), a stop request honoured
// between chunks, and the engine's report of what was done and what was
// not.  The job never touches a widget; RunTransferJob shows it in the wait
// window while the GUI thread keeps handling events.
#ifndef TOVEK_TRANSFERS_TRANSFER_JOB_H_
#define TOVEK_TRANSFERS_TRANSFER_JOB_H_

#include <QObject>
#include <QString>

#include <functional>
#include <optional>
#include <thread>
#include <type_traits>

#include "store/StoreEngine.h"
#include "store/TransferProgress.h"

class LanguageResources;

namespace tovek {

class TransferJob : public QObject {
  Q_OBJECT

 public:
  // work runs on the worker thread.  It hands Report() (whose progress is
  // this job's) to the engine and looks at StopRequested() between files.
  using Work = std::function<void(TransferJob& job)>;
  // total: the bytes the work moves, 0 when unknown; message: what the
  // wait window says; cancellable: whether it offers Cancel (saving the
  // store's tables, for one, must not be stopped halfway).
  TransferJob(quint64 total, QString message, Work work, bool cancellable = true,
              QObject* parent = nullptr);
  ~TransferJob() override;

  // Starts the work on its thread; Finished() follows on this object's
  // thread.  A job runs once.
  void Start();
  // Any thread: asks the work to stop at its next chunk.
  void Cancel() { progress_.RequestStop(); }
  bool StopRequested() const { return progress_.StopRequested(); }
  bool IsFinished() const { return finished_; }
  bool Cancellable() const { return cancellable_; }

  quint64 Total() const { return total_; }
  const QString& Message() const { return message_; }
  TransferProgress& Progress() { return progress_; }
  // Read it only after Finished().
  TransferReport& Report() { return report_; }

 signals:
  void Finished();

 private:
  quint64 total_;
  QString message_;
  Work work_;
  bool cancellable_;
  TransferProgress progress_;
  TransferReport report_;
  std::thread worker_;
  bool finished_ = false;
};

// Runs job under the wait window (message, bar, the current file's name
// and a Cancel button) and returns once it has finished and the window is
// gone.  The calling GUI thread handles events meanwhile.
void RunTransferJob(TransferJob* job);

// Why an entry was not transferred, as the window's language puts it: the
// kind of failure in words, with the engine's details.
QString FailureText(const LanguageResources& lang, const TransferFailure& failure);

// Runs work on a worker thread under a wait window with message and no
// Cancel, and returns its result once the window is gone.  Must be called
// on the GUI thread; work must not touch widgets.
template <class F>
auto RunUnderWaitWindow(const QString& message, F&& work) -> decltype(work()) {
  using Result = decltype(work());
  if constexpr (std::is_void_v<Result>) {
    TransferJob job(0, message, [&work](TransferJob&) { work(); }, false);
    RunTransferJob(&job);
  } else {
    std::optional<Result> result;
    TransferJob job(0, message, [&work, &result](TransferJob&) { result.emplace(work()); }, false);
    RunTransferJob(&job);
    return std::move(*result);
  }
}

}  // namespace tovek

#endif  // TOVEK_TRANSFERS_TRANSFER_JOB_H_
