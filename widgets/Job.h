// A job: one piece of long work (an import, an export, a save, opening the
// store, building the mirror, a check) run on a worker thread while the GUI
// thread keeps handling events.  The job carries what a window needs to
// show it (a message, the bytes it moves, whether it may be stopped), its
// progress (atomic: bytes done and the file at hand), a stop request that
// the work looks at between pieces, and a way for the work to ask the user
// a question on the GUI thread and wait for the answer.  It never touches a
// widget; RunJob (widgets/JobRunner.h) shows it in the wait window.
//
// One job uses the engine at a time: a job that starts while another runs
// is refused, and Job::AnyRunning() is the one place that says whether long
// work is under way (the program's end and the notification icon's
// commands wait for it).
#ifndef TOVEK_WIDGETS_JOB_H_
#define TOVEK_WIDGETS_JOB_H_

#include <QObject>
#include <QString>

#include <functional>
#include <optional>
#include <thread>
#include <type_traits>
#include <utility>

#include "store/Status.h"
#include "store/TransferProgress.h"

namespace tovek {

class Job : public QObject {
  Q_OBJECT

 public:
  // Runs on the worker thread; hands Progress() to the engine and looks at
  // StopRequested() between pieces of work.
  using Work = std::function<void(Job& job)>;

  // message: what the wait window says; total: the bytes the work moves
  // (0 when unknown: no bar); cancellable: whether the wait window offers
  // Cancel (a save of the store's tables, for one, must not be stopped
  // halfway).
  Job(QString message, Work work, quint64 total = 0, bool cancellable = false,
      QObject* parent = nullptr);
  // Waits for the work if it still runs.
  ~Job() override;
  Job(const Job&) = delete;
  Job& operator=(const Job&) = delete;

  // On the GUI thread: starts the work on its own thread; finished()
  // follows on the GUI thread once the work has returned.  Refused (and
  // nothing runs) while another job runs, and for a job that has run.
  Status Start();

  // Any thread.
  void RequestStop() { progress_.RequestStop(); }
  bool StopRequested() const { return progress_.StopRequested(); }
  TransferProgress& Progress() { return progress_; }
  const TransferProgress& Progress() const { return progress_; }
  bool IsFinished() const { return finished_; }
  quint64 Total() const { return total_; }
  const QString& Message() const { return message_; }
  bool Cancellable() const { return cancellable_; }

  // On the worker thread: runs question on the GUI thread and returns its
  // answer, the work waiting meanwhile (the replace question of an export).
  // Called on the GUI thread it just runs question.
  template <class F>
  auto Ask(F&& question) -> decltype(question()) {
    using Answer = decltype(question());
    if constexpr (std::is_void_v<Answer>) {
      RunOnGuiThread([&question] { question(); });
    } else {
      std::optional<Answer> answer;
      RunOnGuiThread([&question, &answer] { answer.emplace(question()); });
      return std::move(*answer);
    }
  }

  // True from a job's start until its finished() has been delivered.
  static bool AnyRunning();

 signals:
  void finished();

 private:
  void RunOnGuiThread(const std::function<void()>& call);
  void Finish();

  QString message_;
  Work work_;
  quint64 total_;
  bool cancellable_;
  TransferProgress progress_;
  std::thread worker_;
  bool started_ = false;
  bool finished_ = false;
};

}  // namespace tovek

#endif  // TOVEK_WIDGETS_JOB_H_
