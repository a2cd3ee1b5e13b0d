#include "device/Password.h"

#include <sodium.h>

#include <string_view>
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

// Cost limits a verifier on a disk may ask for (see VerifierWithinLimits).
// Ours are kOpsLimit passes and kMemLimit bytes.
constexpr unsigned long long kMinPasses = 1;
constexpr unsigned long long kMaxPasses = 4;
constexpr unsigned long long kMinMemoryKiB = 8 * 1024;
constexpr unsigned long long kMaxMemoryKiB = 128 * 1024;
static_assert(kOpsLimit >= kMinPasses && kOpsLimit <= kMaxPasses);
static_assert(kMemLimit / 1024 >= kMinMemoryKiB && kMemLimit / 1024 <= kMaxMemoryKiB);
// Unpadded Base64 lengths of the 16-byte salt and the 32-byte hash.
constexpr std::size_t kSaltChars = 22;
constexpr std::size_t kHashChars = 43;

// Reads "<prefix><decimal>" at *at: no sign, no leading zero, at most 10
// digits, so a hostile number cannot overflow.
bool TakeNumber(const std::string& s, std::size_t* at, std::string_view prefix,
                unsigned long long* value) {
  if (s.compare(*at, prefix.size(), prefix) != 0) return false;
  std::size_t i = *at + prefix.size();
  const std::size_t first = i;
  unsigned long long v = 0;
  while (i < s.size() && s[i] >= '0' && s[i] <= '9' && i - first < 10) {
    v = v * 10 + static_cast<unsigned long long>(s[i] - '0');
    ++i;
  }
  if (i == first || (s[first] == '0' && i - first > 1)) return false;
  if (i < s.size() && s[i] >= '0' && s[i] <= '9') return false;  // more than 10 digits
  *at = i;
  *value = v;
  return true;
}

bool TakeBase64(const std::string& s, std::size_t* at, std::size_t length) {
  if (s.size() - *at < length) return false;
  for (std::size_t i = *at; i < *at + length; ++i) {
    const char c = s[i];
    const bool ok = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') ||
                    c == '+' || c == '/';
    if (!ok) return false;
  }
  *at += length;
  return true;
}

bool SodiumReady() {
  static const bool ready = sodium_init() >= 0;
  return ready;
}

}  // namespace

bool VerifierWithinLimits(const std::string& v) {
  std::size_t at = 0;
  unsigned long long version = 0, memory = 0, passes = 0, lanes = 0;
  if (!TakeNumber(v, &at, "$argon2id$v=", &version) || version != 19) return false;
  if (!TakeNumber(v, &at, "$m=", &memory) || memory < kMinMemoryKiB || memory > kMaxMemoryKiB) {
    return false;
  }
  if (!TakeNumber(v, &at, ",t=", &passes) || passes < kMinPasses || passes > kMaxPasses) {
    return false;
  }
  if (!TakeNumber(v, &at, ",p=", &lanes) || lanes != 1) return false;
  for (std::size_t chars : {kSaltChars, kHashChars}) {
    if (at >= v.size() || v[at] != '$') return false;
    ++at;
    if (!TakeBase64(v, &at, chars)) return false;
  }
  return at == v.size();
}

Status MakePasswordVerifier(const std::u16string& password, std::string* verifier) {
  if (password.empty()) return Status::Refused("the password is empty");
  if (password.size() > static_cast<std::size_t>(kMaxPasswordUnits)) {
    return Status::Refused("the password is longer than 20 characters (UTF-16 units)");
  }
  const Status hash_failed =
      Status::Failure(FailureKind::kOther, "the password could not be hashed (out of memory?)");
  if (!SodiumReady()) return hash_failed;
  std::vector<char> bytes = Utf16LeBytes(password);
  char out[crypto_pwhash_STRBYTES];
  const int r = crypto_pwhash_str(out, bytes.data(), bytes.size(), kOpsLimit, kMemLimit);
  sodium_memzero(bytes.data(), bytes.size());
  if (r != 0) return hash_failed;
  verifier->assign(out);
  return Status::Ok();
}

bool PasswordMatches(const std::string& verifier, const std::u16string& password) {
  if (password.size() > static_cast<std::size_t>(kMaxPasswordUnits)) return false;
  if (!VerifierWithinLimits(verifier) || !SodiumReady()) return false;
  std::vector<char> bytes = Utf16LeBytes(password);
  const char* data = bytes.empty() ? "" : bytes.data();
  const int r = crypto_pwhash_str_verify(verifier.c_str(), data, bytes.size());
  sodium_memzero(bytes.data(), bytes.size());
  return r == 0;
}

}  // namespace tovek
