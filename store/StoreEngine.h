// StoreEngine: one open private area in memory (header, block map, record
// map, record table) with chunked raw access to the drive, the directory
// tree and the transfer of file contents.  The program keeps one instance;
// tests make as many as they like.  No exceptions leave this class: every
// call that can fail answers with a Status (store/Status.h); results travel
// in out-parameters.
#ifndef TOVEK_STORE_STORE_ENGINE_H_
#define TOVEK_STORE_STORE_ENGINE_H_

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "platform/Device.h"
#include "store/ContentSum.h"
#include "store/EntryNode.h"
#include "store/Status.h"
#include "store/StoreFormat.h"

namespace tovek {

// Receives one entry per exported file.  The disk library implements it.
class ActivityLog {
 public:
  virtual ~ActivityLog() = default;
  // name: the logged name (see ExportFile); zero: always 0; volume: the log
  // value handed to ExportEntry (StoreVolumeName).  0 when the line was
  // taken; otherwise (the log is closed or cannot be written) the export
  // removes the file again and stops.
  virtual int AddInsideFileLog(const std::u16string& name, int zero,
                               const std::u16string& volume) = 0;
  // Makes every entry added so far durable.  0, or non-zero when that
  // failed.  Each export calls it once, at its end, before it returns.
  virtual int SyncLog() { return 0; }

  // The named calls over the two above, answering with a Status
  // (kActivityLog when the log took no line or could not be synced).
  Status AddExportLine(const std::u16string& name, const std::u16string& volume) {
    if (AddInsideFileLog(name, 0, volume) != 0) {
      return Status::Failure(FailureKind::kActivityLog, "the activity log took no line");
    }
    return Status::Ok();
  }
  Status SyncActivityLog() {
    if (SyncLog() != 0) {
      return Status::Failure(FailureKind::kActivityLog,
                             "the activity log could not be written to the disk");
    }
    return Status::Ok();
  }
};

class TransferProgress;

// What a transfer did, for callers that must not call a failure a success.
struct TransferFailure {
  std::string path;    // local path (import) or destination path (export)
  std::string reason;  // one line a user can read
  // The disk holding the store failed (open, write or flush): an import
  // should stop rather than try the next file.
  bool device = false;
  FailureKind kind = FailureKind::kOther;
};
// What an export does with a local file that exists already and was not
// written by this export.
enum class ExistingFile { kReplace, kSkip, kKeepBoth };
// A second entry of one name, written under another name.
struct TransferRename {
  std::string wanted;   // the destination its name gave
  std::string written;  // where it went: "a (2).txt" beside "a.txt"
};
struct TransferReport {
  // Optional, set by the caller: progress to report into and the stop
  // request to honour between chunks.  A stopped transfer sets stopped; the
  // file it was moving is undone (an imported file leaves no record, a
  // partly exported file is removed) and listed in failures.
  TransferProgress* progress = nullptr;
  bool stopped = false;
  // An export stopped because the activity log took no line for a file
  // (that file was removed again; the failure is in failures).  No later
  // entry of the export is written.
  bool log_failed = false;
  int64_t entries_done = 0;
  std::vector<TransferFailure> failures;
  // Import: links to folders, not followed.  Export: destinations left
  // alone because ExistingFile::kSkip was chosen for them.
  std::vector<std::string> skipped;
  // Local files and folders this export made.  Stored names need not be
  // unique: a later entry whose destination is already in here goes beside
  // it under NumberedName (see DistinctNames.h) and is listed in renamed.
  std::set<std::string> exported;
  std::vector<TransferRename> renamed;
  // Asked, when set, before an export replaces a local file that exists
  // already; unset, it is replaced.  kKeepBoth writes the entry beside it
  // under the first free NumberedName (listed in renamed).
  std::function<ExistingFile(const std::string& path)> existing;
  // While existing is asked: the size of the stored file that would
  // replace the local one (-1 otherwise), for the question to show.
  int64_t asking_size = -1;
};

// What ImportEntry did with one local file or folder.
struct ImportedEntry {
  enum class Done {
    kAdded,     // under its own name, which no entry bore
    kReplaced,  // in the place of the entry of its name, which is gone
    kRenamed,   // beside the entry of its name, under name
    kSkipped,   // nothing: the name is taken and kSkip was chosen
  };
  Done done = Done::kAdded;
  int index = 0;     // the new entry (0 when skipped or failed)
  std::string name;  // the stored name it got
};

// Records a failure in report, when the caller asked for one.
inline void AddFailure(TransferReport* report, const std::string& path, const std::string& reason,
                       FailureKind kind) {
  if (report) {
    report->failures.push_back({path, reason, kind == FailureKind::kDisk, kind});
  }
}

// One problem found by CheckStore.
struct StoreProblem {
  int index = 0;  // record index concerned, 0 for the store as a whole
  std::string what;
  // A leak: a record or blocks marked in use that no entry reaches and that
  // hold nothing to recover (or a FreeBytes that does not match the files).
  // Harmless: what a save cut short leaves; ReclaimLeaks frees it.
  bool leak = false;
  // A lost entry: a sound file or folder (with what hangs below it) that no
  // list reaches (see LostEntries.h).  Harmless too; ReclaimLeaks gives it
  // a place in a folder "Recovered" at the root.  No flag: damage.
  bool lost = false;
  // A move that a cut save left half done (the entry stood in two lists,
  // or its list ran back onto it): not damage and not a leak.  The mount
  // finished it in memory, keeping the entry in its new place; the next
  // save writes that.
  bool cut_move = false;
};

// True when problems hold anything but leaks, lost entries and cut moves.
bool HasDamage(const std::vector<StoreProblem>& problems);

// What CheckContents found for one file.
struct ContentResult {
  int index = 0;
  ContentState state = ContentState::kNoChecksum;
  bool added = false;  // it had none and got one (CheckContents with add)
  std::string error;   // not read whole: why (state is then kNoChecksum)
};

// The name a damaged file's bytes are exported under.
inline std::string DamagedName(const std::string& path) { return path + ".damaged"; }

// What a mounted store holds and what it can take now, counted one way for
// every caller (df, the mount's statfs, the import's room check, the
// program's status bar).  Blocks are those of the data area the allocator
// may hand out (AllocatableBlocks); records are 2 .. kRecordCount - 1.
// What was freed since the last save (a removed file's blocks and record)
// is "freed": no longer in use, but not handed out before a save records
// the removal, so it counts in neither used nor free.
struct StoreUsage {
  int64_t capacity = 0;       // bytes the header gives the files (Capacity, at least 0)
  int64_t blocks = 0;         // blocks used + freed + free
  int64_t blocks_used = 0;    // in use in memory (files, runs being written)
  int64_t blocks_freed = 0;   // free in memory, still in use on the disk
  int64_t blocks_free = 0;    // can be handed out now (BlockAvailable)
  int64_t bytes_used = 0;     // sizes of the taken files whose runs are possible
  int64_t bytes_free = 0;     // blocks_free whole blocks, in bytes
  int64_t records = 0;        // records used + freed + free
  int64_t records_used = 0;   // taken in memory
  int64_t records_freed = 0;  // free in memory, still taken on the disk
  int64_t records_free = 0;   // can be handed out now (RecordAvailable)
};

// Gives the unique volume name of a drive root ("H:"); empty when unknown.
using VolumeResolver = std::function<std::u16string(const std::u16string& root)>;

class StoreEngine {
 public:
  explicit StoreEngine(Env* env = Env::Default());
  ~StoreEngine();
  StoreEngine(const StoreEngine&) = delete;
  StoreEngine& operator=(const StoreEngine&) = delete;

  // ---- Raw access (refused: not open, or a range or chunk size that
  // does not fit; kDisk: the drive failed) ----
  // Positions an open handle at an absolute drive offset.
  static Status SeekDevice(Device* device, int64_t absolute);
  Status ReadArea(int64_t area_offset, int32_t length, void* dest, int32_t chunk);
  // Writes around SaveStore's picture of the disk: not for the metadata
  // regions of a mounted store (SaveStore writes those).
  Status WriteArea(int64_t area_offset, int32_t length, const void* source);

  // ---- Mount and save ----
  // MountStore after looking up the volume name.  drive_root is the
  // two-character drive text.
  Status OpenStore(const std::u16string& drive_root, const std::string& device_path,
                   int64_t area_offset, int64_t second_value);
  // kRefused: an argument is refused (no path, a negative offset, an offset
  // off the device's sectors); otherwise the device could not be opened or
  // a region could not be read (the message says which).
  Status MountStore(const std::string& device_path, int64_t area_offset, int64_t second_value);
  // Brings the disk up to date with memory, writing only the sectors of
  // the drive that differ from what the disk holds (whole sectors, inside
  // the area), in steps that each end with a flush, so that a cut at any
  // write, whole or torn or with a step's writes reordered, leaves every
  // entry the disk reached before still reachable with its contents, and
  // at worst blocks and records marked in use that no entry reaches
  // (leaks), or a move half done that the next mount finishes:
  //   1. the maps as the union of disk and memory (everything used in
  //      either), and the records that no list reaches on the disk yet;
  //   2. new folders that entries move into are linked (empty) first;
  //      then each moved entry is marked with its destination, brought to
  //      the end of its old list, linked at the end of the new one,
  //      unlinked from the old one, and given its new Parent (unmarked),
  //      one record per step;
  //   3. every record to its memory contents except those being freed,
  //      which keep their links while a list on the disk may reach them
  //      (with the header when nothing is freed);
  //   4. the final maps, the freed records and the header.
  // Nothing is written (and the device not opened) when nothing changed.
  // A failure (kDisk: a write or flush failed; kRefused: no store is open)
  // leaves the disk in one of the states above and a later save goes on
  // from there.
  Status SaveStore();
  // True when memory differs from what the disk holds.
  bool HasUnsavedChanges() const;
  // Ok when the mounted store's drive opens for writing now (it is closed
  // again at once); kRefused when no store is mounted, otherwise why the
  // open failed.
  Status CheckWritable() const;
  // Ok: a run was found and marked (*data_offset set); kNoRoom: none is
  // free (kRefused for a negative size).  Only
  // blocks inside the data area (AreaBlocks, Capacity) are handed out,
  // whatever the map says about the blocks past it.  A block the disk
  // still marks in use is not free, even when memory says so: its removal
  // is not saved yet, and an entry on the disk may still point at it.
  // Records are handed out by the same rule.
  Status AllocateBlocks(int64_t size, int64_t* data_offset);
  // Releases the run; kRefused when it does not fit inside the map.
  Status FreeBlocks(int64_t size, int64_t data_offset);
  // True when AllocateBlocks may hand out block b: inside the data area,
  // free in memory and not marked in use on the disk.
  bool BlockAvailable(int64_t b) const;
  // Marks the run [data_offset, data_offset + size) in use when every one
  // of its blocks is available (see BlockAvailable); otherwise kNoRoom
  // (kRefused for a run off the blocks) and nothing changes.  For a file written straight into
  // blocks, which grows its run as it goes; AddFileOnRun later gives it its record.
  Status TakeBlocks(int64_t data_offset, int64_t size);
  // True when a new entry may take record index: free in memory and not
  // taken on the disk (the rule AddRecord hands records out by).
  bool RecordAvailable(int index) const;
  // True when record index is a taken entry (in memory).
  bool EntryTaken(int index) const;
  // How many records RecordAvailable allows now; with enough > 0 the count
  // stops once it reaches enough (a caller that needs only that many).
  int64_t AvailableRecords(int64_t enough = 0) const;
  // The store's use of blocks, bytes and records (see StoreUsage).
  // Refused when no store is mounted.
  Status Usage(StoreUsage* usage) const;

  // ---- Directory tree ----
  // The n-th entry (from 1) of folder's list; kNotFound past its end.
  Status GetChild(int folder, int n, int* index) const;
  // The entries of folder in list order, each at most once: a damaged list
  // ends at a link out of range, to the root, or back to an entry already
  // listed.
  std::vector<int> Children(int folder) const;
  Status PutRecord(int index, const EntryRecord& record);
  // Links record as the last entry of parent under a free index (*index),
  // taking a run of blocks for its Size.  kNoRoom: no free record or run;
  // kDamaged: the parent's list is damaged.
  Status AddRecord(int parent, EntryRecord* record, int* index);
  // As AddRecord, for a record whose run (record->DataOffset, Size) its
  // caller has taken already (TakeBlocks).
  Status AddRecordOnRun(int parent, EntryRecord* record, int* index);
  // Removes a taken entry without children; kRefused otherwise.
  Status RemoveRecord(int index);
  // Removes everything below folder, and folder itself unless it is the
  // root.  kNotFound for an index out of range.
  Status DeleteFolderTree(int folder);

  // A new empty folder name in parent (*index, when given, its index).
  // kRefused: the parent is not a folder; kName: the name cannot be stored;
  // kNoRoom: no free record.
  Status AddFolder(int parent, const std::string& name, int* index = nullptr);
  // Imports the local file local_path into parent under the last "/"
  // component of the path (*index, when given, the new record).  On a
  // failure no record is left behind; kRefused: the parent is not a folder,
  // nothing done; kStopped: the report's progress asked to stop.  A report,
  // when given, lists the failure and counts the file done.
  Status ImportFile(int parent, const std::string& local_path, int* index = nullptr,
                    TransferReport* report = nullptr);
  // Adds a folder in parent named as ImportFile names a file (*index, when
  // given, its index) and imports everything inside local_path into it
  // (ImportFolderTree).  When the folder cannot be added nothing is done
  // and *index stays 0.  A report, when given, lists each failure.
  Status ImportFolder(int parent, const std::string& local_path, int* index = nullptr,
                      TransferReport* report = nullptr);
  // Removes a file, or a folder with everything below it.  kNotFound for an
  // index that is not in use (nothing changes).
  Status DeleteEntry(int index);
  // Gives entry index the name new_name, under the rules AddFolder applies
  // (StoredNameProblem).  Refused for the root or a free index (kRefused,
  // kNotFound) and a name the record cannot hold (kName).  Names need not
  // be unique; callers that want them so check first.
  Status RenameEntry(int index, const std::string& new_name);
  // Moves entry index to the end of folder's list.  A folder never goes
  // into itself or below itself.  Ok also when it is there already.
  Status MoveEntry(int index, int folder);

  // ---- Contents replaced from a local file (store/EntryContents.cpp) ----
  // Imports the local file at local_path into folder under name (the rules
  // of ImportFile), giving the new record in *index.  On a failure no
  // record is left behind.
  Status ImportFileAs(int folder, const std::string& local_path, const std::string& name,
                      int* index);
  // Gives a file whose contents were written straight into a run of
  // blocks taken with TakeBlocks its record in folder under name (the rules
  // of ImportFile): size bytes at data_offset (*index set).  On a failure
  // the run stays taken, for the caller to free.  The contents must reach
  // the disk (a flush) before a save.
  Status AddFileOnRun(int folder, const std::string& name, int64_t size, int64_t data_offset,
                      int* index);
  // Puts entry fresh (a new import, in the same folder as old) in old's
  // place in the folder's list and removes old (a folder with everything
  // below it); fresh keeps its own name.  One record (old's predecessor, or
  // the folder) changes from old to fresh, so the save that follows links
  // the new entry and unlinks the old one in one write: a cut leaves one of
  // the two.
  Status ReplaceEntry(int old_index, int fresh);
  // Imports the local file, or the local folder with everything inside
  // it, at local_path into folder under its own name (the last "/"
  // component).  When an entry of the folder bears that name already,
  // existing decides: kSkip imports nothing; kKeepBoth imports under the
  // first NumberedName (DistinctNames.h) that no entry of the folder bears;
  // kReplace imports it beside the old entry and then puts it in the old
  // entry's place (ReplaceEntry), but only when the new entry came in
  // whole: a folder that lost a file on the way, or a stopped import, is
  // kept beside the old entry under a numbered name instead.  In memory;
  // the contents are on the disk when it returns and the caller saves.
  // Failures of single files below a folder are in report (the call is
  // then still ok); a failed top entry is the Status (and in report).
  Status ImportEntry(int folder, const std::string& local_path, ExistingFile existing,
                     ImportedEntry* result, TransferReport* report = nullptr);
  // The first entry of folder whose stored name is name, 0 when none.
  int ChildNamed(int folder, const std::string& name) const;
  // A batch of single-file imports: ImportFileAs does not wait for its
  // writes; EndImportBatch waits, flushes the device once and removes again
  // every file whose writes or that flush failed (listed in report; the
  // Status kDisk when any was removed).  The caller saves only after
  // EndImportBatch.
  void BeginImportBatch();
  Status EndImportBatch(TransferReport* report);
  // Builds the node tree and the local mirror of folder under local_path.
  // With create_root 1 a new root node is made and handed over in *root
  // (node is then ignored).  A local file or folder the system refuses
  // leaves that entry out of the mirror.
  void BuildEntryTree(const std::string& local_path, int folder, EntryNode* node, int create_root,
                      EntryNodePtr* root = nullptr);

  // ---- File data transfer ----
  // Imports everything inside local_folder into the store folder.  What
  // could be imported stays; the report, when given, lists each failure.
  // Ok when nothing failed; otherwise the kind of the first failure
  // (kStopped when stopped) with a message that counts them.
  Status ImportFolderTree(const std::string& local_folder, int folder,
                          TransferReport* report = nullptr);
  // A file is written to destination (the new file's full path); a folder
  // is created at destination and filled.  Nothing is written through a
  // link, the destination included (a link there is replaced): a folder the
  // user chose is resolved by the caller before a name is joined to it.
  // One report across several calls keeps them from writing one local file
  // twice (see TransferReport::exported).  Each call is one export: it
  // opens the drive once, reads ahead in pieces of up to 1 MiB while
  // writing the piece before, and makes the activity log durable once at
  // its end (a failure there is reported).  What could be exported stays;
  // the report, when given, lists each failure.  Ok when nothing failed;
  // otherwise kStopped when stopped, else the kind of the first failure
  // with a message that counts them.
  Status ExportEntry(int index, const std::string& destination, const std::u16string& log_value,
                     TransferReport* report = nullptr);
  Status ExportFile(int index, const std::string& destination, const std::u16string& log_value,
                    TransferReport* report = nullptr);
  Status ExportFolder(int index, const std::string& destination, const std::u16string& log_value,
                      TransferReport* report = nullptr);
  // Reads [offset, offset + length) of the file into TransferBuffer.
  // kRefused past the file's end, kDisk when the read failed.
  Status ReadFileTail(int index, int64_t offset, int32_t length);
  unsigned char* TransferBuffer() { return transfer_buffer_.get(); }

  // True when the record's Size and DataOffset are possible: not negative,
  // block-aligned, and ending inside the data area.  Only such a file's
  // contents are ever read.
  bool FileContentsInsideArea(int index) const;

  // ---- Contents checksums (store/ContentCheck.cpp, the bytes in
  // store/ContentSum.h).  Imports record one; exports check it. ----
  // True when index is a taken file that carries a checksum of its own.
  bool HasChecksum(int index) const;
  // Gives taken file index the checksum sum of its contents at its present
  // Size, for contents that reached the disk outside an import (the
  // mount's files written straight into blocks).  In memory; the caller
  // saves.  kRefused: not a taken file.
  Status SetFileChecksum(int index, uint64_t sum);
  // Reads each of files once, in large pieces straight into an aligned
  // buffer (the checksum is taken on a second thread while the next piece
  // is read), and compares the contents with the file's checksum.  A file
  // without one is read only with add, and then gets one (in memory; the
  // caller saves).  One result per file, in order.  progress, when given,
  // is told each file read (BeginFile with names[i] when names is given,
  // else the index) and each piece, and its stop request ends the pass
  // between pieces.  kStopped when stopped (results hold the files
  // finished before).
  Status CheckContents(const std::vector<int>& files, bool add, std::vector<ContentResult>* results,
                       TransferProgress* progress = nullptr,
                       const std::vector<std::string>* names = nullptr);

  // ---- Checking ----
  // Checks the mounted store without changing it; empty when sound.  Only
  // what the tree reaches from the root is checked for damage; what is
  // marked in use beyond it is a lost entry (one problem per lost tree,
  // flagged lost) when it holds something to recover, otherwise a leak.
  std::vector<StoreProblem> CheckStore() const;
  // Repairs a store whose problems are leaks and lost entries: the lost
  // trees go, each whole, into a new folder at the root named "Recovered"
  // ("Recovered (2)" and so on when the root shows that name already; a
  // lost entry whose name cannot be stored is named "_unnamed-<index>"),
  // then the record and block maps are recomputed from what the tree
  // reaches (reserved blocks stay reserved) and FreeBytes from the reached
  // files' sizes.  In memory only; the caller saves.  Ok: *records and
  // *blocks say how many were freed; *recovered, when given, is the new
  // folder's index or 0 when nothing was lost.  kDamaged when CheckStore
  // finds damage (or no store is mounted), kNoRoom when no record is free
  // for the folder: then nothing changes.
  Status ReclaimLeaks(int* records, int64_t* blocks, int* recovered = nullptr);

  // ---- State ----
  bool IsOpen() const { return open_ != 0; }
  const std::string& DevicePath() const { return device_path_; }
  int64_t AreaOffset() const { return area_offset_; }
  int64_t SecondValue() const { return second_value_; }
  // Data blocks that lie inside the area, at most the map's 262144: from
  // the area's length (the second value, when not 0) and the size of the
  // drive past the area offset, whichever is smaller.  0 before a mount.
  int64_t AreaBlocks() const { return area_blocks_; }
  // AllocateBlocks hands out only blocks below this one: inside the area,
  // inside Capacity, and never the map's last block.
  int64_t AllocatableBlocks() const { return DataAreaLimit() / kBlockSize; }
  int64_t Capacity() const { return header_.Capacity(); }
  int64_t FreeBytes() const { return header_.FreeBytes(); }
  const StoreHeader& Header() const { return header_; }
  const unsigned char* BlockMap() const { return block_map_.get(); }
  unsigned char* MutableBlockMap() { return block_map_.get(); }
  const unsigned char* RecordMap() const { return record_map_.get(); }
  unsigned char* MutableRecordMap() { return record_map_.get(); }
  // Index must be below kRecordCount.
  const EntryRecord& Record(int index) const { return records_[static_cast<std::size_t>(index)]; }
  const std::u16string& StoreVolumeName() const { return volume_name_; }

  void SetVolumeResolver(VolumeResolver resolver) { resolver_ = std::move(resolver); }
  void SetActivityLog(ActivityLog* log) { activity_log_ = log; }
  Env* env() const { return env_; }
  // The environment later operations open the drive through: a program
  // that holds its disk (DiskHold) hands in the hold's.
  void SetEnv(Env* env) { env_ = env != nullptr ? env : Env::Default(); }

 private:
  Env* env_;
  std::string device_path_;
  int64_t area_offset_ = 0;
  int64_t second_value_ = 0;
  int64_t area_blocks_ = 0;
  unsigned char open_ = 0;

  StoreHeader header_{};
  std::unique_ptr<unsigned char[]> block_map_;
  std::unique_ptr<unsigned char[]> record_map_;
  std::unique_ptr<EntryRecord[]> records_;
  std::unique_ptr<unsigned char[]> transfer_buffer_;
  // What the disk holds of the four regions, as this engine last read or
  // wrote them (see SaveStore and AllocateBlocks).
  StoreHeader disk_header_{};
  std::unique_ptr<unsigned char[]> disk_block_map_;
  std::unique_ptr<unsigned char[]> disk_record_map_;
  std::unique_ptr<EntryRecord[]> disk_records_;

  // The four metadata regions in the order they are read and written.
  struct MetadataRegion {
    int64_t offset;
    int32_t length;
    unsigned char* bytes;
  };
  std::array<MetadataRegion, 4> MetadataRegions();
  // The same regions as the disk holds them (as last read or saved).
  std::array<MetadataRegion, 4> DiskRegions();
  // Moves that a cut save left half done, found and finished by the
  // mount (see StoreProblem::cut_move); reported by CheckStore until a
  // save writes them.
  std::vector<StoreProblem> cut_moves_;
  void FinishCutMoves();
  // Opens the device for one chunked operation, with its bounce buffer,
  // positioned at absolute offset first.
  Status OpenChunked(OpenMode mode, int64_t first, std::unique_ptr<Device>* device,
                     AlignedBuffer* bounce);

  std::u16string volume_name_;
  VolumeResolver resolver_;
  ActivityLog* activity_log_ = nullptr;

  // The import machinery (chunk ring, writer thread) lives in its own
  // class; the engine owns one for the life of the process.
  friend class FileImporter;
  std::unique_ptr<class FileImporter> importer_;

  // ---- Helpers for walks over the untrusted record table ----
  // Valid as a link target: 1 .. kRecordCount - 1.
  static bool InRange(int index) { return index >= 1 && index < kRecordCount; }
  // The entries of folder in list order, each index at most once: the walk
  // stops at a link out of range or at an index already marked in *seen
  // (marking those it lists).  false when the list was cut short that way.
  bool ListChildren(int folder, std::vector<int>* children, std::vector<bool>* seen) const;
  // The end of the data area the files may use, in data-area bytes: the
  // usable blocks of the map, the blocks inside the area and Capacity,
  // whichever ends first.
  int64_t DataAreaLimit() const;
  // True when a file's contents lie inside the data area.
  bool RunInsideDataArea(const EntryRecord& record) const;
  FileImporter* Importer();
  Status AddRecordWith(int parent, EntryRecord* record, int* index, bool allocate);
  // Checks that folder is a folder in use (kRefused) and name can be stored
  // (kName), and puts the name into *record.
  Status NewFileRecord(int folder, const std::string& name, EntryRecord* record);
  // Longest local path the mirror and exports make (PATH_MAX less the NUL).
  static constexpr std::size_t kMaxLocalPath = 4095;
  // Creates a local folder, an existing one being fine; a symbolic link in
  // its place is replaced so nothing below it can leave the parent folder.
  bool MakeLocalFolder(const std::string& path) const;
  // Creates or truncates a local file for writing without following a link
  // (a link is replaced) or opening a device, FIFO or socket (EEXIST).
  // 0 with *file open, or an errno value.
  int CreateLocalFile(const std::string& path, std::unique_ptr<LocalFile>* file) const;
  void BuildFolder(const std::string& local_path, int folder, EntryNode* node,
                   std::vector<bool>* seen);
  void ImportTree(const std::string& local_folder, int folder, TransferReport* report);
  // One export's device handle and piece reader (FileExport.cpp).
  class ExportSource;
  void ExportFileFrom(ExportSource* source, int index, const std::string& destination,
                      const std::u16string& log_value, TransferReport* report);
  void ExportFolderFrom(ExportSource* source, int index, const std::string& destination,
                        const std::u16string& log_value, TransferReport* report);
  // The end of one export: the activity log made durable.
  void FinishExport(TransferReport* report);
  // Unlinks a taken entry from its parent's list (the record keeps its
  // Parent link).  false when it is not found in that list.
  bool UnlinkFromParent(int index);
};

}  // namespace tovek

#endif  // TOVEK_STORE_STORE_ENGINE_H_
