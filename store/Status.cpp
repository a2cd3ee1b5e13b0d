/*
 * Turns failures into kinds and text. PosixError picks a kind from an errno value and builds the
 * message; ToString gives that message, or the kind's name when it is empty.
 */
#include "store/Status.h"

#include <cerrno>
#include <cstring>

namespace tovek {

const char* FailureKindName(FailureKind kind) {
  switch (kind) {
    case FailureKind::kOther: return "failed";
    case FailureKind::kNoRoom: return "no room";
    case FailureKind::kName: return "name cannot be stored";
    case FailureKind::kLocalRead: return "local read failed";
    case FailureKind::kLocalWrite: return "local write failed";
    case FailureKind::kDamaged: return "store damaged";
    case FailureKind::kGone: return "entry gone";
    case FailureKind::kDisk: return "disk failed";
    case FailureKind::kStopped: return "stopped";
    case FailureKind::kActivityLog: return "activity log took no line";
    case FailureKind::kContentsDamaged: return "contents damaged";
    case FailureKind::kNotFound: return "not found";
    case FailureKind::kExists: return "exists";
    case FailureKind::kRefused: return "refused";
  }
  // Reached for a value outside the enum. Having no default case above lets a compiler warn when a
  // new kind has no name.
  return "failed";
}

std::string Status::ToString() const {
  if (ok()) return "ok";
  return message_.empty() ? FailureKindName(kind_) : message_;
}

Status PosixError(const std::string& context, int error_number, FailureKind io_kind) {
  // Codes the switch does not list keep the caller's kind: ENOMEM with the default io_kind becomes
  // kDisk.
  FailureKind kind = io_kind;
  switch (error_number) {
    case ENOENT: kind = FailureKind::kNotFound; break;
    case EEXIST: kind = FailureKind::kExists; break;
    case ENOSPC:
    case EDQUOT: kind = FailureKind::kNoRoom; break;
    case ENAMETOOLONG:
    case EILSEQ: kind = FailureKind::kName; break;
    case EACCES:
    case EPERM:
    case EROFS:
    case ENOTDIR:
    case EISDIR: kind = FailureKind::kRefused; break;
    default: break;
  }
  std::string message = context;
  // An error number of 0 still makes a failure, with the context as its whole message.
  if (error_number != 0) {
    if (!message.empty()) message += ": ";
    message += std::strerror(error_number);
  }
  return Status::Failure(kind, std::move(message));
}

}  // namespace tovek
