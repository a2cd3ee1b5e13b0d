/*
 * Hands out a run of device bytes in order, piece by piece, reading either on the caller's thread
 * or ahead on a thread kept from run to run. Start sets up the run, Next gives pieces until the
 * length is 0, Stop ends it. Under mu_, read_ counts what the thread has filled and given_done_
 * what the user has finished with; their gap decides who waits.
 */
#include "store/PieceReader.h"

#include <algorithm>
#include <cerrno>
#include <system_error>

namespace tovek {

PieceReader::PieceReader(int64_t piece, bool read_ahead) : piece_(piece), read_ahead_(read_ahead) {
  for (int i = 0; i < (read_ahead ? kSlots : 1); ++i) {
    slots_[i].bytes = AllocateAligned(static_cast<std::size_t>(piece));
  }
}

PieceReader::~PieceReader() {
  if (!thread_.joinable()) return;
  {
    std::lock_guard lock(mu_);
    quit_ = true;
  }
  can_read_.notify_all();
  thread_.join();
}

bool PieceReader::ok() const {
  return std::all_of(std::begin(slots_), std::begin(slots_) + (read_ahead_ ? kSlots : 1),
                     [](const Slot& slot) { return slot.bytes != nullptr; });
}

int64_t PieceReader::PieceCount() const { return (size_ + piece_ - 1) / piece_; }

void PieceReader::Start(Device* device, int64_t absolute, int64_t size, int64_t sector, bool hash) {
  // The thread must be out of ReadPiece before the fields below change, since it reads them
  // without the lock.
  Stop();
  // The thread is idle: it looks at the run only once active_ is set.
  device_ = device;
  absolute_ = absolute;
  size_ = size;
  sector_ = sector;
  hash_ = hash;
  hasher_.Reset();
  {
    std::lock_guard lock(mu_);
    read_ = 0;
    given_ = 0;
    given_done_ = 0;
    error_ = 0;
  }
  if (!read_ahead_ || PieceCount() <= 1) return;
  if (!thread_.joinable() && !thread_refused_) {
    try {
      thread_ = std::thread([this] { RunThread(); });
    } catch (const std::system_error&) {
      thread_refused_ = true;
    }
  }
  if (!thread_.joinable()) return;
  {
    std::lock_guard lock(mu_);
    active_ = true;
  }
  can_read_.notify_one();
}

int PieceReader::Next(const unsigned char** data, int64_t* length) {
  *length = 0;
  if (!active_) {
    // Read here: no read-ahead, a run of one piece, or no thread.
    if (given_ == PieceCount()) return 0;
    if (int err = ReadPiece(given_); err != 0) return err;
  } else {
    std::unique_lock lock(mu_);
    if (given_ == PieceCount()) return 0;
    // The piece given last is done with: its slot may be read into.
    given_done_ = given_;
    // Below half free the thread's wait condition would still be false, so a notify would be
    // wasted.
    if (asleep_ && FreeSlots() >= kSlots / 2) can_read_.notify_one();
    has_read_.wait(lock, [this] { return read_ > given_ || error_ != 0; });
    // Pieces read before the failure are given first. The error then comes back on further calls
    // until Start clears it.
    if (read_ == given_) return error_;
  }
  const Slot& slot = SlotOf(given_);
  *data = slot.bytes.get();
  *length = slot.length;
  ++given_;
  return 0;
}

void PieceReader::Stop() {
  std::unique_lock lock(mu_);
  active_ = false;
  // reading_ is set under the same lock as the check of active_, so once it is false no further
  // read of this run can begin.
  has_read_.wait(lock, [this] { return !reading_; });
}

uint64_t PieceReader::Digest() const { return hasher_.Digest(); }

int PieceReader::ReadPiece(int64_t n) {
  Slot& slot = SlotOf(n);
  const int64_t at = n * piece_;
  const int64_t want = std::min(piece_, size_ - at);
  // With 4096-byte sectors, a last piece of 5000 bytes reads 8192; the hash and the slot's length
  // still cover 5000.
  const int64_t length = (want + sector_ - 1) / sector_ * sector_;
  int64_t got = 0;
  if (int err = device_->Seek(absolute_ + at, SeekFrom::kBegin, nullptr); err != 0) return err;
  if (int err = device_->Read(slot.bytes.get(), length, &got); err != 0) return err;
  if (got < want) return EIO;
  if (hash_) hasher_.Update(slot.bytes.get(), static_cast<std::size_t>(want));
  slot.length = want;
  return 0;
}

// With read_ 5 and given_done_ 3, pieces 3 and 4 hold slots and 2 are free.
int64_t PieceReader::FreeSlots() const { return given_done_ + kSlots - read_; }

void PieceReader::RunThread() {
  std::unique_lock lock(mu_);
  const auto wanted = [this] { return active_ && error_ == 0 && read_ < PieceCount(); };
  for (;;) {
    // While awake the thread goes on with a single free slot; the half-free rule applies once it
    // has slept.
    if (!quit_ && !(wanted() && FreeSlots() > 0)) {
      // Asleep until half the slots are free: a wake-up, which takes long
      // on a busy machine, is paid once for several pieces.
      asleep_ = true;
      can_read_.wait(lock, [&] { return quit_ || (wanted() && FreeSlots() >= kSlots / 2); });
      asleep_ = false;
    }
    if (quit_) return;
    const int64_t n = read_;
    reading_ = true;
    lock.unlock();
    const int err = ReadPiece(n);
    lock.lock();
    reading_ = false;
    if (err != 0) {
      // read_ stays at the failed piece, and wanted() is now false, so the thread rests until the
      // next run.
      error_ = err;
    } else {
      ++read_;
    }
    has_read_.notify_all();
  }
}

}  // namespace tovek
