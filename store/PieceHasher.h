// PieceHasher: the checksum of pieces read one after the other, taken on
// a thread of its own so that the next piece is read (and the last one
// written out) meanwhile.  Used with two buffers: a piece handed over with
// Add must stay untouched until the next Wait.
#ifndef TOVEK_STORE_PIECE_HASHER_H_
#define TOVEK_STORE_PIECE_HASHER_H_

#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <mutex>
#include <system_error>
#include <thread>

#include "store/ContentSum.h"

namespace tovek {

// Without a thread (the system refused one) it hashes on the caller's.
class PieceHasher {
 public:
  PieceHasher() {
    try {
      thread_ = std::thread([this] { Run(); });
    } catch (const std::system_error&) {
    }
  }
  ~PieceHasher() {
    if (!thread_.joinable()) return;
    {
      std::lock_guard lock(mu_);
      quit_ = true;
    }
    wake_.notify_all();
    thread_.join();
  }
  PieceHasher(const PieceHasher&) = delete;
  PieceHasher& operator=(const PieceHasher&) = delete;

  // Hands a piece over; data must stay untouched until the next Wait.
  void Add(const unsigned char* data, std::size_t length) {
    if (!thread_.joinable()) {
      hasher_.Update(data, length);
      return;
    }
    {
      std::lock_guard lock(mu_);
      data_ = data;
      length_ = length;
      busy_ = true;
    }
    wake_.notify_all();
  }
  // Waits until the piece handed over last is taken in.
  void Wait() {
    std::unique_lock lock(mu_);
    done_.wait(lock, [this] { return !busy_; });
  }
  void Reset() {
    Wait();
    hasher_.Reset();
  }
  uint64_t Digest() {
    Wait();
    return hasher_.Digest();
  }

 private:
  void Run() {
    std::unique_lock lock(mu_);
    for (;;) {
      wake_.wait(lock, [this] { return busy_ || quit_; });
      if (quit_) return;
      lock.unlock();
      hasher_.Update(data_, length_);
      lock.lock();
      busy_ = false;
      done_.notify_all();
    }
  }

  ContentHasher hasher_;
  std::mutex mu_;
  std::condition_variable wake_;
  std::condition_variable done_;
  const unsigned char* data_ = nullptr;
  std::size_t length_ = 0;
  bool busy_ = false;
  bool quit_ = false;
  std::thread thread_;
};

}  // namespace tovek

#endif  // TOVEK_STORE_PIECE_HASHER_H_
