// The busy indicator: bar arithmetic, the wait window and the bracket.
#include <QLabel>
#include <QPointer>
#include <QProgressBar>
#include <QThread>

#include <atomic>
#include <chrono>
#include <thread>

#include "GuiTestSupport.h"
#include "widgets/BusyIndicator.h"
#include "widgets/BusyMath.h"
#include "widgets/OperatorWait.h"
#include "store/TransferCounter.h"

namespace {
// Typed as 64-bit so that products such as 7 * kGiB, about 7.5 thousand million, are worked out in
// 64 bits and cannot overflow an int.
constexpr quint64 kKiB = 1024;
constexpr quint64 kMiB = 1024 * kKiB;
constexpr quint64 kGiB = 1024 * kMiB;

// topLevelWidgets() also lists hidden windows, so a finished indicator still counts here until its
// object is destroyed. That is what lets cleanup() wait for deletion and not just for the window
// to leave the screen.
int WaitWindows() {
  int n = 0;
  for (QWidget* w : QApplication::topLevelWidgets()) n += qobject_cast<COperatorWait*>(w) ? 1 : 0;
  return n;
}
}  // namespace

// Qt Test runs the private slots in the order they are declared, with init() before and cleanup()
// after each data row. A slot whose name ends in _data fills the table for the slot it is named
// after.
class BusyIndicatorTest : public QObject {
  Q_OBJECT

 private slots:
  // The byte counter is shared by the whole process, so a value left by one test would move the
  // bar in the next.
  void init() { tovek::TransferredBytes().store(0); }

  // Every indicator's window goes away on its own after its stop.
  void cleanup() { QTRY_COMPARE(WaitWindows(), 0); }

  // The unit is the total divided by the range, rounded down, and never less than 1. 500 KiB is
  // 512000 / 100 = 5120, while 50 / 100 would give 0 and a later division by zero, so 1 is
  // expected there.
  void scale_data() {
    QTest::addColumn<quint64>("total");
    QTest::addColumn<int>("range");
    QTest::addColumn<quint64>("unit");
    QTest::newRow("no total") << quint64(0) << 100 << quint64(1);
    QTest::newRow("50 bytes") << quint64(50) << 100 << quint64(1);
    QTest::newRow("500 KiB") << 500 * kKiB << 100 << quint64(5120);
    QTest::newRow("just under 2 MiB") << 2 * kMiB - 1 << 100 << (2 * kMiB - 1) / 100;
    QTest::newRow("10 MiB") << 10 * kMiB << 1000 << quint64(10485);
    QTest::newRow("50 MiB") << 50 * kMiB << 5000 << quint64(10485);
    QTest::newRow("3 GiB") << 3 * kGiB << 5000 << quint64(644245);
    // The largest total catches any step that would overflow, and its unit is itself far too big
    // for an int.
    QTest::newRow("largest") << ~quint64(0) << 5000 << ~quint64(0) / 5000;
  }

  void scale() {
    QFETCH(quint64, total);
    QFETCH(int, range);
    QFETCH(quint64, unit);
    const tovek::BusyScale scale = tovek::BusyScaleFor(total);
    QCOMPARE(scale.range, range);
    QCOMPARE(scale.unit, unit);
  }

  // The position is the bytes divided by the unit, rounded down and held at two below the range.
  // 250 KiB of 500 KiB is 256000 / 5120 = 50; the full 500 KiB would be 100 but stays at 98. Only
  // a finish fills the bar.
  void barPosition_data() {
    QTest::addColumn<quint64>("total");
    QTest::addColumn<quint64>("transferred");
    QTest::addColumn<int>("position");
    QTest::newRow("nothing yet") << 500 * kKiB << quint64(0) << 0;
    QTest::newRow("one unit less a byte") << 500 * kKiB << quint64(5119) << 0;
    QTest::newRow("half") << 500 * kKiB << 250 * kKiB << 50;
    QTest::newRow("all of it") << 500 * kKiB << 500 * kKiB << 98;
    QTest::newRow("more than the total") << 3 * kGiB << 7 * kGiB << 4998;
    QTest::newRow("no total, many bytes") << quint64(0) << quint64(1000000) << 98;
  }

  void barPosition() {
    QFETCH(quint64, total);
    QFETCH(quint64, transferred);
    QFETCH(int, position);
    QCOMPARE(tovek::BusyBarPosition(transferred, tovek::BusyScaleFor(total)), position);
  }

  // The dots repeat every five ticks: k = 4 has four, k = 5 none again and k = 6 one.
  void labelPhases() {
    const QStringList expected = {"Saving", "Saving.", "Saving..", "Saving...", "Saving....",
                                  "Saving", "Saving."};
    for (int k = 0; k < expected.size(); ++k) {
      QCOMPARE(tovek::BusyLabel("Saving", k), expected[k]);
    }
  }

  void windowWithoutTotalHasNoBar() {
    COperatorWait with_bar(3 * kGiB, "Copying");
    COperatorWait without_bar(0, "Opening");
    // Neither window is ever shown, so isVisible() would be false for both bars. isHidden() tells
    // only whether the bar itself was hidden.
    QVERIFY(!with_bar.Bar()->isHidden());
    QVERIFY(without_bar.Bar()->isHidden());
    QCOMPARE(with_bar.Bar()->maximum(), 5000);
    QCOMPARE(with_bar.width() - without_bar.width(), 130);
    QCOMPARE(with_bar.height() - without_bar.height(), 40);
    QCOMPARE(without_bar.Label()->text(), QString("Opening"));
    QVERIFY(without_bar.Label()->alignment() & Qt::AlignHCenter);
  }

  // Tick() is called by hand, so the test depends on no timer. Each call adds a dot and reads the
  // shared counter anew.
  void ticksMoveDotsAndBar() {
    COperatorWait wait(3 * kGiB, "Copying");
    QCOMPARE(wait.Bar()->value(), 0);
    tovek::TransferredBytes().store(3 * kGiB / 2);
    wait.Tick();
    QCOMPARE(wait.Label()->text(), QString("Copying."));
    // 3 GiB has a unit of 644245, and 1610612736 / 644245 rounds down to 2500. The 4 GiB stored
    // next would give 6666, which is held at 4998 until Finish() puts the bar at its maximum.
    QCOMPARE(wait.Bar()->value(), 2500);
    tovek::TransferredBytes().store(4 * kGiB);
    wait.Tick();
    QCOMPARE(wait.Label()->text(), QString("Copying.."));
    QCOMPARE(wait.Bar()->value(), 4998);
    wait.Finish();
    QCOMPARE(wait.Bar()->value(), 5000);
  }

  void stopRightAfterStart() {
    // A value other than zero, so that the zero found after the stop shows the counter was really
    // reset.
    tovek::TransferredBytes().store(1234);
    StartBusyIndicator(500 * kKiB, "Exporting");
    QVERIFY(BusyIndicatorActive());
    // The window deletes itself some time after the stop. A QPointer turns null at that moment,
    // where a plain pointer would be left dangling.
    QPointer<COperatorWait> wait = CurrentOperatorWait();
    QVERIFY(wait);
    QVERIFY(wait->isVisible());
    QCOMPARE(wait->Label()->text(), QString("Exporting"));
    StopBusyIndicator();
    QVERIFY(!BusyIndicatorActive());
    QCOMPARE(CurrentOperatorWait(), nullptr);
    // Off the screen at once, so nothing shown next lands under it.
    QVERIFY(wait);
    QVERIFY(!wait->isVisible());
    QVERIFY(wait->Finishing());
    QCOMPARE(wait->Bar()->value(), wait->Bar()->maximum());
    QCOMPARE(tovek::TransferredBytes().load(), quint64(0));
    // The deletion needs the event loop, which QTRY_VERIFY turns while it waits.
    QTRY_VERIFY(wait.isNull());
  }

  // The counterpart of the test before: a stop resets the counter only when the start was given a
  // total.
  void stopWithoutTotalKeepsTheCounter() {
    tovek::TransferredBytes().store(777);
    StartBusyIndicator(0, "Opening");
    QPointer<COperatorWait> wait = CurrentOperatorWait();
    StopBusyIndicator();
    QCOMPARE(tovek::TransferredBytes().load(), quint64(777));
    QTRY_VERIFY(wait.isNull());
  }

  void newStartDoesNotKeepTheOldWindow() {
    StartBusyIndicator(0, "First");
    QPointer<COperatorWait> first = CurrentOperatorWait();
    StopBusyIndicator();
    StartBusyIndicator(0, "Second");
    QPointer<COperatorWait> second = CurrentOperatorWait();
    // Two windows can exist side by side for a while, the first waiting for its deletion and the
    // second in use. The checks below make sure the late end of the first takes nothing from the
    // second.
    QVERIFY(second && first != second);
    // The first one left the screen at its stop.
    QVERIFY(first.isNull() || !first->isVisible());
    QVERIFY(second->isVisible());
    QVERIFY(!second->Finishing());
    QTRY_VERIFY(first.isNull());
    QVERIFY(second);
    StopBusyIndicator();
    QTRY_VERIFY(second.isNull());
  }

  void startAndStopFromAnotherThread() {
    std::thread worker([] {
      StartBusyIndicator(0, "From a worker");
      StopBusyIndicator();
    });
    worker.join();
    // The active state changes on the calling thread at once, so it is already off here although
    // the GUI thread has not yet handled either call.
    QVERIFY(!BusyIndicatorActive());
    // Both calls were queued to the GUI thread, in order: the window is
    // made, then finished, so none is left behind (a stop run before its
    // start would leave one on screen).
    QCoreApplication::processEvents();
    QCOMPARE(CurrentOperatorWait(), nullptr);
    QTRY_COMPARE(WaitWindows(), 0);
  }

  void runWithIndicatorKeepsTheGuiAlive() {
    // Atomic because the GUI thread sets it while the worker polls it. window_seen can stay a
    // plain bool: it is written before gui_ran and read only after the work has returned.
    std::atomic<bool> gui_ran{false};
    bool window_seen = false;
    QThread* gui_thread = QThread::currentThread();
    QThread* work_thread = nullptr;
    // Runs on the GUI thread only if its event loop turns while the work waits.
    QTimer::singleShot(0, this, [&] {
      window_seen = CurrentOperatorWait() != nullptr && CurrentOperatorWait()->isVisible();
      gui_ran = true;
    });
    const int result = RunWithIndicator(10 * kMiB, "Importing", [&] {
      work_thread = QThread::currentThread();
      tovek::TransferredBytes().fetch_add(5 * kMiB);
      // The limit is at least 20 seconds of one-millisecond sleeps. If the GUI thread were
      // blocked, the work would give up and return -1 and the test would fail instead of hanging.
      for (int i = 0; i < 20000 && !gui_ran; ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
      }
      return gui_ran ? 42 : -1;
    });
    QCOMPARE(result, 42);
    QVERIFY(window_seen);
    QVERIFY(work_thread != nullptr && work_thread != gui_thread);
    QVERIFY(!BusyIndicatorActive());
    // The 5 MiB added by the work are gone because the run had a total and its stop resets the
    // counter.
    QCOMPARE(tovek::TransferredBytes().load(), quint64(0));
  }

  void runWithIndicatorWithoutResult() {
    int calls = 0;
    RunWithIndicator(0, "Saving", [&calls] { ++calls; });
    QCOMPARE(calls, 1);
    QVERIFY(!BusyIndicatorActive());
  }

  // A std::unique_ptr cannot be copied, so this compiles only while the result is moved all the
  // way from the worker to the caller.
  void runWithIndicatorMovesOnlyResults() {
    auto result = RunWithIndicator(0, "Reading", [] { return std::make_unique<int>(7); });
    QVERIFY(result != nullptr);
    QCOMPARE(*result, 7);
  }
};

// The class has Q_OBJECT in a source file, so its generated moc code is included below; without it
// the program would not link.
TOVEK_GUI_TEST_MAIN(BusyIndicatorTest)
#include "BusyIndicatorTest.moc"
