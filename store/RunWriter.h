// RunWriter: a new file's contents written from its start onwards straight
// into one run of free blocks that grows with it, through a buffer of
// kStageSize bytes.  The run grows in place while the blocks after it are
// free (taking twice what it holds, so it grows in few steps; Trim gives
// back what the file does not need), and moves once, with what it holds,
// when it meets a taken block.  The blocks are taken from the engine's
// allocator at once; the file gets its record only when its caller hands
// the run over (StoreEngine::AddFileOnRun), after the last Flush, so a cut
// before then leaves at worst blocks marked in use that no entry reaches.
#ifndef TOVEK_STORE_RUN_WRITER_H_
#define TOVEK_STORE_RUN_WRITER_H_

#include <cstddef>
#include <cstdint>
#include <memory>

#include "platform/Device.h"
#include "store/ContentSum.h"
#include "store/DataArea.h"
#include "store/Status.h"

namespace tovek {

class StoreEngine;

struct RunWriter {
  static constexpr int64_t kStageSize = int64_t{1} << 20;

  int64_t offset = -1;  // the run's data-area offset, -1 before its first block
  int64_t blocks = 0;   // blocks taken for it
  int64_t length = 0;   // bytes appended
  int64_t written = 0;  // of which on the device; the rest are in stage
  // kStageSize bytes and a block more, for the zeros that pad the last
  // write to whole sectors (a sector is at most a block).
  AlignedBuffer stage;
  // The checksum of the bytes appended since the first (null when the run
  // holds contents that were not appended from the start).
  std::unique_ptr<ContentHasher> sum;

  static AlignedBuffer NewStage();
  // Makes the run hold end bytes: ok, no room, or a failure moving what it
  // holds (read through reader, written through writer; then nothing
  // changed).
  Status Grow(StoreEngine& engine, int64_t end, DataArea* writer, DataArea* reader);
  // Appends size bytes: *taken says how many were taken, all of them when
  // ok.  A full buffer is written before more is taken, so a failure takes
  // nothing of this call's bytes past *taken and loses none before them.
  Status Append(StoreEngine& engine, const char* buffer, std::size_t size, DataArea* writer,
                DataArea* reader, std::size_t* taken);
  // Writes the buffered bytes at their place in the run.
  Status WriteStage(DataArea* writer);
  // Up to size bytes at offset of what was appended into buffer (*got of
  // them; 0 at or past the end).
  Status Read(int64_t at, char* buffer, std::size_t size, DataArea* reader, int64_t* got) const;
  // Gives back the blocks past the first size bytes (all of them at 0).
  void Trim(StoreEngine& engine, int64_t size);
  // Gives back every block and forgets the run.
  void Free(StoreEngine& engine);
};

}  // namespace tovek

#endif  // TOVEK_STORE_RUN_WRITER_H_
