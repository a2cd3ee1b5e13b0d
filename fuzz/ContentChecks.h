// The fuzz target's look at the contents checksums of a hostile store.
#ifndef TOVEK_FUZZ_CONTENT_CHECKS_H_
#define TOVEK_FUZZ_CONTENT_CHECKS_H_

#include <vector>

#include "store/StoreEngine.h"

namespace tovek::fuzz {

// Runs CheckContents over files (any record indexes: taken or not, files or not),
// first only checking, then adding checksums, and checks what must hold
// whatever the 16 bytes say: a file called sound, and a file given a
// checksum, hold bytes whose XXH3-64 is the checksum their record carries;
// HasChecksum agrees with the record.  A failed check aborts.
void RunContentChecks(StoreEngine& engine, const std::vector<int>& files);

}  // namespace tovek::fuzz

#endif  // TOVEK_FUZZ_CONTENT_CHECKS_H_
