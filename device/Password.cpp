#include "device/Password.h"

#include <sodium.h>

#include <vector>

#include "device/DiskLibrary.h"

namespace tovek {

namespace {

// Modest limits: an unlock takes a fraction of a second, and tests stay
// fast, while a stolen verifier still costs 64 MiB per guess.
constexpr unsigned long long kOpsLimit = crypto_pwhash_OPSLIMIT_INTERACTIVE;
constexpr std::size_t kMemLimit = crypto_pwhash_MEMLIMIT_INTERACTIVE;

// The password as the UTF-16LE bytes of its units, so every unit (also an
// unpaired surrogate) takes part exactly as typed.
std::vector<char> Utf16LeBytes(const std::u16string& password) {
  std::vector<char> bytes;
  bytes.reserve(password.size() * 2);
  for (char16_t u : password) {
    bytes.push_back(static_cast<char>(u & 0xFF));
    bytes.push_back(static_cast<char>(u >> 8));
  }
  return bytes;
}

bool SodiumReady() {
  static const bool ready = sodium_init() >= 0;
  return ready;
}

}  // namespace

int MakePasswordVerifier(const std::u16string& password, std::string* verifier) {
  if (password.empty()) return kPasswordEmpty;
  if (password.size() > static_cast<std::size_t>(kMaxPasswordUnits)) return kPasswordTooLong;
  if (!SodiumReady()) return kPasswordHashFailed;
  std::vector<char> bytes = Utf16LeBytes(password);
  char out[crypto_pwhash_STRBYTES];
  const int r = crypto_pwhash_str(out, bytes.data(), bytes.size(), kOpsLimit, kMemLimit);
  sodium_memzero(bytes.data(), bytes.size());
  if (r != 0) return kPasswordHashFailed;
  verifier->assign(out);
  return kPasswordOk;
}

bool PasswordMatches(const std::string& verifier, const std::u16string& password) {
  if (password.size() > static_cast<std::size_t>(kMaxPasswordUnits)) return false;
  if (verifier.empty() || !SodiumReady()) return false;
  std::vector<char> bytes = Utf16LeBytes(password);
  const char* data = bytes.empty() ? "" : bytes.data();
  const int r = crypto_pwhash_str_verify(verifier.c_str(), data, bytes.size());
  sodium_memzero(bytes.data(), bytes.size());
  return r == 0;
}

const char* PasswordResultText(int result) {
  switch (result) {
    case kPasswordOk: return "accepted";
    case kPasswordEmpty: return "the password is empty";
    case kPasswordTooLong: return "the password is longer than 20 characters (UTF-16 units)";
    case kPasswordHashFailed: return "the password could not be hashed (out of memory?)";
  }
  return "unknown password result";
}

}  // namespace tovek
