#include "cli/Progress.h"

#include <chrono>
#include <cstdio>

#include "device/LinuxDiskLibrary.h"
#include "store/TransferCounter.h"

namespace tovek {

Progress::Progress(bool enabled, std::string what, int64_t total)
    : what_(std::move(what)), total_(total) {
  TransferredBytes().store(0);
  if (enabled) thread_ = std::thread([this] { Run(); });
}

Progress::~Progress() {
  if (!thread_.joinable()) return;
  {
    std::lock_guard lock(mu_);
    stop_ = true;
  }
  wake_.notify_all();
  thread_.join();
  Show();
  std::fputc('\n', stderr);
}

void Progress::Run() {
  std::unique_lock lock(mu_);
  while (!wake_.wait_for(lock, std::chrono::milliseconds(500), [this] { return stop_; })) {
    Show();
  }
}

void Progress::Show() {
  const int64_t done = static_cast<int64_t>(TransferredBytes().load());
  std::fprintf(stderr, "\r%s: %s of %s   ", what_.c_str(), HumanSize(done).c_str(),
               HumanSize(total_).c_str());
  std::fflush(stderr);
}

}  // namespace tovek
