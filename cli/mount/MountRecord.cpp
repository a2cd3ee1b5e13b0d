/*
 * Marks a mount point as being served by holding an flock on a file whose name is hashed from the
 * mount point's path. HoldMountRecord takes the lock and hands back the descriptor that carries
 * it, DropMountRecord ends it, and WaitForMountEnd polls the same file from another process. The
 * lock, not the file's existence or the pid in it, says that a mount is alive, so a file left by a
 * killed process can be taken again.
 */
#include "cli/mount/MountRecord.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <thread>

namespace tovek {

namespace {

bool IsFolder(const std::string& path) {
  struct stat st {};
  return !path.empty() && ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

// FNV-1a over the bytes, from the given start.
uint64_t Fnv1a(const std::string& bytes, uint64_t hash) {
  for (unsigned char c : bytes) {
    hash ^= c;
    hash *= 0x100000001b3ULL;
  }
  return hash;
}

std::string RecordPath(const std::string& mountpoint) {
  // One flat, safe file name per mount point, from all of its bytes: two
  // 64-bit hashes (the second over the path and its length), in hex.
  char name[33];
  // 16 + 16 hex digits and the closing NUL fill the 33 bytes exactly.
  std::snprintf(name, sizeof name, "%016llx%016llx",
                static_cast<unsigned long long>(Fnv1a(mountpoint, 0xcbf29ce484222325ULL)),
                static_cast<unsigned long long>(
                    Fnv1a(std::to_string(mountpoint.size()) + ":" + mountpoint,
                          0x84222325cbf29ce4ULL)));
  return RuntimeFolder() + "/tovek-mounts/" + name;
}

}  // namespace

// The holder and the waiter must arrive at the same folder: a waiter that looks elsewhere finds no
// record and reports the mount as ended.
std::string RuntimeFolder() {
  if (const char* xdg = std::getenv("XDG_RUNTIME_DIR"); xdg && IsFolder(xdg)) return xdg;
  const std::string run = "/run/user/" + std::to_string(::getuid());
  if (IsFolder(run)) return run;
  if (const char* tmp = std::getenv("TMPDIR"); tmp && IsFolder(tmp)) return tmp;
  return "/tmp";
}

int HoldMountRecord(const std::string& mountpoint, std::string* error) {
  const std::string folder = RuntimeFolder() + "/tovek-mounts";
  if (::mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST) {
    *error = "cannot make " + folder + ": " + std::strerror(errno);
    return -1;
  }
  struct stat st {};
  // mkdir accepts whatever already bears the name, and /tmp is shared between users. lstat does
  // not follow a symlink, so a link fails the folder test.
  if (::lstat(folder.c_str(), &st) != 0 || !S_ISDIR(st.st_mode) || st.st_uid != ::getuid()) {
    *error = folder + " is not a folder of this user";
    return -1;
  }
  const std::string path = RecordPath(mountpoint);
  // Opened without O_TRUNC, as the file may belong to a running mount; its pid is replaced only
  // once the lock is held.
  const int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0600);
  if (fd < 0) {
    *error = "cannot make " + path + ": " + std::strerror(errno);
    return -1;
  }
  if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
    ::close(fd);
    *error = "a Tovek mount is still being served at this folder";
    return -1;
  }
  const std::string pid = std::to_string(::getpid()) + "\n";
  if (::ftruncate(fd, 0) != 0 || ::write(fd, pid.data(), pid.size()) < 0) {
    // The lock is what counts; the number is for people.
  }
  return fd;
}

// Unlinks while the lock is still held; closing first would let a new mount take the record and
// then lose its name.
void DropMountRecord(const std::string& mountpoint, int fd) {
  if (fd < 0) return;
  ::unlink(RecordPath(mountpoint).c_str());
  ::close(fd);
}

bool WaitForMountEnd(const std::string& mountpoint, int timeout_seconds) {
  const std::string path = RecordPath(mountpoint);
  const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(timeout_seconds);
  for (;;) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) return true;  // no record: no mount of ours
    const bool free = ::flock(fd, LOCK_SH | LOCK_NB) == 0;
    ::close(fd);
    if (free) return true;
    // Tested after the probe, so a timeout of 0 still looks once.
    if (std::chrono::steady_clock::now() >= end) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
}

}  // namespace tovek
