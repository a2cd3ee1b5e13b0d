// The platform seam for raw drive access: everything the store engine needs
// from a drive or a disk image, and nothing more.  Results are 0 or an errno
// value, so the engine can hand the system's reason up unchanged.
#ifndef TOVEK_PLATFORM_DEVICE_H_
#define TOVEK_PLATFORM_DEVICE_H_

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace tovek {

enum class OpenMode { kRead, kReadWrite };
enum class SeekFrom { kBegin, kCurrent };

// One open handle on a drive or an image.  Not thread-safe; each engine
// operation opens its own.
class Device {
 public:
  virtual ~Device() = default;

  // Moves the position; *position receives the new absolute position.
  virtual int Seek(int64_t offset, SeekFrom from, int64_t* position) = 0;
  // Reads up to length bytes at the current position; *done receives the
  // count (short only at the end of the device or on error).
  virtual int Read(void* buffer, int64_t length, int64_t* done) = 0;
  virtual int Write(const void* buffer, int64_t length, int64_t* done) = 0;
  virtual int Flush() = 0;
  // Starts writing the cached bytes of [offset, offset + length) to the
  // drive without waiting for them: a later Flush then has less to wait
  // for.  Only a hint: nothing is durable before Flush.  Drives without a
  // cache of their own in this process (O_DIRECT) need nothing.
  virtual void StartWriteback(int64_t offset, int64_t length) {
    (void)offset;
    (void)length;
  }
  // Logical sector size: transfers on a block device must be multiples of
  // it, at positions that are multiples of it, from buffers aligned to it.
  // Image files report 512 (they accept anything, but imports keep to it).
  virtual int64_t SectorSize() const = 0;
  // Total size in bytes.
  virtual int64_t Size() const = 0;
  // True for block devices (opened with O_DIRECT).
  virtual bool IsBlockDevice() const = 0;
  // A hint that [offset, offset + length) is read soon: a device read
  // through the page cache (an image file) starts reading it now.  Nothing
  // else, and never an error.
  virtual void WillRead(int64_t offset, int64_t length) {
    (void)offset;
    (void)length;
  }
};

// ---- Local files: the engine's side on the computer (mirror, imports, exports) ----

// What a local path is.  kUnknown only in a listing whose file system does
// not say (ask LocalPathInfo).
enum class LocalKind { kFile, kFolder, kLink, kOther, kUnknown };

struct LocalInfo {
  LocalKind kind = LocalKind::kOther;
  int64_t size = 0;   // bytes, for a file (a link's own size when not followed)
  unsigned mode = 0;  // the permission bits
};

// One name in a folder listing ("." and ".." are left out).
struct LocalChild {
  std::string name;
  LocalKind kind = LocalKind::kUnknown;
};

enum class LocalOpen {
  // An existing file for reading.  The open does not wait on a FIFO and
  // follows links; ask Info what was opened.
  kRead,
  // A new file for writing (mode 0644): EEXIST when anything is there,
  // a link included.
  kCreateNew,
  // A file for writing, created or emptied (mode 0644); ELOOP for a link
  // (never written through), and the open does not wait on a FIFO.
  kReplace,
};

// One open local file.  Closed when destroyed.
class LocalFile {
 public:
  virtual ~LocalFile() = default;
  // What the open file is.  0 or an errno value.
  virtual int Info(LocalInfo* info) = 0;
  // Reads length bytes at the current position unless the file ends first
  // (*done short only at its end).  0 or an errno value.
  virtual int ReadFully(void* buffer, int64_t length, int64_t* done) = 0;
  // A hint that the file is read from its start to its end.
  virtual void WillReadSequentially() {}
};

// A local file being written from its start.  Results are 0 or an errno
// value.  Ending it without Close closes it without a word.
class WritableFile {
 public:
  virtual ~WritableFile() = default;
  // Writes all length bytes after those written before.
  virtual int Append(const void* data, int64_t length) = 0;
  virtual int SetPermissions(unsigned mode) = 0;
  virtual int Sync() = 0;
  // A write the system deferred may fail here.
  virtual int Close() = 0;
};
// ---- End of the local files' types ----

// Opens devices, and reaches the computer's own files for the engine.  The
// default environment talks to Linux; tests substitute their own (see
// TestEnv).
class Env {
 public:
  virtual ~Env() = default;
  virtual int Open(const std::string& path, OpenMode mode, std::unique_ptr<Device>* device) = 0;

  // ---- Local files (platform/LocalFiles.cpp) ----
  // Every call answers 0 or an errno value.  The defaults are Linux's own
  // calls, which every environment keeps unless it has a reason not to
  // (TestEnv's drives are in memory, its local files are real).
  //
  // The names in folder path, in the order the file system gives them.
  virtual int ListFolder(const std::string& path, std::vector<LocalChild>* children);
  // What path is: the link's target when follow_link, else the link itself.
  virtual int LocalPathInfo(const std::string& path, bool follow_link, LocalInfo* info);
  // A new folder (mode 0755): EEXIST when anything is there.
  virtual int MakeFolder(const std::string& path);
  // Removes a file or a link (never what it points at).
  virtual int RemoveFile(const std::string& path);
  // Removes an empty folder.
  virtual int RemoveFolder(const std::string& path);
  virtual int OpenLocalFile(const std::string& path, LocalOpen how,
                            std::unique_ptr<LocalFile>* file);
  // Creates path as a new file (mode less the umask), never through a link:
  // EEXIST when anything is there.
  virtual int NewWritableFile(const std::string& path, unsigned mode,
                              std::unique_ptr<WritableFile>* file);
  // 0 when this process may write the file at path.
  virtual int CheckWritable(const std::string& path);
  // Renames from to to; without replace, EEXIST when to is taken.
  virtual int RenameFile(const std::string& from, const std::string& to, bool replace);
  // ---- End of local files ----

  // The process-wide Linux environment: opens block devices it may not
  // open itself through udisks2 (see NewUDisks2Opener).
  static Env* Default();
};

// Opens a block device node on the process's behalf when the process may
// not open it itself (a normal user and a USB disk).  flags are the open(2)
// flags the environment wanted (access mode, O_EXCL, O_DIRECT, ...).
// 0 with *fd set (the caller owns it), or an errno value with *why set to a
// sentence that says who refused and what the user can do.
class NodeOpener {
 public:
  virtual ~NodeOpener() = default;
  virtual int OpenNode(const std::string& path, int flags, int* fd, std::string* why) = 0;
};

// The Linux environment.  Block devices and image files are opened
// directly; a block device that gives EACCES or EPERM is handed to opener
// (nullptr: none), and the descriptor it returns must be the same device.
std::unique_ptr<Env> NewPosixEnv(NodeOpener* opener);

// Opens path with the open(2) flags the way the Linux environment does:
// directly, or, for a block device that gives EACCES or EPERM, through
// opener (nullptr: none), whose descriptor is taken only when fstat shows
// the same device and F_GETFL the asked access mode (O_DIRECT, when asked,
// is set on it).  0 with *fd set, or an errno value (LastOpenFailure() then
// says why when the opener refused).
int OpenDeviceNode(const std::string& path, int flags, NodeOpener* opener, int* fd);

// The opener of Env::Default(): udisks2.
NodeOpener* DefaultNodeOpener();

// The udisks2 service on the system bus ($DBUS_SYSTEM_BUS_ADDRESS when
// set): org.freedesktop.UDisks2.Block.OpenDevice, which asks polkit and may
// show the desktop's password question.
std::unique_ptr<NodeOpener> NewUDisks2Opener();

// Why the last Env::Open on this thread failed, when errno alone does not
// say it (a refusal by udisks2); empty after a success or a plain failure.
std::string LastOpenFailure();

// Buffer alignment good for O_DIRECT on any sector size we cater for.
inline constexpr std::size_t kDirectAlignment = 4096;

// Aligned heap buffer for O_DIRECT transfers.
struct AlignedFree {
  void operator()(void* p) const noexcept;
};
using AlignedBuffer = std::unique_ptr<unsigned char[], AlignedFree>;
AlignedBuffer AllocateAligned(std::size_t size);

}  // namespace tovek

#endif  // TOVEK_PLATFORM_DEVICE_H_
