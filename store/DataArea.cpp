/*
 * Moves bytes between callers and a store's data area, adding a fixed base to turn area offsets
 * into drive offsets. Reads and writes are checked against the area's end, then seek and transfer
 * on one device handle. An image file takes a request as it is; a block device needs whole
 * sectors, so Read and Patch widen the range while Write demands it of its caller. The handle's
 * position and the bounce buffer are shared, so calls on one object must not overlap.
 */
#include "store/DataArea.h"

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "store/StoreEngine.h"
#include "store/StoreFormat.h"

namespace tovek {

Status DataArea::Open(const StoreEngine& engine, OpenMode mode, std::unique_ptr<DataArea>* area) {
  // A failed open leaves the caller with null, not an earlier area.
  area->reset();
  if (!engine.IsOpen()) return Status::Refused("no store is mounted");
  std::unique_ptr<Device> device;
  if (int err = engine.env()->Open(engine.DevicePath(), mode, &device); err != 0) {
    return PosixError("opening " + engine.DevicePath(), err);
  }
  area->reset(new DataArea(std::move(device), engine.AreaOffset() + kDataAreaOffset,
                           engine.AllocatableBlocks() * kBlockSize));
  return Status::Ok();
}

// device_ must stay declared before unit_, whose value is asked of it. The floor of 512 also keeps
// divisions by unit_ from dividing by zero.
DataArea::DataArea(std::unique_ptr<Device> device, int64_t base, int64_t limit)
    : device_(std::move(device)),
      base_(base),
      limit_(limit),
      unit_(std::max<int64_t>(512, device_->SectorSize())) {}

// Subtracting from limit_ avoids the overflow data_offset + length could cause. With limit_ 4096,
// 1000 bytes at 3500 fail because only 596 remain, while zero bytes at 4096 pass.
bool DataArea::Inside(int64_t data_offset, int64_t length) const {
  return data_offset >= 0 && length >= 0 && data_offset <= limit_ && length <= limit_ - data_offset;
}

Status DataArea::Seek(int64_t data_offset) {
  if (int err = device_->Seek(base_ + data_offset, SeekFrom::kBegin, nullptr); err != 0) {
    return PosixError("seeking in the store's data area", err);
  }
  return Status::Ok();
}

Status DataArea::Read(int64_t data_offset, void* buffer, int64_t length) {
  if (!Inside(data_offset, length)) return Status::Damaged("a read past the store's data area");
  int64_t got = 0;
  if (TakesAnyWrite()) {
    if (Status s = Seek(data_offset); !s.ok()) return s;
    if (int err = device_->Read(buffer, length, &got); err != 0) {
      return PosixError("reading the store's data area", err);
    }
    return got == length ? Status::Ok() : Status::Disk("reading the store's data area: cut short");
  }
  // A block device takes whole sectors into an aligned buffer.
  const int64_t first = data_offset / unit_ * unit_;
  // With unit_ 512, 400 bytes at 700 give first 512 and span 1024.
  const int64_t span = (data_offset + length - first + unit_ - 1) / unit_ * unit_;
  if (span > bounce_size_) {
    bounce_size_ = std::max<int64_t>(span, int64_t{2} << 20);
    bounce_ = AllocateAligned(static_cast<std::size_t>(bounce_size_));
    if (!bounce_) {
      // Zero makes the next call allocate again instead of reading into a null buffer.
      bounce_size_ = 0;
      return PosixError("reading the store's data area", ENOMEM);
    }
  }
  if (Status s = Seek(first); !s.ok()) return s;
  if (int err = device_->Read(bounce_.get(), span, &got); err != 0) {
    return PosixError("reading the store's data area", err);
  }
  // A short read is accepted once it covers the requested bytes: 588 of the 1024 in the example
  // above.
  if (got < data_offset - first + length) {
    return Status::Disk("reading the store's data area: cut short");
  }
  std::memcpy(buffer, bounce_.get() + (data_offset - first), static_cast<std::size_t>(length));
  return Status::Ok();
}

Status DataArea::Write(int64_t data_offset, const void* buffer, int64_t length) {
  if (!Inside(data_offset, length)) return Status::Damaged("a write past the store's data area");
  if (!TakesAnyWrite() && ((base_ + data_offset) % unit_ != 0 || length % unit_ != 0)) {
    return Status::Failure(FailureKind::kOther, "a write of part of a sector");
  }
  if (Status s = Seek(data_offset); !s.ok()) return s;
  int64_t put = 0;
  if (int err = device_->Write(buffer, length, &put); err != 0) {
    return PosixError("writing the store's data area", err);
  }
  return put == length ? Status::Ok() : Status::Disk("writing the store's data area: cut short");
}

Status DataArea::Patch(int64_t data_offset, const void* buffer, int64_t length) {
  if (TakesAnyWrite()) return Write(data_offset, buffer, length);
  if (!Inside(data_offset, length)) return Status::Damaged("a write past the store's data area");
  const int64_t first = (base_ + data_offset) / unit_ * unit_ - base_;
  const int64_t span = (data_offset + length - first + unit_ - 1) / unit_ * unit_;
  AlignedBuffer sectors = AllocateAligned(static_cast<std::size_t>(span));
  if (!sectors) return PosixError("writing the store's data area", ENOMEM);
  int64_t got = 0;
  if (Status s = Seek(first); !s.ok()) return s;
  if (int err = device_->Read(sectors.get(), span, &got); err != 0) {
    return PosixError("reading the store's data area", err);
  }
  // Stricter than Read, because the whole span is written back and bytes that never arrived would
  // replace stored ones.
  if (got != span) return Status::Disk("reading the store's data area: cut short");
  std::memcpy(sectors.get() + (data_offset - first), buffer, static_cast<std::size_t>(length));
  // Write seeks again, as the read moved the position, and checks the widened range against the
  // limit.
  return Write(first, sectors.get(), span);
}

Status DataArea::Flush() {
  if (int err = device_->Flush(); err != 0) return PosixError("flushing the store's drive", err);
  return Status::Ok();
}

void DataArea::WillRead(int64_t data_offset, int64_t length) {
  // Only the start is checked; one outside the area drops the request silently.
  if (Inside(data_offset, 0)) device_->WillRead(base_ + data_offset, length);
}

}  // namespace tovek
