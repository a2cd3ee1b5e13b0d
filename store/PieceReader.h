// PieceReader: reads a run of a device piece by piece, straight into
// aligned buffers.  Asked to, it takes the checksum of each piece right
// after its read, while the bytes are still in that processor's cache.
//
// With read-ahead (for a device whose reads wait on the drive: a block
// device) a thread of its own reads into four buffers that take turns, so
// that the drive delivers the next pieces while the user writes out or
// hashes this one.  Without it (an image file, whose reads are copies from
// the page cache) every piece is read on the caller's thread into one
// buffer that stays in the processor's cache: there a hand-over between
// threads costs more than it hides (measured in docs/PERFORMANCE.md).  A
// run of one piece is always read on the caller's thread, as is every run
// when the system refuses the thread.
#ifndef TOVEK_STORE_PIECE_READER_H_
#define TOVEK_STORE_PIECE_READER_H_

#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <thread>

#include "platform/Device.h"
#include "store/ContentSum.h"

namespace tovek {

class PieceReader {
 public:
  // piece: the bytes of one read, a multiple of every sector size the
  // device may have.
  PieceReader(int64_t piece, bool read_ahead);
  ~PieceReader();
  PieceReader(const PieceReader&) = delete;
  PieceReader& operator=(const PieceReader&) = delete;

  // False when the buffers could not be had.
  bool ok() const;

  // Starts reading size bytes at absolute of device, each read rounded up
  // to sector (the caller sees that the rounding stays inside what may be
  // read).  The device is the reader's until the run ends (Stop, the next
  // Start, or the end of the reader).  With hash, Digest gives the
  // checksum of the run's bytes once Next has given them all.
  void Start(Device* device, int64_t absolute, int64_t size, int64_t sector, bool hash);
  // The next piece in order: 0 with *data and *length set (*length 0 at
  // the end of the run), or the errno value of the read that failed (EIO
  // for a short one); every piece before it came whole.  *data stays valid
  // until the next call of Next, Start or Stop.
  int Next(const unsigned char** data, int64_t* length);
  // Ends the run: nothing more is read for it.
  void Stop();
  uint64_t Digest() const;

 private:
  static constexpr int kSlots = 4;
  struct Slot {
    AlignedBuffer bytes;
    int64_t length = 0;
  };

  // Reads piece number n of the run into its slot; 0 or an errno value.
  int ReadPiece(int64_t n);
  void RunThread();
  int64_t PieceCount() const;
  // Slots not holding a piece read and not yet done with (under mu_).
  int64_t FreeSlots() const;
  Slot& SlotOf(int64_t n) { return slots_[read_ahead_ ? n % kSlots : 0]; }

  const int64_t piece_;
  const bool read_ahead_;
  Slot slots_[kSlots];
  ContentHasher hasher_;
  std::thread thread_;
  bool thread_refused_ = false;

  // The run; set by Start while the thread is idle.
  Device* device_ = nullptr;
  int64_t absolute_ = 0;
  int64_t size_ = 0;
  int64_t sector_ = 512;
  bool hash_ = false;

  std::mutex mu_;
  std::condition_variable can_read_;  // the thread waits here
  std::condition_variable has_read_;  // the user waits here
  bool active_ = false;               // a run is being read ahead
  bool reading_ = false;              // the thread is inside a read
  bool asleep_ = false;               // the thread waits for free slots
  bool quit_ = false;
  int64_t read_ = 0;        // pieces read (and hashed)
  int64_t given_ = 0;       // pieces handed to the user
  int64_t given_done_ = 0;  // of those, the ones the user is done with
  int error_ = 0;           // the read of piece read_ failed so
};

}  // namespace tovek

#endif  // TOVEK_STORE_PIECE_READER_H_
