/*
 * Converts text strictly between UTF-8 and UTF-16, and holds the one process-wide byte counter.
 * Both converters clear the output, then decode one code point at a time, check it and append its
 * new encoding. They return false at the first malformed sequence, leaving in the output whatever
 * was converted before it, so the output counts only when the result is true.
 */
#include "store/Utf.h"

#include "store/TransferCounter.h"

namespace tovek {

std::atomic<uint64_t>& TransferredBytes() {
  // Built on first use, which the language makes thread-safe, so a caller in another file's static
  // initialiser also gets a live counter.
  static std::atomic<uint64_t> bytes{0};
  return bytes;
}

bool Utf8ToUtf16(const std::string& in, std::u16string* out) {
  out->clear();
  const auto* s = reinterpret_cast<const unsigned char*>(in.data());
  const std::size_t n = in.size();
  std::size_t i = 0;
  while (i < n) {
    char32_t cp;
    unsigned char c = s[i];
    int extra;
    if (c < 0x80) {
      cp = c;
      extra = 0;
    } else if ((c & 0xE0) == 0xC0) {
      cp = c & 0x1F;
      extra = 1;
    } else if ((c & 0xF0) == 0xE0) {
      cp = c & 0x0F;
      extra = 2;
    } else if ((c & 0xF8) == 0xF0) {
      cp = c & 0x07;
      extra = 3;
    } else return false;
    // The last continuation byte sits at i + extra, so this check keeps the loop below inside the
    // string.
    if (i + static_cast<std::size_t>(extra) >= n && extra > 0) return false;
    for (int k = 1; k <= extra; ++k) {
      unsigned char cc = s[i + static_cast<std::size_t>(k)];
      if ((cc & 0xC0) != 0x80) return false;
      cp = (cp << 6) | (cc & 0x3F);
    }
    // Overlong forms, surrogates and values past Unicode are malformed.
    static constexpr char32_t kMin[] = {0, 0x80, 0x800, 0x10000};
    // The bytes C0 80 decode to 0, below kMin[1] = 0x80, and are refused.
    if (cp < kMin[extra] || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return false;
    if (cp >= 0x10000) {
      // U+1F600 leaves 0xF600: the high bits 0x3D give D83D, the low ten bits 0x200 give DE00.
      cp -= 0x10000;
      out->push_back(static_cast<char16_t>(0xD800 + (cp >> 10)));
      out->push_back(static_cast<char16_t>(0xDC00 + (cp & 0x3FF)));
    } else {
      out->push_back(static_cast<char16_t>(cp));
    }
    i += static_cast<std::size_t>(extra) + 1;
  }
  return true;
}

bool Utf16ToUtf8(const std::u16string& in, std::string* out) {
  out->clear();
  for (std::size_t i = 0; i < in.size(); ++i) {
    char32_t cp = in[i];
    if (cp >= 0xD800 && cp <= 0xDBFF) {
      // A high surrogate needs a low one right after it; the size test comes first so that in[i +
      // 1] exists.
      if (i + 1 >= in.size() || in[i + 1] < 0xDC00 || in[i + 1] > 0xDFFF) return false;
      cp = 0x10000 + ((cp - 0xD800) << 10) + (in[i + 1] - 0xDC00);
      ++i;
    } else if (cp >= 0xDC00 && cp <= 0xDFFF) {
      return false;
    }
    if (cp < 0x80) {
      out->push_back(static_cast<char>(cp));
    } else if (cp < 0x800) {
      out->push_back(static_cast<char>(0xC0 | (cp >> 6)));
      out->push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    } else if (cp < 0x10000) {
      out->push_back(static_cast<char>(0xE0 | (cp >> 12)));
      out->push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
      out->push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    } else {
      out->push_back(static_cast<char>(0xF0 | (cp >> 18)));
      out->push_back(static_cast<char>(0x80 | ((cp >> 12) & 0x3F)));
      out->push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
      out->push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    }
  }
  return true;
}

}  // namespace tovek
