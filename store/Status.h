// Status: what one call of the engine, the disk library or a flow did.
// Either ok, or a failure with a kind (what a window says in its own
// language) and a message (one line with the details, for logs and for the
// command-line tool).  Every call that can fail returns one; the compiler
// flags a Status that is dropped.  Results travel in out-parameters or in
// return values of their own, never in the Status.
#ifndef TOVEK_STORE_STATUS_H_
#define TOVEK_STORE_STATUS_H_

#include <string>
#include <utility>

namespace tovek {

// What kind of failure happened, so that a window can say it in its own
// language; the message keeps the details.
enum class FailureKind {
  kOther,
  kNoRoom,       // no free record or no run of blocks large enough
  kName,         // the name cannot be stored
  kLocalRead,    // a file or folder of the computer could not be read
  kLocalWrite,   // a file or folder of the computer could not be written
  kDamaged,      // the store's own tables are damaged there
  kGone,         // the entry is no longer in the store
  kDisk,         // the disk holding the store could not be read or written
  kStopped,      // the user stopped the transfer
  kActivityLog,  // the activity log took no line for an exported file
  // The contents read do not match the file's checksum: the disk returned
  // other bytes than were stored.  An export still writes them, under the
  // name with ".damaged" added.
  kContentsDamaged,
  kNotFound,  // no such entry, file or disk
  kExists,    // the name is taken
  kRefused,   // the call does not apply (not open, read-only, wrong kind)
};

class [[nodiscard]] Status {
 public:
  // Ok.
  Status() = default;
  static Status Ok() { return Status(); }
  static Status Failure(FailureKind kind, std::string message) {
    return Status(kind, std::move(message));
  }
  static Status NotFound(std::string message) {
    return Status(FailureKind::kNotFound, std::move(message));
  }
  static Status Exists(std::string message) {
    return Status(FailureKind::kExists, std::move(message));
  }
  static Status Refused(std::string message) {
    return Status(FailureKind::kRefused, std::move(message));
  }
  static Status Damaged(std::string message) {
    return Status(FailureKind::kDamaged, std::move(message));
  }
  static Status Disk(std::string message) { return Status(FailureKind::kDisk, std::move(message)); }
  static Status NoRoom(std::string message) {
    return Status(FailureKind::kNoRoom, std::move(message));
  }

  bool ok() const { return !failed_; }
  // The kind of a failure; kOther for ok (ask ok() first).
  FailureKind kind() const { return kind_; }
  bool Is(FailureKind kind) const { return failed_ && kind_ == kind; }
  // The details of a failure; empty for ok.
  const std::string& message() const { return message_; }
  // "ok", or the message (the kind's name when there is none).
  std::string ToString() const;

  // Marks a Status as looked at where a failure changes nothing: a
  // best-effort step whose own failure is told another way.
  void IgnoreError() const {}

 private:
  Status(FailureKind kind, std::string message)
      : failed_(true), kind_(kind), message_(std::move(message)) {}

  bool failed_ = false;
  FailureKind kind_ = FailureKind::kOther;
  std::string message_;
};

// The one place an errno becomes a Status: "context: strerror" with the
// kind that errno means for a caller (ENOENT not found, EEXIST exists,
// ENOSPC no room, ENAMETOOLONG name, EIO and the like `io_kind`).
// `io_kind` says which side failed: kDisk for the store's drive, kLocalRead
// or kLocalWrite for a file of the computer.
Status PosixError(const std::string& context, int error_number,
                  FailureKind io_kind = FailureKind::kDisk);

// The kind's English name, for messages and tests ("no room", "not found").
const char* FailureKindName(FailureKind kind);

}  // namespace tovek

#endif  // TOVEK_STORE_STATUS_H_
