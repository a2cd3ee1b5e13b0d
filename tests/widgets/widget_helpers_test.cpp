// Small helpers of the widgets library: the re-entry guard and the QString
// form of the last path component.
#include "tests/support/GuiTestSupport.h"
#include "widgets/PathText.h"
#include "widgets/ReentryGuard.h"

namespace {

// A command in the shape the windows use: counts the runs that got past the
// guard and, while running, delivers itself again `nested` times (as a
// nested event loop would).
struct Command {
  bool running = false;
  int runs = 0;
  int refused = 0;
  bool running_inside = false;

  void Run(int nested, bool leave_early = false) {
    const tovek::ReentryGuard guard(&running);
    if (!guard) {
      ++refused;
      return;
    }
    ++runs;
    running_inside = running;
    if (leave_early) return;
    for (int i = 0; i < nested; ++i) Run(0);
    // A refused nested call leaves the outer call counted as running.
    if (!running) running_inside = false;
  }
};

}  // namespace

class WidgetHelpersTest : public QObject {
  Q_OBJECT

 private slots:
  void reentryGuard_data() {
    QTest::addColumn<int>("nested");
    QTest::addColumn<bool>("leave_early");
    QTest::addColumn<int>("runs");
    QTest::addColumn<int>("refused");
    QTest::newRow("alone") << 0 << false << 1 << 0;
    QTest::newRow("delivered again once") << 1 << false << 1 << 1;
    QTest::newRow("delivered again three times") << 3 << false << 1 << 3;
    QTest::newRow("early return") << 2 << true << 1 << 0;
  }

  void reentryGuard() {
    QFETCH(int, nested);
    QFETCH(bool, leave_early);
    QFETCH(int, runs);
    QFETCH(int, refused);
    Command command;
    command.Run(nested, leave_early);
    QCOMPARE(command.runs, runs);
    QCOMPARE(command.refused, refused);
    QVERIFY(command.running_inside);
    // Cleared on the way out, so the next delivery runs.
    QVERIFY(!command.running);
    command.Run(0);
    QCOMPARE(command.runs, runs + 1);
  }

  void reentryGuardLeavesAForeignFlag() {
    // A flag already set by someone else stays set after a refused guard.
    bool running = true;
    {
      const tovek::ReentryGuard guard(&running);
      QVERIFY(!guard);
    }
    QVERIFY(running);
  }

  void lastPathComponent_data() {
    QTest::addColumn<QString>("path");
    QTest::addColumn<QString>("last");
    QTest::newRow("file") << "/home/u/a.txt"
                          << "a.txt";
    QTest::newRow("no slash") << "a.txt"
                              << "a.txt";
    QTest::newRow("trailing slash") << "/mnt/stick/"
                                    << "stick";
    QTest::newRow("root") << "/"
                          << "";
    QTest::newRow("empty") << ""
                           << "";
    QTest::newRow("chinese") << QString::fromUtf8("/\xe4\xb8\xad/\xe6\x96\x87.txt")
                             << QString::fromUtf8("\xe6\x96\x87.txt");
    QTest::newRow("outside the BMP")
        << QString::fromUtf8("/a/\xf0\x9f\x98\x80") << QString::fromUtf8("\xf0\x9f\x98\x80");
  }

  void lastPathComponent() {
    QFETCH(QString, path);
    QFETCH(QString, last);
    QCOMPARE(tovek::LastPathComponent(path), last);
  }
};

TOVEK_GUI_TEST_MAIN(WidgetHelpersTest)
#include "widget_helpers_test.moc"
