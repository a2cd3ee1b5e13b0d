// The contents check: every file read once and compared with the checksum
// its import recorded, and checksums added to files stored without one.
#include <algorithm>
#include <cstring>

#include "store/PieceReader.h"
#include "store/StoreEngine.h"
#include "store/TransferCounter.h"
#include "store/TransferProgress.h"

namespace tovek {

namespace {

// Pieces of the check: 4 MiB from a block device (O_DIRECT: large enough
// that a read costs little more than its bytes), 512 KiB from an image
// file (copied from the page cache into a buffer that stays in the
// processor's cache for the hash; measured in docs/PERFORMANCE.md).
constexpr int64_t kBlockDeviceCheckPiece = int64_t{4} << 20;
constexpr int64_t kImageCheckPiece = 524288;

}  // namespace

bool StoreEngine::HasChecksum(int index) const {
  uint64_t sum = 0;
  return InRange(index) && record_map_[static_cast<std::size_t>(index)] == 1 &&
         StoredSum(records_[index], &sum);
}

Status StoreEngine::SetFileChecksum(int index, uint64_t sum) {
  if (!InRange(index) || index == kRootIndex || record_map_[static_cast<std::size_t>(index)] != 1 ||
      records_[index].Kind != kKindFile) {
    return Status::Refused("not a file of the store");
  }
  SetStoredSum(&records_[index], sum);
  return Status::Ok();
}

Status StoreEngine::CheckContents(const std::vector<int>& files, bool add,
                                  std::vector<ContentResult>* results, TransferProgress* progress,
                                  const std::vector<std::string>* names) {
  std::unique_ptr<Device> device;
  std::unique_ptr<PieceReader> reader;
  int64_t sector = 512;
  auto open_device = [&]() -> bool {
    if (device) return true;
    if (!open_ || env_->Open(device_path_, OpenMode::kRead, &device) != 0) {
      device.reset();
      return false;
    }
    sector = std::max<int64_t>(512, device->SectorSize());
    const bool block = device->IsBlockDevice();
    const int64_t piece = block ? kBlockDeviceCheckPiece : kImageCheckPiece;
    reader = std::make_unique<PieceReader>(piece, block);
    if (!reader->ok() || piece % sector != 0) {
      device.reset();
      return false;
    }
    return true;
  };
  ContentHasher hasher;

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
      read = open_device();
      // From a block device the reader's thread reads the next pieces
      // while this one is hashed.
      if (read) {
        reader->Start(device.get(), area_offset_ + kDataAreaOffset + r.DataOffset, r.Size, sector,
                      false);
      }
      for (int64_t done = 0; read && done < r.Size;) {
        if (progress && progress->StopRequested()) {
          reader->Stop();
          return Status::Failure(FailureKind::kStopped, "the check was stopped");
        }
        const unsigned char* piece = nullptr;
        int64_t length = 0;
        if (reader->Next(&piece, &length) != 0 || length == 0) {
          read = false;
          break;
        }
        hasher.Update(piece, static_cast<std::size_t>(length));
        TransferredBytes().fetch_add(static_cast<uint64_t>(length));
        if (progress) progress->Advance(static_cast<uint64_t>(length));
        done += length;
      }
      if (device) reader->Stop();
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
  return Status::Ok();
}

}  // namespace tovek
