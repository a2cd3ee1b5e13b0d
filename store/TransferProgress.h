// The progress and the stop request of one running transfer (an import or
// an export).  The thread doing the transfer reports into it; any other
// thread (the window showing a wait dialog) reads it and may ask it to stop.
// The transfer looks at the request between chunks, so a stop takes effect
// within one chunk.  Hand one to the engine through TransferReport::progress.
#ifndef TOVEK_STORE_TRANSFER_PROGRESS_H_
#define TOVEK_STORE_TRANSFER_PROGRESS_H_

#include <atomic>
#include <cstdint>
#include <mutex>
#include <string>

namespace tovek {

class TransferProgress {
 public:
  TransferProgress() = default;
  virtual ~TransferProgress() = default;
  TransferProgress(const TransferProgress&) = delete;
  TransferProgress& operator=(const TransferProgress&) = delete;

  // ---- The transferring thread ----
  // A file starts: the local path it is read from (import) or written to
  // (export).
  virtual void BeginFile(const std::string& path) {
    std::lock_guard lock(mu_);
    current_ = path;
    ++files_started_;
  }
  virtual void Advance(uint64_t bytes) { done_.fetch_add(bytes, std::memory_order_relaxed); }
  bool StopRequested() const { return stop_.load(std::memory_order_relaxed); }

  // ---- Any thread ----
  void RequestStop() { stop_.store(true, std::memory_order_relaxed); }
  uint64_t BytesDone() const { return done_.load(std::memory_order_relaxed); }
  std::string CurrentFile() const {
    std::lock_guard lock(mu_);
    return current_;
  }
  int FilesStarted() const {
    std::lock_guard lock(mu_);
    return files_started_;
  }

 private:
  std::atomic<uint64_t> done_{0};
  std::atomic<bool> stop_{false};
  mutable std::mutex mu_;
  std::string current_;
  int files_started_ = 0;
};

}  // namespace tovek

#endif  // TOVEK_STORE_TRANSFER_PROGRESS_H_
