/*
 * Stores a growing file in one run of blocks, with the newest bytes held in memory. Append first
 * has Grow secure the blocks, then fills the stage, writing it out when full, or sends large input
 * straight to the device. Bytes below written are on the device and those from written up to
 * length are in the stage, a split that Read and WriteStage both follow. The caller writes the
 * last partial stage with WriteStage before the run is used as a file.
 */
#include "store/RunWriter.h"

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "store/StoreEngine.h"
#include "store/StoreFormat.h"

namespace tovek {

namespace {

// Rounds up: 0 bytes need no block, 1 byte needs one.
int64_t BlocksOf(int64_t bytes) { return (bytes + kBlockSize - 1) / kBlockSize; }

}  // namespace

AlignedBuffer RunWriter::NewStage() {
  return AllocateAligned(static_cast<std::size_t>(kStageSize + kBlockSize));
}

Status RunWriter::Grow(StoreEngine& engine, int64_t end, DataArea* writer, DataArea* reader) {
  const int64_t need = BlocksOf(end);
  if (need <= blocks) return Status::Ok();
  if (need > engine.AllocatableBlocks()) return Status::NoRoom("no run of blocks large enough");
  // In place while the blocks after the run are free.
  if (offset >= 0) {
    const int64_t tail = offset + blocks * kBlockSize;
    // A run of 4 blocks that needs 5 first asks for 4 more, to reach 8, then for just 1.
    for (const int64_t want : {std::max(need, 2 * blocks), need}) {
      if (engine.TakeBlocks(tail, (want - blocks) * kBlockSize).ok()) {
        blocks = want;
        return Status::Ok();
      }
    }
  }
  // Else a run of its own elsewhere, where what it holds so far moves.
  int64_t taken = offset >= 0 ? std::max(need, 2 * blocks) : need;
  int64_t at = 0;
  if (!engine.AllocateBlocks(taken * kBlockSize, &at).ok()) {
    taken = need;
    if (!engine.AllocateBlocks(taken * kBlockSize, &at).ok()) {
      return Status::NoRoom("no run of blocks large enough");
    }
  }
  // Staged bytes need no copy: they go to offset + written later, wherever the run then is. A run
  // with nothing written moves without either device.
  if (written > 0) {
    Status moved = writer && reader ? Status::Ok() : Status::Disk("the drive is not open");
    AlignedBuffer piece = AllocateAligned(static_cast<std::size_t>(kStageSize));
    if (moved.ok() && !piece) moved = PosixError("moving a run", ENOMEM);
    for (int64_t done = 0; moved.ok() && done < written; done += kStageSize) {
      const int64_t n = std::min(kStageSize, written - done);
      moved = reader->Read(offset + done, piece.get(), n);
      if (moved.ok()) moved = writer->Write(at + done, piece.get(), n);
    }
    if (!moved.ok()) {
      // A run the engine handed out fits the map.
      engine.FreeBlocks(taken * kBlockSize, at).IgnoreError();
      return moved;
    }
  }
  // The old blocks go back once the copy is complete, so a failed move leaves the run as it was.
  // Free resets offset and blocks, so the new values must be set after it; it leaves length and
  // written alone, which still describe the moved contents.
  Free(engine);
  offset = at;
  blocks = taken;
  return Status::Ok();
}

Status RunWriter::Append(StoreEngine& engine, const char* buffer, std::size_t size,
                         DataArea* writer, DataArea* reader, std::size_t* taken) {
  *taken = 0;
  // Room for the whole call is secured first, so running out of space takes none of its bytes.
  if (Status s = Grow(engine, length + static_cast<int64_t>(size), writer, reader); !s.ok())
    return s;
  if (!stage) stage = NewStage();
  if (!stage) return PosixError("writing a new file", ENOMEM);
  std::size_t done = 0;
  while (done < size) {
    // A run that already holds bytes without a checksum stays without one, as a sum begun midway
    // would not cover its start.
    if (!sum && length == 0) sum = std::make_unique<ContentHasher>();
    // Whole buffers' worth with nothing buffered go to an image file at
    // once (a block device takes only aligned memory).
    if (length == written && size - done >= static_cast<std::size_t>(kStageSize) &&
        writer->TakesAnyWrite()) {
      // Whole stages go directly: of 2.5 MiB, 2 MiB are written here and the remaining 0.5 MiB is
      // staged on the next round.
      const int64_t n = static_cast<int64_t>(size - done) / kStageSize * kStageSize;
      if (Status s = writer->Write(offset + written, buffer + done, n); !s.ok()) return s;
      if (sum) sum->Update(buffer + done, static_cast<std::size_t>(n));
      length += n;
      written += n;
      done += static_cast<std::size_t>(n);
      *taken = done;
      continue;
    }
    // A full stage is written when more bytes arrive, so an append that exactly fills it leaves it
    // buffered. After this, n below is at least 1 and the loop moves on.
    if (length - written == kStageSize) {
      if (Status s = WriteStage(writer); !s.ok()) return s;
    }
    const int64_t staged = length - written;
    const std::size_t n =
        std::min<std::size_t>(size - done, static_cast<std::size_t>(kStageSize - staged));
    std::memcpy(stage.get() + staged, buffer + done, n);
    if (sum) sum->Update(buffer + done, n);
    length += static_cast<int64_t>(n);
    done += n;
    *taken = done;
  }
  return Status::Ok();
}

Status RunWriter::WriteStage(DataArea* writer) {
  const int64_t staged = length - written;
  if (staged == 0) return Status::Ok();
  if (!writer) return Status::Disk("the drive is not open");
  // Whole sectors, the bytes past the file's end zero; the run is whole
  // blocks, so they stay inside it.
  const int64_t unit = writer->WriteUnit();
  // With a unit of 512, 1000 staged bytes become 1024, the last 24 zero.
  const int64_t padded = (staged + unit - 1) / unit * unit;
  std::memset(stage.get() + staged, 0, static_cast<std::size_t>(padded - staged));
  if (Status s = writer->Write(offset + written, stage.get(), padded); !s.ok()) return s;
  // Moved forward after a successful write, so on failure the bytes still count as staged and can
  // be written again.
  written = length;
  return Status::Ok();
}

Status RunWriter::Read(int64_t at, char* buffer, std::size_t size, DataArea* reader,
                       int64_t* got) const {
  *got = 0;
  if (at < 0) return Status::Refused("a read before the file's start");
  if (at >= length) return Status::Ok();
  const int64_t n = std::min<int64_t>(static_cast<int64_t>(size), length - at);
  int64_t done = 0;
  if (at < written) {
    // The range may straddle both places: with 1000 bytes written and 1100 appended, 100 bytes
    // from 950 take 50 from the device and 50 from the start of the stage.
    done = std::min<int64_t>(n, written - at);
    if (!reader) return Status::Disk("the drive is not open");
    if (Status s = reader->Read(offset + at, buffer, done); !s.ok()) return s;
  }
  if (done < n) {
    std::memcpy(buffer + done, stage.get() + (at + done - written),
                static_cast<std::size_t>(n - done));
  }
  *got = n;
  return Status::Ok();
}

void RunWriter::Trim(StoreEngine& engine, int64_t size) {
  const int64_t used = BlocksOf(size);
  if (used == 0) {
    Free(engine);
    return;
  }
  if (blocks > used) {
    // Part of a run the engine handed out: it fits the map.
    engine.FreeBlocks((blocks - used) * kBlockSize, offset + used * kBlockSize).IgnoreError();
    blocks = used;
  }
}

void RunWriter::Free(StoreEngine& engine) {
  // A run the engine handed out fits the map.
  if (offset >= 0 && blocks > 0) engine.FreeBlocks(blocks * kBlockSize, offset).IgnoreError();
  offset = -1;
  blocks = 0;
}

}  // namespace tovek
