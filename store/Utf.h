// Conversions between the UTF-16 of the disk and the UTF-8 of the computer.
// Both refuse malformed input instead of guessing.
#ifndef TOVEK_STORE_UTF_H_
#define TOVEK_STORE_UTF_H_

#include <string>

namespace tovek {

bool Utf8ToUtf16(const std::string& in, std::u16string* out);
bool Utf16ToUtf8(const std::u16string& in, std::string* out);

}  // namespace tovek

#endif  // TOVEK_STORE_UTF_H_
