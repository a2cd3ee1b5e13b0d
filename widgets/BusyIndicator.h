// The bracket around every long operation.  Qt widgets must stay on the GUI
// thread, so the work runs on a worker thread while the GUI thread shows the
// wait window (COperatorWait) and keeps handling events.  Callers normally
// use RunWithIndicator; Start/Stop are the bare bracket.
#ifndef TOVEK_WIDGETS_BUSY_INDICATOR_H_
#define TOVEK_WIDGETS_BUSY_INDICATOR_H_

#include <QString>
#include <QtGlobal>

#include <functional>
#include <optional>
#include <type_traits>
#include <utility>

class COperatorWait;

// Opens a new wait window for work moving total bytes (0: unknown, no bar).
// Returns 1.  Safe to call from any thread; the window lives on the GUI
// thread.  Pair each start with one StopBusyIndicator.
int StartBusyIndicator(quint64 total, const QString& message);
// Ends the indicator of the last start: its window leaves the screen at
// once.  Does not block.
void StopBusyIndicator();
// True between a start and its stop, and while a BusyScope lives.
bool BusyIndicatorActive();
// Marks long work under way for as long as it lives, for work that shows a
// wait window of its own (a transfer job): the program's end and the
// notification icon's commands wait for it as for the indicator.
class BusyScope {
 public:
  BusyScope();
  ~BusyScope();
  BusyScope(const BusyScope&) = delete;
  BusyScope& operator=(const BusyScope&) = delete;

 private:
  bool was_active_;
};
// The wait window of the running indicator, or null (for tests and
// screenshots).
COperatorWait* CurrentOperatorWait();

namespace tovek {
// Runs job on a worker thread while the calling (GUI) thread runs a local
// event loop, returning when job has finished.
void RunOnWorkerThread(const std::function<void()>& job);
}  // namespace tovek

// Runs work() on a worker thread under the indicator and returns its result.
// Must be called on the GUI thread.  work must not touch widgets.
template <class F>
auto RunWithIndicator(quint64 total, const QString& message, F&& work) -> decltype(work()) {
  using Result = decltype(work());
  StartBusyIndicator(total, message);
  if constexpr (std::is_void_v<Result>) {
    tovek::RunOnWorkerThread([&work] { work(); });
    StopBusyIndicator();
  } else {
    std::optional<Result> result;
    tovek::RunOnWorkerThread([&work, &result] { result.emplace(work()); });
    StopBusyIndicator();
    return std::move(*result);
  }
}

#endif  // TOVEK_WIDGETS_BUSY_INDICATOR_H_
