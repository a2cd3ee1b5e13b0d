// The contents check: every file read once and compared with the checksum
// its import recorded, and checksums added to files stored without one.
#include <algorithm>
#include <condition_variable>
#include <cstring>
#include <mutex>
#include <system_error>
#include <thread>

#include "store/StoreEngine.h"
#include "store/TransferCounter.h"
#include "store/TransferProgress.h"

namespace tovek {

namespace {

// Pieces of the check: large enough that a read costs little more than its
// bytes, on block devices (O_DIRECT) and image files alike.
constexpr int64_t kCheckPiece = int64_t{4} << 20;

// Takes the checksum of the pieces handed to it on a thread of its own, so
// that the next piece is read meanwhile.  Without a thread (the system
// refused one) it hashes on the caller's.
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

}  // namespace

bool StoreEngine::HasChecksum(int index) const {
  uint64_t sum = 0;
  return InRange(index) && record_map_[static_cast<std::size_t>(index)] == 1 &&
         StoredSum(records_[index], &sum);
}

int StoreEngine::SetFileChecksum(int index, uint64_t sum) {
  if (!InRange(index) || index == kRootIndex ||
      record_map_[static_cast<std::size_t>(index)] != 1 || records_[index].Kind != kKindFile) {
    return kFailed;
  }
  SetStoredSum(&records_[index], sum);
  return kDone;
}

int StoreEngine::CheckContents(const std::vector<int>& files, bool add,
                               std::vector<ContentResult>* results,
                               TransferProgress* progress,
                               const std::vector<std::string>* names) {
  std::unique_ptr<Device> device;
  AlignedBuffer buffers[2];
  int64_t sector = 512;
  PieceHasher hasher;
  int current = 0;
  auto open_device = [&]() -> bool {
    if (device) return true;
    if (!open_ || env_->Open(device_path_, OpenMode::kRead, &device) != 0) {
      device.reset();
      return false;
    }
    sector = std::max<int64_t>(512, device->SectorSize());
    buffers[0] = AllocateAligned(static_cast<std::size_t>(kCheckPiece));
    buffers[1] = AllocateAligned(static_cast<std::size_t>(kCheckPiece));
    if (!buffers[0] || !buffers[1] || kCheckPiece % sector != 0) {
      device.reset();
      return false;
    }
    return true;
  };

  for (std::size_t i = 0; i < files.size(); ++i) {
    const int index = files[i];
    ContentResult result;
    result.index = index;
    uint64_t stored = 0;
    const bool taken_file = InRange(index) && index != kRootIndex &&
                            record_map_[static_cast<std::size_t>(index)] == 1 &&
                            records_[index].Kind == kKindFile;
    if (!taken_file) {
      result.error = "not a file of the store";
      results->push_back(std::move(result));
      continue;
    }
    const EntryRecord& r = records_[index];
    if (!RunInsideDataArea(r)) {
      result.error = "the stored file's contents lie outside the data area";
      results->push_back(std::move(result));
      continue;
    }
    const bool has_sum = StoredSum(r, &stored);
    if (!has_sum && !add) {
      results->push_back(std::move(result));
      continue;
    }
    if (progress) {
      progress->BeginFile(names && i < names->size() ? (*names)[i] : std::to_string(index));
    }
    hasher.Reset();
    bool read = true;
    if (r.Size > 0) {
      read = open_device() &&
             SeekDevice(device.get(), area_offset_ + kDataAreaOffset + r.DataOffset) == kDone;
      for (int64_t done = 0; read && done < r.Size;) {
        if (progress && progress->StopRequested()) {
          hasher.Wait();
          return kFailed;
        }
        const int64_t want = std::min(kCheckPiece, r.Size - done);
        const int64_t length = (want + sector - 1) / sector * sector;
        int64_t got = 0;
        unsigned char* piece = buffers[current].get();
        // The other buffer may still be hashed; this one is free since the
        // piece before it was handed over after the last Wait.
        if (device->Read(piece, length, &got) != 0 || got < want) {
          read = false;
          break;
        }
        hasher.Wait();
        hasher.Add(piece, static_cast<std::size_t>(want));
        current ^= 1;
        TransferredBytes().fetch_add(static_cast<uint64_t>(want));
        if (progress) progress->Advance(static_cast<uint64_t>(want));
        done += want;
      }
    }
    const uint64_t sum = hasher.Digest();
    if (!read) {
      result.error = "reading the store failed";
    } else if (has_sum) {
      result.state = sum == stored ? ContentState::kSound : ContentState::kDamaged;
    } else {
      SetStoredSum(&records_[index], sum);
      result.added = true;
    }
    results->push_back(std::move(result));
  }
  return kDone;
}

}  // namespace tovek
