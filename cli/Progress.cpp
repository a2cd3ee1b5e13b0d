/*
 * Redraws one status line every half second from a worker thread that the constructor starts and
 * the destructor stops. When disabled there is no thread and nothing is printed. The byte counter
 * is set back to 0 on construction, so create the object before the transfer begins.
 */
#include "cli/Progress.h"

#include <chrono>
#include <cstdio>

#include "device/LinuxDiskLibrary.h"
#include "store/TransferCounter.h"
#include "store/TransferProgress.h"

namespace tovek {

Progress::Progress(bool enabled, std::string what, int64_t total, const TransferProgress* files,
                   int file_total)
    : what_(std::move(what)), total_(total), files_(files), file_total_(file_total) {
  TransferredBytes().store(0);
  if (enabled) thread_ = std::thread([this] { Run(); });
}

Progress::~Progress() {
  if (!thread_.joinable()) return;
  {
    std::lock_guard lock(mu_);
    // Set under the lock, so Run cannot miss it between testing stop_ and going to sleep.
    stop_ = true;
  }
  wake_.notify_all();
  thread_.join();
  // Runs after the join, so it cannot mix with a draw by Run, and leaves the final figures
  // standing.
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
  if (files_) {
    const auto done = static_cast<int64_t>(files_->BytesDone());
    const double seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start_).count();
    const double rate = seconds > 0 ? static_cast<double>(done) / seconds : 0;
    std::string left = "?";
    if (rate > 0) {
      const auto s = static_cast<int64_t>(static_cast<double>(total_ - done) / rate);
      // With 300 MB left at 2 MB/s, s is 150, shown as "2 min 30 s".
      left = s >= 60 ? std::to_string(s / 60) + " min " + std::to_string(s % 60) + " s"
                     : std::to_string(s) + " s";
    }
    std::fprintf(stderr, "\r%s: %d of %d files, %s of %s, %s/s, %s left   ", what_.c_str(),
                 files_->FilesStarted(), file_total_, HumanSize(done).c_str(),
                 HumanSize(total_).c_str(), HumanSize(static_cast<int64_t>(rate)).c_str(),
                 left.c_str());
    std::fflush(stderr);
    return;
  }
  const int64_t done = static_cast<int64_t>(TransferredBytes().load());
  std::fprintf(stderr, "\r%s: %s of %s   ", what_.c_str(), HumanSize(done).c_str(),
               HumanSize(total_).c_str());
  std::fflush(stderr);
}

}  // namespace tovek
