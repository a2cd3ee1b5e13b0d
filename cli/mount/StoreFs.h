// StoreFs: the file system that `tovek-cli mount` serves, on one open store,
// with no FUSE in it so that tests can drive it directly.  Paths are the
// mount's ("/", "/a/b.txt"); every call answers 0 (or a byte count) or a
// negative errno, as FUSE wants.
//
// Names: a folder's entries are listed and reached by DistinctNames, so two
// entries named a.txt show as a.txt and "a (2).txt".
//
// Writes: a new file written from its start onwards (what copying tools
// do) goes straight into a run of free blocks that grows with it (moving
// once it meets a taken block), through a 1 MiB buffer; at its close the
// rest of the buffer is written and the file gets its record.  Any other
// write (elsewhere than at its end, a truncate, a rewrite of a stored file)
// keeps the file in a private temporary file (0600, in the session's
// folder) until it is closed, and imports it then as one contiguous run; a
// rewritten file's new run takes its old entry's place in the folder's
// list.  Reads of an open file see its new contents meanwhile.  A new file
// is not in the store at all before its first close, so a cut never leaves
// a half-written file listed: the blocks it had taken are at worst leaks.
//
// Durability: contents are queued to the disk as a batch; metadata is saved
// at most once a second while changes keep coming (SaveDue / SaveNow), after
// the batch's writes and the files written straight into blocks are
// flushed, and always at the end.  The engine hands
// out no block of a removed or rewritten file before a save has recorded
// the removal, so the metadata on the disk never points at blocks that hold
// another file's bytes.
#ifndef TOVEK_CLI_MOUNT_STORE_FS_H_
#define TOVEK_CLI_MOUNT_STORE_FS_H_

#include <sys/stat.h>
#include <sys/statvfs.h>
#include <sys/types.h>

#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "platform/Device.h"
#include "store/ContentSum.h"
#include "store/StoreEngine.h"

namespace tovek {

struct StoreFsOptions {
  bool read_only = false;
  std::string temp_folder;  // private folder (0700) for files being written
  time_t mtime = 0;         // the one modification time every entry shows
  uid_t uid = 0;
  gid_t gid = 0;
  // Told of every file opened for reading, for the activity log.
  std::function<void(const std::string& path)> on_read_open;
  // Told of what goes wrong where no caller can be told (a failed save).
  std::function<void(const std::string& message)> on_problem;
};

class StoreFs {
 public:
  using Clock = std::chrono::steady_clock;
  static constexpr std::chrono::milliseconds kSaveInterval{1000};

  StoreFs(StoreEngine& engine, StoreFsOptions options);
  ~StoreFs();
  StoreFs(const StoreFs&) = delete;
  StoreFs& operator=(const StoreFs&) = delete;

  int GetAttr(const std::string& path, struct stat* st);
  int GetAttrOpen(uint64_t fh, struct stat* st);
  // Names and kinds (true: folder) of a folder's entries; with stats, also
  // each entry's attributes, as GetAttr gives them, in the same order.
  int ReadDir(const std::string& path, std::vector<std::pair<std::string, bool>>* entries,
              std::vector<struct stat>* stats = nullptr);
  int Open(const std::string& path, int flags, uint64_t* fh);
  int Create(const std::string& path, uint64_t* fh);
  // Bytes read or written, or -errno.
  int Read(uint64_t fh, char* buffer, size_t size, off_t offset);
  int Write(uint64_t fh, const char* buffer, size_t size, off_t offset);
  int Truncate(const std::string& path, off_t size);
  int TruncateOpen(uint64_t fh, off_t size);
  // Brings a written file into the store; the error a close() reports.
  int Flush(uint64_t fh);
  int Release(uint64_t fh);
  // Brings the file in (fh 0: none) and saves now.
  int Fsync(uint64_t fh);
  int Mkdir(const std::string& path);
  int Unlink(const std::string& path);
  int Rmdir(const std::string& path);
  // flags: RENAME_NOREPLACE is honoured, RENAME_EXCHANGE refused.
  int Rename(const std::string& from, const std::string& to, unsigned flags);
  int StatFs(struct statvfs* st);

  // True when changes wait and the last save is kSaveInterval ago.
  bool SaveDue(Clock::time_point now);
  // When the waiting changes are due, or max() when nothing waits.
  Clock::time_point NextSave();
  // Flushes the queued contents and saves the metadata: 0 or -EIO.
  int SaveNow();
  bool read_only() const { return options_.read_only; }
  // Where files being written are kept from now on (empty: nowhere, so
  // writes fail with the errno of that).
  void SetTempFolder(std::string folder) {
    std::lock_guard lock(mu_);
    options_.temp_folder = std::move(folder);
  }

 private:
  struct OpenFile {
    int index = 0;        // record, 0 while a new file is not in the store yet
    int parent = 0;       // folder and name: kept for new files and renames
    std::string name;
    std::string temp_path;
    int temp_fd = -1;     // the contents while it is written
    bool dirty = false;   // temp holds contents the store has not got
    bool gone = false;    // removed while open: nothing is brought in
    int handles = 0;
    // A new file written straight into blocks: its run (data-area offset,
    // -1 before the first byte), the blocks taken for it, its length, how
    // much of it is on the device, and the buffer holding the rest.
    bool direct = false;
    int64_t run = -1;
    int64_t run_blocks = 0;
    int64_t length = 0;
    int64_t written = 0;
    AlignedBuffer stage;
    // The checksum of the bytes a file written straight into blocks has
    // taken so far (it only grows at its end); its record gets it.
    std::unique_ptr<ContentHasher> sum;
  };
  // A read of a stored file from its start onwards, checked against its
  // checksum when it reaches the end (Read answers EIO on a mismatch).
  struct ReadPass {
    std::unique_ptr<ContentHasher> sum;  // null: no pass runs
    int64_t at = 0;                      // the next offset the pass needs
  };
  struct Handle {
    std::shared_ptr<OpenFile> file;
    bool write = false;
    ReadPass pass;
  };
  // Feeds a read of n bytes at offset of a stored file to the handle's pass:
  // 0, or -EIO when it completes the file and the checksum does not match.
  int CheckPass(Handle* h, int index, const char* buffer, int n, off_t offset);
  struct FolderNames {
    std::vector<std::pair<int, std::string>> entries;
    std::unordered_map<std::string, int> by_name;
  };
  // What a path names: a stored entry, or a new file not stored yet.
  struct Node {
    int index = 0;
    std::shared_ptr<OpenFile> fresh;
    bool folder = false;
  };

  int Resolve(const std::string& path, Node* node);
  // The folder a new entry goes in and its name; errno for a name the store
  // cannot hold.
  int ResolveNew(const std::string& path, int* parent, std::string* name);
  // ResolveNew for a new file or folder, refused (negative errno) on a
  // read-only mount, when the name is taken, or when no entry is left.
  int PrepareNew(const std::string& path, int* parent, std::string* name);
  int Lookup(int folder, const std::string& name, Node* node);
  FolderNames& Names(int folder);
  void Forget(int folder) { names_.erase(folder); }
  bool HasEntries(int folder);
  int64_t FileSize(const Node& node, bool* writing = nullptr);
  // writing: the file is open for writing (its preferred piece differs).
  void FillStat(bool folder, int64_t size, struct stat* st, bool writing = false) const;
  int TakenRecords() const;
  // The largest file that fits, or a lower bound of it (kept across
  // commits); callers look again before they refuse.
  int64_t LargestFreeRun();
  std::shared_ptr<OpenFile> FileFor(const Node& node);
  Handle* HandleFor(uint64_t fh);
  uint64_t AddHandle(std::shared_ptr<OpenFile> file, bool write);
  // Gives the file a temporary copy of its stored contents (none when
  // truncate), so it can be written or outlive its entry.
  int MakeTemp(OpenFile* file, bool truncate);
  int Commit(OpenFile* file);
  // ---- New files written straight into blocks ----
  static constexpr int64_t kStageSize = int64_t{1} << 20;
  // At most this many at once; more new files go to temporary files.
  static constexpr int kMaxDirect = 16;
  int DirectFiles() const;
  int DirectWrite(OpenFile* file, const char* buffer, size_t size);
  // Makes the run hold end bytes: 0, -ENOSPC, or an errno of the device.
  int Grow(OpenFile* file, int64_t end);
  // Writes the buffered bytes at their place in the run.
  int WriteStage(OpenFile* file);
  // Moves the file into a temporary file (with its contents unless
  // truncate) and frees its run.
  int Spill(OpenFile* file, bool truncate);
  void FreeRun(OpenFile* file);
  static constexpr int kSpareStages = 2;
  void ReturnStage(OpenFile* file);
  int ReadDirect(const OpenFile& file, char* buffer, size_t size, off_t offset);
  int BringInDirect(OpenFile* file, int parent, const std::string& name, int* index);
  int OpenWriter();
  int OpenReader();
  // Flushes the writes of the files brought in straight from their runs;
  // when that fails they are taken out again (reported) and false comes.
  bool SyncDirect();
  // length bytes at data-area offset, exactly, into buffer: 0 or -errno.
  int ReadData(int64_t data_offset, char* buffer, int64_t length);
  void DropFile(const std::shared_ptr<OpenFile>& file);
  // The entry is going away: an open file keeps its contents in its temp.
  void Detach(int index);
  int RemoveEntry(const Node& node);
  // Waits for the queued writes and flushes them; false when a file had to
  // be taken out again (reported).
  bool FlushContents();
  void Changed() { dirty_ = true; }
  int ReadStored(int index, char* buffer, size_t size, off_t offset);
  void Problem(const std::string& message);

  std::mutex mu_;
  StoreEngine& engine_;
  StoreFsOptions options_;
  std::unique_ptr<Device> reader_;
  AlignedBuffer bounce_;
  // The part of an image file last asked for ahead of the reads.
  static constexpr int64_t kReadAhead = int64_t{2} << 20;
  int64_t ahead_begin_ = 0;
  int64_t ahead_end_ = 0;
  std::unordered_map<int, FolderNames> names_;
  std::map<uint64_t, Handle> handles_;
  uint64_t next_handle_ = 1;
  std::unordered_map<int, std::shared_ptr<OpenFile>> by_index_;
  std::vector<std::shared_ptr<OpenFile>> fresh_;  // new files, in creation order
  bool batch_open_ = false;
  std::set<int> queued_;  // files whose writes the open batch has not flushed
  std::unique_ptr<Device> writer_;  // for files written straight into blocks
  int64_t write_unit_ = 512;
  std::set<int> unsynced_;  // such files brought in, not flushed yet
  std::vector<AlignedBuffer> spare_stages_;
  // For the flush a save makes before it takes mu_ (see SaveNow); made
  // once, under mu_, and used under early_mu_ only.
  std::unique_ptr<Device> early_flush_;
  std::mutex early_mu_;
  bool dirty_ = false;
  int64_t largest_run_ = -1;
  Clock::time_point last_save_{};
  int temp_serial_ = 0;
};

}  // namespace tovek

#endif  // TOVEK_CLI_MOUNT_STORE_FS_H_
