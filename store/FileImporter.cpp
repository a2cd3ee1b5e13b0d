// Import of local files: the calling thread reads, one writer thread per
// file writes.  An import either puts every byte of the file into its run of
// blocks or leaves no record behind: the store never points at blocks that
// did not receive the file.
#include "store/FileImporter.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstring>
#include <new>
#include <system_error>

#include "store/StoreEngine.h"
#include "store/TransferCounter.h"

namespace tovek {

namespace {

std::atomic<int> fail_thread_starts{0};

std::string Reason(const std::string& what, int err) {
  return what + ": " + std::strerror(err);
}

// Reads exactly length bytes unless the file ends or fails first.
int64_t ReadFully(int fd, unsigned char* buffer, int64_t length) {
  int64_t total = 0;
  while (total < length) {
    const ssize_t n = ::read(fd, buffer + total, static_cast<size_t>(length - total));
    if (n < 0) {
      if (errno == EINTR) continue;
      return -1;
    }
    if (n == 0) break;
    total += n;
  }
  return total;
}

class FileCloser {
 public:
  explicit FileCloser(int fd) : fd_(fd) {}
  ~FileCloser() {
    if (fd_ >= 0) ::close(fd_);
  }
  FileCloser(const FileCloser&) = delete;
  FileCloser& operator=(const FileCloser&) = delete;

 private:
  int fd_;
};

}  // namespace

void FileImporter::FailThreadStartsForTesting(int count) { fail_thread_starts = count; }

FileImporter::FileImporter(StoreEngine* engine) : engine_(engine) {}

FileImporter::~FileImporter() {
  if (writer_.joinable()) {
    AbortWriter();
    writer_.join();
  }
}

bool FileImporter::EnsureRing() {
  if (ring_ready_) return true;
  gather_ = AllocateAligned(kGatherSize);
  if (!gather_) return false;
  for (ChunkSlot& slot : ring_.slots) {
    slot.data.reset(new (std::nothrow) unsigned char[ChunkRing::kChunkSize]);
    if (!slot.data) return false;
  }
  ring_ready_ = true;
  return true;
}

int64_t FileImporter::WriteUnit() const { return write_unit_; }

int FileImporter::OpenDataWrite(int64_t data_offset) {
  StoreEngine& e = *engine_;
  if (!e.open_) return ENXIO;
  std::unique_ptr<Device> device;
  if (int err = e.env_->Open(e.device_path_, OpenMode::kReadWrite, &device); err != 0) return err;
  // Writes are whole sectors at sector positions; a run of blocks is a
  // multiple of any sector up to a block.
  const int64_t unit = std::max<int64_t>(512, device->SectorSize());
  const int64_t absolute = e.area_offset_ + kDataAreaOffset + data_offset;
  if (unit > kBlockSize || absolute % unit != 0) return EINVAL;
  if (int err = StoreEngine::SeekDevice(device.get(), absolute); err != kDone) return err;
  writer_device_ = std::move(device);
  write_unit_ = unit;
  return 0;
}

int FileImporter::StartWriter() {
  ring_.producer = 0;
  ring_.consumer = 0;
  for (ChunkSlot& slot : ring_.slots) {
    slot.length = 0;
    slot.last = 0;
  }
  abort_ = false;
  writer_failed_ = false;
  writer_error_ = 0;
  if (fail_thread_starts > 0) {
    --fail_thread_starts;
    return EAGAIN;
  }
  try {
    writer_ = std::thread(&FileImporter::WriterThread, this);
  } catch (const std::system_error& err) {
    return err.code().value() != 0 ? err.code().value() : EAGAIN;
  }
  return 0;
}

ChunkSlot* FileImporter::FreeSlot() {
  std::unique_lock lock(mu_);
  not_full_.wait(lock, [this] { return !ring_.Full() || writer_failed_; });
  if (writer_failed_) return nullptr;
  return &ring_.slots[ring_.producer];
}

void FileImporter::QueueChunk(int32_t length, bool last) {
  {
    std::lock_guard lock(mu_);
    ChunkSlot& slot = ring_.slots[ring_.producer];
    slot.length = length;
    slot.last = last ? ChunkRing::kLastChunk : 0;
    ring_.producer = static_cast<uint8_t>((ring_.producer + 1) % ChunkRing::kSlots);
  }
  not_empty_.notify_one();
}

void FileImporter::AbortWriter() {
  {
    std::lock_guard lock(mu_);
    abort_ = true;
  }
  not_empty_.notify_one();
}

int FileImporter::JoinWriter() {
  if (writer_.joinable()) writer_.join();
  std::lock_guard lock(mu_);
  return writer_error_;
}

bool FileImporter::TakeChunk(unsigned char* gather, int32_t* gathered, bool* last) {
  int index;
  {
    std::unique_lock lock(mu_);
    not_empty_.wait(lock, [this] { return !ring_.Empty() || abort_; });
    if (abort_) return false;
    index = ring_.consumer;
  }
  // The producer does not touch this slot until the consumer index moves.
  const ChunkSlot& slot = ring_.slots[index];
  std::memcpy(gather + *gathered, slot.data.get(), static_cast<size_t>(slot.length));
  *gathered += slot.length;
  *last = slot.last == ChunkRing::kLastChunk;
  {
    std::lock_guard lock(mu_);
    ring_.consumer = static_cast<uint8_t>((ring_.consumer + 1) % ChunkRing::kSlots);
  }
  not_full_.notify_one();
  return true;
}

void FileImporter::WriterThread() {
  unsigned char* gather = gather_.get();
  int err = 0;
  bool last = false;
  bool aborted = false;
  while (err == 0 && !last) {
    int32_t gathered = 0;
    while (gathered < kGatherSize && !last) {
      if (!TakeChunk(gather, &gathered, &last)) {
        aborted = true;
        break;
      }
    }
    if (aborted) break;
    // Whole sectors, the bytes past the file's end zero.
    const int64_t length = (gathered + write_unit_ - 1) / write_unit_ * write_unit_;
    std::memset(gather + gathered, 0, static_cast<size_t>(length - gathered));
    if (length == 0) continue;
    int64_t put = 0;
    err = writer_device_->Write(gather, length, &put);
    if (err == 0 && put != length) err = EIO;
  }
  if (err == 0 && !aborted && flush_each_file_) err = writer_device_->Flush();
  writer_device_.reset();
  {
    std::lock_guard lock(mu_);
    writer_error_ = err;
    writer_failed_ = err != 0;
  }
  not_full_.notify_one();
}

int FileImporter::ImportFile(int parent, const std::string& local_path, EntryRecord* record,
                             int* index) {
  StoreEngine& e = *engine_;
  auto fail = [&e](const std::string& reason) {
    e.last_error_ = reason;
    return -1;
  };
  // Only regular files are read: a FIFO would block the import and a
  // device file is not a file's contents.  stat follows links, so a link to
  // a file imports that file.
  struct stat st {};
  if (::stat(local_path.c_str(), &st) != 0) return fail(Reason("cannot open the file", errno));
  if (S_ISDIR(st.st_mode)) return fail("is a folder, not a file");
  if (!S_ISREG(st.st_mode)) return fail("not a regular file (FIFO, socket or device)");
  const int fd = ::open(local_path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return fail(Reason("cannot open the file", errno));
  FileCloser closer(fd);
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    return fail("not a regular file (FIFO, socket or device)");
  }
  ::posix_fadvise(fd, 0, 0, POSIX_FADV_SEQUENTIAL);

  const int64_t size = st.st_size;
  record->Kind = kKindFile;
  record->Size = size;
  if (!EnsureRing()) return fail("out of memory");
  if (e.AddRecord(parent, record, index) != kDone) return -1;  // reason set
  auto undo = [&](const std::string& reason) {
    e.RemoveRecord(*index);
    return fail(reason);
  };
  // An empty file takes no blocks: there is nothing to write or flush.
  if (size == 0) return 0;
  if (int err = OpenDataWrite(record->DataOffset); err != 0) {
    if (err == ENXIO && !e.open_) return undo("the store is not open");
    if (err == EINVAL) {
      return undo("the device's sector size does not suit the area's position");
    }
    return undo(Reason("cannot open the device for writing", err));
  }
  if (int err = StartWriter(); err != 0) {
    writer_device_.reset();
    return undo(Reason("cannot start the writer thread", err));
  }

  const int64_t chunks = size / ChunkRing::kChunkSize;
  const auto rest = static_cast<int32_t>(size % ChunkRing::kChunkSize);
  for (int64_t i = 0; i <= chunks; ++i) {
    const int32_t length = i < chunks ? ChunkRing::kChunkSize : rest;
    ChunkSlot* slot = FreeSlot();
    if (!slot) break;  // the writer failed; JoinWriter gives the reason
    if (ReadFully(fd, slot->data.get(), length) != length) {
      const int err = errno;
      AbortWriter();
      JoinWriter();
      return undo("the file could not be read to its end" +
                  (err != 0 ? std::string(": ") + std::strerror(err) : std::string()));
    }
    QueueChunk(length, i == chunks);
    TransferredBytes().fetch_add(static_cast<uint64_t>(length));
  }
  if (int err = JoinWriter(); err != 0) return undo(Reason("writing to the device failed", err));
  if (batch_depth_ > 0) batch_files_.push_back({*index, local_path});
  return 0;
}

void FileImporter::BeginBatch() {
  if (batch_depth_++ == 0) {
    batch_files_.clear();
    flush_each_file_ = false;
  }
}

bool FileImporter::EndBatch(TransferReport* report) {
  if (batch_depth_ == 0 || --batch_depth_ > 0) return true;
  flush_each_file_ = true;
  std::vector<BatchFile> files;
  files.swap(batch_files_);
  if (files.empty()) return true;

  StoreEngine& e = *engine_;
  std::unique_ptr<Device> device;
  int err = e.env_->Open(e.device_path_, OpenMode::kReadWrite, &device);
  if (err == 0) err = device->Flush();
  if (err == 0) return true;
  // The contents may not be on the disk: the records must not point at them.
  e.last_error_ = Reason("the imported files could not be flushed to the disk", err);
  for (auto it = files.rbegin(); it != files.rend(); ++it) {
    e.RemoveRecord(it->index);
    if (report) {
      report->failures.push_back({it->local_path, e.last_error_});
      --report->entries_done;
    }
  }
  return false;
}

// ---- The engine's import calls ----

FileImporter* StoreEngine::Importer() {
  if (!importer_) importer_.reset(new (std::nothrow) FileImporter(this));
  return importer_.get();
}

int StoreEngine::ImportFolderTree(const std::string& local_folder, int folder,
                                  TransferReport* report) {
  FileImporter* importer = Importer();
  if (!importer) {
    if (report) report->failures.push_back({local_folder, "out of memory"});
    return 0;
  }
  // One flush for the whole tree, before the caller saves the metadata.
  importer->BeginBatch();
  ImportTree(local_folder, folder, report);
  importer->EndBatch(report);
  return 0;
}

int StoreEngine::ImportTree(const std::string& local_folder, int folder,
                            TransferReport* report) {
  // The names are read first and the listing closed, so deep trees do not
  // hold one descriptor per level.  Their order is the system's.
  std::vector<std::string> names;
  DIR* dir = ::opendir(local_folder.c_str());
  if (!dir) {
    if (report) report->failures.push_back({local_folder, Reason("cannot list the folder", errno)});
    return 0;
  }
  while (dirent* d = ::readdir(dir)) {
    const std::string name = d->d_name;
    if (name != "." && name != "..") names.push_back(name);
  }
  ::closedir(dir);

  for (const std::string& name : names) {
    const std::string path = local_folder + "/" + name;
    struct stat st {};
    if (::lstat(path.c_str(), &st) != 0) {
      if (report) report->failures.push_back({path, Reason("cannot read the entry", errno)});
      continue;
    }
    if (S_ISDIR(st.st_mode)) {
      const int index = AddEntry(folder, path, kKindFolder, report);
      if (index > 0) ImportTree(path, index, report);
      continue;
    }
    // A link to a folder is not followed, so a link loop cannot recurse.
    if (S_ISLNK(st.st_mode) && ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode)) {
      if (report) report->skipped.push_back(path);
      continue;
    }
    AddEntry(folder, path, kKindFile, report);
  }
  return 0;
}

}  // namespace tovek
