// Export of stored files and folders to the computer.  Records are outside
// input: a file whose run leaves the data area is refused before a byte is
// read, and local paths are made from stored names only through LocalName,
// so nothing is read outside the area or written outside the destination.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstring>

#include "store/ContentSum.h"
#include "store/DistinctNames.h"
#include "store/LocalName.h"
#include "store/PieceHasher.h"
#include "store/StoreEngine.h"
#include "store/TransferCounter.h"
#include "store/TransferProgress.h"
#include "store/Utf.h"

namespace tovek {

namespace {

// An export reads the disk in pieces straight into one aligned buffer:
// 1 MiB from a block device (O_DIRECT: the larger the request, the faster),
// 512 KiB from an image file (through the page cache, where a piece that
// stays in the processor's cache between the read and the write is faster;
// measured in docs/PERFORMANCE.md).  Both are multiples of every sector
// size we cater for.
constexpr int64_t kBlockDevicePiece = 1048576;
constexpr int64_t kImagePiece = 524288;
// Paths longer than this many characters are logged from their last "/".
constexpr std::size_t kLogPathLimit = 100;

bool WriteFully(int fd, const unsigned char* data, int64_t length) {
  int64_t done = 0;
  while (done < length) {
    const ssize_t n = ::write(fd, data + done, static_cast<size_t>(length - done));
    if (n < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    if (n == 0) {
      errno = EIO;
      return false;
    }
    done += n;
  }
  return true;
}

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

TransferProgress* ProgressOf(TransferReport* report) {
  return report ? report->progress : nullptr;
}

bool StopRequested(TransferReport* report) {
  return report && report->progress && report->progress->StopRequested();
}

constexpr const char* kStoppedReason = "stopped before the file was complete; it was removed";

// Where an entry of this export goes: destination itself, or beside it
// under NumberedName when this export has made destination already (a
// second entry of one name) or the caller keeps both.  An existing local
// file is replaced unless report->existing says otherwise.  false when the
// entry is to be skipped (recorded in the report).
bool ClaimDestination(TransferReport* report, std::string* destination, bool file) {
  if (!report) return true;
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
    struct stat st {};
    if (file && report->existing && ::lstat(path.c_str(), &st) == 0) {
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
// file, FIFO or socket in the way is left alone.  fd or -1 (errno set).
int OpenExportFile(const std::string& destination, std::string* temp) {
  temp->clear();
  const int made =
      ::open(destination.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0644);
  if (made >= 0 || errno != EEXIST) return made;
  struct stat st {};
  if (::lstat(destination.c_str(), &st) != 0) return -1;
  if (S_ISDIR(st.st_mode)) {
    errno = EISDIR;
    return -1;
  }
  if (!S_ISREG(st.st_mode) && !S_ISLNK(st.st_mode)) {
    errno = EEXIST;
    return -1;
  }
  if (S_ISREG(st.st_mode) &&
      ::faccessat(AT_FDCWD, destination.c_str(), W_OK, AT_EACCESS) != 0) {
    return -1;
  }
  const std::size_t slash = destination.rfind('/');
  const std::string folder = slash == std::string::npos ? "" : destination.substr(0, slash + 1);
  static std::atomic<unsigned> counter{0};
  for (int attempt = 0; attempt < 100; ++attempt) {
    const std::string name = folder + ".tovek-export-" + std::to_string(::getpid()) + "-" +
                             std::to_string(counter.fetch_add(1));
    const int fd = ::open(name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0644);
    if (fd < 0) {
      if (errno == EEXIST) continue;
      return -1;
    }
    if (S_ISREG(st.st_mode)) (void)::fchmod(fd, st.st_mode & 0777);
    *temp = name;
    return fd;
  }
  errno = EEXIST;
  return -1;
}

int32_t TailChunk(int32_t length) {
  if (length < 4096) return kChunk32K;
  if (length < 32768) return kChunk16K;
  if (length < 262144) return kChunk128K;
  return kChunk256K;
}

}  // namespace

// One export's way to the disk: the device is opened at the first file with
// contents and kept, with one aligned piece buffer, until the export ends,
// so a folder of many files opens the drive once and no byte is copied
// between buffers.
class StoreEngine::ExportSource {
 public:
  explicit ExportSource(const StoreEngine& engine) : engine_(engine) {}

  // Copies the size bytes at absolute offset of the drive to fd.  Empty on
  // success, otherwise the reason.  The offset is a multiple of the
  // sector (the area starts on one, runs on a block), and a read rounded up
  // to the sector stays inside the file's last block.
  // Copies size bytes from absolute on the drive to fd, in pieces; between
  // pieces it adds to the report's progress and answers its stop request
  // (*stopped set, and a reason returned).  *kind says what a failure was.
  // With sum, the checksum of the bytes copied is put there (on success):
  // a file of one piece is hashed at once, a larger one on a second thread
  // while the next piece is read and this one written, two buffers taking
  // turns, so the checksum costs the copy next to nothing.
  std::string CopyTo(int64_t absolute, int64_t size, int fd, TransferReport* report,
                     bool* stopped, FailureKind* kind, uint64_t* sum = nullptr) {
    *kind = FailureKind::kDisk;
    hasher_.Reset();
    if (size == 0) {
      if (sum) *sum = hasher_.Digest();
      return {};
    }
    if (!device_) {
      if (!engine_.open_ || engine_.env_->Open(engine_.device_path_, OpenMode::kRead, &device_) != 0) {
        device_.reset();
        return "reading the store failed";
      }
      sector_ = std::max<int64_t>(512, device_->SectorSize());
      piece_ = device_->IsBlockDevice() ? kBlockDevicePiece : kImagePiece;
      buffer_ = AllocateAligned(static_cast<std::size_t>(piece_));
      if (!buffer_ || piece_ % sector_ != 0) {
        device_.reset();
        return "reading the store failed";
      }
    }
    const bool pipelined = sum != nullptr && size > piece_;
    if (pipelined) {
      if (!spare_) spare_ = AllocateAligned(static_cast<std::size_t>(piece_));
      if (!pieces_) pieces_ = std::make_unique<PieceHasher>();
      if (!spare_ || !pieces_) {
        *kind = FailureKind::kOther;
        return "out of memory";
      }
      pieces_->Reset();
    }
    int turn = 0;
    if (!SeekDevice(device_.get(), absolute).ok()) return "reading the store failed";
    for (int64_t done = 0; done < size;) {
      if (StopRequested(report)) {
        *stopped = true;
        *kind = FailureKind::kStopped;
        return kStoppedReason;
      }
      const int64_t want = std::min(piece_, size - done);
      const int64_t length = (want + sector_ - 1) / sector_ * sector_;
      int64_t got = 0;
      // The buffer read into was handed over two pieces ago, and hashed:
      // the Wait before the last piece's Add saw to that.
      unsigned char* piece = pipelined && turn == 1 ? spare_.get() : buffer_.get();
      if (device_->Read(piece, length, &got) != 0 || got < want) {
        return "reading the store failed";
      }
      if (pipelined) {
        pieces_->Wait();
        pieces_->Add(piece, static_cast<std::size_t>(want));
        turn ^= 1;
      } else if (sum) {
        hasher_.Update(piece, static_cast<std::size_t>(want));
      }
      if (!WriteFully(fd, piece, want)) {
        *kind = FailureKind::kLocalWrite;
        return std::string("writing the local file failed: ") + std::strerror(errno);
      }
      TransferredBytes().fetch_add(static_cast<uint64_t>(want));
      if (TransferProgress* progress = ProgressOf(report)) {
        progress->Advance(static_cast<uint64_t>(want));
      }
      done += want;
    }
    if (sum) *sum = pipelined ? pieces_->Digest() : hasher_.Digest();
    return {};
  }

 private:
  const StoreEngine& engine_;
  ContentHasher hasher_;
  std::unique_ptr<Device> device_;
  AlignedBuffer buffer_;
  AlignedBuffer spare_;
  // Declared after the buffers, so it ends (and lets go of them) first.
  std::unique_ptr<PieceHasher> pieces_;
  int64_t sector_ = 512;
  int64_t piece_ = kImagePiece;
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

void StoreEngine::ExportEntry(int index, const std::string& destination,
                              const std::u16string& log_value, TransferReport* report) {
  // An export whose log failed writes nothing more.
  if (report && report->log_failed) return;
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
}

void StoreEngine::ExportFile(int index, const std::string& wanted,
                             const std::u16string& log_value, TransferReport* report) {
  ExportSource source(*this);
  ExportFileFrom(&source, index, wanted, log_value, report);
  FinishExport(report);
}

void StoreEngine::ExportFolder(int index, const std::string& wanted,
                               const std::u16string& log_value, TransferReport* report) {
  ExportSource source(*this);
  ExportFolderFrom(&source, index, wanted, log_value, report);
  FinishExport(report);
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
  if (report) report->asking_size = r.Size;
  const bool claimed = ClaimDestination(report, &destination, true);
  if (report) report->asking_size = -1;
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
  const int fd = OpenExportFile(destination, &temp);
  if (fd < 0) {
    AddFailure(report, destination,
               std::string("cannot create the local file: ") + std::strerror(errno),
               FailureKind::kLocalWrite);
    return;
  }
  bool stopped = false;
  FailureKind kind = FailureKind::kOther;
  // A file with a checksum is checked on the way, at no extra read.
  uint64_t stored_sum = 0;
  uint64_t read_sum = 0;
  const bool checked = StoredSum(r, &stored_sum);
  std::string failure = source->CopyTo(area_offset_ + kDataAreaOffset + r.DataOffset, r.Size, fd,
                                       report, &stopped, &kind, checked ? &read_sum : nullptr);
  if (failure.empty() && !temp.empty() && ::fsync(fd) != 0) {
    failure = std::string("writing the local file failed: ") + std::strerror(errno);
    kind = FailureKind::kLocalWrite;
  }
  if (::close(fd) != 0 && failure.empty()) {
    failure = std::string("writing the local file failed: ") + std::strerror(errno);
    kind = FailureKind::kLocalWrite;
  }
  // No file is exported without its line in the activity log.  The line
  // goes in before the copy takes its place: a log that takes none (closed,
  // or it cannot be written) leaves no new file, an existing one as it was,
  // and stops the export.
  // Contents that do not match their checksum are still the user's best
  // copy: they are kept under a name that says so, never in the place of
  // the file asked for (nor over a local file of that name).
  const bool damaged = failure.empty() && checked && read_sum != stored_sum;
  std::string final_path = destination;
  if (damaged) {
    // A local file of that name is never replaced: the next free
    // "name.damaged (N)" is taken instead.
    final_path = DamagedName(destination);
    struct stat st {};
    for (int n = 2; ::lstat(final_path.c_str(), &st) == 0 && n < 1000; ++n) {
      final_path = DamagedName(destination) + " (" + std::to_string(n) + ")";
    }
  }
  bool log_refused = false;
  std::u16string logged;
  if (failure.empty() && activity_log_ && LoggedName(final_path, &logged) &&
      !activity_log_->AddExportLine(logged, log_value).ok()) {
    failure = "the activity log could not be written; the file was not kept";
    kind = FailureKind::kActivityLog;
    log_refused = true;
    if (report) report->log_failed = true;
  }
  if (failure.empty() && (!temp.empty() || damaged)) {
    const std::string& from = temp.empty() ? destination : temp;
    const int moved = damaged ? ::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, final_path.c_str(),
                                            RENAME_NOREPLACE)
                              : ::rename(from.c_str(), final_path.c_str());
    if (moved != 0) {
      failure = damaged ? "contents damaged (they do not match the file's checksum); keeping "
                          "them as " + final_path + " failed: " + std::strerror(errno)
                        : std::string("replacing the local file failed: ") + std::strerror(errno);
      kind = damaged ? FailureKind::kContentsDamaged : FailureKind::kLocalWrite;
    }
  }
  // A temporary file never stays: the old file stands as it was.  A new
  // file that was stopped is removed (the user asked for it not to be
  // written), as is one the log did not take; a new file of any other
  // failure keeps what it got and is not logged.
  if (!failure.empty() && !temp.empty()) ::unlink(temp.c_str());
  if (log_refused && temp.empty()) ::unlink(destination.c_str());
  if (stopped) {
    if (temp.empty()) ::unlink(destination.c_str());
    report->stopped = true;
  }
  if (!failure.empty()) {
    AddFailure(report, destination, failure, kind);
    return;
  }
  if (damaged) {
    AddFailure(report, final_path,
               "contents damaged (they do not match the file's checksum); what the disk gave "
               "is in this file",
               FailureKind::kContentsDamaged);
    if (report) report->exported.insert(final_path);
    return;
  }
  if (report) ++report->entries_done;
}

void StoreEngine::ExportFolderFrom(ExportSource* source, int index, const std::string& wanted,
                                   const std::u16string& log_value, TransferReport* report) {
  if (!InRange(index)) {
    AddFailure(report, wanted, "no such entry in the store", FailureKind::kGone);
    return;
  }
  std::string destination = wanted;
  if (!ClaimDestination(report, &destination, false)) return;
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
  if (report) ++report->entries_done;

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
    if (report && report->log_failed) return;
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
    if (report && f.names[at] != LocalName(r, e)) {
      report->renamed.push_back({f.path + "/" + LocalName(r, e), path});
    }
    if (r.Kind != kKindFolder) {
      ExportFileFrom(source, e, path, log_value, report);
      continue;
    }
    if (!ClaimDestination(report, &path, false)) continue;
    if (!MakeLocalFolder(path)) {
      AddFailure(report, path,
                 std::string("cannot create the local folder: ") + std::strerror(errno),
                 FailureKind::kLocalWrite);
      continue;
    }
    if (report) ++report->entries_done;
    frames.push_back(open_folder(e, std::move(path)));  // f is no longer valid
  }
}

}  // namespace tovek
