#define FUSE_USE_VERSION 31
#include "cli/mount/FuseMount.h"

#include <dirent.h>
#include <fcntl.h>
#include <fuse.h>
#include <signal.h>
#include <sys/stat.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <syslog.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cerrno>
#include <condition_variable>
#include <cstring>
#include <memory>
#include <mutex>
#include <set>
#include <thread>
#include <vector>

#include "cli/mount/MountRecord.h"
#include "cli/mount/StoreFs.h"

namespace tovek {

namespace {

constexpr double kEntrySeconds = 60.0;

StoreFs& Fs() { return *static_cast<StoreFs*>(fuse_get_context()->private_data); }
std::string PathOf(const char* path) { return path ? path : ""; }

void* Init(struct fuse_conn_info* conn, struct fuse_config* cfg) {
  // Paths are given to every call (readdir needs its folder's).  An open
  // file whose name is removed is renamed to a hidden name and removed at
  // its last close, so the calls the kernel makes by path on it (fstat,
  // lseek) find it: StoreFs takes that rename as the removal.  Inode
  // numbers are the store's own (record indexes).
  cfg->nullpath_ok = 0;
  cfg->hard_remove = 0;
  cfg->use_ino = 1;
  // The kernel keeps names for a minute, so a walk that lists a folder and
  // then works on each entry (rm -r of thousands of files takes seconds on
  // a busy machine) needs no lookup per entry.  The mount holds the disk,
  // so names change through the kernel, which drops its own entry at each
  // unlink, rename and rmdir; the mount itself changes one only when a new
  // file is taken out again (its contents could not be flushed) or a
  // removal renumbers names shown distinct ("a (2).txt"); the kernel may
  // then keep the old name up to the minute, and opening it answers ENOENT.
  // Attributes are kept a second (a file's inode number changes at the
  // close that gives it a record), absent names not at all.
  cfg->entry_timeout = kEntrySeconds;
  cfg->attr_timeout = 1.0;
  cfg->negative_timeout = 0;
  if (conn->capable & FUSE_CAP_ATOMIC_O_TRUNC) conn->want |= FUSE_CAP_ATOMIC_O_TRUNC;
  // Every listing carries the entries' attributes, not only the first one
  // of a folder: a tool that lists a folder and then works on each entry
  // (rm -r, find, du) needs no lookup per entry, each a round trip.
  if (conn->capable & FUSE_CAP_READDIRPLUS) {
    conn->want |= FUSE_CAP_READDIRPLUS;
    conn->want &= ~FUSE_CAP_READDIRPLUS_AUTO;
  }
  // Large transfers in few requests: each request is a round trip.
  conn->max_write = 1 << 20;
  conn->max_readahead = 1 << 20;
  return fuse_get_context()->private_data;
}

int GetAttr(const char* path, struct stat* st, struct fuse_file_info* fi) {
  if (fi) return Fs().GetAttrOpen(fi->fh, st);
  return Fs().GetAttr(PathOf(path), st);
}

int ReadDir(const char* path, void* buffer, fuse_fill_dir_t fill, off_t offset,
            struct fuse_file_info*, enum fuse_readdir_flags flags) {
  std::vector<std::pair<std::string, bool>> entries;
  std::vector<struct stat> stats;
  // Every entry carries its inode number (use_ino): one of 0 would be
  // skipped by readdir(3).
  std::vector<uint64_t> inos;
  // With "plus" the listing carries every entry's attributes, which spares
  // the kernel a lookup per entry when a copying tool walks the folder.
  // libfuse passes attributes on only for entries given with an offset, so
  // entry i (".", ".." first) goes with offset i + 1 and a listing resumes
  // after the offset it is handed.
  const bool plus = (flags & FUSE_READDIR_PLUS) != 0;
  if (int rc = Fs().ReadDir(PathOf(path), &entries, plus ? &stats : nullptr, &inos); rc != 0) {
    return rc;
  }
  const auto none = static_cast<fuse_fill_dir_flags>(0);
  const off_t count = static_cast<off_t>(entries.size()) + 2;
  for (off_t i = std::max<off_t>(offset, 0); i < count; ++i) {
    struct stat st {};
    int full = 0;
    st.st_ino = static_cast<ino_t>(inos[static_cast<std::size_t>(i)]);
    if (i < 2) {
      st.st_mode = S_IFDIR;
      full = fill(buffer, i == 0 ? "." : "..", &st, i + 1, none);
    } else {
      const auto& [name, folder] = entries[static_cast<std::size_t>(i - 2)];
      st.st_mode = folder ? S_IFDIR : S_IFREG;
      full = plus ? fill(buffer, name.c_str(), &stats[static_cast<std::size_t>(i - 2)], i + 1,
                         FUSE_FILL_DIR_PLUS)
                  : fill(buffer, name.c_str(), &st, i + 1, none);
    }
    if (full != 0) break;
  }
  return 0;
}

int Open(const char* path, struct fuse_file_info* fi) {
  uint64_t fh = 0;
  const int rc = Fs().Open(PathOf(path), fi->flags, &fh);
  if (rc != 0) return rc;
  fi->fh = fh;
  // Only a handle that writes has anything to bring in at its close: the
  // kernel need not send a flush for the others.  (The kernel's cache of
  // the file is not kept across opens: a rewrite refused at its close
  // leaves the cache holding contents the store does not.)
  if ((fi->flags & O_ACCMODE) == O_RDONLY) fi->noflush = 1;
  return 0;
}

int Create(const char* path, mode_t, struct fuse_file_info* fi) {
  uint64_t fh = 0;
  const int rc = Fs().Create(PathOf(path), &fh);
  if (rc == 0) fi->fh = fh;
  return rc;
}

int Read(const char*, char* buffer, size_t size, off_t offset, struct fuse_file_info* fi) {
  return Fs().Read(fi->fh, buffer, size, offset);
}

int Write(const char*, const char* buffer, size_t size, off_t offset, struct fuse_file_info* fi) {
  return Fs().Write(fi->fh, buffer, size, offset);
}

int Truncate(const char* path, off_t size, struct fuse_file_info* fi) {
  if (fi) return Fs().TruncateOpen(fi->fh, size);
  return Fs().Truncate(PathOf(path), size);
}

off_t Lseek(const char*, off_t offset, int whence, struct fuse_file_info* fi) {
  if (!fi) return -EBADF;
  off_t result = 0;
  const int rc = Fs().Seek(fi->fh, offset, whence, &result);
  return rc != 0 ? rc : result;
}

int Fallocate(const char*, int mode, off_t offset, off_t length, struct fuse_file_info* fi) {
  if (!fi) return -EBADF;
  return Fs().Allocate(fi->fh, mode, offset, length);
}

int Flush(const char*, struct fuse_file_info* fi) { return Fs().Flush(fi->fh); }
int Release(const char*, struct fuse_file_info* fi) { return Fs().Release(fi->fh); }
int Fsync(const char*, int, struct fuse_file_info* fi) { return Fs().Fsync(fi ? fi->fh : 0); }
int FsyncDir(const char*, int, struct fuse_file_info*) { return Fs().Fsync(0); }
int Mkdir(const char* path, mode_t) { return Fs().Mkdir(PathOf(path)); }
int Unlink(const char* path) { return Fs().Unlink(PathOf(path)); }
int Rmdir(const char* path) { return Fs().Rmdir(PathOf(path)); }
int Rename(const char* from, const char* to, unsigned int flags) {
  return Fs().Rename(PathOf(from), PathOf(to), flags);
}
int StatFs(const char*, struct statvfs* st) { return Fs().StatFs(st); }

// The store keeps no owner, permissions or times: changing them is accepted
// and changes nothing, so copying tools (cp -a, rsync -a) work.
int Exists(const char* path, struct fuse_file_info* fi) {
  if (Fs().read_only()) return -EROFS;
  struct stat st {};
  return fi ? Fs().GetAttrOpen(fi->fh, &st) : Fs().GetAttr(PathOf(path), &st);
}
int Chmod(const char* path, mode_t, struct fuse_file_info* fi) { return Exists(path, fi); }
int Chown(const char* path, uid_t, gid_t, struct fuse_file_info* fi) { return Exists(path, fi); }
int Utimens(const char* path, const struct timespec*, struct fuse_file_info* fi) {
  return Exists(path, fi);
}

struct fuse_operations Operations() {
  struct fuse_operations ops {};
  ops.init = Init;
  ops.getattr = GetAttr;
  ops.readdir = ReadDir;
  ops.open = Open;
  ops.create = Create;
  ops.read = Read;
  ops.write = Write;
  ops.truncate = Truncate;
  ops.lseek = Lseek;
  ops.fallocate = Fallocate;
  ops.flush = Flush;
  ops.release = Release;
  ops.fsync = Fsync;
  ops.fsyncdir = FsyncDir;
  ops.mkdir = Mkdir;
  ops.unlink = Unlink;
  ops.rmdir = Rmdir;
  ops.rename = Rename;
  ops.statfs = StatFs;
  ops.chmod = Chmod;
  ops.chown = Chown;
  ops.utimens = Utimens;
  return ops;
}

// The folder of the mounts' private folders: $XDG_CACHE_HOME/tovek (else
// ~/.cache/tovek), 0700, on a disk rather than in the runtime folder's
// small RAM file system.  Empty when it cannot be made.
std::string CacheFolder(std::string* error) {
  std::string base;
  if (const char* xdg = std::getenv("XDG_CACHE_HOME"); xdg && xdg[0] == '/') {
    base = xdg;
  } else if (const char* home = std::getenv("HOME"); home && home[0] == '/') {
    base = std::string(home) + "/.cache";
  } else {
    *error = "no cache folder: neither XDG_CACHE_HOME nor HOME is set";
    return "";
  }
  ::mkdir(base.c_str(), 0700);
  const std::string folder = base + "/tovek";
  if (::mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST) {
    *error = "cannot make " + folder + ": " + std::strerror(errno);
    return "";
  }
  struct stat st {};
  if (::lstat(folder.c_str(), &st) != 0 || !S_ISDIR(st.st_mode) || st.st_uid != ::getuid()) {
    *error = folder + " is not a folder of this user";
    return "";
  }
  ::chmod(folder.c_str(), 0700);
  return folder;
}

// Removes what a mount that was killed left in the cache folder: its
// private folder (named after its process) and the files being written.
void RemoveStaleTempFolders(const std::string& folder) {
  DIR* dir = ::opendir(folder.c_str());
  if (!dir) return;
  const std::string prefix = "tovek-mount-";
  std::vector<std::string> stale;
  while (dirent* d = ::readdir(dir)) {
    const std::string name = d->d_name;
    if (name.rfind(prefix, 0) != 0) continue;
    const long pid = std::strtol(name.c_str() + prefix.size(), nullptr, 10);
    if (pid > 0 && ::kill(static_cast<pid_t>(pid), 0) != 0 && errno == ESRCH) {
      stale.push_back(folder + "/" + name);
    }
  }
  ::closedir(dir);
  for (const std::string& path : stale) {
    struct stat st {};
    if (::lstat(path.c_str(), &st) != 0 || !S_ISDIR(st.st_mode) || st.st_uid != ::getuid())
      continue;
    if (DIR* inner = ::opendir(path.c_str())) {
      while (dirent* d = ::readdir(inner)) {
        const std::string name = d->d_name;
        if (name != "." && name != "..") ::unlink((path + "/" + name).c_str());
      }
      ::closedir(inner);
    }
    ::rmdir(path.c_str());
  }
}

// A private folder for the files being written, removed at the end; its
// name carries the process, so a later mount can tell it was left behind.
std::string MakeTempFolder(std::string* error) {
  const std::string folder = CacheFolder(error);
  if (folder.empty()) return "";
  RemoveStaleTempFolders(folder);
  std::string pattern = folder + "/tovek-mount-" + std::to_string(::getpid()) + "-XXXXXX";
  if (::mkdtemp(pattern.data()) == nullptr) {
    *error = "cannot make a private folder in " + folder + ": " + std::strerror(errno);
    return "";
  }
  return pattern;
}

// Saves at most once a second while changes keep coming.
class Saver {
 public:
  explicit Saver(StoreFs* fs) : fs_(fs), thread_([this] { Run(); }) {}
  ~Saver() {
    {
      std::lock_guard lock(mu_);
      stop_ = true;
    }
    wake_.notify_one();
    thread_.join();
  }

 private:
  void Run() {
    std::unique_lock lock(mu_);
    while (!stop_) {
      const auto now = StoreFs::Clock::now();
      const auto next = std::min(fs_->NextSave(), now + std::chrono::milliseconds(200));
      wake_.wait_until(lock, next, [this] { return stop_; });
      if (stop_) break;
      lock.unlock();
      if (fs_->SaveDue(StoreFs::Clock::now())) fs_->SaveNow();
      lock.lock();
    }
  }
  StoreFs* fs_;
  std::mutex mu_;
  std::condition_variable wake_;
  bool stop_ = false;
  std::thread thread_;
};

// Hands each file read through the mount to the activity log once per
// mount, on a thread of its own, and makes each batch of lines durable
// with one sync: that must not hold up the reads.
class ReadLog {
 public:
  ReadLog(std::function<void(const std::string&)> log, std::function<void()> sync)
      : log_(std::move(log)), sync_(std::move(sync)), thread_([this] { Run(); }) {}
  ~ReadLog() {
    {
      std::lock_guard lock(mu_);
      stop_ = true;
    }
    wake_.notify_one();
    thread_.join();
  }
  void Add(const std::string& path) {
    {
      std::lock_guard lock(mu_);
      if (!seen_.insert(path).second) return;
      waiting_.push_back(path);
      // The thread is woken by the first of a batch only: it then gathers
      // the rest for a while on its own.
      if (waiting_.size() > 1) return;
    }
    wake_.notify_one();
  }

 private:
  void Run() {
    std::unique_lock lock(mu_);
    for (;;) {
      wake_.wait(lock, [this] { return stop_ || !waiting_.empty(); });
      if (waiting_.empty() && stop_) return;
      // Files opened together (a folder copied out) go in one batch.
      wake_.wait_for(lock, kGather, [this] { return stop_; });
      std::vector<std::string> batch;
      batch.swap(waiting_);
      lock.unlock();
      for (const std::string& path : batch) log_(path);
      if (sync_) sync_();
      lock.lock();
    }
  }
  static constexpr std::chrono::milliseconds kGather{50};
  std::function<void(const std::string&)> log_;
  std::function<void()> sync_;
  std::mutex mu_;
  std::condition_variable wake_;
  std::vector<std::string> waiting_;
  std::set<std::string> seen_;
  bool stop_ = false;
  std::thread thread_;
};

}  // namespace

int ServeMount(StoreEngine& engine, const MountRequest& request, std::ostream& err) {
  const auto fail = [&](const std::string& why) {
    err << "tovek-cli: mount: " << request.mountpoint << ": " << why << "\n";
    return 1;
  };
  std::string error;
  const int record = HoldMountRecord(request.mountpoint, &error);
  if (record < 0) return fail(error);
  // Removing what a killed mount left, and trying the runtime folder,
  // before anything is mounted.
  std::string temp = MakeTempFolder(&error);
  if (temp.empty()) {
    DropMountRecord(request.mountpoint, record);
    return fail(error);
  }
  StoreFsOptions options;
  options.read_only = request.read_only;
  options.mtime = request.mtime;
  options.uid = ::getuid();
  options.gid = ::getgid();
  // Started after the mount has detached (threads do not survive it).
  std::unique_ptr<ReadLog> read_log;
  if (request.on_read_open) {
    options.on_read_open = [&read_log](const std::string& path) {
      if (read_log) read_log->Add(path);
    };
  }
  // A detached mount has no terminal: its problems go to the system log.
  bool detached = false;
  options.on_problem = [&err, &detached](const std::string& message) {
    if (detached) {
      ::syslog(LOG_ERR, "mount: %s", message.c_str());
    } else {
      err << "tovek-cli: mount: " << message << std::endl;
    }
  };
  int code = 0;
  {
    StoreFs fs(engine, options);
    const std::string fsname = "fsname=tovek:" + request.disk;
    // No default_permissions: only the mounting user reaches the mount
    // (no allow_other), and every entry gives that user all it can do, so
    // the kernel's permission check would add nothing but a request for
    // the folder's attributes after every change in it.
    std::vector<std::string> words{"tovek-cli", "-o", "subtype=tovek"};
    // The option parser splits at commas; a disk path holding one is left out.
    if (request.disk.find(',') == std::string::npos) words.insert(words.end(), {"-o", fsname});
    if (request.read_only) words.insert(words.end(), {"-o", "ro"});
    std::vector<char*> argv;
    for (std::string& w : words) argv.push_back(w.data());
    struct fuse_args args = FUSE_ARGS_INIT(static_cast<int>(argv.size()), argv.data());
    const struct fuse_operations ops = Operations();
    struct fuse* fuse = fuse_new(&args, &ops, sizeof ops, &fs);
    if (!fuse) {
      code = fail("the file system could not be set up");
    } else if (fuse_mount(fuse, request.mountpoint.c_str()) != 0) {
      code = fail("cannot mount here (is /dev/fuse there, and fusermount3?)");
      fuse_destroy(fuse);
      fuse = nullptr;
    }
    if (fuse) {
      struct fuse_session* session = fuse_get_session(fuse);
      fuse_set_signal_handlers(session);
      err << "tovek-cli: mount: serving " << request.disk << " at " << request.mountpoint
          << (request.read_only ? " (read-only)" : "") << "\n";
      err.flush();
      // From here on without foreground the process runs detached.
      fuse_daemonize(request.foreground ? 1 : 0);
      // The private folder is named after the process that serves the
      // mount, which detaching has just changed.
      if (!request.foreground) {
        ::openlog("tovek-cli", LOG_PID, LOG_USER);
        detached = true;
        ::rmdir(temp.c_str());
        temp = MakeTempFolder(&error);
        // Rewrites of stored files need it; without it they fail (EIO).
        if (temp.empty()) options.on_problem(error);
      }
      fs.SetTempFolder(temp);
      if (request.on_read_open) {
        read_log = std::make_unique<ReadLog>(request.on_read_open, request.sync_read_log);
      }
      {
        Saver saver(&fs);
        // Requests are served by several threads: StoreFs takes its lock
        // for each, and lets go of it while it copies a stored file for a
        // write, so requests on other files go on meanwhile.
        fuse_loop_mt(fuse, 0);
      }
      read_log.reset();  // every read logged before the mount ends
      if (fs.SaveNow() != 0) code = 1;
      fuse_remove_signal_handlers(session);
      fuse_unmount(fuse);
      fuse_destroy(fuse);
    }
    fuse_opt_free_args(&args);
  }
  if (!temp.empty()) ::rmdir(temp.c_str());
  DropMountRecord(request.mountpoint, record);
  return code;
}

int Unmount(const std::string& mountpoint, std::ostream& err) {
  const pid_t pid = ::fork();
  if (pid == 0) {
    ::execlp("fusermount3", "fusermount3", "-u", "--", mountpoint.c_str(),
             static_cast<char*>(nullptr));
    ::_exit(127);
  }
  int status = 0;
  if (pid < 0 || ::waitpid(pid, &status, 0) != pid || !WIFEXITED(status) ||
      WEXITSTATUS(status) != 0) {
    err << "tovek-cli: umount: " << mountpoint << ": fusermount3 -u failed"
        << (WIFEXITED(status) && WEXITSTATUS(status) == 127 ? " (is fuse3 installed?)" : "")
        << "\n";
    return 1;
  }
  if (!WaitForMountEnd(mountpoint, 300)) {
    err << "tovek-cli: umount: " << mountpoint << ": the mount has not ended yet\n";
    return 1;
  }
  return 0;
}

}  // namespace tovek
