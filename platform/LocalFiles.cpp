// The engine's calls on the computer's own files (the mirror, imports and
// exports): Env's defaults, Linux's calls.  An errno becomes the answer here
// and nowhere else on this side.
#include <dirent.h>
#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "platform/Device.h"

namespace tovek {

namespace {

LocalKind KindOfMode(mode_t mode) {
  if (S_ISREG(mode)) return LocalKind::kFile;
  if (S_ISDIR(mode)) return LocalKind::kFolder;
  if (S_ISLNK(mode)) return LocalKind::kLink;
  return LocalKind::kOther;
}

// DT_UNKNOWN means the file system gave no type, so it stays apart from FIFOs, sockets and
// devices, which become kOther.
LocalKind KindOfDirentType(unsigned char type) {
  switch (type) {
    case DT_REG: return LocalKind::kFile;
    case DT_DIR: return LocalKind::kFolder;
    case DT_LNK: return LocalKind::kLink;
    case DT_UNKNOWN: return LocalKind::kUnknown;
    default: return LocalKind::kOther;
  }
}

void FillInfo(const struct stat& st, LocalInfo* info) {
  info->kind = KindOfMode(st.st_mode);
  info->size = static_cast<int64_t>(st.st_size);
  // The mask drops the file type and keeps setuid, setgid and sticky with the permissions: 0100644
  // becomes 0644.
  info->mode = st.st_mode & 07777;
}

class PosixLocalFile final : public LocalFile {
 public:
  explicit PosixLocalFile(int fd) : fd_(fd) {}
  ~PosixLocalFile() override { ::close(fd_); }
  PosixLocalFile(const PosixLocalFile&) = delete;
  PosixLocalFile& operator=(const PosixLocalFile&) = delete;

  int Info(LocalInfo* info) override {
    struct stat st {};
    if (::fstat(fd_, &st) != 0) return errno;
    FillInfo(st, info);
    return 0;
  }

  // One read may return fewer bytes than asked, so the loop goes on until length is reached or
  // read gives 0 at the end of the file. After an error *done still counts the bytes already in
  // buffer.
  int ReadFully(void* buffer, int64_t length, int64_t* done) override {
    auto* bytes = static_cast<unsigned char*>(buffer);
    *done = 0;
    while (*done < length) {
      const ssize_t n = ::read(fd_, bytes + *done, static_cast<size_t>(length - *done));
      if (n < 0) {
        if (errno == EINTR) continue;
        return errno;
      }
      if (n == 0) break;
      *done += n;
    }
    return 0;
  }

  void WillReadSequentially() override { ::posix_fadvise(fd_, 0, 0, POSIX_FADV_SEQUENTIAL); }

 private:
  int fd_;
};

}  // namespace

int Env::ListFolder(const std::string& path, std::vector<LocalChild>* children) {
  children->clear();
  DIR* dir = ::opendir(path.c_str());
  if (dir == nullptr) return errno;
  // readdir returns null both at the end and on an error, and only errno tells them apart. It is
  // cleared before each call because the work in the loop may change it, and saved before closedir
  // can. On an error children keeps the names read so far.
  errno = 0;
  while (const dirent* d = ::readdir(dir)) {
    const std::string name = d->d_name;
    if (name != "." && name != "..") children->push_back({name, KindOfDirentType(d->d_type)});
    errno = 0;
  }
  const int err = errno;
  ::closedir(dir);
  return err;
}

int Env::LocalPathInfo(const std::string& path, bool follow_link, LocalInfo* info) {
  struct stat st {};
  const int r = follow_link ? ::stat(path.c_str(), &st) : ::lstat(path.c_str(), &st);
  if (r != 0) return errno;
  FillInfo(st, info);
  return 0;
}

int Env::MakeFolder(const std::string& path) {
  return ::mkdir(path.c_str(), 0755) == 0 ? 0 : errno;
}

int Env::RemoveFile(const std::string& path) { return ::unlink(path.c_str()) == 0 ? 0 : errno; }

int Env::RemoveFolder(const std::string& path) { return ::rmdir(path.c_str()) == 0 ? 0 : errno; }

int Env::OpenLocalFile(const std::string& path, LocalOpen how, std::unique_ptr<LocalFile>* file) {
  file->reset();
  int fd = -1;
  switch (how) {
    case LocalOpen::kRead:
      fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
      break;
    case LocalOpen::kCreateNew:
      fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0644);
      break;
    case LocalOpen::kReplace:
      // O_TRUNC empties the file at the open, so its old contents are gone even when nothing is
      // written afterwards. A FIFO without a reader gives ENXIO instead of waiting.
      fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC,
                  0644);
      break;
  }
  if (fd < 0) return errno;
  *file = std::make_unique<PosixLocalFile>(fd);
  return 0;
}

// ---- Files written by exports ----

namespace {

class PosixWritableFile final : public WritableFile {
 public:
  explicit PosixWritableFile(int fd) : fd_(fd) {}
  ~PosixWritableFile() override {
    if (fd_ >= 0) ::close(fd_);
  }

  int Append(const void* data, int64_t length) override {
    const auto* p = static_cast<const unsigned char*>(data);
    for (int64_t done = 0; done < length;) {
      const ssize_t n = ::write(fd_, p + done, static_cast<size_t>(length - done));
      if (n < 0) {
        if (errno == EINTR) continue;
        return errno;
      }
      // Without this a write that takes nothing would repeat the loop for ever.
      if (n == 0) return EIO;
      done += n;
    }
    return 0;
  }
  int SetPermissions(unsigned mode) override {
    // Unlike the mode given at the open, the one given to fchmod is not cut by the umask.
    return ::fchmod(fd_, static_cast<mode_t>(mode)) == 0 ? 0 : errno;
  }
  int Sync() override { return ::fsync(fd_) == 0 ? 0 : errno; }
  int Close() override {
    // The descriptor is forgotten before the close, whatever its result: Linux frees the number
    // even when close fails, and a second close from the destructor could hit a file opened since.
    const int fd = fd_;
    fd_ = -1;
    return ::close(fd) == 0 ? 0 : errno;
  }

 private:
  int fd_;
};

}  // namespace

int Env::NewWritableFile(const std::string& path, unsigned mode,
                         std::unique_ptr<WritableFile>* file) {
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC,
                        static_cast<mode_t>(mode));
  if (fd < 0) return errno;
  *file = std::make_unique<PosixWritableFile>(fd);
  return 0;
}

int Env::CheckWritable(const std::string& path) {
  // AT_EACCESS asks with the effective user and group, the ones an open would use; without it the
  // real ones count.
  return ::faccessat(AT_FDCWD, path.c_str(), W_OK, AT_EACCESS) == 0 ? 0 : errno;
}

int Env::RenameFile(const std::string& from, const std::string& to, bool replace) {
  // rename replaces an existing target in one step. RENAME_NOREPLACE has the kernel check and
  // rename together, so no file can appear in between; a file system without support for it gives
  // EINVAL.
  const int moved =
      replace ? ::rename(from.c_str(), to.c_str())
              : ::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE);
  return moved == 0 ? 0 : errno;
}

}  // namespace tovek
