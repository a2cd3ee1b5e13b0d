// Password rules of the disk: at most 20 UTF-16 units when set, compared as
// UTF-16 units with no folding.  Only an Argon2id verifier of the password's
// UTF-16LE bytes is ever stored; the password itself never is.
#ifndef TOVEK_DEVICE_PASSWORD_H_
#define TOVEK_DEVICE_PASSWORD_H_

#include <string>

namespace tovek {

enum PasswordResult {
  kPasswordOk = 0,
  kPasswordEmpty = 1,
  kPasswordTooLong = 2,
  kPasswordHashFailed = 3,  // out of memory in libsodium
};

// Makes the verifier for a new password; a PasswordResult.
int MakePasswordVerifier(const std::u16string& password, std::string* verifier);
// Constant-time check (by libsodium).  An entry longer than 20 units never
// matches, since no longer password can have been set.
bool PasswordMatches(const std::string& verifier, const std::u16string& password);
const char* PasswordResultText(int result);

}  // namespace tovek

#endif  // TOVEK_DEVICE_PASSWORD_H_
