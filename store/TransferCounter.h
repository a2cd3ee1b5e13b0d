// The process-wide count of bytes moved by the running transfer.  The engine
// and DeleteLocalTree add to it; the command-line progress line (and a wait
// window that follows no job) reads it from another thread, so it is a
// lock-free atomic.
#ifndef TOVEK_STORE_TRANSFER_COUNTER_H_
#define TOVEK_STORE_TRANSFER_COUNTER_H_

#include <atomic>
#include <cstdint>

namespace tovek {

std::atomic<uint64_t>& TransferredBytes();
static_assert(std::atomic<uint64_t>::is_always_lock_free);

}  // namespace tovek

#endif  // TOVEK_STORE_TRANSFER_COUNTER_H_
