// Export of stored files and folders to the computer.  Records are outside
// input: a file whose run leaves the data area is refused before a byte is
// read, and local paths are made from stored names only through LocalName,
// so nothing is read outside the area or written outside the destination.
// Local files are made, written, renamed and removed through the engine's
// Env.
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstring>

#include "store/ContentSum.h"
#include "store/DistinctNames.h"
#include "store/LocalName.h"
#include "store/PieceReader.h"
#include "store/StoreEngine.h"
#include "store/TransferCounter.h"
#include "store/TransferProgress.h"
#include "store/Utf.h"

namespace tovek {

namespace {

// An export reads the disk in pieces straight into aligned buffers: 1 MiB
// from a block device (O_DIRECT: the larger the request, the faster), read
// ahead while the piece before is written out; 512 KiB from an image file
// (through the page cache, where a piece that stays in the processor's
// cache between the read, the hash and the write is faster; measured in
// docs/PERFORMANCE.md).  Both are multiples of every sector size we cater
// for.
constexpr int64_t kBlockDevicePiece = 1048576;
constexpr int64_t kImagePiece = 524288;
// Paths longer than this many characters are logged from their last "/".
constexpr std::size_t kLogPathLimit = 100;

// The activity log's name for a destination: the whole path up to 100
// characters, otherwise the part from its last "/" on; none without one.
bool LoggedName(const std::string& destination, std::u16string* logged) {
  std::u16string wide;
  if (!Utf8ToUtf16(destination, &wide)) {
    // A path that is not UTF-8 is still logged, byte for unit.
    wide.assign(destination.begin(), destination.end());
  }
  if (wide.size() <= kLogPathLimit) {
    *logged = wide;
    return true;
  }
  const std::size_t slash = wide.rfind(u'/');
  if (slash == std::u16string::npos) return false;
  *logged = wide.substr(slash);
  return true;
}

TransferProgress* ProgressOf(TransferReport* report) { return report->progress; }

bool StopRequested(TransferReport* report) {
  return report->progress && report->progress->StopRequested();
}

constexpr const char* kStoppedReason = "stopped before the file was complete; it was removed";

// A local file that could not be made or written: "context: reason".
Status LocalWriteFailure(const std::string& context, int error_number) {
  return Status::Failure(FailureKind::kLocalWrite, context + ": " + std::strerror(error_number));
}

// True when something (a file, a link, a folder, ...) is at path.
bool LocalExists(Env* env, const std::string& path) {
  LocalInfo entry;
  return env->LocalPathInfo(path, /*follow_link=*/false, &entry) == 0;
}

// Where an entry of this export goes: destination itself, or beside it
// under NumberedName when this export has made destination already (a
// second entry of one name) or the caller keeps both.  An existing local
// file is replaced unless report->existing says otherwise.  false when the
// entry is to be skipped (recorded in the report).
bool ClaimDestination(Env* env, TransferReport* report, std::string* destination, bool file) {
  const std::string wanted = *destination;
  const std::size_t slash = wanted.rfind('/');
  const std::string folder = slash == std::string::npos ? "" : wanted.substr(0, slash + 1);
  const std::string name = slash == std::string::npos ? wanted : wanted.substr(slash + 1);
  bool keep_both = false;
  // More numbers than the store has entries are never needed.
  for (int n = 1; n <= kRecordCount + 1; ++n) {
    const std::string path = n == 1 ? wanted : folder + NumberedName(name, n, file);
    if (report->exported.count(path) != 0) continue;
    // Without a question an existing file is replaced, so only an export
    // that asks looks first.
    if (file && report->existing && LocalExists(env, path)) {
      if (keep_both) continue;
      const ExistingFile choice = report->existing(path);
      if (choice == ExistingFile::kSkip) {
        report->skipped.push_back(path);
        return false;
      }
      if (choice == ExistingFile::kKeepBoth) {
        keep_both = true;
        continue;
      }
    }
    report->exported.insert(path);
    if (n > 1) report->renamed.push_back({wanted, path});
    *destination = path;
    return true;
  }
  AddFailure(report, wanted, "no free name is left beside it", FailureKind::kLocalWrite);
  return false;
}

// Opens the local file an export writes.  Where nothing is at destination
// the new file itself is created (0644 less the umask).  Where a file (or a
// link) is there already, it is not touched: a temporary file is made
// beside it, in the same folder so that a rename can replace the old one,
// and *temp names it; the old file's permissions go with it.  A file the
// user cannot write is refused as before (EACCES), and a folder, device
// file, FIFO or socket in the way is left alone.  0 or an errno value.
int OpenExportFile(Env* env, const std::string& destination, std::unique_ptr<WritableFile>* file,
                   std::string* temp) {
  temp->clear();
  const int made = env->NewWritableFile(destination, 0644, file);
  if (made != EEXIST) return made;
  LocalInfo there;
  if (int err = env->LocalPathInfo(destination, /*follow_link=*/false, &there); err != 0)
    return err;
  if (there.kind == LocalKind::kFolder) return EISDIR;
  if (there.kind == LocalKind::kOther) return EEXIST;
  if (there.kind == LocalKind::kFile) {
    if (int err = env->CheckWritable(destination); err != 0) return err;
  }
  const std::size_t slash = destination.rfind('/');
  const std::string folder = slash == std::string::npos ? "" : destination.substr(0, slash + 1);
  static std::atomic<unsigned> counter{0};
  for (int attempt = 0; attempt < 100; ++attempt) {
    const std::string name = folder + ".tovek-export-" + std::to_string(::getpid()) + "-" +
                             std::to_string(counter.fetch_add(1));
    const int err = env->NewWritableFile(name, 0644, file);
    if (err == EEXIST) continue;
    if (err != 0) return err;
    // Best effort: without it the copy keeps 0644 less the umask.
    if (there.kind == LocalKind::kFile) (void)(*file)->SetPermissions(there.mode & 0777);
    *temp = name;
    return 0;
  }
  return EEXIST;
}

// The place damaged contents of destination are kept: "name.damaged", or
// the first free "name.damaged (N)", never a local file that exists.
std::string FreeDamagedName(Env* env, const std::string& destination) {
  std::string path = DamagedName(destination);
  for (int n = 2; LocalExists(env, path) && n < 1000; ++n) {
    path = DamagedName(destination) + " (" + std::to_string(n) + ")";
  }
  return path;
}

// Ok when the report took no failure since it held before of them;
// otherwise kStopped when it was stopped, else the kind of the first
// failure with a message that counts them.
Status ExportStatus(const TransferReport& report, std::size_t before) {
  if (report.stopped) return Status::Failure(FailureKind::kStopped, "the export was stopped");
  const std::size_t failed = report.failures.size() - before;
  if (failed == 0) return Status::Ok();
  const TransferFailure& first = report.failures[before];
  return Status::Failure(first.kind, std::to_string(failed) + " of the entries failed, first " +
                                         first.path + ": " + first.reason);
}

int32_t TailChunk(int32_t length) {
  if (length < 4096) return kChunk32K;
  if (length < 32768) return kChunk16K;
  if (length < 262144) return kChunk128K;
  return kChunk256K;
}

}  // namespace

// One export's way to the disk: the device is opened at the first file with
// contents and kept, with its piece reader, until the export ends, so a
// folder of many files opens the drive once; the bytes go from the
// reader's buffers straight to the local file.
class StoreEngine::ExportSource {
 public:
  explicit ExportSource(const StoreEngine& engine) : engine_(engine) {}

  // Copies size bytes from absolute on the drive to file.  From a block
  // device the pieces are read ahead on the reader's thread while the one
  // before is written; between pieces the copy adds to the report's
  // progress and answers its stop request (kStopped).  With sum, the
  // checksum of the bytes copied is put there (on success), taken as each
  // piece arrives.  The offset is a multiple of the sector (the area starts on
  // one, runs on a block), and a read rounded up to the sector stays inside
  // the file's last block.
  Status CopyTo(int64_t absolute, int64_t size, WritableFile* file, TransferReport* report,
                uint64_t* sum) {
    if (size == 0) {
      if (sum) *sum = ContentHasher::Of(nullptr, 0);
      return Status::Ok();
    }
    if (Status s = OpenDevice(); !s.ok()) return s;
    reader_->Start(device_.get(), absolute, size, sector_, sum != nullptr);
    const Status copied = Pump(file, report);
    reader_->Stop();
    if (copied.ok() && sum) *sum = reader_->Digest();
    return copied;
  }

 private:
  Status OpenDevice() {
    if (device_) return Status::Ok();
    if (!engine_.open_ ||
        engine_.env_->Open(engine_.device_path_, OpenMode::kRead, &device_) != 0) {
      device_.reset();
      return Status::Disk("reading the store failed");
    }
    sector_ = std::max<int64_t>(512, device_->SectorSize());
    const int64_t piece = device_->IsBlockDevice() ? kBlockDevicePiece : kImagePiece;
    reader_ = std::make_unique<PieceReader>(piece, device_->IsBlockDevice());
    if (!reader_->ok() || piece % sector_ != 0) {
      device_.reset();
      reader_.reset();
      return Status::Disk("reading the store failed");
    }
    return Status::Ok();
  }

  // Writes the pieces of the run the reader was started on to file.
  Status Pump(WritableFile* file, TransferReport* report) {
    for (;;) {
      if (StopRequested(report)) return Status::Failure(FailureKind::kStopped, kStoppedReason);
      const unsigned char* data = nullptr;
      int64_t length = 0;
      if (reader_->Next(&data, &length) != 0) return Status::Disk("reading the store failed");
      if (length == 0) return Status::Ok();
      if (int err = file->Append(data, length); err != 0) {
        return LocalWriteFailure("writing the local file failed", err);
      }
      TransferredBytes().fetch_add(static_cast<uint64_t>(length));
      if (TransferProgress* progress = ProgressOf(report)) {
        progress->Advance(static_cast<uint64_t>(length));
      }
    }
  }

  const StoreEngine& engine_;
  std::unique_ptr<Device> device_;
  // Declared after the device, so it ends (and lets go of it) first.
  std::unique_ptr<PieceReader> reader_;
  int64_t sector_ = 512;
};

Status StoreEngine::ReadFileTail(int index, int64_t offset, int32_t length) {
  if (!InRange(index) || offset < 0 || length < 0 || length >= kTransferBufferSize) {
    return Status::Refused("no such entry, or a range the buffer cannot take");
  }
  const EntryRecord& r = records_[index];
  if (!RunInsideDataArea(r) || offset > r.Size - length) {
    return Status::Refused("the range lies past the file's end or outside the area");
  }
  const int64_t at = kDataAreaOffset + r.DataOffset + offset;
  return ReadArea(at, length, transfer_buffer_.get(), TailChunk(length));
}

Status StoreEngine::ExportEntry(int index, const std::string& destination,
                                const std::u16string& log_value, TransferReport* report) {
  TransferReport own;
  if (!report) report = &own;
  const std::size_t before = report->failures.size();
  // An export whose log failed writes nothing more.
  if (report->log_failed) {
    return Status::Failure(FailureKind::kActivityLog, "the activity log takes no more lines");
  }
  ExportSource source(*this);
  if (!InRange(index) ||
      (index != kRootIndex && record_map_[static_cast<std::size_t>(index)] != 1)) {
    AddFailure(report, destination, "no such entry in the store", FailureKind::kGone);
  } else if (index != kRootIndex && records_[index].Kind == kKindFile) {
    ExportFileFrom(&source, index, destination, log_value, report);
  } else if (index == kRootIndex || records_[index].Kind == kKindFolder) {
    ExportFolderFrom(&source, index, destination, log_value, report);
  } else {
    AddFailure(report, destination, "the entry is neither a file nor a folder",
               FailureKind::kDamaged);
  }
  FinishExport(report);
  return ExportStatus(*report, before);
}

Status StoreEngine::ExportFile(int index, const std::string& wanted,
                               const std::u16string& log_value, TransferReport* report) {
  TransferReport own;
  if (!report) report = &own;
  const std::size_t before = report->failures.size();
  ExportSource source(*this);
  ExportFileFrom(&source, index, wanted, log_value, report);
  FinishExport(report);
  return ExportStatus(*report, before);
}

Status StoreEngine::ExportFolder(int index, const std::string& wanted,
                                 const std::u16string& log_value, TransferReport* report) {
  TransferReport own;
  if (!report) report = &own;
  const std::size_t before = report->failures.size();
  ExportSource source(*this);
  ExportFolderFrom(&source, index, wanted, log_value, report);
  FinishExport(report);
  return ExportStatus(*report, before);
}

void StoreEngine::FinishExport(TransferReport* report) {
  // The log's lines reach the disk once per export, not once per file.
  if (activity_log_ && !activity_log_->SyncActivityLog().ok()) {
    AddFailure(report, "activity log", "the activity log could not be written to the disk",
               FailureKind::kOther);
  }
}

void StoreEngine::ExportFileFrom(ExportSource* source, int index, const std::string& wanted,
                                 const std::u16string& log_value, TransferReport* report) {
  if (!InRange(index)) {
    AddFailure(report, wanted, "no such entry in the store", FailureKind::kGone);
    return;
  }
  const EntryRecord& r = records_[index];
  if (!RunInsideDataArea(r)) {
    AddFailure(report, wanted, "the stored file's contents lie outside the data area",
               FailureKind::kDamaged);
    return;
  }
  std::string destination = wanted;
  report->asking_size = r.Size;
  const bool claimed = ClaimDestination(env_, report, &destination, true);
  report->asking_size = -1;
  if (!claimed) return;
  if (destination.empty() || destination.size() > kMaxLocalPath) {
    AddFailure(report, destination, "the local path is empty or too long",
               FailureKind::kLocalWrite);
    return;
  }
  if (TransferProgress* progress = ProgressOf(report)) progress->BeginFile(destination);
  // An existing file is replaced only by a whole, flushed copy: until the
  // rename it keeps its bytes, whatever happens to the export.
  std::string temp;
  std::unique_ptr<WritableFile> file;
  if (int err = OpenExportFile(env_, destination, &file, &temp); err != 0) {
    const Status s = LocalWriteFailure("cannot create the local file", err);
    AddFailure(report, destination, s.message(), s.kind());
    return;
  }
  // A file with a checksum is checked on the way, at no extra read.
  uint64_t stored_sum = 0;
  uint64_t read_sum = 0;
  const bool checked = StoredSum(r, &stored_sum);
  Status failure = source->CopyTo(area_offset_ + kDataAreaOffset + r.DataOffset, r.Size, file.get(),
                                  report, checked ? &read_sum : nullptr);
  if (failure.ok() && !temp.empty()) {
    if (int err = file->Sync(); err != 0) {
      failure = LocalWriteFailure("writing the local file failed", err);
    }
  }
  if (int err = file->Close(); err != 0 && failure.ok()) {
    failure = LocalWriteFailure("writing the local file failed", err);
  }
  const bool stopped = failure.Is(FailureKind::kStopped);
  // No file is exported without its line in the activity log.  The line
  // goes in before the copy takes its place: a log that takes none (closed,
  // or it cannot be written) leaves no new file, an existing one as it was,
  // and stops the export.
  // Contents that do not match their checksum are still the user's best
  // copy: they are kept under a name that says so, never in the place of
  // the file asked for (nor over a local file of that name).
  const bool damaged = failure.ok() && checked && read_sum != stored_sum;
  const std::string final_path = damaged ? FreeDamagedName(env_, destination) : destination;
  bool log_refused = false;
  std::u16string logged;
  if (failure.ok() && activity_log_ && LoggedName(final_path, &logged) &&
      !activity_log_->AddExportLine(logged, log_value).ok()) {
    failure = Status::Failure(FailureKind::kActivityLog,
                              "the activity log could not be written; the file was not kept");
    log_refused = true;
    report->log_failed = true;
  }
  if (failure.ok() && (!temp.empty() || damaged)) {
    const std::string& from = temp.empty() ? destination : temp;
    if (int err = env_->RenameFile(from, final_path, !damaged); err != 0) {
      failure = damaged ? Status::Failure(FailureKind::kContentsDamaged,
                                          "contents damaged (they do not match the file's "
                                          "checksum); keeping them as " +
                                              final_path + " failed: " + std::strerror(err))
                        : LocalWriteFailure("replacing the local file failed", err);
    }
  }
  // A temporary file never stays: the old file stands as it was.  A new
  // file that was stopped is removed (the user asked for it not to be
  // written), as is one the log did not take; a new file of any other
  // failure keeps what it got and is not logged.  A removal that fails
  // leaves a file the failure below already tells of.
  if (!failure.ok() && !temp.empty()) (void)env_->RemoveFile(temp);
  if ((log_refused || stopped) && temp.empty()) (void)env_->RemoveFile(destination);
  if (stopped) report->stopped = true;
  if (!failure.ok()) {
    AddFailure(report, destination, failure.message(), failure.kind());
    return;
  }
  if (damaged) {
    AddFailure(report, final_path,
               "contents damaged (they do not match the file's checksum); what the disk gave "
               "is in this file",
               FailureKind::kContentsDamaged);
    report->exported.insert(final_path);
    return;
  }
  ++report->entries_done;
}

void StoreEngine::ExportFolderFrom(ExportSource* source, int index, const std::string& wanted,
                                   const std::u16string& log_value, TransferReport* report) {
  if (!InRange(index)) {
    AddFailure(report, wanted, "no such entry in the store", FailureKind::kGone);
    return;
  }
  std::string destination = wanted;
  if (!ClaimDestination(env_, report, &destination, false)) return;
  if (destination.empty() || destination.size() > kMaxLocalPath) {
    AddFailure(report, destination, "the local path is empty or too long",
               FailureKind::kLocalWrite);
    return;
  }
  // The destination is the folder's own place, usually named after the
  // stored folder: a link there is replaced as below it, never followed.
  // A caller handing over a folder the user chose resolves it first.
  if (!MakeLocalFolder(destination)) {
    AddFailure(report, destination,
               std::string("cannot create the local folder: ") + std::strerror(errno),
               FailureKind::kLocalWrite);
    return;
  }
  struct Frame {
    std::string path;
    std::vector<int> children;
    std::vector<std::string> names;  // distinct local names of the children
    std::size_t next = 0;
  };
  std::vector<bool> seen(kRecordCount);
  seen[static_cast<std::size_t>(index)] = true;
  auto open_folder = [&](int folder, std::string path) {
    Frame frame{std::move(path), {}, {}};
    if (!ListChildren(folder, &frame.children, &seen)) {
      AddFailure(report, frame.path, "the stored folder's entry list is damaged; it was cut short",
                 FailureKind::kDamaged);
    }
    std::vector<bool> is_file;
    for (int c : frame.children) {
      frame.names.push_back(LocalName(records_[c], c));
      is_file.push_back(records_[c].Kind != kKindFolder);
    }
    frame.names = DistinctNames(frame.names, is_file);
    return frame;
  };
  std::vector<Frame> frames;
  frames.push_back(open_folder(index, destination));
  ++report->entries_done;

  while (!frames.empty()) {
    Frame& f = frames.back();
    if (f.next >= f.children.size()) {
      frames.pop_back();
      continue;
    }
    if (StopRequested(report)) {
      report->stopped = true;
      return;
    }
    if (report->log_failed) return;
    const std::size_t at = f.next++;
    const int e = f.children[at];
    const EntryRecord& r = records_[e];
    std::string path = f.path + "/" + f.names[at];
    if (path.size() > kMaxLocalPath) {
      AddFailure(report, path, "the local path is too long", FailureKind::kLocalWrite);
      continue;
    }
    // A second entry of one name in this folder goes beside the first:
    // listed, so the caller can say where it went.
    if (f.names[at] != LocalName(r, e)) {
      report->renamed.push_back({f.path + "/" + LocalName(r, e), path});
    }
    if (r.Kind != kKindFolder) {
      ExportFileFrom(source, e, path, log_value, report);
      continue;
    }
    if (!ClaimDestination(env_, report, &path, false)) continue;
    if (!MakeLocalFolder(path)) {
      AddFailure(report, path,
                 std::string("cannot create the local folder: ") + std::strerror(errno),
                 FailureKind::kLocalWrite);
      continue;
    }
    ++report->entries_done;
    frames.push_back(open_folder(e, std::move(path)));  // f is no longer valid
  }
}

}  // namespace tovek
