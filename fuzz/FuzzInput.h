// The compact form of a fuzzed store, shared by the store targets and the
// seed maker.  An input is a fixed head and a list of record patches:
//
//   head (48 bytes)   data blocks of the area, target flags, header
//                     deltas, two block map bytes, five changes to make
//   patch (48 bytes)  one record: its index anywhere in the table, its
//                     record map byte, the fields the engine reads and ten
//                     name units
//
// Expand() lays the input over a formatted area on an in-memory drive:
// 4 MiB of metadata and 0 to 128 data blocks (an area of 4 to 8 MiB), the
// data blocks holding a pattern so that file contents can be checked.
// Only what the input touches is written, and Restore() puts back only
// that and what the engine wrote since: a run costs what its input and its
// writes cost, not what the area holds.
#ifndef TOVEK_FUZZ_FUZZ_INPUT_H_
#define TOVEK_FUZZ_FUZZ_INPUT_H_

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "platform/TestEnv.h"
#include "store/StoreEngine.h"
#include "store/StoreFormat.h"

namespace tovek::fuzz {

// The drive: a prefix, the largest area, and a tail standing for whatever
// follows the area on a real drive.
inline const std::string kDrivePath = "/dev/fuzz0";
inline constexpr int64_t kAreaOffset = 4096;
inline constexpr int64_t kMaxDataBlocks = 128;
inline constexpr int64_t kTailBytes = 65536;
inline constexpr int64_t kDriveBytes =
    kAreaOffset + kDataAreaOffset + kMaxDataBlocks * kBlockSize + kTailBytes;
inline constexpr unsigned char kOutsideFill = 0x77;

// The changes a store target may make, one per Change slot.
enum ChangeKind : uint8_t {
  kChangeNone = 0,
  kChangeMkdir,   // a: folder
  kChangeImport,  // a: folder, b: which local file
  kChangeRename,  // a: entry, b: which name
  kChangeMove,    // a: entry, b: destination folder
  kChangeDelete,  // a: entry
  kChangeKinds
};

#pragma pack(push, 1)
struct Change {
  uint8_t kind;  // ChangeKind, modulo kChangeKinds
  uint8_t a;     // entry arguments: the index of patch a, or the root
  uint8_t b;
  uint8_t c;
};
struct InputHead {
  uint8_t data_blocks;  // modulo kMaxDataBlocks + 1
  uint8_t flags;        // the target's own (see each target)
  uint8_t unused[2];
  int64_t capacity_delta;  // added to the formatted capacity
  int64_t free_delta;      // free bytes: capacity + free_delta
  struct {
    uint16_t block;
    uint8_t value;
    uint8_t apply;  // odd: block map byte `block` is set to `value`
  } map_bytes[2];
  Change changes[5];
};
// Record patch flags.
inline constexpr uint8_t kPatchNameUnterminated = 1;  // name fills all 100 units
inline constexpr uint8_t kPatchRunUnmarked = 2;       // its blocks are not marked in use
inline constexpr uint8_t kPatchChecksum = 4;    // a checksum with the right tag, hash from the name
inline constexpr uint8_t kPatchOddVersion = 8;  // with kPatchChecksum: version byte from the name
inline constexpr uint8_t kPatchMoveMark = 16;   // the move mark at 222: name[9]
struct RecordPatch {
  uint16_t index;    // modulo kRecordCount
  uint8_t map_byte;  // the record map byte, xor 1 (so 0 means taken)
  uint8_t flags;
  char16_t name[10];
  uint16_t kind;
  int16_t parent;
  int16_t first_child;
  int16_t next_sibling;
  int64_t data_offset;
  int64_t size;
};
#pragma pack(pop)
static_assert(sizeof(InputHead) == 48);
static_assert(sizeof(RecordPatch) == 48);
inline constexpr std::size_t kMaxPatches = 64;
inline constexpr std::size_t kMaxInputBytes = sizeof(InputHead) + kMaxPatches * sizeof(RecordPatch);

// An input read back into its parts; a short input reads as zeros.
struct StoreInput {
  InputHead head{};
  std::vector<RecordPatch> patches;

  static StoreInput Parse(const uint8_t* data, std::size_t size);
  std::vector<uint8_t> Bytes() const;
  int64_t DataBlocks() const { return head.data_blocks % (kMaxDataBlocks + 1); }
  int64_t AreaBytes() const { return kDataAreaOffset + DataBlocks() * kBlockSize; }
  // The entry a change argument names: patch n's index, else the root.
  int EntryFor(uint8_t n) const;
};

// The drive every target works on.
class FuzzDrive {
 public:
  FuzzDrive();
  TestEnv& env() { return env_; }
  const std::vector<unsigned char>& Fresh() const { return fresh_; }
  std::vector<unsigned char>& Bytes() { return *bytes_; }

  // Lays the input over the formatted area (after Restore).
  void Expand(const StoreInput& input);
  // Puts back every byte Expand or a write of the engine changed, and
  // forgets the transfers.
  void Restore();
  // Makes kept->engine stand for the drive as it is now, as a new mount
  // would read it.  When the engine was mounted with this area length and
  // holds this header, only the records and map bytes that may differ are
  // brought over (through the engine's setters): what the input it stood
  // for touched and the engine's code wrote then, and what this input
  // touched and the engine's code wrote since the last Restore.  Otherwise
  // it mounts.  The engine's picture of the disk is then left as that
  // mount read it, so only code that does not save may use an engine kept
  // this way.  False when the mount failed.
  bool Bring(struct KeptEngine* kept, int64_t area_bytes);
  // True when every metadata byte of the engine's memory equals the drive.
  bool EngineMatches(const StoreEngine& engine) const;
  // The first write that changed a byte outside [kAreaOffset, area end),
  // as (offset, length); (-1, 0) when none did.
  std::pair<int64_t, int64_t> WriteOutside(int64_t area_bytes) const;

 private:
  void Touch(int64_t offset, int64_t length) { touched_.emplace_back(offset, length); }

  TestEnv env_;
  std::vector<unsigned char>* bytes_;
  std::vector<unsigned char> fresh_;
  std::vector<std::pair<int64_t, int64_t>> touched_;
  // touched_ and the ranges written since the last Restore.
  std::vector<std::pair<int64_t, int64_t>> Changed() const;
};

// A store engine kept mounted on the FuzzDrive across runs (see Bring).
struct KeptEngine {
  explicit KeptEngine(Env* env) : engine(env) {}
  StoreEngine engine;
  // What may differ from the formatted drive in what it stands for (see
  // Bring); a changed memory (a reclaim) sets stale.
  std::vector<std::pair<int64_t, int64_t>> ranges;
  bool stale = true;
  int64_t mounts = 0;  // how often Bring had to mount
};

// Reports a failed check and aborts: libFuzzer keeps the input.
[[noreturn]] void Fail(const std::string& what);
// Every entry a walk of the folder lists from the root reaches, the root
// first; each once (Children ends a damaged list).
std::vector<int> ReachableEntries(const StoreEngine& engine);
// The problems, one a line, for a failure's message.
std::string Describe(const std::vector<StoreProblem>& problems);

// Kept engines, at most one per area length and header: For gives the one
// that matches the drive's, else a new one or the one used longest ago
// (to be mounted by Bring).
class EngineCache {
 public:
  explicit EngineCache(std::size_t size) : size_(size) {}
  KeptEngine* For(FuzzDrive* drive, int64_t area_bytes);
  int64_t Mounts() const;

 private:
  std::size_t size_;
  std::vector<std::unique_ptr<KeptEngine>> engines_;
  std::vector<int64_t> last_use_;
  int64_t uses_ = 0;
};

// The pattern byte of the data area's absolute drive position p.
inline unsigned char PatternAt(int64_t p) {
  return static_cast<unsigned char>((p >> 9) * 131 + (p & 511) * 7 + 1);
}

}  // namespace tovek::fuzz

#endif  // TOVEK_FUZZ_FUZZ_INPUT_H_
