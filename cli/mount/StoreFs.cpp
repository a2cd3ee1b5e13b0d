#include "cli/mount/StoreFs.h"

#include <fcntl.h>
#include <linux/fs.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "store/DistinctNames.h"
#include "store/LocalName.h"

namespace tovek {

namespace {

constexpr int kMaxEntries = kRecordCount - 2;

// The errno for a name the store cannot hold.
int NameErrno(const std::string& name) {
  const std::string problem = StoredNameProblem(name);
  if (problem.empty()) return 0;
  return problem.find("longer than") != std::string::npos ? -ENAMETOOLONG : -EINVAL;
}

// The errno for a refused import or folder.
int StoreErrno(FailureKind kind) {
  if (kind == FailureKind::kNoRoom) return -ENOSPC;
  if (kind == FailureKind::kName) return -EINVAL;
  return -EIO;
}

bool SplitPath(const std::string& path, std::string* parent, std::string* name) {
  std::string p = path;
  while (p.size() > 1 && p.back() == '/') p.pop_back();
  const std::size_t slash = p.rfind('/');
  if (slash == std::string::npos || p == "/") return false;
  *parent = slash == 0 ? "/" : p.substr(0, slash);
  *name = p.substr(slash + 1);
  return true;
}

}  // namespace

StoreFs::StoreFs(StoreEngine& engine, StoreFsOptions options)
    : engine_(engine), options_(std::move(options)), last_save_(Clock::now()) {}

StoreFs::~StoreFs() {
  // No write of ours is left waiting in the engine.
  FlushContents();
  for (auto& [fh, handle] : handles_) {
    if (handle.file->temp_fd >= 0) {
      ::close(handle.file->temp_fd);
      handle.file->temp_fd = -1;
      ::unlink(handle.file->temp_path.c_str());
    }
  }
}

void StoreFs::Problem(const std::string& message) {
  if (options_.on_problem) options_.on_problem(message);
}

// ---- Names and paths ----

StoreFs::FolderNames& StoreFs::Names(int folder) {
  auto it = names_.find(folder);
  if (it != names_.end()) return it->second;
  FolderNames& names = names_[folder];
  std::vector<int> children;
  std::vector<std::string> distinct = DistinctChildNames(engine_, folder, &children);
  for (std::size_t i = 0; i < children.size(); ++i) {
    names.by_name.emplace(distinct[i], children[i]);
    names.entries.emplace_back(children[i], std::move(distinct[i]));
  }
  return names;
}

int StoreFs::Lookup(int folder, const std::string& name, Node* node) {
  FolderNames& names = Names(folder);
  auto it = names.by_name.find(name);
  if (it != names.by_name.end()) {
    node->index = it->second;
    node->fresh.reset();
    node->folder = engine_.Record(it->second).Kind == kKindFolder;
    return 0;
  }
  for (const auto& f : fresh_) {
    if (f->parent == folder && f->name == name) {
      node->index = 0;
      node->fresh = f;
      node->folder = false;
      return 0;
    }
  }
  return -ENOENT;
}

int StoreFs::Resolve(const std::string& path, Node* node) {
  *node = Node{kRootIndex, nullptr, true};
  std::size_t start = 1;
  while (start < path.size()) {
    std::size_t end = path.find('/', start);
    if (end == std::string::npos) end = path.size();
    const std::string part = path.substr(start, end - start);
    start = end + 1;
    if (part.empty()) continue;
    if (!node->folder) return -ENOTDIR;
    if (int rc = Lookup(node->index, part, node); rc != 0) return rc;
  }
  return 0;
}

int StoreFs::ResolveNew(const std::string& path, int* parent, std::string* name) {
  std::string parent_path;
  if (!SplitPath(path, &parent_path, name)) return -EEXIST;
  Node node;
  if (int rc = Resolve(parent_path, &node); rc != 0) return rc;
  if (!node.folder) return -ENOTDIR;
  *parent = node.index;
  return NameErrno(*name);
}

bool StoreFs::HasEntries(int folder) {
  if (!engine_.Children(folder).empty()) return true;
  for (const auto& f : fresh_) {
    if (f->parent == folder) return true;
  }
  return false;
}

// ---- Attributes ----

void StoreFs::FillStat(bool folder, int64_t size, struct stat* st, bool writing) const {
  std::memset(st, 0, sizeof *st);
  const mode_t write = options_.read_only ? 0 : 0200;
  st->st_mode = folder ? (S_IFDIR | 0500 | write) : (S_IFREG | 0400 | write);
  st->st_nlink = folder ? 2 : 1;
  st->st_uid = options_.uid;
  st->st_gid = options_.gid;
  st->st_size = folder ? 0 : size;
  st->st_blocks = (st->st_size + 511) / 512;
  // Copying tools size their buffers by st_blksize.  A file being written
  // says 1 MiB, so each write is one request of the largest size the mount
  // takes.  A stored file says 128 KiB: reading in such pieces lets the
  // kernel's read-ahead keep the mount busy ahead of the reader, where
  // 1 MiB reads wait for every piece (a 256 MiB copy out took 0.18 s
  // against 0.15 s).
  st->st_blksize = writing ? 1 << 20 : 128 << 10;
  st->st_atime = st->st_mtime = st->st_ctime = options_.mtime;
}

int64_t StoreFs::FileSize(const Node& node, bool* writing) {
  std::shared_ptr<OpenFile> file = node.fresh;
  if (!file && node.index != 0) {
    auto it = by_index_.find(node.index);
    if (it != by_index_.end()) file = it->second;
  }
  if (writing) *writing = file && (file->direct || file->temp_fd >= 0);
  if (file && file->direct) return file->length;
  if (file && file->temp_fd >= 0) {
    struct stat st {};
    if (::fstat(file->temp_fd, &st) == 0) return st.st_size;
  }
  return node.index != 0 ? engine_.Record(node.index).Size : 0;
}

int StoreFs::GetAttr(const std::string& path, struct stat* st) {
  std::lock_guard lock(mu_);
  Node node;
  if (int rc = Resolve(path, &node); rc != 0) return rc;
  bool writing = false;
  const int64_t size = node.folder ? 0 : FileSize(node, &writing);
  FillStat(node.folder, size, st, writing);
  return 0;
}

int StoreFs::GetAttrOpen(uint64_t fh, struct stat* st) {
  std::lock_guard lock(mu_);
  Handle* h = HandleFor(fh);
  if (!h) return -EBADF;
  Node node{h->file->index, h->file->index == 0 ? h->file : nullptr, false};
  bool writing = false;
  const int64_t size = FileSize(node, &writing);
  FillStat(false, size, st, writing);
  return 0;
}

int StoreFs::ReadDir(const std::string& path, std::vector<std::pair<std::string, bool>>* entries,
                     std::vector<struct stat>* stats) {
  std::lock_guard lock(mu_);
  Node node;
  if (int rc = Resolve(path, &node); rc != 0) return rc;
  if (!node.folder) return -ENOTDIR;
  for (const auto& [index, name] : Names(node.index).entries) {
    const bool folder = engine_.Record(index).Kind == kKindFolder;
    entries->emplace_back(name, folder);
    if (stats) {
      stats->emplace_back();
      FillStat(folder, folder ? 0 : FileSize(Node{index, nullptr, false}), &stats->back());
    }
  }
  for (const auto& f : fresh_) {
    if (f->parent != node.index) continue;
    entries->emplace_back(f->name, false);
    if (stats) {
      stats->emplace_back();
      FillStat(false, FileSize(Node{0, f, false}), &stats->back());
    }
  }
  return 0;
}

int StoreFs::TakenRecords() const {
  int taken = 0;
  for (int i = 2; i < kRecordCount; ++i) taken += engine_.RecordMap()[i] == 1 ? 1 : 0;
  return taken;
}

int64_t StoreFs::LargestFreeRun() {
  if (largest_run_ >= 0) return largest_run_;
  // Blocks freed since the last save are not handed out before the next
  // one records it, so they do not count.
  int64_t best = 0, run = 0;
  for (int64_t b = 0; b < engine_.AllocatableBlocks(); ++b) {
    run = engine_.BlockAvailable(b) ? run + 1 : 0;
    best = std::max(best, run);
  }
  largest_run_ = best * kBlockSize;
  return largest_run_;
}

int StoreFs::StatFs(struct statvfs* st) {
  std::lock_guard lock(mu_);
  std::memset(st, 0, sizeof *st);
  const int64_t capacity_blocks =
      std::min<int64_t>(std::max<int64_t>(engine_.Capacity(), 0) / kBlockSize, kUsableBlocks);
  // Free: not in use.  Available: free and not waiting for a save to
  // record its removal, so a program sees only the room a write can take.
  int64_t free_blocks = 0, available = 0;
  for (int64_t b = 0; b < capacity_blocks; ++b) {
    free_blocks += engine_.BlockMap()[b] == kBlockFree ? 1 : 0;
    available += engine_.BlockAvailable(b) ? 1 : 0;
  }
  st->f_bsize = kBlockSize;
  st->f_frsize = kBlockSize;
  st->f_blocks = static_cast<fsblkcnt_t>(capacity_blocks);
  st->f_bfree = static_cast<fsblkcnt_t>(free_blocks);
  st->f_bavail = static_cast<fsblkcnt_t>(available);
  const int used = TakenRecords() + static_cast<int>(fresh_.size());
  st->f_files = kMaxEntries;
  st->f_ffree = st->f_favail = static_cast<fsfilcnt_t>(std::max(0, kMaxEntries - used));
  st->f_namemax = kNameUnits - 1;
  return 0;
}

// ---- Open files ----

StoreFs::Handle* StoreFs::HandleFor(uint64_t fh) {
  auto it = handles_.find(fh);
  return it == handles_.end() ? nullptr : &it->second;
}

uint64_t StoreFs::AddHandle(std::shared_ptr<OpenFile> file, bool write) {
  ++file->handles;
  const uint64_t fh = next_handle_++;
  handles_[fh] = Handle{std::move(file), write};
  return fh;
}

std::shared_ptr<StoreFs::OpenFile> StoreFs::FileFor(const Node& node) {
  if (node.fresh) return node.fresh;
  auto it = by_index_.find(node.index);
  if (it != by_index_.end()) return it->second;
  auto file = std::make_shared<OpenFile>();
  file->index = node.index;
  file->parent = engine_.Record(node.index).Parent;
  file->name = LocalName(engine_.Record(node.index), node.index);
  by_index_[node.index] = file;
  return file;
}

int StoreFs::MakeTemp(OpenFile* file, bool truncate) {
  if (file->direct) return Spill(file, truncate);
  if (file->temp_fd >= 0) {
    if (truncate && ::ftruncate(file->temp_fd, 0) != 0) return -errno;
    return 0;
  }
  if (options_.temp_folder.empty()) return -EIO;  // no private folder to keep it in
  std::string path = options_.temp_folder + "/open-" + std::to_string(++temp_serial_);
  const int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0600);
  if (fd < 0) return -errno;
  file->temp_fd = fd;
  file->temp_path = path;
  if (truncate || file->index == 0) return 0;
  // The stored contents, read in pieces straight from the data area.
  const int64_t size = engine_.Record(file->index).Size;
  std::vector<char> piece(1 << 20);
  for (int64_t at = 0; at < size;) {
    const int n = ReadStored(file->index, piece.data(), piece.size(), at);
    if (n <= 0) return n < 0 ? n : -EIO;
    if (::pwrite(fd, piece.data(), static_cast<size_t>(n), at) != n) return -errno;
    at += n;
  }
  return 0;
}

int StoreFs::Open(const std::string& path, int flags, uint64_t* fh) {
  std::lock_guard lock(mu_);
  Node node;
  if (int rc = Resolve(path, &node); rc != 0) return rc;
  if (node.folder) return -EISDIR;
  const bool write = (flags & O_ACCMODE) != O_RDONLY;
  if (write && options_.read_only) return -EROFS;
  std::shared_ptr<OpenFile> file = FileFor(node);
  if (write) {
    if (int rc = MakeTemp(file.get(), (flags & O_TRUNC) != 0); rc != 0) {
      if (file->handles == 0) DropFile(file);
      return rc;
    }
    if (flags & O_TRUNC) file->dirty = true;
  } else if (options_.on_read_open) {
    options_.on_read_open(path);
  }
  *fh = AddHandle(file, write);
  return 0;
}

int StoreFs::PrepareNew(const std::string& path, int* parent, std::string* name) {
  if (options_.read_only) return -EROFS;
  if (int rc = ResolveNew(path, parent, name); rc != 0) return rc;
  Node existing;
  if (Lookup(*parent, *name, &existing) == 0) return -EEXIST;
  if (TakenRecords() + static_cast<int>(fresh_.size()) >= kMaxEntries) return -ENOSPC;
  return 0;
}

int StoreFs::Create(const std::string& path, uint64_t* fh) {
  std::lock_guard lock(mu_);
  int parent = 0;
  std::string name;
  if (int rc = PrepareNew(path, &parent, &name); rc != 0) return rc;
  auto file = std::make_shared<OpenFile>();
  file->parent = parent;
  file->name = name;
  if (DirectFiles() < kMaxDirect) {
    file->direct = true;
  } else if (int rc = MakeTemp(file.get(), true); rc != 0) {
    return rc;
  }
  file->dirty = true;  // even empty, it becomes an entry at its close
  fresh_.push_back(file);
  *fh = AddHandle(file, true);
  return 0;
}

int StoreFs::ReadStored(int index, char* buffer, size_t size, off_t offset) {
  // Contents still queued are written and flushed before they are read.
  if (queued_.count(index) != 0) FlushContents();
  if (engine_.RecordMap()[index] != 1) return -EIO;
  const EntryRecord& r = engine_.Record(index);
  if (offset < 0) return -EINVAL;
  if (offset >= r.Size) return 0;
  // The record is outside input: its run must lie inside the data area.
  const int64_t limit = std::min<int64_t>(std::max<int64_t>(engine_.Capacity(), 0),
                                          static_cast<int64_t>(kUsableBlocks) * kBlockSize);
  if (r.DataOffset < 0 || r.DataOffset % kBlockSize != 0 || r.DataOffset > limit ||
      r.Size > limit - r.DataOffset) {
    return -EIO;
  }
  const int64_t length = std::min<int64_t>(static_cast<int64_t>(size), r.Size - offset);
  // Small files written together lie together, and are mostly read
  // together (a folder copied out): what follows such a file is asked for
  // ahead, which the page cache's own read-ahead does not do across the
  // gaps between their runs.  (A large file has that read-ahead.)
  const int64_t absolute = engine_.AreaOffset() + kDataAreaOffset + r.DataOffset + offset;
  if (r.Size < kReadAhead && (absolute < ahead_begin_ || absolute + length > ahead_end_)) {
    if (OpenReader() == 0) {
      reader_->WillRead(absolute, kReadAhead);
      ahead_begin_ = absolute;
      ahead_end_ = absolute + kReadAhead;
    }
  }
  if (int rc = ReadData(r.DataOffset + offset, buffer, length); rc != 0) return rc;
  return static_cast<int>(length);
}

int StoreFs::OpenReader() {
  if (reader_) return 0;
  if (int err = engine_.env()->Open(engine_.DevicePath(), OpenMode::kRead, &reader_); err != 0) {
    reader_.reset();
    return -err;
  }
  return 0;
}

int StoreFs::ReadData(int64_t data_offset, char* buffer, int64_t length) {
  if (int rc = OpenReader(); rc != 0) return rc;
  const int64_t absolute = engine_.AreaOffset() + kDataAreaOffset + data_offset;
  int64_t got = 0;
  if (!reader_->IsBlockDevice()) {
    if (int err = reader_->Seek(absolute, SeekFrom::kBegin, nullptr); err != 0) return -err;
    if (int err = reader_->Read(buffer, length, &got); err != 0) return -err;
    return got == length ? 0 : -EIO;
  }
  // A block device takes whole sectors into an aligned buffer.
  const int64_t sector = std::max<int64_t>(512, reader_->SectorSize());
  const int64_t first = absolute / sector * sector;
  const int64_t span = (absolute + length - first + sector - 1) / sector * sector;
  if (!bounce_ || span > (int64_t{1} << 21)) {
    bounce_ = AllocateAligned(static_cast<std::size_t>(std::max<int64_t>(span, int64_t{1} << 21)));
    if (!bounce_) return -ENOMEM;
  }
  if (int err = reader_->Seek(first, SeekFrom::kBegin, nullptr); err != 0) return -err;
  if (int err = reader_->Read(bounce_.get(), span, &got); err != 0) return -err;
  if (got < absolute - first + length) return -EIO;
  std::memcpy(buffer, bounce_.get() + (absolute - first), static_cast<size_t>(length));
  return 0;
}

int StoreFs::Read(uint64_t fh, char* buffer, size_t size, off_t offset) {
  std::lock_guard lock(mu_);
  Handle* h = HandleFor(fh);
  if (!h) return -EBADF;
  OpenFile& file = *h->file;
  if (file.temp_fd >= 0) {
    const ssize_t n = ::pread(file.temp_fd, buffer, size, offset);
    return n < 0 ? -errno : static_cast<int>(n);
  }
  if (file.direct) return ReadDirect(file, buffer, size, offset);
  if (file.index == 0) return 0;
  const int n = ReadStored(file.index, buffer, size, offset);
  return n > 0 ? CheckPass(h, file.index, buffer, n, offset) : n;
}

int StoreFs::CheckPass(Handle* h, int index, const char* buffer, int n, off_t offset) {
  ReadPass& pass = h->pass;
  if (offset == 0 && engine_.HasChecksum(index)) {
    if (!pass.sum) pass.sum = std::make_unique<ContentHasher>();
    pass.sum->Reset();
    pass.at = 0;
  }
  // Only a pass in order from the start is checked.
  if (!pass.sum || offset != pass.at) {
    pass.sum.reset();
    return n;
  }
  pass.sum->Update(buffer, static_cast<std::size_t>(n));
  pass.at += n;
  const EntryRecord& r = engine_.Record(index);
  uint64_t stored = 0;
  if (pass.at < r.Size || !StoredSum(r, &stored)) return n;
  const bool sound = pass.sum->Digest() == stored;
  pass.sum.reset();
  if (sound) return n;
  Problem("record " + std::to_string(index) + ": contents damaged (a read of the whole file "
          "does not match its checksum); the read was answered with EIO");
  return -EIO;
}

int StoreFs::Write(uint64_t fh, const char* buffer, size_t size, off_t offset) {
  std::lock_guard lock(mu_);
  Handle* h = HandleFor(fh);
  if (!h) return -EBADF;
  if (!h->write) return -EBADF;
  OpenFile& file = *h->file;
  if (offset < 0) return -EINVAL;
  // Appends go straight into the run (while the part on the device ends at
  // a whole buffer, as it does until the close writes the rest).
  if (file.direct && offset == file.length && file.written % kStageSize == 0) {
    return DirectWrite(&file, buffer, size);
  }
  // Anywhere else, the file is kept in a temporary file from now on (also
  // a file brought in by an earlier close of this handle).
  if (file.temp_fd < 0) {
    if (int rc = MakeTemp(&file, false); rc != 0) return rc;
  }
  // The file must fit one free run when it is brought in (its old run is
  // still in use then).
  const int64_t end = offset + static_cast<int64_t>(size);
  struct stat st {};
  if (::fstat(file.temp_fd, &st) != 0) return -errno;
  if (end > st.st_size && end > LargestFreeRun()) {
    largest_run_ = -1;  // the bound may be low: look again
    if (end > LargestFreeRun()) return -ENOSPC;
  }
  const ssize_t n = ::pwrite(file.temp_fd, buffer, size, offset);
  if (n < 0) return -errno;
  file.dirty = true;
  return static_cast<int>(n);
}

int StoreFs::Commit(OpenFile* file) {
  if (!file->dirty) return 0;
  if (file->gone) {
    file->dirty = false;
    return 0;
  }
  const bool replacing = file->index != 0;
  int parent = file->parent;
  // A rewritten file gets the old record's name bytes copied over below.
  const std::string name = replacing ? std::string(1, '_') : file->name;
  EntryRecord old{};
  if (replacing) {
    old = engine_.Record(file->index);
    parent = old.Parent;
    // Its record goes away: a queued write of it must not fail later,
    // when the index may belong to another entry.
    if (queued_.count(file->index) != 0) FlushContents();
    if (unsynced_.count(file->index) != 0) SyncDirect();
    if (file->index == 0) return Commit(file);  // it was taken out: bring it in anew
  }
  int fresh = 0;
  int64_t bound = largest_run_;
  if (file->direct) {
    if (int rc = BringInDirect(file, parent, name, &fresh); rc != 0) return rc;
  } else {
    if (!batch_open_) {
      engine_.BeginImportBatch();
      batch_open_ = true;
    }
    if (engine_.ImportFileAs(parent, file->temp_path, name, &fresh) != 0) {
      return StoreErrno(engine_.LastFailureKind());
    }
    queued_.insert(fresh);
    // First fit takes its run from the start of a free run, so the largest
    // run shrinks by at most the file's blocks: still a safe lower bound.
    const int64_t taken = (engine_.Record(fresh).Size + kBlockSize - 1) / kBlockSize * kBlockSize;
    bound = largest_run_ >= 0 ? std::max<int64_t>(0, largest_run_ - taken) : -1;
  }
  if (replacing) {
    EntryRecord renamed = engine_.Record(fresh);
    std::memcpy(renamed.Name, old.Name, sizeof renamed.Name);
    engine_.PutRecord(fresh, renamed);
    if (engine_.ReplaceEntry(file->index, fresh) != kDone) {
      Problem("replacing " + file->name + ": " + engine_.LastError());
      // Its write may still be queued: it lands before its blocks and
      // record can go to another file.
      RemoveEntry(Node{fresh, nullptr, false});
      Forget(parent);
      return -EIO;
    }
    by_index_.erase(file->index);
    Forget(parent);
  } else {
    fresh_.erase(std::remove_if(fresh_.begin(), fresh_.end(),
                                [&](const auto& f) { return f.get() == file; }),
                 fresh_.end());
    // A new name at the end of a folder changes no other entry's name.
    auto it = names_.find(parent);
    if (it != names_.end() && it->second.by_name.count(name) == 0) {
      it->second.by_name.emplace(name, fresh);
      it->second.entries.emplace_back(fresh, name);
    } else {
      Forget(parent);
    }
  }
  // by_index_ holds the file under its new index.
  for (const auto& [fh, h] : handles_) {
    if (h.file.get() == file) {
      by_index_[fresh] = h.file;
      break;
    }
  }
  file->index = fresh;
  file->parent = parent;
  file->dirty = false;
  Changed();
  largest_run_ = bound;
  return 0;
}

void StoreFs::DropFile(const std::shared_ptr<OpenFile>& file) {
  FreeRun(file.get());
  ReturnStage(file.get());
  if (file->temp_fd >= 0) {
    ::close(file->temp_fd);
    file->temp_fd = -1;
    ::unlink(file->temp_path.c_str());
  }
  if (file->index != 0) {
    auto it = by_index_.find(file->index);
    if (it != by_index_.end() && it->second == file) by_index_.erase(it);
  }
  fresh_.erase(std::remove(fresh_.begin(), fresh_.end(), file), fresh_.end());
}

int StoreFs::Flush(uint64_t fh) {
  std::lock_guard lock(mu_);
  Handle* h = HandleFor(fh);
  if (!h) return -EBADF;
  return h->write ? Commit(h->file.get()) : 0;
}

int StoreFs::Release(uint64_t fh) {
  std::lock_guard lock(mu_);
  Handle* h = HandleFor(fh);
  if (!h) return -EBADF;
  std::shared_ptr<OpenFile> file = h->file;
  handles_.erase(fh);
  int rc = 0;
  if (--file->handles == 0) {
    rc = Commit(file.get());
    if (rc != 0) {
      Problem((file->index != 0 ? "an entry" : file->name) + std::string(": not stored: ") +
              std::strerror(-rc));
    }
    DropFile(file);
  }
  return rc;
}

int StoreFs::Fsync(uint64_t fh) {
  std::shared_ptr<OpenFile> file;
  {
    std::lock_guard lock(mu_);
    if (fh != 0) {
      Handle* h = HandleFor(fh);
      if (!h) return -EBADF;
      file = h->file;
      if (h->write) {
        if (int rc = Commit(file.get()); rc != 0) return rc;
      }
    }
  }
  if (int rc = SaveNow(); rc != 0) return rc;
  // Its writes failed and it was taken out again: the program is told
  // here; its contents wait in the temporary file for the next close.
  std::lock_guard lock(mu_);
  if (file && !file->gone && file->index == 0 && file->dirty) return -EIO;
  return 0;
}

int StoreFs::Truncate(const std::string& path, off_t size) {
  uint64_t fh = 0;
  if (int rc = Open(path, O_WRONLY, &fh); rc != 0) return rc;
  int rc = TruncateOpen(fh, size);
  if (rc == 0) rc = Flush(fh);
  const int released = Release(fh);
  return rc != 0 ? rc : released;
}

int StoreFs::TruncateOpen(uint64_t fh, off_t size) {
  std::lock_guard lock(mu_);
  Handle* h = HandleFor(fh);
  if (!h) return -EBADF;
  if (options_.read_only) return -EROFS;
  OpenFile& file = *h->file;
  if (size < 0) return -EINVAL;
  if (file.temp_fd < 0) {
    if (int rc = MakeTemp(&file, size == 0); rc != 0) return rc;
  }
  struct stat st {};
  if (::fstat(file.temp_fd, &st) != 0) return -errno;
  if (size > st.st_size && size > LargestFreeRun()) {
    largest_run_ = -1;
    if (size > LargestFreeRun()) return -ENOSPC;
  }
  if (::ftruncate(file.temp_fd, size) != 0) return -errno;
  file.dirty = true;
  return 0;
}

// ---- New files written straight into blocks ----

namespace {
int64_t BlocksOf(int64_t bytes) { return (bytes + kBlockSize - 1) / kBlockSize; }
}  // namespace

int StoreFs::DirectFiles() const {
  int count = 0;
  for (const auto& f : fresh_) count += f->direct ? 1 : 0;
  return count;
}

int StoreFs::OpenWriter() {
  if (writer_) return 0;
  if (int err = engine_.env()->Open(engine_.DevicePath(), OpenMode::kReadWrite, &writer_); err != 0) {
    writer_.reset();
    return -err;
  }
  write_unit_ = std::max<int64_t>(512, writer_->SectorSize());
  return 0;
}

int StoreFs::DirectWrite(OpenFile* file, const char* buffer, size_t size) {
  if (int rc = Grow(file, file->length + static_cast<int64_t>(size)); rc != 0) return rc;
  if (!file->stage) {
    // Room past the buffer for the zeros that pad the last write to whole
    // sectors (a sector is at most a block).  Buffers are kept for the next
    // files: a copy of many small files would otherwise map and unmap one
    // for each.
    if (!spare_stages_.empty()) {
      file->stage = std::move(spare_stages_.back());
      spare_stages_.pop_back();
    } else {
      file->stage = AllocateAligned(static_cast<std::size_t>(kStageSize + kBlockSize));
    }
    if (!file->stage) return -ENOMEM;
  }
  if (int rc = OpenWriter(); rc != 0) return rc;
  size_t done = 0;
  while (done < size) {
    // Whole buffers' worth with nothing buffered go to an image file at
    // once (a block device takes only aligned memory).
    if (!file->sum && file->length == 0) file->sum = std::make_unique<ContentHasher>();
    if (file->length == file->written && size - done >= static_cast<size_t>(kStageSize) &&
        !writer_->IsBlockDevice()) {
      const int64_t n = static_cast<int64_t>(size - done) / kStageSize * kStageSize;
      const int64_t absolute = engine_.AreaOffset() + kDataAreaOffset + file->run + file->written;
      int64_t put = 0;
      int err = writer_->Seek(absolute, SeekFrom::kBegin, nullptr);
      if (err == 0) err = writer_->Write(buffer + done, n, &put);
      if (err == 0 && put != n) err = EIO;
      if (err != 0) return done > 0 ? static_cast<int>(done) : -err;
      if (file->sum) file->sum->Update(buffer + done, static_cast<std::size_t>(n));
      file->length += n;
      file->written += n;
      done += static_cast<size_t>(n);
      continue;
    }
    // A full buffer is written before more is taken, so a failed write
    // takes nothing of this call and loses nothing of the earlier ones.
    if (file->length - file->written == kStageSize) {
      if (int rc = WriteStage(file); rc != 0) return done > 0 ? static_cast<int>(done) : rc;
    }
    const int64_t staged = file->length - file->written;
    const size_t n = std::min<size_t>(size - done, static_cast<size_t>(kStageSize - staged));
    std::memcpy(file->stage.get() + staged, buffer + done, n);
    if (file->sum) file->sum->Update(buffer + done, n);
    file->length += static_cast<int64_t>(n);
    done += n;
  }
  file->dirty = true;
  return static_cast<int>(size);
}

int StoreFs::Grow(OpenFile* file, int64_t end) {
  const int64_t need = BlocksOf(end);
  if (need <= file->run_blocks) return 0;
  if (need > engine_.AllocatableBlocks()) return -ENOSPC;
  largest_run_ = -1;  // blocks are taken: the cached bound may be too high
  // In place while the blocks after the run are free, taking twice what
  // it holds (the rest is freed at the close) so it grows in few steps.
  if (file->run >= 0) {
    const int64_t tail = file->run + file->run_blocks * kBlockSize;
    for (const int64_t want : {std::max(need, 2 * file->run_blocks), need}) {
      if (engine_.TakeBlocks(tail, (want - file->run_blocks) * kBlockSize) == kDone) {
        file->run_blocks = want;
        return 0;
      }
    }
  }
  // Else a run of its own elsewhere, where what it holds so far moves.
  int64_t blocks = file->run >= 0 ? std::max(need, 2 * file->run_blocks) : need;
  int64_t at = 0;
  if (engine_.AllocateBlocks(blocks * kBlockSize, &at) != kDone) {
    blocks = need;
    if (engine_.AllocateBlocks(blocks * kBlockSize, &at) != kDone) return -ENOSPC;
  }
  if (file->written > 0) {
    int rc = OpenWriter();
    AlignedBuffer piece = AllocateAligned(static_cast<std::size_t>(kStageSize));
    if (rc == 0 && !piece) rc = -ENOMEM;
    for (int64_t done = 0; rc == 0 && done < file->written; done += kStageSize) {
      const int64_t n = std::min(kStageSize, file->written - done);
      rc = ReadData(file->run + done, reinterpret_cast<char*>(piece.get()), n);
      const int64_t absolute = engine_.AreaOffset() + kDataAreaOffset + at + done;
      int64_t put = 0;
      if (rc == 0) rc = -writer_->Seek(absolute, SeekFrom::kBegin, nullptr);
      if (rc == 0) rc = -writer_->Write(piece.get(), n, &put);
      if (rc == 0 && put != n) rc = -EIO;
    }
    if (rc != 0) {
      engine_.FreeBlocks(blocks * kBlockSize, at);
      return rc;
    }
  }
  FreeRun(file);
  file->run = at;
  file->run_blocks = blocks;
  return 0;
}

int StoreFs::WriteStage(OpenFile* file) {
  const int64_t staged = file->length - file->written;
  if (staged == 0) return 0;
  if (int rc = OpenWriter(); rc != 0) return rc;
  // Whole sectors, the bytes past the file's end zero; the run is whole
  // blocks, so they stay inside it.
  const int64_t padded = (staged + write_unit_ - 1) / write_unit_ * write_unit_;
  std::memset(file->stage.get() + staged, 0, static_cast<size_t>(padded - staged));
  const int64_t absolute = engine_.AreaOffset() + kDataAreaOffset + file->run + file->written;
  if (absolute % write_unit_ != 0) return -EIO;
  int64_t put = 0;
  if (int err = writer_->Seek(absolute, SeekFrom::kBegin, nullptr); err != 0) return -err;
  int err = writer_->Write(file->stage.get(), padded, &put);
  if (err == 0 && put != padded) err = EIO;
  if (err != 0) return -err;
  file->written = file->length;
  return 0;
}

int StoreFs::ReadDirect(const OpenFile& file, char* buffer, size_t size, off_t offset) {
  if (offset >= file.length) return 0;
  const int64_t n = std::min<int64_t>(static_cast<int64_t>(size), file.length - offset);
  int64_t done = 0;
  if (offset < file.written) {
    done = std::min<int64_t>(n, file.written - offset);
    if (int rc = ReadData(file.run + offset, buffer, done); rc != 0) return rc;
  }
  if (done < n) {
    std::memcpy(buffer + done, file.stage.get() + (offset + done - file.written),
                static_cast<size_t>(n - done));
  }
  return static_cast<int>(n);
}

int StoreFs::Spill(OpenFile* file, bool truncate) {
  file->direct = false;
  int rc = MakeTemp(file, true);
  for (int64_t done = 0; rc == 0 && !truncate && done < file->length; done += kStageSize) {
    const int64_t n = std::min(kStageSize, file->length - done);
    std::vector<char> piece(static_cast<size_t>(n));
    if (done < file->written) {
      rc = ReadDirect(*file, piece.data(), piece.size(), done) == n ? 0 : -EIO;
    } else {
      std::memcpy(piece.data(), file->stage.get() + (done - file->written), piece.size());
    }
    if (rc == 0 && ::pwrite(file->temp_fd, piece.data(), piece.size(), done) != n) rc = -EIO;
  }
  if (rc != 0) {
    if (file->temp_fd >= 0) {
      ::close(file->temp_fd);
      file->temp_fd = -1;
      ::unlink(file->temp_path.c_str());
    }
    file->direct = true;
    return rc;
  }
  FreeRun(file);
  ReturnStage(file);
  file->sum.reset();  // its import takes the checksum from the temporary file
  file->length = file->written = 0;
  return 0;
}

void StoreFs::ReturnStage(OpenFile* file) {
  if (file->stage && spare_stages_.size() < static_cast<std::size_t>(kSpareStages)) {
    spare_stages_.push_back(std::move(file->stage));
  }
  file->stage.reset();
}

void StoreFs::FreeRun(OpenFile* file) {
  if (file->run >= 0 && file->run_blocks > 0) {
    engine_.FreeBlocks(file->run_blocks * kBlockSize, file->run);
  }
  file->run = -1;
  file->run_blocks = 0;
}

int StoreFs::BringInDirect(OpenFile* file, int parent, const std::string& name, int* index) {
  if (int rc = WriteStage(file); rc != 0) return rc;  // kept buffered: a later close retries
  // The blocks taken ahead go back.
  const int64_t used = BlocksOf(file->length);
  if (file->run_blocks > used) {
    engine_.FreeBlocks((file->run_blocks - used) * kBlockSize, file->run + used * kBlockSize);
    file->run_blocks = used;
  }
  if (used == 0) FreeRun(file);
  if (engine_.AddFileOnRun(parent, name, file->length, file->run >= 0 ? file->run : 0, index) != 0) {
    return StoreErrno(engine_.LastFailureKind());
  }
  // The checksum of the bytes as they were written (an empty file's when
  // none came).
  if (file->sum || file->length == 0) {
    engine_.SetFileChecksum(*index, file->sum ? file->sum->Digest() : ContentHasher::Of("", 0));
  }
  file->sum.reset();
  // The record holds the run now.
  file->run = -1;
  file->run_blocks = 0;
  file->direct = false;
  ReturnStage(file);
  file->length = file->written = 0;
  if (engine_.Record(*index).Size > 0) unsynced_.insert(*index);
  return 0;
}

bool StoreFs::SyncDirect() {
  if (unsynced_.empty()) return true;
  std::set<int> files;
  files.swap(unsynced_);
  const int err = writer_ ? writer_->Flush() : EIO;
  if (err == 0) return true;
  // The contents may not be on the disk: no record may point at them.
  for (const int index : files) {
    if (engine_.RecordMap()[index] != 1) continue;
    Forget(engine_.Record(index).Parent);
    if (auto it = by_index_.find(index); it != by_index_.end()) {
      it->second->index = 0;
      it->second->gone = true;
      by_index_.erase(it);
    }
    Problem("a file written through the mount was taken out again: flushing the disk failed: " +
            std::string(std::strerror(err)));
    engine_.DeleteEntry(index);
  }
  Changed();
  return false;
}

// ---- Folders, removal, rename ----

int StoreFs::Mkdir(const std::string& path) {
  std::lock_guard lock(mu_);
  int parent = 0;
  std::string name;
  if (int rc = PrepareNew(path, &parent, &name); rc != 0) return rc;
  const int index = engine_.AddEntry(parent, name, kKindFolder);
  if (index <= 0) return StoreErrno(engine_.LastFailureKind());
  FolderNames& names = Names(parent);
  if (names.by_name.count(name) == 0 && names.entries.size() + 1 == engine_.Children(parent).size()) {
    names.by_name.emplace(name, index);
    names.entries.emplace_back(index, name);
  } else {
    Forget(parent);
  }
  Changed();
  return 0;
}

void StoreFs::Detach(int index) {
  auto it = by_index_.find(index);
  if (it == by_index_.end()) return;
  std::shared_ptr<OpenFile> file = it->second;
  by_index_.erase(it);
  // Open handles go on reading what the file held.
  if (file->temp_fd < 0 && MakeTemp(file.get(), false) != 0) {
    Problem("an open file lost its contents when it was removed");
  }
  file->gone = true;
  file->index = 0;
}

int StoreFs::RemoveEntry(const Node& node) {
  if (node.fresh) {
    node.fresh->gone = true;
    fresh_.erase(std::remove(fresh_.begin(), fresh_.end(), node.fresh), fresh_.end());
    return 0;
  }
  if (queued_.count(node.index) != 0) FlushContents();
  if (unsynced_.count(node.index) != 0) SyncDirect();
  if (engine_.RecordMap()[node.index] != 1) return -ENOENT;  // taken out by the flush
  Detach(node.index);
  const EntryRecord removed = engine_.Record(node.index);
  engine_.DeleteEntry(node.index);
  if (engine_.RecordMap()[node.index] == 1) return -EIO;
  Forget(removed.Parent);
  Changed();
  return 0;
}

int StoreFs::Unlink(const std::string& path) {
  std::lock_guard lock(mu_);
  if (options_.read_only) return -EROFS;
  Node node;
  if (int rc = Resolve(path, &node); rc != 0) return rc;
  if (node.folder) return -EISDIR;
  return RemoveEntry(node);
}

int StoreFs::Rmdir(const std::string& path) {
  std::lock_guard lock(mu_);
  if (options_.read_only) return -EROFS;
  Node node;
  if (int rc = Resolve(path, &node); rc != 0) return rc;
  if (!node.folder) return -ENOTDIR;
  if (node.index == kRootIndex) return -EBUSY;
  if (HasEntries(node.index)) return -ENOTEMPTY;
  return RemoveEntry(node);
}

int StoreFs::Rename(const std::string& from, const std::string& to, unsigned flags) {
  std::lock_guard lock(mu_);
  if (options_.read_only) return -EROFS;
  if (flags & ~static_cast<unsigned>(RENAME_NOREPLACE)) return -EINVAL;
  Node source;
  if (int rc = Resolve(from, &source); rc != 0) return rc;
  if (source.index == kRootIndex) return -EBUSY;
  int folder = 0;
  std::string name;
  if (int rc = ResolveNew(to, &folder, &name); rc != 0) return rc;
  // A folder never goes into itself or below itself.
  if (source.folder) {
    int steps = 0;
    for (int p = folder; p != kRootIndex && steps <= kRecordCount; p = engine_.Record(p).Parent, ++steps) {
      if (p == source.index) return -EINVAL;
      if (p < 1 || p >= kRecordCount) return -EIO;
    }
  }
  Node target;
  if (Lookup(folder, name, &target) == 0) {
    if (target.index == source.index && target.fresh == source.fresh) return 0;
    if (flags & RENAME_NOREPLACE) return -EEXIST;
    if (source.folder && !target.folder) return -ENOTDIR;
    if (!source.folder && target.folder) return -EISDIR;
    if (target.folder && HasEntries(target.index)) return -ENOTEMPTY;
    if (int rc = RemoveEntry(target); rc != 0) return rc;
  }
  if (source.fresh) {
    source.fresh->parent = folder;
    source.fresh->name = name;
    return 0;
  }
  const int old_parent = engine_.Record(source.index).Parent;
  if (engine_.MoveEntry(source.index, folder) != kDone ||
      engine_.RenameEntry(source.index, name) != kDone) {
    Problem("rename " + from + ": " + engine_.LastError());
    Forget(old_parent);
    Forget(folder);
    return -EIO;
  }
  if (auto it = by_index_.find(source.index); it != by_index_.end()) {
    it->second->parent = folder;
    it->second->name = name;
  }
  Forget(old_parent);
  Forget(folder);
  Changed();
  return 0;
}

// ---- Saving ----

bool StoreFs::FlushContents() {
  if (!batch_open_) return true;
  TransferReport report;
  const bool sound = engine_.EndImportBatch(&report);
  batch_open_ = false;
  queued_.clear();
  if (sound) return true;
  for (const TransferFailure& f : report.failures) {
    Problem("a file written through the mount was taken out again: " + f.reason);
  }
  // Entries were removed: names change, and open files lost their entry.
  names_.clear();
  for (auto it = by_index_.begin(); it != by_index_.end();) {
    if (engine_.RecordMap()[it->first] != 1) {
      it->second->index = 0;
      it->second->dirty = true;
      fresh_.push_back(it->second);
      it = by_index_.erase(it);
    } else {
      ++it;
    }
  }
  Changed();
  return false;
}

bool StoreFs::SaveDue(Clock::time_point now) {
  std::lock_guard lock(mu_);
  return dirty_ && now - last_save_ >= kSaveInterval;
}

StoreFs::Clock::time_point StoreFs::NextSave() {
  std::lock_guard lock(mu_);
  return dirty_ ? last_save_ + kSaveInterval : Clock::time_point::max();
}

int StoreFs::SaveNow() {
  // The contents written since the last save are flushed first without
  // holding up the requests (a large file's can take a while); the flush
  // under the lock below then has little left to do, and still sees any
  // failure, being made through another open handle.  This one's result
  // is not used.
  Device* early = nullptr;
  {
    std::lock_guard lock(mu_);
    if (options_.read_only) return 0;
    if ((!unsynced_.empty() || batch_open_) && !early_flush_) {
      if (engine_.env()->Open(engine_.DevicePath(), OpenMode::kRead, &early_flush_) != 0) {
        early_flush_.reset();
      }
    }
    if (!unsynced_.empty() || batch_open_) early = early_flush_.get();
  }
  if (early) {
    std::lock_guard lock(early_mu_);
    early->Flush();
  }
  std::lock_guard lock(mu_);
  FlushContents();
  const bool synced = SyncDirect();
  last_save_ = Clock::now();
  if (!dirty_) return synced ? 0 : -EIO;
  if (engine_.SaveStore() != kDone) {
    Problem("saving the store's metadata failed; it is tried again");
    return -EIO;
  }
  dirty_ = false;
  // The blocks of removed files can be handed out from now on.
  largest_run_ = -1;
  return synced ? 0 : -EIO;
}

}  // namespace tovek
