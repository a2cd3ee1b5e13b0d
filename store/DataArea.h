// DataArea: one open handle on a mounted store's data area, addressed by
// data-area offsets (what a record's DataOffset holds), for callers that
// move file contents themselves (the mount).  Only the engine's drive is
// opened, through its Env; every transfer stays inside the blocks the
// allocator may hand out, so nothing is read or written outside the area.
#ifndef TOVEK_STORE_DATA_AREA_H_
#define TOVEK_STORE_DATA_AREA_H_

#include <cstdint>
#include <memory>

#include "platform/Device.h"
#include "store/Status.h"

namespace tovek {

class StoreEngine;

class DataArea {
 public:
  // Opens the drive of the mounted store for reading or for reading and
  // writing.
  static Status Open(const StoreEngine& engine, OpenMode mode, std::unique_ptr<DataArea>* area);

  // length bytes at data_offset, exactly, into buffer (a block device
  // through an aligned bounce buffer).
  Status Read(int64_t data_offset, void* buffer, int64_t length);
  // Writes length bytes at data_offset as they are: on a block device
  // data_offset and length are whole sectors (WriteUnit) and buffer is
  // aligned memory (AllocateAligned).
  Status Write(int64_t data_offset, const void* buffer, int64_t length);
  // Writes length bytes at any data_offset: on a block device the sectors
  // around them are read, changed and written back.
  Status Patch(int64_t data_offset, const void* buffer, int64_t length);
  Status Flush();
  // Asks the page cache to read [data_offset, data_offset + length) ahead.
  void WillRead(int64_t data_offset, int64_t length);
  // The unit Write takes on a block device: its sector, at least 512.
  int64_t WriteUnit() const { return unit_; }
  // True when Write may take any offset, length and memory.
  bool TakesAnyWrite() const { return !device_->IsBlockDevice(); }

 private:
  DataArea(std::unique_ptr<Device> device, int64_t base, int64_t limit);
  // True when [data_offset, data_offset + length) lies inside the blocks
  // files may use.
  bool Inside(int64_t data_offset, int64_t length) const;
  Status Seek(int64_t data_offset);

  std::unique_ptr<Device> device_;
  int64_t base_;   // the drive offset of data-area offset 0
  int64_t limit_;  // the end of the blocks files may use
  int64_t unit_;
  AlignedBuffer bounce_;
  int64_t bounce_size_ = 0;
};

}  // namespace tovek

#endif  // TOVEK_STORE_DATA_AREA_H_
