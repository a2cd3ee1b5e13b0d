#include "cli/mount/StoreFs.h"

#include <fcntl.h>
#include <linux/fs.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "store/DistinctNames.h"
#include "store/LocalName.h"
#include "store/PathNames.h"

namespace tovek {

namespace {

constexpr int kMaxEntries = kRecordCount - 2;

// The errno for a name the store cannot hold.
int NameErrno(const std::string& name) {
  const std::string problem = StoredNameProblem(name);
  if (problem.empty()) return 0;
  return problem.find("longer than") != std::string::npos ? -ENAMETOOLONG : -EINVAL;
}

// The one place an engine Status becomes libfuse's -errno: 0 for ok.  The
// drive refusing a transfer (a read-only disk) is EPERM; any other failure
// of the disk or the tables EIO.
int StatusErrno(const Status& status) {
  if (status.ok()) return 0;
  if (status.Is(FailureKind::kNoRoom)) return -ENOSPC;
  if (status.Is(FailureKind::kName)) return -EINVAL;
  return status.Is(FailureKind::kRefused) ? -EPERM : -EIO;
}

// Copies size bytes at data_offset of area into the file fd.
int CopyToFile(DataArea* area, int64_t data_offset, int64_t size, int fd) {
  std::vector<char> piece(1 << 20);
  for (int64_t at = 0; at < size;) {
    const int64_t n = std::min<int64_t>(static_cast<int64_t>(piece.size()), size - at);
    if (int rc = StatusErrno(area->Read(data_offset + at, piece.data(), n)); rc != 0) return rc;
    if (::pwrite(fd, piece.data(), static_cast<size_t>(n), at) != n)
      return errno != 0 ? -errno : -EIO;
    at += n;
  }
  return 0;
}

// The name the FUSE layer gives a file removed while open.
bool IsHiddenName(const std::string& name) {
  static const std::string kPrefix = ".fuse_hidden";
  if (name.size() != kPrefix.size() + 16 || name.compare(0, kPrefix.size(), kPrefix) != 0)
    return false;
  return name.find_first_not_of("0123456789abcdef", kPrefix.size()) == std::string::npos;
}

int64_t BlocksOf(int64_t bytes) { return (bytes + kBlockSize - 1) / kBlockSize; }

}  // namespace

StoreFs::StoreFs(StoreEngine& engine, StoreFsOptions options)
    : engine_(engine), options_(std::move(options)), last_save_(Clock::now()) {}

StoreFs::~StoreFs() {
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
    const bool subfolder = engine_.Record(children[i]).Kind == kKindFolder && children[i] != folder;
    names.subfolders += subfolder ? 1 : 0;
    if (names.plain && distinct[i] != LocalName(engine_.Record(children[i]), children[i])) {
      names.plain = false;
    }
    names.Add(children[i], std::move(distinct[i]));
  }
  return names;
}

void StoreFs::DropName(int folder, int index) {
  names_.erase(index);  // the index may come back as another entry
  auto it = names_.find(folder);
  if (it == names_.end()) return;
  FolderNames& names = it->second;
  if (!names.plain || !names.Find(index)) {
    Forget(folder);
    return;
  }
  if (index != folder && engine_.EntryTaken(index) && engine_.Record(index).Kind == kKindFolder) {
    --names.subfolders;
  }
  names.Remove(index);
}

void StoreFs::AddName(int folder, int index) {
  auto it = names_.find(folder);
  if (it == names_.end()) return;
  FolderNames& names = it->second;
  const std::string name = LocalName(engine_.Record(index), index);
  if (!names.plain || names.by_name.count(name) != 0) {
    Forget(folder);
    return;
  }
  names.Add(index, name);
  if (engine_.Record(index).Kind == kKindFolder) ++names.subfolders;
}

void StoreFs::RenameInPlace(int folder, int index, int fresh) {
  auto it = names_.find(folder);
  if (it == names_.end()) return;
  FolderNames& names = it->second;
  std::pair<int, std::string>* at = names.Find(index);
  if (!at) {
    Forget(folder);
    return;
  }
  at->first = fresh;
  names.by_name[at->second] = fresh;
  names.position[fresh] = names.position[index];
  names.position.erase(index);
}

int StoreFs::Lookup(int folder, const std::string& name, Node* node,
                    const std::vector<int>* chain) {
  FolderNames& names = Names(folder);
  auto it = names.by_name.find(name);
  // A child that is the folder itself or one of the folders above it would
  // close a loop: it is not there.
  const bool loop = it != names.by_name.end() &&
                    (it->second == folder || (chain && std::find(chain->begin(), chain->end(),
                                                                 it->second) != chain->end()));
  if (it != names.by_name.end() && !loop) {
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

int StoreFs::Resolve(const std::string& path, Node* node, std::vector<int>* chain) {
  *node = Node{kRootIndex, nullptr, true};
  std::vector<int> own;
  if (!chain) chain = &own;
  chain->assign(1, kRootIndex);
  std::size_t start = 1;
  while (start < path.size()) {
    std::size_t end = path.find('/', start);
    if (end == std::string::npos) end = path.size();
    const std::string part = path.substr(start, end - start);
    start = end + 1;
    if (part.empty()) continue;
    if (!node->folder) return -ENOTDIR;
    if (int rc = Lookup(node->index, part, node, chain); rc != 0) {
      // A name no entry can bear: the same answer as when making it.
      return NameErrno(part) == -ENAMETOOLONG ? -ENAMETOOLONG : rc;
    }
    if (node->folder) chain->push_back(node->index);
  }
  return 0;
}

int StoreFs::ResolveNew(const std::string& path, int* parent, std::string* name) {
  PathParts parts = SplitLastPathComponent(path);
  // "/" (or a path without "/") names no new entry.
  if (parts.parent.empty() || parts.name.empty()) return -EEXIST;
  *name = std::move(parts.name);
  Node node;
  if (int rc = Resolve(parts.parent, &node); rc != 0) return rc;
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
  st->st_nlink = folder ? 2 : 1;  // a folder's subfolders are added by the caller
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

void StoreFs::FillStat(const Node& node, struct stat* st) {
  if (node.folder) {
    FillStat(true, 0, st);
    st->st_nlink = static_cast<nlink_t>(2 + Names(node.index).subfolders);
    st->st_ino = static_cast<ino_t>(node.index);
    return;
  }
  bool writing = false;
  const int64_t size = FileSize(node, &writing);
  FillStat(false, size, st, writing);
  st->st_ino = static_cast<ino_t>(node.index != 0 ? static_cast<uint64_t>(node.index)
                                  : node.fresh    ? node.fresh->ino
                                                  : 0);
}

int64_t StoreFs::OpenSize(const std::shared_ptr<OpenFile>& file, bool* writing) {
  return FileSize(Node{file->index, file->index == 0 ? file : nullptr, false}, writing);
}

int64_t StoreFs::FileSize(const Node& node, bool* writing) {
  std::shared_ptr<OpenFile> file = node.fresh;
  if (!file && node.index != 0) {
    auto it = by_index_.find(node.index);
    if (it != by_index_.end()) file = it->second;
  }
  if (writing) *writing = file && (file->direct || file->temp_fd >= 0);
  if (file && file->direct) return file->run.length;
  if (file && file->temp_fd >= 0) {
    struct stat st {};
    if (::fstat(file->temp_fd, &st) == 0) return st.st_size;
  }
  return node.index != 0 ? engine_.Record(node.index).Size : 0;
}

int StoreFs::GetAttr(const std::string& path, struct stat* st) {
  std::lock_guard lock(mu_);
  if (auto it = hidden_.find(path); it != hidden_.end()) {
    FillStat(Node{0, it->second, false}, st);
    return 0;
  }
  Node node;
  if (int rc = Resolve(path, &node); rc != 0) return rc;
  FillStat(node, st);
  return 0;
}

int StoreFs::GetAttrOpen(uint64_t fh, struct stat* st) {
  std::lock_guard lock(mu_);
  Handle* h = HandleFor(fh);
  if (!h) return -EBADF;
  FillStat(Node{h->file->index, h->file->index == 0 ? h->file : nullptr, false}, st);
  return 0;
}

int StoreFs::Seek(uint64_t fh, off_t offset, int whence, off_t* result) {
  std::lock_guard lock(mu_);
  Handle* h = HandleFor(fh);
  if (!h) return -EBADF;
  if (whence != SEEK_DATA && whence != SEEK_HOLE) return -EINVAL;
  const int64_t size = OpenSize(h->file);
  if (offset < 0 || offset >= size) return -ENXIO;
  *result = whence == SEEK_DATA ? offset : static_cast<off_t>(size);
  return 0;
}

int StoreFs::ReadDir(const std::string& path, std::vector<std::pair<std::string, bool>>* entries,
                     std::vector<struct stat>* stats, std::vector<uint64_t>* inos) {
  std::lock_guard lock(mu_);
  Node node;
  std::vector<int> chain;
  if (int rc = Resolve(path, &node, &chain); rc != 0) return rc;
  if (!node.folder) return -ENOTDIR;
  if (inos) {
    inos->push_back(static_cast<uint64_t>(node.index));
    inos->push_back(
        static_cast<uint64_t>(chain.size() >= 2 ? chain[chain.size() - 2] : kRootIndex));
  }
  // Copied: filling in a subfolder's attributes may build its names.
  // (Filling in a subfolder's attributes may build its names: references
  // into names_ stay valid meanwhile.)
  for (const auto& [index, name] : Names(node.index).entries) {
    if (index == 0) continue;                                                   // taken out
    if (std::find(chain.begin(), chain.end(), index) != chain.end()) continue;  // a loop
    const bool folder = engine_.Record(index).Kind == kKindFolder;
    entries->emplace_back(name, folder);
    if (inos) inos->push_back(static_cast<uint64_t>(index));
    if (stats) {
      stats->emplace_back();
      FillStat(Node{index, nullptr, folder}, &stats->back());
    }
  }
  for (const auto& f : fresh_) {
    if (f->parent != node.index) continue;
    entries->emplace_back(f->name, false);
    if (inos) inos->push_back(f->ino);
    if (stats) {
      stats->emplace_back();
      FillStat(Node{0, f, false}, &stats->back());
    }
  }
  return 0;
}

int StoreFs::PendingEntries() const {
  int pending = static_cast<int>(fresh_.size());
  for (const auto& [index, file] : by_index_) pending += file->entry_reserved ? 1 : 0;
  return pending;
}

int StoreFs::AvailableEntries(int enough) const {
  const int pending = PendingEntries();
  // An entry removed since the last save is not handed out before the next
  // one records the removal: it does not count.
  const int64_t available = engine_.AvailableRecords(enough > 0 ? enough + pending : 0);
  return static_cast<int>(available) - pending;
}

int StoreFs::StatFs(struct statvfs* st) {
  std::lock_guard lock(mu_);
  std::memset(st, 0, sizeof *st);
  StoreUsage usage;
  if (!engine_.Usage(&usage).ok()) return -EIO;
  // Free: not in use.  Available: what a write can take now, without the
  // room freed since the last save, which is handed out only once a save
  // records its removal.
  st->f_bsize = kBlockSize;
  st->f_frsize = kBlockSize;
  st->f_blocks = static_cast<fsblkcnt_t>(usage.blocks);
  st->f_bfree = static_cast<fsblkcnt_t>(usage.blocks_free + usage.blocks_freed);
  st->f_bavail = static_cast<fsblkcnt_t>(usage.blocks_free);
  st->f_files = static_cast<fsfilcnt_t>(usage.records);
  const int64_t entries = usage.records_free - PendingEntries();
  st->f_ffree = st->f_favail = static_cast<fsfilcnt_t>(std::max<int64_t>(0, entries));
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
  file->ino = static_cast<uint64_t>(node.index);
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
  int rc = 0;
  for (int64_t at = 0; at < size && rc == 0;) {
    const int n = ReadStored(file->index, piece.data(), piece.size(), at);
    if (n <= 0) {
      rc = n < 0 ? n : -EIO;
    } else if (::pwrite(fd, piece.data(), static_cast<size_t>(n), at) != n) {
      rc = errno != 0 ? -errno : -EIO;
    } else {
      at += n;
    }
  }
  if (rc != 0) {
    // A partial copy is never served: the file stays as it was stored.
    ::close(fd);
    ::unlink(path.c_str());
    file->temp_fd = -1;
    file->temp_path.clear();
  }
  return rc;
}

int StoreFs::EnsureTemp(std::unique_lock<std::mutex>& lock, const std::shared_ptr<OpenFile>& file,
                        bool truncate) {
  WaitForCopy(lock, file.get());
  if (truncate || file->temp_fd >= 0 || file->direct || file->index == 0) {
    return MakeTemp(file.get(), truncate);
  }
  if (options_.temp_folder.empty()) return -EIO;  // no private folder to keep it in
  const int index = file->index;
  if (!engine_.EntryTaken(index) || !engine_.FileContentsInsideArea(index)) return -EIO;
  const std::string path = options_.temp_folder + "/open-" + std::to_string(++temp_serial_);
  const int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0600);
  if (fd < 0) return -errno;
  // The copy runs without the lock.  Its blocks stay the file's meanwhile:
  // whatever would remove or replace the entry (an unlink, a rename over
  // it, a close of another handle) waits for the copy first.
  const int64_t data_offset = engine_.Record(index).DataOffset;
  const int64_t size = engine_.Record(index).Size;
  std::unique_ptr<DataArea> area;
  int rc = StatusErrno(DataArea::Open(engine_, OpenMode::kRead, &area));
  file->copying = true;
  lock.unlock();
  if (rc == 0) rc = CopyToFile(area.get(), data_offset, size, fd);
  area.reset();
  lock.lock();
  file->copying = false;
  copied_.notify_all();
  if (rc != 0) {
    ::close(fd);
    ::unlink(path.c_str());
    return rc;
  }
  file->temp_fd = fd;
  file->temp_path = path;
  return 0;
}

int StoreFs::Open(const std::string& path, int flags, uint64_t* fh) {
  std::unique_lock lock(mu_);
  Node node;
  if (int rc = Resolve(path, &node); rc != 0) return rc;
  if (node.folder) return -EISDIR;
  const bool write = (flags & O_ACCMODE) != O_RDONLY;
  if (write && options_.read_only) return -EROFS;
  std::shared_ptr<OpenFile> file = FileFor(node);
  // Nothing is copied before a write needs it; a truncate needs nothing
  // but the room of an entry for the rewrite.
  if (write && (flags & O_TRUNC) != 0) {
    int rc = EnsureTemp(lock, file, true);
    if (rc == 0) rc = Reserve(file.get(), 0);
    if (rc != 0) {
      if (file->handles == 0) DropFile(file);
      return rc;
    }
    file->dirty = true;
  }
  if ((flags & O_ACCMODE) != O_WRONLY && options_.on_read_open) options_.on_read_open(path);
  *fh = AddHandle(file, write);
  return 0;
}

int StoreFs::PrepareNew(const std::string& path, int* parent, std::string* name) {
  if (options_.read_only) return -EROFS;
  if (int rc = ResolveNew(path, parent, name); rc != 0) return rc;
  Node existing;
  if (Lookup(*parent, *name, &existing) == 0) return -EEXIST;
  if (AvailableEntries(1) <= 0) return -ENOSPC;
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
  file->ino = ++next_ino_;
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
  if (!engine_.EntryTaken(index)) return -EIO;
  const EntryRecord& r = engine_.Record(index);
  if (offset < 0) return -EINVAL;
  if (offset >= r.Size) return 0;
  // The record is outside input: its run must lie inside the data area.
  if (!engine_.FileContentsInsideArea(index)) return -EIO;
  const int64_t length = std::min<int64_t>(static_cast<int64_t>(size), r.Size - offset);
  // Small files written together lie together, and are mostly read
  // together (a folder copied out): what follows such a file is asked for
  // ahead, which the page cache's own read-ahead does not do across the
  // gaps between their runs.  (A large file has that read-ahead.)
  const int64_t at = r.DataOffset + offset;
  if (r.Size < kReadAhead && (at < ahead_begin_ || at + length > ahead_end_)) {
    if (OpenReader() == 0) {
      reader_->WillRead(at, kReadAhead);
      ahead_begin_ = at;
      ahead_end_ = at + kReadAhead;
    }
  }
  if (int rc = ReadData(r.DataOffset + offset, buffer, length); rc != 0) return rc;
  return static_cast<int>(length);
}

int StoreFs::OpenReader() {
  if (reader_) return 0;
  return StatusErrno(DataArea::Open(engine_, OpenMode::kRead, &reader_));
}

int StoreFs::ReadData(int64_t data_offset, char* buffer, int64_t length) {
  if (int rc = OpenReader(); rc != 0) return rc;
  return StatusErrno(reader_->Read(data_offset, buffer, length));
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
  uint64_t stored = 0;
  if (offset == 0 && StoredSum(engine_.Record(index), &stored)) {
    if (!pass.sum) pass.sum = std::make_unique<ContentHasher>();
    pass.sum->Reset();
    pass.at = 0;
    pass.index = index;
    pass.stored = stored;
  }
  // Only a pass in order from the start over one stored version of the
  // file (the same record and checksum throughout) is checked.
  if (!pass.sum || offset != pass.at || index != pass.index ||
      !StoredSum(engine_.Record(index), &stored) || stored != pass.stored) {
    pass.sum.reset();
    return n;
  }
  pass.sum->Update(buffer, static_cast<std::size_t>(n));
  pass.at += n;
  if (pass.at < engine_.Record(index).Size) return n;
  const bool sound = pass.sum->Digest() == stored;
  pass.sum.reset();
  if (sound) return n;
  Problem("record " + std::to_string(index) +
          ": contents damaged (a read of the whole file "
          "does not match its checksum); the read was answered with EIO");
  return -EIO;
}

int StoreFs::Write(uint64_t fh, const char* buffer, size_t size, off_t offset) {
  std::unique_lock lock(mu_);
  Handle* h = HandleFor(fh);
  if (!h) return -EBADF;
  if (!h->write) return -EBADF;
  std::shared_ptr<OpenFile> file = h->file;
  if (offset < 0) return -EINVAL;
  const int64_t end = offset + static_cast<int64_t>(size);
  if (end > kMaxFileSize) return -EFBIG;
  // Appends go straight into the run (while the part on the device ends at
  // a whole buffer, as it does until the close writes the rest).
  if (file->direct && offset == file->run.length && file->run.written % kStageSize == 0) {
    return DirectWrite(file.get(), buffer, size);
  }
  WaitForCopy(lock, file.get());
  if (!HandleFor(fh)) return -EBADF;
  // Inside a stored file's contents: in place.
  if (!file->direct && file->temp_fd < 0 && !file->gone && file->index != 0 &&
      end <= engine_.Record(file->index).Size) {
    // A checksum would no longer match the changed bytes, and no pass over
    // them follows: it is taken away and that is saved before the first
    // byte is written, so no cut leaves new bytes under the old checksum
    // (which would read as damage).
    // Meanwhile the file's other requests wait, as for a copy: none may
    // write in place before the disk holds the record without it.
    uint64_t stored = 0;
    if (StoredSum(engine_.Record(file->index), &stored)) {
      const int index = file->index;
      EntryRecord r = engine_.Record(index);
      ClearStoredSum(&r);
      if (int rc = StatusErrno(engine_.PutRecord(index, r)); rc != 0) return rc;
      dirty_ = true;
      file->copying = true;
      lock.unlock();
      const int rc = SaveNow();
      lock.lock();
      file->copying = false;
      copied_.notify_all();
      if (rc != 0) {
        // Not saved: the checksum stays (nothing was written in place), so
        // the next write tries again.
        EntryRecord back = engine_.Record(index);
        SetStoredSum(&back, stored);
        // The index was put just above: it is in range.
        engine_.PutRecord(index, back).IgnoreError();
        return rc;
      }
      if (!HandleFor(fh)) return -EBADF;
      // The file may have changed while the lock was let go: decided anew.
      lock.unlock();
      return Write(fh, buffer, size, offset);
    }
    return WriteInPlace(file.get(), buffer, size, offset);
  }
  // Anywhere else, the file is kept in a temporary file from now on (also
  // a file brought in by an earlier close of this handle).
  if (int rc = EnsureTemp(lock, file, false); rc != 0) return rc;
  if (!HandleFor(fh)) return -EBADF;  // released while the contents were copied
  struct stat st {};
  if (::fstat(file->temp_fd, &st) != 0) return -errno;
  if (int rc = Reserve(file.get(), std::max<int64_t>(end, st.st_size)); rc != 0) return rc;
  const ssize_t n = ::pwrite(file->temp_fd, buffer, size, offset);
  if (n < 0) return -errno;
  file->dirty = true;
  return static_cast<int>(n);
}

int StoreFs::WriteInPlace(OpenFile* file, const char* buffer, size_t size, off_t offset) {
  const int index = file->index;
  if (!engine_.EntryTaken(index) || !engine_.FileContentsInsideArea(index)) return -EIO;
  if (int rc = OpenWriter(); rc != 0) return rc;
  file->in_place = true;
  in_place_unflushed_ = true;
  const int64_t at = engine_.Record(index).DataOffset + offset;
  if (int rc = StatusErrno(writer_->Patch(at, buffer, static_cast<int64_t>(size))); rc != 0)
    return rc;
  return static_cast<int>(size);
}

int StoreFs::Reserve(OpenFile* file, int64_t end) {
  if (end > kMaxFileSize) return -EFBIG;
  if (file->gone) return 0;  // never brought in
  if (file->index != 0 && !file->entry_reserved) {
    if (AvailableEntries(1) <= 0) return -ENOSPC;
    file->entry_reserved = true;
  }
  return Grow(file, end);
}

int StoreFs::WriteTempToRun(OpenFile* file, int64_t size) {
  // The checksum is taken from the pieces on their way to the disk.
  file->run.sum = std::make_unique<ContentHasher>();
  if (size == 0) return 0;
  if (file->run.offset < 0 || BlocksOf(size) > file->run.blocks) return -EIO;
  if (int rc = OpenWriter(); rc != 0) return rc;
  if (!file->run.stage) {
    file->run.stage = RunWriter::NewStage();
    if (!file->run.stage) return -ENOMEM;
  }
  char* piece = reinterpret_cast<char*>(file->run.stage.get());
  for (int64_t done = 0; done < size;) {
    const int64_t n = std::min(kStageSize, size - done);
    if (::pread(file->temp_fd, piece, static_cast<size_t>(n), done) != n) return -EIO;
    file->run.sum->Update(piece, static_cast<std::size_t>(n));
    // Whole sectors, the bytes past the file's end zero, inside the run.
    const int64_t padded = (n + write_unit_ - 1) / write_unit_ * write_unit_;
    std::memset(piece + n, 0, static_cast<size_t>(padded - n));
    if (int rc = StatusErrno(writer_->Write(file->run.offset + done, piece, padded)); rc != 0)
      return rc;
    done += n;
  }
  return 0;
}

int StoreFs::Commit(std::unique_lock<std::mutex>& lock, OpenFile* file) {
  WaitForCopy(lock, file);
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
    // Written straight into blocks by an earlier close and not flushed
    // yet: flushed now, before a record is made beside it.
    if (unsynced_.count(file->index) != 0) SyncDirect();
    if (file->index == 0) return -EIO;  // that flush failed: it was taken out (reported)
    old = engine_.Record(file->index);
    parent = old.Parent;
  }
  int fresh = 0;
  if (file->direct) {
    if (int rc = BringInDirect(file, parent, name, &fresh); rc != 0) return rc;
  } else {
    struct stat st {};
    if (::fstat(file->temp_fd, &st) != 0) return -errno;
    const int64_t size = st.st_size;
    if (int rc = Reserve(file, size); rc != 0) return rc;  // held since its first write
    if (int rc = WriteTempToRun(file, size); rc != 0) return replacing ? -EIO : rc;
    // A rewrite's contents reach the disk before its record replaces the
    // old one: a failed write or flush leaves the old file as it was.
    if (replacing && size > 0) {
      if (!writer_->Flush().ok()) return -EIO;
    }
    if (int rc = BringInRun(file, parent, name, size, replacing, &fresh); rc != 0) return rc;
  }
  if (replacing) {
    EntryRecord renamed = engine_.Record(fresh);
    std::memcpy(renamed.Name, old.Name, sizeof renamed.Name);
    // fresh was just given its record: in range and taken.
    engine_.PutRecord(fresh, renamed).IgnoreError();
    if (Status s = engine_.ReplaceEntry(file->index, fresh); !s.ok()) {
      Problem("replacing " + file->name + ": " + s.message());
      engine_.DeleteEntry(fresh).IgnoreError();
      Forget(parent);
      return -EIO;
    }
    by_index_.erase(file->index);
    RenameInPlace(parent, file->index, fresh);
  } else {
    fresh_.erase(std::remove_if(fresh_.begin(), fresh_.end(),
                                [&](const auto& f) { return f.get() == file; }),
                 fresh_.end());
    // A new name at the end of a folder changes no other entry's name.
    auto it = names_.find(parent);
    if (it != names_.end() && it->second.by_name.count(name) == 0) {
      it->second.Add(fresh, name);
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
  file->ino = static_cast<uint64_t>(fresh);
  file->parent = parent;
  file->dirty = false;
  file->entry_reserved = false;
  // The store holds what the temporary file held: later writes inside the
  // contents go in place, and a copy is made again only when needed.
  if (file->temp_fd >= 0) {
    ::close(file->temp_fd);
    file->temp_fd = -1;
    ::unlink(file->temp_path.c_str());
  }
  Changed();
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
  std::unique_lock lock(mu_);
  Handle* h = HandleFor(fh);
  if (!h) return -EBADF;
  if (!h->write) return 0;
  std::shared_ptr<OpenFile> file = h->file;
  if (int rc = Commit(lock, file.get()); rc != 0) return rc;
  return file->lost_write ? -EIO : 0;
}

int StoreFs::Release(uint64_t fh) {
  std::unique_lock lock(mu_);
  Handle* h = HandleFor(fh);
  if (!h) return -EBADF;
  std::shared_ptr<OpenFile> file = h->file;
  handles_.erase(fh);
  int rc = 0;
  if (--file->handles == 0) {
    rc = Commit(lock, file.get());
    if (rc != 0) Problem(file->name + ": not stored: " + std::strerror(-rc));
    DropFile(file);
  }
  return rc;
}

int StoreFs::Fsync(uint64_t fh) {
  std::shared_ptr<OpenFile> file;
  {
    std::unique_lock lock(mu_);
    if (fh != 0) {
      Handle* h = HandleFor(fh);
      if (!h) return -EBADF;
      file = h->file;
      if (h->write) {
        if (int rc = Commit(lock, file.get()); rc != 0) return rc;
      }
      // What was written in place reaches the disk (one flush for every
      // file's).
      if (file->in_place && in_place_unflushed_) {
        if (!writer_ || !writer_->Flush().ok()) return -EIO;
        in_place_unflushed_ = false;
      }
    }
  }
  if (int rc = SaveNow(); rc != 0) return rc;
  // Its writes failed and it was taken out again: the program is told
  // here; its contents wait in the temporary file for the next close.
  std::lock_guard lock(mu_);
  if (file && !file->gone && file->index == 0 && file->dirty) return -EIO;
  // Taken out by a save that another request ran (its flush failed).
  if (file && file->lost_write) return -EIO;
  return 0;
}

int StoreFs::Truncate(const std::string& path, off_t size) {
  if (size > kMaxFileSize) return -EFBIG;
  uint64_t fh = 0;
  if (int rc = Open(path, O_WRONLY, &fh); rc != 0) return rc;
  int rc = TruncateOpen(fh, size);
  if (rc == 0) rc = Flush(fh);
  const int released = Release(fh);
  return rc != 0 ? rc : released;
}

int StoreFs::Allocate(uint64_t fh, int mode, off_t offset, off_t length) {
  std::unique_lock lock(mu_);
  Handle* h = HandleFor(fh);
  if (!h) return -EBADF;
  if (!h->write) return -EBADF;
  if (mode != 0) return -EOPNOTSUPP;
  if (offset < 0 || length <= 0) return -EINVAL;
  std::shared_ptr<OpenFile> file = h->file;
  if (length > kMaxFileSize - offset) return -EFBIG;
  const int64_t end = offset + length;
  WaitForCopy(lock, file.get());
  if (end <= OpenSize(file)) return 0;  // held already
  // A new file written from its start: zeros appended into its run.
  if (file->direct && file->run.written % kStageSize == 0) {
    const std::vector<char> zeros(static_cast<std::size_t>(kStageSize), '\0');
    while (file->run.length < end) {
      const auto n = static_cast<size_t>(std::min<int64_t>(kStageSize, end - file->run.length));
      const int rc = DirectWrite(file.get(), zeros.data(), n);
      if (rc < 0) return rc;
    }
    return 0;
  }
  if (int rc = EnsureTemp(lock, file, false); rc != 0) return rc;
  if (!HandleFor(fh)) return -EBADF;
  if (int rc = Reserve(file.get(), end); rc != 0) return rc;
  if (::ftruncate(file->temp_fd, end) != 0) return -errno;
  file->dirty = true;
  return 0;
}

int StoreFs::TruncateOpen(uint64_t fh, off_t size) {
  std::unique_lock lock(mu_);
  Handle* h = HandleFor(fh);
  if (!h) return -EBADF;
  if (options_.read_only) return -EROFS;
  std::shared_ptr<OpenFile> file = h->file;
  if (size < 0) return -EINVAL;
  if (size > kMaxFileSize) return -EFBIG;
  if (int rc = EnsureTemp(lock, file, size == 0 && file->temp_fd < 0); rc != 0) return rc;
  if (!HandleFor(fh)) return -EBADF;
  struct stat st {};
  if (::fstat(file->temp_fd, &st) != 0) return -errno;
  if (int rc = Reserve(file.get(), std::max<int64_t>(size, st.st_size)); rc != 0) return rc;
  if (::ftruncate(file->temp_fd, size) != 0) return -errno;
  file->dirty = true;
  return 0;
}

// ---- New files written straight into blocks ----

int StoreFs::DirectFiles() const {
  int count = 0;
  for (const auto& f : fresh_) count += f->direct ? 1 : 0;
  return count;
}

int StoreFs::OpenWriter() {
  if (writer_) return 0;
  if (int rc = StatusErrno(DataArea::Open(engine_, OpenMode::kReadWrite, &writer_)); rc != 0)
    return rc;
  write_unit_ = writer_->WriteUnit();
  return 0;
}

int StoreFs::DirectWrite(OpenFile* file, const char* buffer, size_t size) {
  // Buffers are kept for the next files: a copy of many small files would
  // otherwise map and unmap one for each.
  if (!file->run.stage && !spare_stages_.empty()) {
    file->run.stage = std::move(spare_stages_.back());
    spare_stages_.pop_back();
  }
  if (int rc = OpenWriter(); rc != 0) return rc;
  if (file->run.written > 0) {
    if (int rc = OpenReader(); rc != 0) return rc;  // a move of the run reads it back
  }
  std::size_t taken = 0;
  const Status appended =
      file->run.Append(engine_, buffer, size, writer_.get(), reader_.get(), &taken);
  if (taken > 0) file->dirty = true;
  if (!appended.ok()) return taken > 0 ? static_cast<int>(taken) : StatusErrno(appended);
  return static_cast<int>(size);
}

int StoreFs::Grow(OpenFile* file, int64_t end) {
  // A move of what the run holds reads it back and writes it elsewhere.
  if (file->run.written > 0) {
    if (int rc = OpenWriter(); rc != 0) return rc;
    if (int rc = OpenReader(); rc != 0) return rc;
  }
  return StatusErrno(file->run.Grow(engine_, end, writer_.get(), reader_.get()));
}

int StoreFs::WriteStage(OpenFile* file) {
  if (file->run.length == file->run.written) return 0;
  if (int rc = OpenWriter(); rc != 0) return rc;
  return StatusErrno(file->run.WriteStage(writer_.get()));
}

int StoreFs::ReadDirect(const OpenFile& file, char* buffer, size_t size, off_t offset) {
  if (offset < file.run.written) {
    if (int rc = OpenReader(); rc != 0) return rc;
  }
  int64_t got = 0;
  if (int rc = StatusErrno(file.run.Read(offset, buffer, size, reader_.get(), &got)); rc != 0)
    return rc;
  return static_cast<int>(got);
}

int StoreFs::Spill(OpenFile* file, bool truncate) {
  file->direct = false;
  int rc = MakeTemp(file, true);
  for (int64_t done = 0; rc == 0 && !truncate && done < file->run.length; done += kStageSize) {
    const int64_t n = std::min(kStageSize, file->run.length - done);
    std::vector<char> piece(static_cast<size_t>(n));
    if (done < file->run.written) {
      rc = ReadDirect(*file, piece.data(), piece.size(), done) == n ? 0 : -EIO;
    } else {
      std::memcpy(piece.data(), file->run.stage.get() + (done - file->run.written), piece.size());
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
  // The run stays the file's: what it holds now fits at its close.
  ReturnStage(file);
  file->run.sum.reset();  // its import takes the checksum from the temporary file
  file->run.length = file->run.written = 0;
  return 0;
}

void StoreFs::ReturnStage(OpenFile* file) {
  if (file->run.stage && spare_stages_.size() < static_cast<std::size_t>(kSpareStages)) {
    spare_stages_.push_back(std::move(file->run.stage));
  }
  file->run.stage.reset();
}

void StoreFs::FreeRun(OpenFile* file) { file->run.Free(engine_); }

int StoreFs::BringInDirect(OpenFile* file, int parent, const std::string& name, int* index) {
  if (int rc = WriteStage(file); rc != 0) return rc;  // kept buffered: a later close retries
  return BringInRun(file, parent, name, file->run.length, false, index);
}

int StoreFs::BringInRun(OpenFile* file, int parent, const std::string& name, int64_t size,
                        bool flushed, int* index) {
  // The blocks taken ahead go back.
  file->run.Trim(engine_, size);
  if (int rc =
          StatusErrno(engine_.AddFileOnRun(parent, name, size,
                                           file->run.offset >= 0 ? file->run.offset : 0, index));
      rc != 0) {
    return rc;
  }
  // The checksum of the bytes as they were written (an empty file's when
  // none came).
  if (file->run.sum || size == 0) {
    // *index is the file just added.
    engine_
        .SetFileChecksum(*index, file->run.sum ? file->run.sum->Digest() : ContentHasher::Of("", 0))
        .IgnoreError();
  }
  file->run.sum.reset();
  // The record holds the run now.
  file->run.offset = -1;
  file->run.blocks = 0;
  file->direct = false;
  ReturnStage(file);
  file->run.length = file->run.written = 0;
  if (!flushed && engine_.Record(*index).Size > 0) unsynced_.insert(*index);
  return 0;
}

bool StoreFs::SyncDirect() {
  if (unsynced_.empty()) return true;
  std::set<int> files;
  files.swap(unsynced_);
  const Status flushed = writer_ ? writer_->Flush() : Status::Disk("no writer open");
  if (flushed.ok()) return true;
  // The contents may not be on the disk: no record may point at them.
  for (const int index : files) {
    if (!engine_.EntryTaken(index)) continue;
    Forget(engine_.Record(index).Parent);
    if (auto it = by_index_.find(index); it != by_index_.end()) {
      it->second->index = 0;
      it->second->gone = true;
      it->second->lost_write = true;
      by_index_.erase(it);
    }
    Problem("a file written through the mount was taken out again: " + flushed.ToString());
    // A file just given its record: taken and without entries.
    engine_.DeleteEntry(index).IgnoreError();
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
  int index = 0;
  if (int rc = StatusErrno(engine_.AddFolder(parent, name, &index)); rc != 0) return rc;
  FolderNames& names = Names(parent);
  if (names.by_name.count(name) == 0) {
    names.Add(index, name);
    ++names.subfolders;
  } else {
    Forget(parent);
  }
  Changed();
  return 0;
}

int StoreFs::Detach(std::unique_lock<std::mutex>& lock, int index) {
  auto it = by_index_.find(index);
  if (it == by_index_.end()) return 0;
  std::shared_ptr<OpenFile> file = it->second;
  WaitForCopy(lock, file.get());
  // The wait let the lock go: the table may have changed (another removal
  // of the same file, or a new entry that moved the others).
  it = by_index_.find(index);
  if (it == by_index_.end() || it->second != file) return 0;
  // Open handles go on reading what the file held: without a copy of it
  // the removal does not happen.
  if (file->temp_fd < 0) {
    if (int rc = MakeTemp(file.get(), false); rc != 0) {
      Problem(file->name + ": not removed: a copy for its open handles could not be made");
      return rc;
    }
  }
  by_index_.erase(it);
  file->gone = true;
  file->index = 0;
  file->entry_reserved = false;
  FreeRun(file.get());  // never brought in now
  return 0;
}

int StoreFs::RemoveEntry(std::unique_lock<std::mutex>& lock, const Node& node) {
  if (node.fresh) {
    node.fresh->gone = true;
    fresh_.erase(std::remove(fresh_.begin(), fresh_.end(), node.fresh), fresh_.end());
    return 0;
  }
  if (unsynced_.count(node.index) != 0) SyncDirect();
  if (!engine_.EntryTaken(node.index)) return -ENOENT;  // taken out by the flush
  if (int rc = Detach(lock, node.index); rc != 0) return rc;
  if (!engine_.EntryTaken(node.index)) return -ENOENT;  // gone while its copy was made
  const EntryRecord removed = engine_.Record(node.index);
  DropName(removed.Parent, node.index);
  if (!engine_.DeleteEntry(node.index).ok() || engine_.EntryTaken(node.index)) {
    Forget(removed.Parent);
    return -EIO;
  }
  Changed();
  return 0;
}

int StoreFs::Unlink(const std::string& path) {
  std::unique_lock lock(mu_);
  if (options_.read_only) return -EROFS;
  Node node;
  if (hidden_.erase(path) != 0) return 0;  // removed already
  if (int rc = Resolve(path, &node); rc != 0) return rc;
  if (node.folder) return -EISDIR;
  return RemoveEntry(lock, node);
}

int StoreFs::Rmdir(const std::string& path) {
  std::unique_lock lock(mu_);
  if (options_.read_only) return -EROFS;
  Node node;
  if (int rc = Resolve(path, &node); rc != 0) return rc;
  if (!node.folder) return -ENOTDIR;
  if (node.index == kRootIndex) return -EBUSY;
  if (HasEntries(node.index)) return -ENOTEMPTY;
  return RemoveEntry(lock, node);
}

int StoreFs::Rename(const std::string& from, const std::string& to, unsigned flags) {
  std::unique_lock lock(mu_);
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
    for (int p = folder; p != kRootIndex && steps <= kRecordCount;
         p = engine_.Record(p).Parent, ++steps) {
      if (p == source.index) return -EINVAL;
      if (p < 1 || p >= kRecordCount) return -EIO;
    }
  }
  // An open file removed: gone from the store, reachable by its new name.
  if (IsHiddenName(name) && !source.folder) {
    std::shared_ptr<OpenFile> file = source.fresh;
    if (!file) {
      auto it = by_index_.find(source.index);
      if (it != by_index_.end()) file = it->second;
    }
    if (file && file->handles > 0) {
      if (int rc = RemoveEntry(lock, source); rc != 0) return rc;
      hidden_[to] = file;
      return 0;
    }
  }
  Node target;
  if (Lookup(folder, name, &target) == 0) {
    if (target.index == source.index && target.fresh == source.fresh) return 0;
    if (flags & RENAME_NOREPLACE) return -EEXIST;
    if (source.folder && !target.folder) return -ENOTDIR;
    if (!source.folder && target.folder) return -EISDIR;
    if (target.folder && HasEntries(target.index)) return -ENOTEMPTY;
    if (int rc = RemoveEntry(lock, target); rc != 0) return rc;
  }
  if (source.fresh) {
    source.fresh->parent = folder;
    source.fresh->name = name;
    return 0;
  }
  const int old_parent = engine_.Record(source.index).Parent;
  Status moved = engine_.MoveEntry(source.index, folder);
  if (moved.ok()) moved = engine_.RenameEntry(source.index, name);
  if (!moved.ok()) {
    Problem("rename " + from + ": " + moved.message());
    Forget(old_parent);
    Forget(folder);
    return -EIO;
  }
  if (auto it = by_index_.find(source.index); it != by_index_.end()) {
    it->second->parent = folder;
    it->second->name = name;
  }
  // Within a folder the entry keeps its place; into another it goes last.
  if (old_parent == folder) {
    auto it = names_.find(folder);
    if (it != names_.end() && it->second.plain) {
      FolderNames& names = it->second;
      std::pair<int, std::string>* at = names.Find(source.index);
      const std::string local = LocalName(engine_.Record(source.index), source.index);
      if (at && names.by_name.count(local) == 0) {
        names.by_name.erase(at->second);
        at->second = local;
        names.by_name.emplace(local, source.index);
      } else {
        Forget(folder);
      }
    } else {
      Forget(folder);
    }
  } else {
    DropName(old_parent, source.index);
    AddName(folder, source.index);
  }
  Changed();
  return 0;
}

// ---- Saving ----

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
  DataArea* early = nullptr;
  {
    std::lock_guard lock(mu_);
    if (options_.read_only) return 0;
    if (!unsynced_.empty() && !early_flush_) {
      DataArea::Open(engine_, OpenMode::kRead, &early_flush_)
          .IgnoreError();  // none: no early flush
    }
    if (!unsynced_.empty()) early = early_flush_.get();
  }
  if (early) {
    std::lock_guard lock(early_mu_);
    early->Flush().IgnoreError();  // the flush below decides
  }
  std::lock_guard lock(mu_);
  bool synced = SyncDirect();
  // Writes in place need no save, but reach the disk with one (the last
  // one at the end of the mount above all).
  if (in_place_unflushed_) {
    // A failed flush is tried again by the next save or fsync.
    const bool flushed = writer_ && writer_->Flush().ok();
    synced = flushed && synced;
    if (flushed) in_place_unflushed_ = false;
  }
  last_save_ = Clock::now();
  if (!dirty_) return synced ? 0 : -EIO;
  if (!engine_.SaveStore().ok()) {
    Problem("saving the store's metadata failed; it is tried again");
    return -EIO;
  }
  dirty_ = false;
  return synced ? 0 : -EIO;
}

}  // namespace tovek
