// A formatted private area on an in-memory drive, for engine tests.
#ifndef TOVEK_TESTS_STORE_SUPPORT_MEMORY_STORE_H_
#define TOVEK_TESTS_STORE_SUPPORT_MEMORY_STORE_H_

#include <string>
#include <vector>

#include "platform/TestEnv.h"
#include "store/StoreEngine.h"

namespace tovek::testing {

inline const std::string kDrive = "/dev/test0";

// Makes a drive of area_offset + area_bytes bytes (the bytes in front of the
// area filled with 0xEE so tests can see they stay), formats the area and
// clears the transfer log.  Returns the formatter's result.
Status MakeFormattedDrive(TestEnv* env, int64_t area_offset, int64_t area_bytes,
                          int64_t sector = 0);

// The area's bytes [from, from + length) as stored on the test drive.
std::vector<unsigned char> AreaBytes(TestEnv* env, int64_t area_offset, int64_t from,
                                     int64_t length);

}  // namespace tovek::testing

#endif  // TOVEK_TESTS_STORE_SUPPORT_MEMORY_STORE_H_
