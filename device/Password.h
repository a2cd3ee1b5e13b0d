// Password rules of the disk: at most 20 UTF-16 units when set, compared as
// UTF-16 units with no folding.  Only an Argon2id verifier of the password's
// UTF-16LE bytes is ever stored; the password itself never is.
#ifndef TOVEK_DEVICE_PASSWORD_H_
#define TOVEK_DEVICE_PASSWORD_H_

#include <string>

#include "store/Status.h"

namespace tovek {

// Makes the verifier for a new password.  kRefused: the password is empty
// or longer than 20 units (the message says which); kOther: libsodium
// could not hash it (out of memory).
Status MakePasswordVerifier(const std::u16string& password, std::string* verifier);
// True when verifier is an Argon2id string of exactly the shape and within
// the cost limits that MakePasswordVerifier writes: version 19, 1 to 4
// passes, 8 to 128 MiB of memory, one lane, a 16-byte salt and a 32-byte
// hash in unpadded Base64.  The verifier comes from the disk, so anything
// else is refused before any hashing: a hostile disk must not make an
// unlock take hours or gigabytes.
bool VerifierWithinLimits(const std::string& verifier);
// Constant-time check (by libsodium).  An entry longer than 20 units never
// matches, since no longer password can have been set; a verifier outside
// VerifierWithinLimits never matches and is not hashed.
bool PasswordMatches(const std::string& verifier, const std::u16string& password);

}  // namespace tovek

#endif  // TOVEK_DEVICE_PASSWORD_H_
