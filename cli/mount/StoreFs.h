// StoreFs: the file system that `tovek-cli mount` serves, on one open store,
// with no FUSE in it so that tests can drive it directly.  Paths are the
// mount's ("/", "/a/b.txt"); every call answers 0 (or a byte count) or a
// negative errno, as FUSE wants.
//
// Names: a folder's entries are listed and reached by DistinctNames, so two
// entries named a.txt show as a.txt and "a (2).txt".
//
// Writes in place: a write to a stored file open for writing that stays
// inside its contents (it does not grow the file) goes straight to the
// file's blocks, and fsync flushes the disk; a cut meanwhile may leave old
// or new bytes in what was written since the file's last fsync, as on a
// file system that journals no data.  Nothing else changes: the entry, its
// size and its blocks stay as they were.
//
// Other writes: a new file written from its start onwards (what copying tools
// do) goes straight into a run of free blocks that grows with it (moving
// once it meets a taken block), through a 1 MiB buffer; at its close the
// rest of the buffer is written and the file gets its record.  Any other
// write (elsewhere than at its end, a truncate, a rewrite of a stored file)
// keeps the file in a private temporary file (0600, in the session's
// folder; a stored file is copied there at its first write, without holding
// up other requests) until it is closed.  From that first write on the file
// holds a run of free blocks as large as it is (and, for a rewrite, an
// entry), so what a write accepts always fits at the close: ENOSPC comes
// from the write.  At the close the contents go into that run; a rewritten
// file's are flushed before its new record takes the old entry's place in
// the folder's list, so a failed write or flush leaves the old file as it
// was and the close says EIO.  Reads of an open file see its new contents
// meanwhile.  A new file is not in the store at all before its first
// close, so a cut never leaves a half-written file listed: the blocks it
// had taken are at worst leaks.
//
// Inode numbers are record indexes (a file not stored yet gets one above
// them), so each entry shows once however it is reached; a child that
// would close a loop of a damaged tree (a folder listing itself or one of
// its ancestors) is left out of its folder.
//
// Removed while open: the FUSE layer renames such a file to a hidden name
// (".fuse_hidden" and 16 hex digits) and removes that at its last close.
// StoreFs takes the rename as the removal (the entry goes, the open file
// keeps its contents) and answers for the hidden name until then, so fstat
// and the like go on working on the file.
//
// Durability: metadata is saved at most once a second while changes keep
// coming (SaveDue / SaveNow), after the new files' contents are flushed,
// and always at the end.  The engine hands out no block of a removed or
// rewritten file before a save has recorded the removal, so the metadata
// on the disk never points at blocks that hold another file's bytes.
#ifndef TOVEK_CLI_MOUNT_STORE_FS_H_
#define TOVEK_CLI_MOUNT_STORE_FS_H_

#include <sys/stat.h>
#include <sys/statvfs.h>
#include <sys/types.h>

#include <chrono>
#include <condition_variable>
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
#include "store/DataArea.h"
#include "store/RunWriter.h"
#include "store/StoreEngine.h"

namespace tovek {

struct StoreFsOptions {
  bool read_only = false;
  std::string temp_folder;  // private folder (0700) for files being written
  time_t mtime = 0;         // the one modification time every entry shows
  uid_t uid = 0;
  gid_t gid = 0;
  // Told of every file opened for reading, for the activity log.
  // (every open through which it can be read).
  std::function<void(const std::string& path)> on_read_open;
  // Told of what goes wrong where no caller can be told (a failed save).
  std::function<void(const std::string& message)> on_problem;
};

class StoreFs {
 public:
  using Clock = std::chrono::steady_clock;
  static constexpr std::chrono::milliseconds kSaveInterval{1000};
  // The largest file the format holds: one run of every block but the last.
  static constexpr int64_t kMaxFileSize = int64_t{kUsableBlocks} * kBlockSize;

  StoreFs(StoreEngine& engine, StoreFsOptions options);
  ~StoreFs();
  StoreFs(const StoreFs&) = delete;
  StoreFs& operator=(const StoreFs&) = delete;

  int GetAttr(const std::string& path, struct stat* st);
  int GetAttrOpen(uint64_t fh, struct stat* st);
  // Names and kinds (true: folder) of a folder's entries; with stats, also
  // each entry's attributes, as GetAttr gives them, in the same order; with
  // inos, the inode numbers of the folder, of the folder above it, and then
  // of each entry.
  int ReadDir(const std::string& path, std::vector<std::pair<std::string, bool>>* entries,
              std::vector<struct stat>* stats = nullptr, std::vector<uint64_t>* inos = nullptr);
  int Open(const std::string& path, int flags, uint64_t* fh);
  int Create(const std::string& path, uint64_t* fh);
  // Bytes read or written, or -errno.
  int Read(uint64_t fh, char* buffer, size_t size, off_t offset);
  int Write(uint64_t fh, const char* buffer, size_t size, off_t offset);
  // SEEK_DATA / SEEK_HOLE on an open file (the whole file is data).
  int Seek(uint64_t fh, off_t offset, int whence, off_t* result);
  // fallocate mode 0: the file holds at least offset + length bytes (zeros
  // past its end); other modes are not supported.
  int Allocate(uint64_t fh, int mode, off_t offset, off_t length);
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
  // Flushes the new files' contents and saves the metadata: 0, or -EIO
  // when the flush or the save failed.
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
    int index = 0;   // record, 0 while a new file is not in the store yet
    int parent = 0;  // folder and name: kept for new files and renames
    std::string name;
    std::string temp_path;
    int temp_fd = -1;             // the contents while it is written
    bool dirty = false;           // temp holds contents the store has not got
    bool gone = false;            // removed while open: nothing is brought in
    bool copying = false;         // its stored contents are being copied to temp
    bool in_place = false;        // written in place since it was opened
    bool lost_write = false;      // taken out again: a flush of its contents failed
    bool entry_reserved = false;  // a rewrite counts the entry it will take
    uint64_t ino = 0;             // the inode number while it has no record
    int handles = 0;
    // A new file written straight into blocks: its run (data-area offset,
    // -1 before the first byte), the blocks taken for it, its length, how
    // much of it is on the device, and the buffer holding the rest.  A file
    // kept in temp holds run and run_blocks for its contents at the close.
    // The checksum (run.sum) is of the bytes a file written straight into
    // blocks has taken so far (it only grows at its end); its record gets it.
    bool direct = false;
    RunWriter run;
  };
  // A read of a stored file from its start onwards, checked against its
  // checksum when it reaches the end (Read answers EIO on a mismatch).
  struct ReadPass {
    std::unique_ptr<ContentHasher> sum;  // null: no pass runs
    int64_t at = 0;                      // the next offset the pass needs
    int index = 0;                       // the record and checksum it checks
    uint64_t stored = 0;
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
    // In list order; an entry taken out stays as index 0 until more than
    // half are such, so taking names out one by one costs no shifting.
    std::vector<std::pair<int, std::string>> entries;
    std::unordered_map<std::string, int> by_name;
    std::unordered_map<int, std::size_t> position;  // index -> place in entries
    std::size_t taken_out = 0;
    int subfolders = 0;
    // Every entry bears its own name (none was numbered to be distinct):
    // a name can then be taken out or added alone without changing the
    // others'.
    bool plain = true;
    void Add(int index, std::string name) {
      position[index] = entries.size();
      by_name.emplace(name, index);
      entries.emplace_back(index, std::move(name));
    }
    std::pair<int, std::string>* Find(int index) {
      auto it = position.find(index);
      return it == position.end() ? nullptr : &entries[it->second];
    }
    void Remove(int index) {
      std::pair<int, std::string>* e = Find(index);
      if (!e) return;
      by_name.erase(e->second);
      position.erase(index);
      e->first = 0;
      e->second.clear();
      if (++taken_out * 2 > entries.size()) {
        std::erase_if(entries, [](const auto& x) { return x.first == 0; });
        taken_out = 0;
        for (std::size_t i = 0; i < entries.size(); ++i) position[entries[i].first] = i;
      }
    }
  };
  // What a path names: a stored entry, or a new file not stored yet.
  struct Node {
    int index = 0;
    std::shared_ptr<OpenFile> fresh;
    bool folder = false;
  };

  // chain: the folders from the root down to the one the path names or
  // holds it (a child among them would close a loop).
  int Resolve(const std::string& path, Node* node, std::vector<int>* chain = nullptr);
  // The folder a new entry goes in and its name; errno for a name the store
  // cannot hold.
  int ResolveNew(const std::string& path, int* parent, std::string* name);
  // ResolveNew for a new file or folder, refused (negative errno) on a
  // read-only mount, when the name is taken, or when no entry is left.
  int PrepareNew(const std::string& path, int* parent, std::string* name);
  int Lookup(int folder, const std::string& name, Node* node,
             const std::vector<int>* chain = nullptr);
  FolderNames& Names(int folder);
  void Forget(int folder) { names_.erase(folder); }
  // The folder's names after one entry left it, joined it at its end, or
  // took another's place (index stays where it is); the whole table is
  // built again only when other names may change with it.
  void DropName(int folder, int index);
  void AddName(int folder, int index);
  void RenameInPlace(int folder, int index, int fresh);
  bool HasEntries(int folder);
  int64_t FileSize(const Node& node, bool* writing = nullptr);
  // writing: the file is open for writing (its preferred piece differs).
  void FillStat(bool folder, int64_t size, struct stat* st, bool writing = false) const;
  void FillStat(const Node& node, struct stat* st);
  int64_t OpenSize(const std::shared_ptr<OpenFile>& file, bool* writing = nullptr);
  // Entries a new file, folder or rewrite can take now, less those that
  // open files have counted on; enough > 0: counting stops there.
  int AvailableEntries(int enough = 0) const;
  // New files and rewrites that will take an entry at their close.
  int PendingEntries() const;
  std::shared_ptr<OpenFile> FileFor(const Node& node);
  Handle* HandleFor(uint64_t fh);
  uint64_t AddHandle(std::shared_ptr<OpenFile> file, bool write);
  // Gives the file a temporary copy of its stored contents (none when
  // truncate), so it can be written or outlive its entry; the copy holds
  // the lock.
  int MakeTemp(OpenFile* file, bool truncate);
  // The same before a write: the copy is made with the lock let go, while
  // other requests on the file wait for it.
  int EnsureTemp(std::unique_lock<std::mutex>& lock, const std::shared_ptr<OpenFile>& file,
                 bool truncate);
  void WaitForCopy(std::unique_lock<std::mutex>& lock, OpenFile* file) {
    copied_.wait(lock, [file] { return !file->copying; });
  }
  // Makes the file's run hold end bytes and, for a rewrite, counts the
  // entry it takes at the close: 0, -EFBIG, -ENOSPC.
  int Reserve(OpenFile* file, int64_t end);
  // A write inside a stored file's contents, at its blocks.
  int WriteInPlace(OpenFile* file, const char* buffer, size_t size, off_t offset);
  // Writes the temporary file's size bytes into the file's run.
  int WriteTempToRun(OpenFile* file, int64_t size);
  int Commit(std::unique_lock<std::mutex>& lock, OpenFile* file);
  // ---- New files written straight into blocks ----
  static constexpr int64_t kStageSize = RunWriter::kStageSize;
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
  // Gives the file's run (size bytes, written) its record; flushed: the
  // bytes are on the disk already.
  int BringInRun(OpenFile* file, int parent, const std::string& name, int64_t size, bool flushed,
                 int* index);
  int OpenWriter();
  int OpenReader();
  // Flushes the writes of the files brought in straight from their runs;
  // when that fails they are taken out again (reported) and false comes.
  bool SyncDirect();
  // length bytes at data-area offset, exactly, into buffer: 0 or -errno.
  int ReadData(int64_t data_offset, char* buffer, int64_t length);
  void DropFile(const std::shared_ptr<OpenFile>& file);
  // The entry is going away: an open file keeps its contents in its temp.
  // 0, or -errno when that copy cannot be made (nothing changes then).
  int Detach(std::unique_lock<std::mutex>& lock, int index);
  int RemoveEntry(std::unique_lock<std::mutex>& lock, const Node& node);
  void Changed() { dirty_ = true; }
  int ReadStored(int index, char* buffer, size_t size, off_t offset);
  void Problem(const std::string& message);

  std::mutex mu_;
  StoreEngine& engine_;
  StoreFsOptions options_;
  std::unique_ptr<DataArea> reader_;
  // The part of the data area last asked for ahead of the reads.
  static constexpr int64_t kReadAhead = int64_t{2} << 20;
  int64_t ahead_begin_ = 0;
  int64_t ahead_end_ = 0;
  std::unordered_map<int, FolderNames> names_;
  std::map<uint64_t, Handle> handles_;
  uint64_t next_handle_ = 1;
  std::unordered_map<int, std::shared_ptr<OpenFile>> by_index_;
  std::vector<std::shared_ptr<OpenFile>> fresh_;  // new files, in creation order
  uint64_t next_ino_ = kRecordCount;              // for files without a record
  std::condition_variable copied_;                // a copy into a temporary file ended
  std::unique_ptr<DataArea> writer_;              // for files written straight into blocks
  int64_t write_unit_ = 512;
  std::set<int> unsynced_;           // such files brought in, not flushed yet
  bool in_place_unflushed_ = false;  // written in place since the last flush
  // Open files removed under a hidden name, by that path (a stored entry
  // of the same name in another folder is not shadowed).
  std::unordered_map<std::string, std::shared_ptr<OpenFile>> hidden_;
  std::vector<AlignedBuffer> spare_stages_;
  // For the flush a save makes before it takes mu_ (see SaveNow); made
  // once, under mu_, and used under early_mu_ only.
  std::unique_ptr<DataArea> early_flush_;
  std::mutex early_mu_;
  bool dirty_ = false;
  Clock::time_point last_save_{};
  int temp_serial_ = 0;
};

}  // namespace tovek

#endif  // TOVEK_CLI_MOUNT_STORE_FS_H_
