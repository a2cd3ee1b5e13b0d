#include "widgets/Job.h"

#include <QCoreApplication>
#include <QThread>

#include <atomic>

namespace tovek {

namespace {

// The job that uses the engine now, or null.
std::atomic<const Job*> g_running{nullptr};

bool OnGuiThread() {
  return QCoreApplication::instance() == nullptr ||
         QThread::currentThread() == QCoreApplication::instance()->thread();
}

}  // namespace

Job::Job(QString message, Work work, quint64 total, bool cancellable, QObject* parent)
    : QObject(parent),
      message_(std::move(message)),
      work_(std::move(work)),
      total_(total),
      cancellable_(cancellable) {}

Job::~Job() {
  if (worker_.joinable()) worker_.join();
  // Destroyed before its finished() was delivered: the engine is free now.
  const Job* self = this;
  g_running.compare_exchange_strong(self, nullptr);
}

Status Job::Start() {
  if (started_) return Status::Refused("the job has run already");
  const Job* none = nullptr;
  if (!g_running.compare_exchange_strong(none, this)) {
    return Status::Refused("another job is using the store");
  }
  started_ = true;
  worker_ = std::thread([this] {
    work_(*this);
    // Delivered on this object's thread; dropped if the job is gone.
    QMetaObject::invokeMethod(
        this, [this] { Finish(); }, Qt::QueuedConnection);
  });
  return Status::Ok();
}

void Job::Finish() {
  if (worker_.joinable()) worker_.join();
  finished_ = true;
  const Job* self = this;
  g_running.compare_exchange_strong(self, nullptr);
  emit finished();
}

bool Job::AnyRunning() { return g_running.load() != nullptr; }

void Job::RunOnGuiThread(const std::function<void()>& call) {
  if (OnGuiThread()) {
    call();
    return;
  }
  // The GUI thread runs the wait window's event loop and answers at once.
  QMetaObject::invokeMethod(QCoreApplication::instance(), call, Qt::BlockingQueuedConnection);
}

}  // namespace tovek
