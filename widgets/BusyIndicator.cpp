#include "widgets/BusyIndicator.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QPointer>
#include <QThread>

#include <atomic>
#include <exception>
#include <thread>

#include "widgets/OperatorWait.h"
#include "store/TransferCounter.h"

namespace {

std::atomic<bool> g_active{false};
QPointer<COperatorWait> g_current;  // touched on the GUI thread only

bool OnGuiThread() {
  return QCoreApplication::instance() != nullptr &&
         QThread::currentThread() == QCoreApplication::instance()->thread();
}

// Runs f on the GUI thread: at once when already there, else queued, so a
// start and its stop from one worker keep their order.
template <class F>
void OnGui(F f) {
  if (QCoreApplication::instance() == nullptr) return;
  if (OnGuiThread()) {
    f();
  } else {
    QMetaObject::invokeMethod(QCoreApplication::instance(), std::move(f), Qt::QueuedConnection);
  }
}

}  // namespace

int StartBusyIndicator(quint64 total, const QString& message) {
  g_active.store(true);
  OnGui([total, message] {
    // An unpaired earlier indicator must not stay on screen for ever.
    if (g_current) g_current->Finish();
    auto* wait = new COperatorWait(total, message);
    // A window still finishing when the program ends goes with it.
    QObject::connect(QCoreApplication::instance(), &QCoreApplication::aboutToQuit, wait,
                     [wait] { delete wait; });
    g_current = wait;
    wait->show();
    // Paint at once: a caller that blocks this thread after the start
    // still leaves a visible window.
    QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
  });
  return 1;
}

void StopBusyIndicator() {
  g_active.store(false);
  OnGui([] {
    if (!g_current) return;
    // Reset now rather than when the window closes, so a transfer started
    // right after this one counts from zero.
    if (g_current->Total() != 0) tovek::TransferredBytes().store(0);
    g_current->Finish();
    g_current = nullptr;
  });
}

bool BusyIndicatorActive() { return g_active.load(); }

BusyScope::BusyScope() : was_active_(g_active.exchange(true)) {}

BusyScope::~BusyScope() { g_active.store(was_active_); }

COperatorWait* CurrentOperatorWait() { return g_current.data(); }

namespace tovek {

void RunOnWorkerThread(const std::function<void()>& job) {
  if (!OnGuiThread()) {
    job();
    return;
  }
  QEventLoop loop;
  std::exception_ptr failure;
  std::thread worker([&] {
    try {
      job();
    } catch (...) {
      failure = std::current_exception();
    }
    QMetaObject::invokeMethod(&loop, &QEventLoop::quit, Qt::QueuedConnection);
  });
  loop.exec();
  worker.join();
  if (failure) std::rethrow_exception(failure);
}

}  // namespace tovek
