/*
 * Checks that a Status keeps its kind and message apart from success, and that PosixError picks a
 * kind from errno, with the caller's kind as the fallback.
 */
#include "store/Status.h"

#include <cerrno>

#include <gtest/gtest.h>

namespace tovek {
namespace {

TEST(StatusTest, OkCarriesNoKindNorMessage) {
  Status s;
  EXPECT_TRUE(s.ok());
  EXPECT_FALSE(s.Is(FailureKind::kOther));
  EXPECT_EQ(s.ToString(), "ok");
}

TEST(StatusTest, AFailureKeepsItsKindAndMessage) {
  Status s = Status::NoRoom("no run of 3 blocks");
  EXPECT_FALSE(s.ok());
  EXPECT_TRUE(s.Is(FailureKind::kNoRoom));
  EXPECT_EQ(s.ToString(), "no run of 3 blocks");
  // With an empty message the text falls back to a word for the kind.
  EXPECT_EQ(Status::Failure(FailureKind::kStopped, "").ToString(), "stopped");
}

TEST(StatusTest, PosixErrorGivesTheKindThatErrnoMeans) {
  struct Case {
    int error;
    FailureKind io_kind;
    FailureKind want;
  };
  const Case cases[] = {
      {ENOENT, FailureKind::kDisk, FailureKind::kNotFound},
      {EEXIST, FailureKind::kLocalWrite, FailureKind::kExists},
      {ENOSPC, FailureKind::kLocalWrite, FailureKind::kNoRoom},
      {ENAMETOOLONG, FailureKind::kDisk, FailureKind::kName},
      {EACCES, FailureKind::kLocalRead, FailureKind::kRefused},
      {EIO, FailureKind::kDisk, FailureKind::kDisk},
      {EIO, FailureKind::kLocalRead, FailureKind::kLocalRead},
  };
  for (const Case& c : cases) {
    Status s = PosixError("open /x", c.error, c.io_kind);
    EXPECT_TRUE(s.Is(c.want)) << c.error;
    // rfind with position 0 can match only at the start, so this checks for a prefix.
    EXPECT_EQ(s.message().rfind("open /x: ", 0), 0u) << s.message();
  }
}

}  // namespace
}  // namespace tovek
