// Import of local files: the calling thread reads, a writer thread writes
// (one per single import, one per folder import).  An import either puts
// every byte of the file into its run of blocks or leaves no record behind:
// the store never points at blocks that did not receive the file.
#include "store/FileImporter.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstring>
#include <new>
#include <system_error>

#include "store/ContentSum.h"
#include "store/StoreEngine.h"
#include "store/TransferCounter.h"
#include "store/TransferProgress.h"

namespace tovek {

namespace {

std::atomic<int> fail_thread_starts{0};

std::string Reason(const std::string& what, int err) { return what + ": " + std::strerror(err); }

}  // namespace

void FileImporter::FailThreadStartsForTesting(int count) { fail_thread_starts = count; }

FileImporter::FileImporter(StoreEngine* engine) : engine_(engine) {}

FileImporter::~FileImporter() { StopWriter(true); }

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

int FileImporter::OpenDataWrite(int64_t data_offset, int64_t* absolute) {
  StoreEngine& e = *engine_;
  if (!e.open_) return ENXIO;
  if (!writer_device_) {
    if (int err = e.env_->Open(e.device_path_, OpenMode::kReadWrite, &writer_device_); err != 0) {
      return err;
    }
    write_unit_ = std::max<int64_t>(512, writer_device_->SectorSize());
  }
  // Writes are whole sectors at sector positions; a run of blocks is a
  // multiple of any sector up to a block.
  *absolute = e.area_offset_ + kDataAreaOffset + data_offset;
  if (write_unit_ > kBlockSize || *absolute % write_unit_ != 0) return EINVAL;
  return 0;
}

int FileImporter::StartWriter() {
  if (writer_.joinable()) return 0;
  ring_.producer = 0;
  ring_.consumer = 0;
  for (ChunkSlot& slot : ring_.slots) {
    slot.length = 0;
    slot.last = 0;
    slot.seek = -1;
    slot.cancel = false;
  }
  quit_ = false;
  abort_ = false;
  failures_.clear();
  writeback_start_ = 0;
  writeback_end_ = 0;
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

void FileImporter::StopWriter(bool abort) {
  if (writer_.joinable()) {
    {
      std::lock_guard lock(mu_);
      (abort ? abort_ : quit_) = true;
    }
    not_empty_.notify_one();
    writer_.join();
  }
  writer_device_.reset();
}

ChunkSlot* FileImporter::FreeSlot(int tag) {
  std::unique_lock lock(mu_);
  not_full_.wait(lock, [&] { return !ring_.Full() || failed_tag_ == tag; });
  if (failed_tag_ == tag) return nullptr;
  return &ring_.slots[ring_.producer];
}

void FileImporter::QueueChunk(int32_t length, bool last, int64_t seek, int tag) {
  int queued;
  {
    std::lock_guard lock(mu_);
    ChunkSlot& slot = ring_.slots[ring_.producer];
    slot.length = length;
    slot.last = last ? ChunkRing::kLastChunk : 0;
    slot.seek = seek;
    slot.tag = tag;
    slot.cancel = false;
    ring_.producer = static_cast<uint8_t>((ring_.producer + 1) % ChunkRing::kSlots);
    queued = (ring_.producer + ChunkRing::kSlots - ring_.consumer) % ChunkRing::kSlots;
  }
  // Waking a sleeping writer costs more than writing a small file, so it is
  // woken once a few chunks wait (a mebibyte: one write's worth, well before
  // the ring is full), and at a single import's last chunk; a batch wakes it
  // for the rest when it ends.
  if (queued >= kWakeAfter || (last && flush_each_file_)) not_empty_.notify_one();
}

void FileImporter::CancelFile(int tag) {
  {
    std::unique_lock lock(mu_);
    not_full_.wait(lock, [&] { return !ring_.Full(); });
    ChunkSlot& slot = ring_.slots[ring_.producer];
    slot.length = 0;
    slot.last = ChunkRing::kLastChunk;
    slot.seek = -1;
    slot.tag = tag;
    slot.cancel = true;
    ring_.producer = static_cast<uint8_t>((ring_.producer + 1) % ChunkRing::kSlots);
  }
  not_empty_.notify_one();
}

int FileImporter::WaitForFile(int tag) {
  std::unique_lock lock(mu_);
  done_.wait(lock, [&] { return done_tag_ >= tag; });
  for (const auto& [failed, err] : failures_) {
    if (failed == tag) return err;
  }
  return 0;
}

int FileImporter::WriteGathered(int32_t gathered) {
  // Whole sectors, the bytes past the file's end zero.
  const int64_t length = (gathered + write_unit_ - 1) / write_unit_ * write_unit_;
  if (length == 0) return 0;
  std::memset(gather_.get() + gathered, 0, static_cast<size_t>(length - gathered));
  int64_t put = 0;
  int err = writer_device_->Write(gather_.get(), length, &put);
  if (err == 0 && put != length) err = EIO;
  return err;
}

void FileImporter::WriterThread() {
  int32_t gathered = 0;
  int error = 0;  // of the file being written
  for (;;) {
    int index;
    {
      std::unique_lock lock(mu_);
      not_empty_.wait(lock, [this] { return !ring_.Empty() || quit_ || abort_; });
      if (abort_ || ring_.Empty()) return;
      index = ring_.consumer;
    }
    // The producer does not touch this slot until the consumer index moves.
    const ChunkSlot& slot = ring_.slots[index];
    if (slot.seek >= 0) {
      gathered = 0;
      error = writer_device_->Seek(slot.seek, SeekFrom::kBegin, nullptr);
    }
    if (slot.cancel) {
      gathered = 0;
    } else if (error == 0) {
      std::memcpy(gather_.get() + gathered, slot.data.get(), static_cast<size_t>(slot.length));
      gathered += slot.length;
    }
    const bool last = slot.last == ChunkRing::kLastChunk;
    const int tag = slot.tag;
    const bool cancel = slot.cancel;
    {
      std::lock_guard lock(mu_);
      ring_.consumer = static_cast<uint8_t>((ring_.consumer + 1) % ChunkRing::kSlots);
    }
    not_full_.notify_one();

    if (error == 0 && !cancel && (gathered == kGatherSize || last)) {
      int64_t at = 0;
      writer_device_->Seek(0, SeekFrom::kCurrent, &at);
      error = WriteGathered(gathered);
      gathered = 0;
      int64_t end = 0;
      writer_device_->Seek(0, SeekFrom::kCurrent, &end);
      if (error == 0 && !flush_each_file_) {
        // A batch flushes once at its end; meanwhile the drive is set to
        // work on what was written, a span at a time, while more is read.
        if (writeback_end_ > writeback_start_ &&
            (at < writeback_start_ || end - writeback_start_ > kWritebackSpan)) {
          writer_device_->StartWriteback(writeback_start_, writeback_end_ - writeback_start_);
          writeback_start_ = writeback_end_ = 0;
        }
        if (writeback_end_ == writeback_start_) writeback_start_ = at;
        writeback_end_ = std::max(writeback_end_, end);
      }
    }
    if (error == 0 && !cancel && last && flush_each_file_) error = writer_device_->Flush();
    if (error != 0 && !cancel) {
      std::lock_guard lock(mu_);
      // Tell the producer at once, so it stops reading this file.
      if (failed_tag_ != tag) failures_.emplace_back(tag, error);
      failed_tag_ = tag;
    }
    if (error != 0) not_full_.notify_one();
    if (last) {
      {
        std::lock_guard lock(mu_);
        done_tag_ = tag;
      }
      done_.notify_all();
      error = 0;
      gathered = 0;
    }
  }
}

bool FileImporter::BatchWriteFailed() {
  std::lock_guard lock(mu_);
  return !failures_.empty();
}

Status FileImporter::ImportFile(int parent, const std::string& local_path, EntryRecord* record,
                                int* index, TransferProgress* progress) {
  StoreEngine& e = *engine_;
  last_failure_stopped_ = false;
  auto fail = [](const std::string& reason, FailureKind kind = FailureKind::kLocalRead) {
    return Status::Failure(kind, reason);
  };
  if (progress) progress->BeginFile(local_path);
  // Only regular files are read: a FIFO would block the import and a
  // device file is not a file's contents.  The open does not wait on a
  // FIFO, so that Info can refuse it; it follows links, so a link to a
  // file imports that file.
  std::unique_ptr<LocalFile> file;
  if (int err = e.env_->OpenLocalFile(local_path, LocalOpen::kRead, &file); err != 0) {
    return fail(Reason("cannot open the file", err));
  }
  LocalInfo info;
  if (int err = file->Info(&info); err != 0) return fail(Reason("cannot open the file", err));
  if (info.kind == LocalKind::kFolder) return fail("is a folder, not a file");
  if (info.kind != LocalKind::kFile) return fail("not a regular file (FIFO, socket or device)");
  if (info.size > ChunkRing::kChunkSize) file->WillReadSequentially();

  const int64_t size = info.size;
  record->Kind = kKindFile;
  record->Size = size;
  if (!EnsureRing()) return fail("out of memory", FailureKind::kOther);
  if (Status s = e.AddRecord(parent, record, index); !s.ok()) return s;
  const bool batch = batch_depth_ > 0;
  auto undo = [&](const std::string& reason, FailureKind kind) {
    if (!batch) StopWriter(false);
    // The record was added just now, taken and without children.
    e.RemoveRecord(*index).IgnoreError();
    return fail(reason, kind);
  };
  auto device_undo = [&](const std::string& reason) { return undo(reason, FailureKind::kDisk); };
  // An empty file takes no blocks: there is nothing to write or flush.
  if (size == 0) {
    SetStoredSum(&e.records_[*index], ContentHasher::Of(nullptr, 0));
    return Status::Ok();
  }
  int64_t absolute = 0;
  if (int err = OpenDataWrite(record->DataOffset, &absolute); err != 0) {
    if (err == ENXIO && !e.open_) return device_undo("the store is not open");
    if (err == EINVAL) {
      return device_undo("the device's sector size does not suit the area's position");
    }
    return device_undo(Reason("cannot open the device for writing", err));
  }
  if (int err = StartWriter(); err != 0) {
    return undo(Reason("cannot start the writer thread", err), FailureKind::kOther);
  }

  const int tag = ++next_tag_;
  const int64_t chunks = size / ChunkRing::kChunkSize;
  const auto rest = static_cast<int32_t>(size % ChunkRing::kChunkSize);
  bool given_up = false;
  // The checksum is taken from the chunks as they are queued, so the file
  // is read once.
  hasher_.Reset();
  for (int64_t i = 0; i <= chunks; ++i) {
    const int32_t length = i < chunks ? ChunkRing::kChunkSize : rest;
    if (progress && progress->StopRequested()) {
      // What was queued of this file is dropped; the record goes below.
      CancelFile(tag);
      if (!batch) WaitForFile(tag);
      last_failure_stopped_ = true;
      return undo("stopped before the file was complete", FailureKind::kStopped);
    }
    ChunkSlot* slot = FreeSlot(tag);
    if (!slot) {  // the writer failed; the file is closed out below
      given_up = true;
      break;
    }
    int64_t got = 0;
    if (const int err = file->ReadFully(slot->data.get(), length, &got);
        err != 0 || got != length) {
      CancelFile(tag);
      if (!batch) WaitForFile(tag);
      return undo("the file could not be read to its end" +
                      (err != 0 ? std::string(": ") + std::strerror(err) : std::string()),
                  FailureKind::kLocalRead);
    }
    hasher_.Update(slot->data.get(), static_cast<std::size_t>(length));
    QueueChunk(length, i == chunks, i == 0 ? absolute : -1, tag);
    TransferredBytes().fetch_add(static_cast<uint64_t>(length));
    if (progress) progress->Advance(static_cast<uint64_t>(length));
  }
  if (given_up) {
    CancelFile(tag);
  } else {
    SetStoredSum(&e.records_[*index], hasher_.Digest());
  }
  if (batch) {
    // Its writes are checked when the batch ends.
    batch_files_.push_back({*index, tag, local_path});
    return Status::Ok();
  }
  const int err = WaitForFile(tag);
  StopWriter(false);
  if (err != 0) return device_undo(Reason("writing to the device failed", err));
  return Status::Ok();
}

void FileImporter::BeginBatch() {
  if (batch_depth_++ == 0) {
    batch_files_.clear();
    flush_each_file_ = false;
  }
}

Status FileImporter::EndBatch(TransferReport* report) {
  if (batch_depth_ == 0 || --batch_depth_ > 0) return Status::Ok();
  std::vector<BatchFile> files;
  files.swap(batch_files_);
  // The writer drains the ring and ends; then one flush covers every file.
  int flush_error = 0;
  if (!files.empty()) {
    const bool had_writer = writer_.joinable();
    if (had_writer) {
      std::lock_guard lock(mu_);
      quit_ = true;
    }
    not_empty_.notify_one();
    if (had_writer) writer_.join();
    StoreEngine& e = *engine_;
    if (!writer_device_)
      flush_error = e.env_->Open(e.device_path_, OpenMode::kReadWrite, &writer_device_);
    if (flush_error == 0) flush_error = writer_device_->Flush();
  }
  StopWriter(false);
  flush_each_file_ = true;

  std::vector<std::pair<int, int>> failures;
  {
    std::lock_guard lock(mu_);
    failures.swap(failures_);
  }
  Status result;
  StoreEngine& e = *engine_;
  for (auto it = files.rbegin(); it != files.rend(); ++it) {
    int err = flush_error;
    for (const auto& [tag, write_error] : failures) {
      if (tag == it->tag) err = write_error;
    }
    if (err == 0) continue;
    // The contents may not be on the disk: the record must not point at them.
    const std::string reason =
        err == flush_error && flush_error != 0
            ? Reason("the imported files could not be flushed to the disk", err)
            : Reason("writing to the device failed", err);
    // The batch's files are taken records without children.
    e.RemoveRecord(it->index).IgnoreError();
    result = Status::Disk(reason);
    if (report) {
      report->failures.push_back({it->local_path, reason, true, FailureKind::kDisk});
      --report->entries_done;
    }
  }
  return result;
}

// ---- The engine's import calls ----

// The engine owns its importer, so it is made and destroyed where the
// importer's type is complete.
StoreEngine::StoreEngine(Env* env)
    : env_(env),
      block_map_(new unsigned char[kBlockMapSize]()),
      record_map_(new unsigned char[kRecordMapSize]()),
      records_(new EntryRecord[kRecordCount]()),
      transfer_buffer_(new unsigned char[kTransferBufferSize]()),
      disk_block_map_(new unsigned char[kBlockMapSize]()),
      disk_record_map_(new unsigned char[kRecordMapSize]()),
      disk_records_(new EntryRecord[kRecordCount]()) {}

StoreEngine::~StoreEngine() = default;

FileImporter* StoreEngine::Importer() {
  if (!importer_) importer_.reset(new (std::nothrow) FileImporter(this));
  return importer_.get();
}

Status StoreEngine::ImportFolderTree(const std::string& local_folder, int folder,
                                     TransferReport* report) {
  // The failures are counted in a report of our own when the caller gave none.
  TransferReport own;
  if (!report) report = &own;
  const std::size_t before = report->failures.size();
  FileImporter* importer = Importer();
  if (!importer) {
    AddFailure(report, local_folder, "out of memory", FailureKind::kOther);
  } else {
    // One flush for the whole tree, before the caller saves the metadata.
    importer->BeginBatch();
    ImportTree(local_folder, folder, report);
    // Each file it removed is listed in the report, counted below.
    importer->EndBatch(report).IgnoreError();
  }
  if (report->stopped) return Status::Failure(FailureKind::kStopped, "the import was stopped");
  const std::size_t failed = report->failures.size() - before;
  if (failed == 0) return Status::Ok();
  const TransferFailure& first = report->failures[before];
  return Status::Failure(first.kind, std::to_string(failed) + " of the entries failed, first " +
                                         first.path + ": " + first.reason);
}

void StoreEngine::ImportTree(const std::string& local_folder, int folder, TransferReport* report) {
  // The names are read first and the listing closed, so deep trees do not
  // hold one descriptor per level.  Their order is the system's.
  std::vector<LocalChild> entries;
  if (int err = env_->ListFolder(local_folder, &entries); err != 0) {
    AddFailure(report, local_folder, Reason("cannot list the folder", err),
               FailureKind::kLocalRead);
    return;
  }

  for (const LocalChild& entry : entries) {
    // A stop request, or a disk that failed, ends the walk; what was
    // imported so far stays.
    if (report && report->progress && report->progress->StopRequested()) report->stopped = true;
    if (report &&
        (report->stopped || (!report->failures.empty() && report->failures.back().device))) {
      return;
    }
    if (importer_ && importer_->BatchWriteFailed()) return;
    const std::string path = local_folder + "/" + entry.name;
    // A file that fails is listed in the report and the walk goes on.
    if (entry.kind == LocalKind::kFile) {  // the common case needs no look of its own
      ImportFile(folder, path, nullptr, report).IgnoreError();
      continue;
    }
    LocalInfo info;
    if (int err = env_->LocalPathInfo(path, false, &info); err != 0) {
      AddFailure(report, path, Reason("cannot read the entry", err), FailureKind::kLocalRead);
      continue;
    }
    if (info.kind == LocalKind::kFolder) {
      int index = 0;
      if (Status s = AddFolder(folder, entry.name, &index); !s.ok()) {
        AddFailure(report, path, s.message(), s.kind());
        continue;
      }
      if (report) ++report->entries_done;
      ImportTree(path, index, report);
      continue;
    }
    // A link to a folder is not followed, so a link loop cannot recurse.
    if (info.kind == LocalKind::kLink && env_->LocalPathInfo(path, true, &info) == 0 &&
        info.kind == LocalKind::kFolder) {
      if (report) report->skipped.push_back(path);
      continue;
    }
    ImportFile(folder, path, nullptr, report).IgnoreError();
  }
}

}  // namespace tovek
