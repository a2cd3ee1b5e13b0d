// FileImporter: the import of local files into the data area.  The calling
// thread reads a file in 128 KiB chunks into a ring of 20 slots; one writer
// thread per file gathers the chunks into 1 MiB writes at the file's run of
// blocks.  The two threads wait on each other with condition variables, so
// neither ever sleeps longer than it must.
#ifndef TOVEK_STORE_FILE_IMPORTER_H_
#define TOVEK_STORE_FILE_IMPORTER_H_

#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "platform/Device.h"

namespace tovek {

class StoreEngine;
struct EntryRecord;
struct TransferReport;

// One queued piece of a local file.
struct ChunkSlot {
  std::unique_ptr<unsigned char[]> data;  // kChunkSize bytes
  int32_t length = 0;                     // valid bytes
  unsigned char last = 0;                 // kLastChunk for the file's last chunk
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

  explicit FileImporter(StoreEngine* engine);
  ~FileImporter();
  FileImporter(const FileImporter&) = delete;
  FileImporter& operator=(const FileImporter&) = delete;

  // The kind-1 half of AddEntry: record already carries the stored name.
  // 0 imported (*index set), -1 failed: no record is left behind and the
  // engine's LastError says why.
  int ImportFile(int parent, const std::string& local_path, EntryRecord* record,
                 int* index);

  // While a batch is open, writers skip their per-file flush; EndBatch
  // flushes the device once, before the caller saves the metadata.  When
  // that flush fails the batch's files are removed again (they may not have
  // reached the disk) and EndBatch gives false.  Batches nest.
  void BeginBatch();
  bool EndBatch(TransferReport* report);

  // ---- The machinery, public for tests ----
  // Opens the device for the writer at the absolute offset of data_offset.
  // 0 or an errno.
  int OpenDataWrite(int64_t data_offset);
  // Resets the ring and starts WriterThread.  0 or an errno.
  int StartWriter();
  // Waits for a free slot and gives it; null when the writer has failed.
  ChunkSlot* FreeSlot();
  // Publishes the slot FreeSlot gave, holding length bytes.
  void QueueChunk(int32_t length, bool last);
  // Tells the writer to stop without writing what is still queued.
  void AbortWriter();
  // Waits for the writer's end: 0, or the errno of its failed write/flush.
  int JoinWriter();

  // Makes the next count writer starts fail as if the system refused the
  // thread, so tests can reach that path.
  static void FailThreadStartsForTesting(int count);

 private:
  void WriterThread();
  // Takes the next chunk into the gather buffer at *gathered; false when
  // the import was aborted.
  bool TakeChunk(unsigned char* gather, int32_t* gathered, bool* last);
  bool EnsureRing();
  int64_t WriteUnit() const;

  StoreEngine* engine_;
  ChunkRing ring_;
  // The writer's gather buffer, kept with the ring for the next file;
  // aligned for O_DIRECT on block devices.
  AlignedBuffer gather_;
  bool ring_ready_ = false;

  std::mutex mu_;
  std::condition_variable not_full_;
  std::condition_variable not_empty_;
  bool abort_ = false;         // producer gave up; writer stops
  int writer_error_ = 0;       // writer's failure, 0 while sound
  bool writer_failed_ = false;

  std::unique_ptr<Device> writer_device_;
  int64_t write_unit_ = 512;   // the device's sector, at least 512
  std::thread writer_;
  bool flush_each_file_ = true;

  int batch_depth_ = 0;
  struct BatchFile {
    int index;
    std::string local_path;
  };
  std::vector<BatchFile> batch_files_;  // imported in the open batch, with contents
};

}  // namespace tovek

#endif  // TOVEK_STORE_FILE_IMPORTER_H_
