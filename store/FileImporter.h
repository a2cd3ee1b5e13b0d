// FileImporter: the import of local files into the data area.  The calling
// thread reads a file in 128 KiB chunks into a ring of 20 slots; a writer
// thread gathers the chunks into 1 MiB writes at the file's run of blocks.
// The two threads wait on each other with condition variables, so neither
// ever sleeps longer than it must.  A single import has a writer of its
// own; a folder import keeps one writer for all its files, since starting
// a thread costs more than writing a small file.
#ifndef TOVEK_STORE_FILE_IMPORTER_H_
#define TOVEK_STORE_FILE_IMPORTER_H_

#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "platform/Device.h"
#include "store/ContentSum.h"
#include "store/Status.h"

namespace tovek {

class StoreEngine;
class TransferProgress;
struct EntryRecord;
struct TransferReport;

// One queued piece of a local file.
struct ChunkSlot {
  std::unique_ptr<unsigned char[]> data;  // kChunkSize bytes
  int32_t length = 0;                     // valid bytes
  unsigned char last = 0;                 // kLastChunk for the file's last chunk
  // The first chunk of a file carries the file's absolute device offset,
  // the others -1; a folder import queues file after file without waiting.
  int64_t seek = -1;
  int tag = 0;          // the file's number within the importer
  bool cancel = false;  // the producer gave the file up: drop what it sent
};

// Empty when producer == consumer, full when producer + 1 == consumer
// (modulo the slot count): at most kSlots - 1 chunks wait at a time.
struct ChunkRing {
  static constexpr int kSlots = 20;
  static constexpr int32_t kChunkSize = 131072;
  static constexpr unsigned char kLastChunk = 2;

  ChunkSlot slots[kSlots];
  uint8_t producer = 0;
  uint8_t consumer = 0;

  bool Empty() const { return producer == consumer; }
  bool Full() const { return (producer + 1) % kSlots == consumer; }
};

class FileImporter {
 public:
  // Bytes gathered before one write to the device.
  static constexpr int32_t kGatherSize = 1048576;
  // Chunks a batch queues before it wakes the writer; below the ring's
  // capacity, so the producer never waits on a full ring it did not signal.
  static constexpr int kWakeAfter = 8;
  // A batch hands what it wrote to Device::StartWriteback in ranges of at
  // most this many bytes (or one gathered write), so the drive works while
  // the next files are read and the batch's one flush finds little left.
  // Smaller ranges cost more calls; larger ones leave the drive idle longer
  // (1000 files of 4 KiB went fastest at 256 KiB to 1 MiB).
  static constexpr int64_t kWritebackSpan = 262144;

  explicit FileImporter(StoreEngine* engine);
  ~FileImporter();
  FileImporter(const FileImporter&) = delete;
  FileImporter& operator=(const FileImporter&) = delete;

  // The engine's ImportFile: record already carries the stored name.  Ok
  // imported (*index set); on a failure no record is left behind.  Inside
  // a batch a failed device write is found only by EndBatch, which then
  // removes the record.  progress, when given, is told the file and its
  // bytes, and its stop request ends the file between chunks (undone like
  // a failure, kStopped, LastFailureStopped true).
  Status ImportFile(int parent, const std::string& local_path, EntryRecord* record, int* index,
                    TransferProgress* progress = nullptr);
  // Whether the stop request ended the last failed ImportFile.
  bool LastFailureStopped() const { return last_failure_stopped_; }
  // Whether a write of the running batch has failed: the disk is failing,
  // so a folder import goes no further.
  bool BatchWriteFailed();

  // A batch (a folder import) keeps one writer thread and one device handle
  // for all its files, does not wait for each file's writes, and flushes
  // once: EndBatch waits for the last write, flushes the device, and removes
  // again every file whose writes or that flush failed (reporting them),
  // all before the caller saves the metadata.  kDisk when any file was
  // removed.  Batches nest.
  void BeginBatch();
  Status EndBatch(TransferReport* report);

  // ---- The machinery, public for tests ----
  // Opens the device for the writer (a batch keeps it open) and gives the
  // absolute offset of data_offset in *absolute.  0 or an errno.
  int OpenDataWrite(int64_t data_offset, int64_t* absolute);
  // Starts WriterThread with a reset ring unless it runs.  0 or an errno.
  int StartWriter();
  // Waits for a free slot and gives it; null when the writer has given up
  // file tag (its write failed).
  ChunkSlot* FreeSlot(int tag);
  // Publishes the slot FreeSlot gave.
  void QueueChunk(int32_t length, bool last, int64_t seek, int tag);
  // Tells the writer to drop file tag; waits for room, never fails.
  void CancelFile(int tag);
  // Waits until the writer is done with file tag: 0, or the errno of its
  // failed write or flush.
  int WaitForFile(int tag);
  // Ends the writer thread once the ring is drained (or at once, abort).
  void StopWriter(bool abort);

  // Makes the next count writer starts fail as if the system refused the
  // thread, so tests can reach that path.
  static void FailThreadStartsForTesting(int count);

 private:
  void WriterThread();
  // Writes the gathered bytes rounded up to whole sectors; 0 or an errno.
  int WriteGathered(int32_t gathered);
  bool EnsureRing();

  StoreEngine* engine_;
  ChunkRing ring_;
  // The writer's gather buffer, kept with the ring for the next file;
  // aligned for O_DIRECT on block devices.
  AlignedBuffer gather_;
  bool ring_ready_ = false;

  std::mutex mu_;
  std::condition_variable not_full_;
  std::condition_variable not_empty_;
  std::condition_variable done_;               // the writer finished a file
  bool quit_ = false;                          // end once the ring is drained
  bool abort_ = false;                         // end now
  int failed_tag_ = 0;                         // last file whose write failed
  int done_tag_ = 0;                           // last file the writer finished
  std::vector<std::pair<int, int>> failures_;  // (tag, errno) per failed file

  std::unique_ptr<Device> writer_device_;  // used by the writer thread only while it runs
  int64_t write_unit_ = 512;               // the device's sector, at least 512
  std::thread writer_;
  bool flush_each_file_ = true;
  // A batch's written range not yet handed to StartWriteback (writer only).
  int64_t writeback_start_ = 0;
  int64_t writeback_end_ = 0;
  int next_tag_ = 0;

  bool last_failure_stopped_ = false;
  ContentHasher hasher_;  // of the file being read

  int batch_depth_ = 0;
  struct BatchFile {
    int index;
    int tag;
    std::string local_path;
  };
  std::vector<BatchFile> batch_files_;  // imported in the open batch, with contents
};

}  // namespace tovek

#endif  // TOVEK_STORE_FILE_IMPORTER_H_
