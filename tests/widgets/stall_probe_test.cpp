// The test build's stall probe (tests/support/automation/StallProbe): a GUI thread
// held busy shows as a gap at least that long, and a reading starts the
// next one afresh.
#include <QElapsedTimer>
#include <QTimer>
#include <QtTest>

#include <chrono>
#include <thread>

#include "tests/support/GuiTestSupport.h"
#include "tests/support/automation/StallProbe.h"

class StallProbeTest : public QObject {
  Q_OBJECT

 private slots:
  void aBusyGuiThreadShowsAsAGap() {
    tovek::StallProbe probe;
    QTest::qWait(20);
    QTimer::singleShot(0, [] { std::this_thread::sleep_for(std::chrono::milliseconds(150)); });
    QTest::qWait(40);
    QVERIFY2(probe.TakeLongestGapMs() >= 150.0, "the busy stretch was not seen");
  }

  void aReadingCountsTheGapRunningNow() {
    tovek::StallProbe probe;
    QTest::qWait(10);
    probe.TakeLongestGapMs();
    // The thread is busy now, with no turn of the loop since the reading.
    std::this_thread::sleep_for(std::chrono::milliseconds(120));
    QVERIFY(probe.TakeLongestGapMs() >= 120.0);
  }
};

TOVEK_GUI_TEST_MAIN(StallProbeTest)
#include "stall_probe_test.moc"
