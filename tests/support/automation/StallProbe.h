// A probe of the GUI thread's stalls for the test build: a timer that
// should fire every couple of milliseconds notes how long it really waited
// between two turns of the event loop (nested loops count: a wait window's
// loop keeps the window alive).  The longest wait is how long the window
// could not answer the user.
#ifndef TOVEK_TESTS_SUPPORT_AUTOMATION_STALL_PROBE_H_
#define TOVEK_TESTS_SUPPORT_AUTOMATION_STALL_PROBE_H_

#include <QElapsedTimer>
#include <QObject>
#include <QTimer>

namespace tovek {

class StallProbe : public QObject {
  Q_OBJECT

 public:
  // Starts watching at once, on the calling (the GUI) thread.
  explicit StallProbe(QObject* parent = nullptr);

  // The longest gap between two turns since the start or the last call,
  // in milliseconds (at least the probe's own interval); starts afresh.
  double TakeLongestGapMs();

 private:
  void Turn();

  QTimer timer_;
  QElapsedTimer clock_;
  qint64 last_ns_ = 0;
  qint64 longest_ns_ = 0;
};

}  // namespace tovek

#endif  // TOVEK_TESTS_SUPPORT_AUTOMATION_STALL_PROBE_H_
