/*
 * Formats an area on an in-memory drive and reads stretches of that area back, both measured from
 * the area's own start.
 */
#include "tests/store/support/MemoryStore.h"

#include "store/StoreFormatter.h"

namespace tovek::testing {

Status MakeFormattedDrive(TestEnv* env, int64_t area_offset, int64_t area_bytes, int64_t sector) {
  env->AddDrive(kDrive, area_offset + area_bytes, 0xEE);
  env->SetSectorSize(kDrive, sector);
  FormatOptions options;
  options.area_offset = area_offset;
  Status rc = FormatArea(env, kDrive, options);
  // Dropping the formatter's own transfers lets a test count just those it causes later.
  env->ClearLog();
  return rc;
}

std::vector<unsigned char> AreaBytes(TestEnv* env, int64_t area_offset, int64_t from,
                                     int64_t length) {
  auto& bytes = env->Bytes(kDrive);
  auto begin = bytes.begin() + area_offset + from;
  return {begin, begin + length};
}

}  // namespace tovek::testing
