// Jobs: the job type (progress, stop, the question to the GUI thread, one
// job at a time), the runner that shows it in the wait window, and the
// wait window's bar arithmetic.
#include <QLabel>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
#include <QThread>

#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <thread>

#include "tests/support/GuiTestSupport.h"
#include "widgets/BusyMath.h"
#include "widgets/Job.h"
#include "widgets/JobRunner.h"
#include "widgets/MessageBoxes.h"
#include "widgets/WaitWindow.h"
#include "store/TransferCounter.h"

namespace {
constexpr quint64 kKiB = 1024;
constexpr quint64 kMiB = 1024 * kKiB;
constexpr quint64 kGiB = 1024 * kMiB;

int WaitWindows() {
  int n = 0;
  for (QWidget* w : QApplication::topLevelWidgets())
    n += qobject_cast<tovek::WaitWindow*>(w) ? 1 : 0;
  return n;
}

// The wait window on screen, or null.
tovek::WaitWindow* ShownWaitWindow() {
  for (QWidget* w : QApplication::topLevelWidgets()) {
    auto* wait = qobject_cast<tovek::WaitWindow*>(w);
    if (wait != nullptr && wait->isVisible()) return wait;
  }
  return nullptr;
}

// Waits on the worker thread until flag is set (or a minute has passed, so
// that a broken test fails instead of hanging).
void WaitFor(const std::atomic<bool>& flag) {
  for (int i = 0; i < 60000 && !flag.load(); ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
}

// Calls check on the GUI thread every few milliseconds while a job runs
// under the runner, until it returns true.
class GuiWatcher {
 public:
  explicit GuiWatcher(std::function<bool()> check) {
    QObject::connect(&timer_, &QTimer::timeout, [this, check = std::move(check)] {
      if (check()) timer_.stop();
    });
    timer_.start(5);
  }

 private:
  QTimer timer_;
};
}  // namespace

class JobTest : public QObject {
  Q_OBJECT

 private slots:
  void init() { tovek::TransferredBytes().store(0); }

  // No wait window outlives its job, and no job is left running.
  void cleanup() {
    QCOMPARE(WaitWindows(), 0);
    QVERIFY(!tovek::Job::AnyRunning());
    SetMessageHookForTesting(nullptr);
  }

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

  void labelPhases() {
    const QStringList expected = {"Saving",     "Saving.", "Saving..", "Saving...",
                                  "Saving....", "Saving",  "Saving."};
    for (int k = 0; k < expected.size(); ++k) {
      QCOMPARE(tovek::BusyLabel("Saving", k), expected[k]);
    }
  }

  void windowWithoutTotalHasNoBar() {
    tovek::WaitWindow with_bar(3 * kGiB, "Copying");
    tovek::WaitWindow without_bar(0, "Opening");
    QVERIFY(!with_bar.Bar()->isHidden());
    QVERIFY(without_bar.Bar()->isHidden());
    QCOMPARE(with_bar.Bar()->maximum(), 5000);
    QCOMPARE(with_bar.width() - without_bar.width(), 130);
    QCOMPARE(with_bar.height() - without_bar.height(), 40);
    QCOMPARE(without_bar.Label()->text(), QString("Opening"));
    QVERIFY(without_bar.Label()->alignment() & Qt::AlignHCenter);
  }

  void ticksMoveDotsAndBar() {
    tovek::WaitWindow wait(3 * kGiB, "Copying");
    QCOMPARE(wait.Bar()->value(), 0);
    tovek::TransferredBytes().store(3 * kGiB / 2);
    wait.Tick();
    QCOMPARE(wait.Label()->text(), QString("Copying."));
    QCOMPARE(wait.Bar()->value(), 2500);
    tovek::TransferredBytes().store(4 * kGiB);
    wait.Tick();
    QCOMPARE(wait.Label()->text(), QString("Copying.."));
    QCOMPARE(wait.Bar()->value(), 4998);
    wait.Finish();
    QCOMPARE(wait.Bar()->value(), 5000);
  }

  // While the job runs its wait window is on screen with the message and a
  // bar that follows the job's own progress (not the process-wide count),
  // and the file at hand; the work runs on another thread while the GUI
  // thread keeps turning.  When RunJob returns the window is gone.
  void progressShowsInTheWaitWindow() {
    LanguageSandbox sandbox("english");
    tovek::TransferredBytes().store(777);
    std::atomic<bool> halfway{false}, seen{false};
    QThread* work_thread = nullptr;
    tovek::Job job(
        "Exporting",
        [&](tovek::Job& j) {
          work_thread = QThread::currentThread();
          j.Progress().BeginFile("/home/u/out/photo.bin");
          j.Progress().Advance(5 * kMiB);
          halfway = true;
          WaitFor(seen);
        },
        10 * kMiB, true);
    QString label, file;
    int bar = -1, bar_max = -1;
    bool cancel_shown = false;
    GuiWatcher watcher([&] {
      tovek::WaitWindow* wait = ShownWaitWindow();
      if (wait == nullptr || !halfway) return false;
      wait->Refresh();
      label = wait->Label()->text();
      file = wait->FileLabel()->text();
      bar = wait->Bar()->value();
      bar_max = wait->Bar()->maximum();
      cancel_shown = wait->CancelButton() != nullptr && wait->CancelButton()->isVisible();
      seen = true;
      return true;
    });
    QVERIFY(tovek::RunJob(job).ok());
    QVERIFY(seen);
    QVERIFY(job.IsFinished());
    QVERIFY(work_thread != nullptr && work_thread != QThread::currentThread());
    QCOMPARE(label, QString("Exporting"));
    QCOMPARE(file, QString("photo.bin"));
    QCOMPARE(bar_max, 1000);
    QCOMPARE(bar, 500);
    QVERIFY(cancel_shown);
    QCOMPARE(tovek::TransferredBytes().load(), quint64(777));
    QCOMPARE(WaitWindows(), 0);
  }

  // Cancel in the wait window asks the work to stop; the work sees the
  // request, ends early, and the label says it is stopping meanwhile.
  void cancelStopsTheJob() {
    LanguageSandbox sandbox("english");
    std::atomic<bool> started{false};
    int pieces = 0;
    tovek::Job job(
        "Importing",
        [&](tovek::Job& j) {
          started = true;
          for (; pieces < 60000 && !j.StopRequested(); ++pieces) {
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
          }
        },
        kMiB, true);
    QString label_after;
    bool enabled_after = true;
    GuiWatcher watcher([&] {
      tovek::WaitWindow* wait = ShownWaitWindow();
      if (wait == nullptr || !started) return false;
      QTest::mouseClick(wait->CancelButton(), Qt::LeftButton);
      label_after = wait->Label()->text();
      enabled_after = wait->CancelButton()->isEnabled();
      return true;
    });
    QVERIFY(tovek::RunJob(job).ok());
    QVERIFY(job.StopRequested());
    QVERIFY(pieces < 60000);
    QVERIFY(label_after.startsWith("Stopping"));
    QVERIFY(!enabled_after);
  }

  // A job that must not be stopped halfway (a save) offers no Cancel.
  void aJobThatMayNotStopHasNoCancel() {
    std::atomic<bool> seen{false};
    bool has_cancel = true;
    tovek::Job job("Saving", [&](tovek::Job&) { WaitFor(seen); });
    GuiWatcher watcher([&] {
      tovek::WaitWindow* wait = ShownWaitWindow();
      if (wait == nullptr) return false;
      has_cancel = wait->CancelButton() != nullptr;
      seen = true;
      return true;
    });
    QVERIFY(tovek::RunJob(job).ok());
    QVERIFY(seen);
    QVERIFY(!has_cancel);
  }

  // The work asks a question: it runs on the GUI thread, the work waits
  // for the answer and goes on with it.  A question with no answer waits
  // just the same.  On the GUI thread a question is just run.
  void questionRoundTrip() {
    QThread* asked_on = nullptr;
    QThread* told_on = nullptr;
    int answer = 0;
    bool answer_came_before_return = false;
    tovek::Job job("Exporting", [&](tovek::Job& j) {
      answer = j.Ask([&] {
        asked_on = QThread::currentThread();
        // The GUI thread is free to show a dialog meanwhile.
        QTest::qWait(20);
        return 42;
      });
      answer_came_before_return = answer == 42;
      j.Ask([&] { told_on = QThread::currentThread(); });
    });
    QVERIFY(tovek::RunJob(job).ok());
    QCOMPARE(answer, 42);
    QVERIFY(answer_came_before_return);
    QCOMPARE(asked_on, QThread::currentThread());
    QCOMPARE(told_on, QThread::currentThread());

    tovek::Job idle("idle", [](tovek::Job&) {});
    QCOMPARE(idle.Ask([] { return QThread::currentThread(); }), QThread::currentThread());
  }

  // One job uses the engine at a time: while one runs, a second one is
  // refused and its work never runs; RunJob says so to the user.  Once the
  // first has finished the second may start; a job runs only once.
  void secondJobCannotStartWhileOneRuns() {
    LanguageSandbox sandbox("english");
    QStringList told;
    SetMessageHookForTesting([&told](const MessageRecord& m) {
      told << m.text;
      return int(QMessageBox::Ok);
    });
    std::atomic<bool> release{false};
    tovek::Job first("First", [&release](tovek::Job&) { WaitFor(release); });
    std::atomic<int> second_ran{0};
    tovek::Job second("Second", [&second_ran](tovek::Job&) { ++second_ran; });
    QVERIFY(!tovek::Job::AnyRunning());
    QVERIFY(first.Start().ok());
    QVERIFY(tovek::Job::AnyRunning());
    const tovek::Status refused = second.Start();
    QVERIFY(refused.Is(tovek::FailureKind::kRefused));
    const tovek::Status run_refused = tovek::RunJob(second);
    QVERIFY(run_refused.Is(tovek::FailureKind::kRefused));
    QCOMPARE(told, QStringList({"Another operation is still running. Try again when it has "
                                "finished."}));
    QCOMPARE(WaitWindows(), 0);  // nothing shown for the refused one
    int third_ran = 0;
    QVERIFY(!tovek::RunInJob("Third", [&third_ran] { ++third_ran; }).ok());
    QCOMPARE(third_ran, 0);
    release = true;
    QSignalSpy finished(&first, &tovek::Job::finished);
    QVERIFY(finished.wait(60000));
    QVERIFY(first.IsFinished());
    QVERIFY(!tovek::Job::AnyRunning());
    QCOMPARE(second_ran.load(), 0);
    QVERIFY(tovek::RunJob(second).ok());
    QCOMPARE(second_ran.load(), 1);
    QVERIFY(first.Start().Is(tovek::FailureKind::kRefused));
    QVERIFY(!tovek::Job::AnyRunning());
  }

  // Jobs one after the other: each has a window of its own, and the first
  // is gone before the second shows.
  void eachJobHasItsOwnWindow() {
    QPointer<tovek::WaitWindow> first, second;
    int shown_during_second = -1;
    {
      GuiWatcher watcher([&] { return (first = ShownWaitWindow()) != nullptr; });
      std::atomic<bool> seen{false};
      QTimer::singleShot(50, [&seen] { seen = true; });
      QVERIFY(tovek::RunInJob("First", [&seen] { WaitFor(seen); }).ok());
    }
    QVERIFY(first.isNull());
    {
      std::atomic<bool> seen{false};
      GuiWatcher watcher([&] {
        second = ShownWaitWindow();
        if (second == nullptr) return false;
        shown_during_second = WaitWindows();
        seen = true;
        return true;
      });
      QVERIFY(tovek::RunInJob("Second", [&seen] { WaitFor(seen); }).ok());
    }
    QCOMPARE(shown_during_second, 1);
    QVERIFY(second.isNull());
  }

  // A job destroyed before its end was delivered frees the engine.
  void aJobGoneBeforeItsEndFreesTheEngine() {
    {
      tovek::Job job("Short", [](tovek::Job&) {});
      QVERIFY(job.Start().ok());
      QVERIFY(tovek::Job::AnyRunning());
    }  // waits for the work; its end is never delivered
    QCoreApplication::processEvents();
    QVERIFY(!tovek::Job::AnyRunning());
  }

  void runInJobKeepsTheGuiAlive() {
    std::atomic<bool> gui_ran{false};
    bool window_seen = false;
    QThread* gui_thread = QThread::currentThread();
    QThread* work_thread = nullptr;
    // Runs on the GUI thread only if its event loop turns while the work waits.
    QTimer::singleShot(0, this, [&] {
      window_seen = ShownWaitWindow() != nullptr;
      gui_ran = true;
    });
    int result = 0;
    QVERIFY(tovek::RunInJob("Opening", [&] {
              work_thread = QThread::currentThread();
              WaitFor(gui_ran);
              result = gui_ran ? 42 : -1;
            }).ok());
    QCOMPARE(result, 42);
    QVERIFY(window_seen);
    QVERIFY(work_thread != nullptr && work_thread != gui_thread);
    QVERIFY(!tovek::Job::AnyRunning());
  }

  void runInJobRunsTheWorkOnce() {
    int calls = 0;
    QVERIFY(tovek::RunInJob("Saving", [&calls] { ++calls; }).ok());
    QCOMPARE(calls, 1);
    QVERIFY(!tovek::Job::AnyRunning());
  }
};

TOVEK_GUI_TEST_MAIN(JobTest)
#include "job_test.moc"
