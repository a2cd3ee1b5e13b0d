/*
 * Checks the engine's content checking against an independent reading of the same files, and
 * aborts the process on a contradiction. A read-only pass runs first, then one that may add
 * checksums. After each, every result is compared with the stored checksum and, where the file can
 * be read, with one computed afresh from its bytes.
 */
#include "fuzz/ContentChecks.h"

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "store/ContentSum.h"

namespace tovek::fuzz {

namespace {

// Aborting makes the fuzzer record the current input as a crash.
void Fail(const std::string& what) {
  std::fprintf(stderr, "store_fuzzer: %s\n", what.c_str());
  std::abort();
}

// The checksum of a file's bytes read through ReadFileTail; false when
// they cannot be read.
bool ReadSum(StoreEngine& engine, int index, uint64_t* sum) {
  const int64_t size = engine.Record(index).Size;
  ContentHasher hasher;
  for (int64_t at = 0; at < size; at += kChunk256K) {
    // The last chunk is cut to what remains; an empty file skips the loop and yields the digest of
    // no bytes.
    const auto n = static_cast<int32_t>(std::min<int64_t>(kChunk256K, size - at));
    if (!engine.ReadFileTail(index, at, n).ok()) return false;
    hasher.Update(engine.TransferBuffer(), static_cast<std::size_t>(n));
  }
  *sum = hasher.Digest();
  return true;
}

void CheckResults(StoreEngine& engine, const std::vector<ContentResult>& results, bool add) {
  for (const ContentResult& r : results) {
    uint64_t stored = 0;
    const bool has = StoredSum(engine.Record(r.index), &stored);
    if (engine.HasChecksum(r.index) && !has) Fail("HasChecksum without a checksum");
    if (r.state == ContentState::kSound || r.added) {
      uint64_t read = 0;
      if (!has) Fail("record " + std::to_string(r.index) + " called sound without a checksum");
      // An unreadable file is no contradiction, so only a completed read is compared.
      if (ReadSum(engine, r.index, &read) && read != stored) {
        Fail("record " + std::to_string(r.index) +
             (r.added ? " was given a checksum of other bytes" : " was called sound wrongly"));
      }
    }
    if (r.added && !add) Fail("a checksum was added by a check");
  }
}

}  // namespace

void RunContentChecks(StoreEngine& engine, const std::vector<int>& files) {
  std::vector<ContentResult> results;
  // Nothing asks these passes to stop; what each file gave is in results.
  engine.CheckContents(files, false, &results).IgnoreError();
  if (results.size() != files.size()) Fail("CheckContents left files out");
  CheckResults(engine, results, false);
  // Cleared so that the second pass is judged on its own results.
  results.clear();
  engine.CheckContents(files, true, &results).IgnoreError();
  CheckResults(engine, results, true);
}

}  // namespace tovek::fuzz
