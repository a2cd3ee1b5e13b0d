// Stored names are outside input: a damaged or hostile record table can hold
// any 200 bytes.  They become local names only through LocalName, so that a
// mirror or export path can never climb out of, or reach below, the folder
// the name is joined to.
#include "store/LocalName.h"

#include <algorithm>
#include <cstring>

#include "store/Utf.h"

namespace tovek {

namespace {

bool IsUsable(const std::u16string& units) {
  if (units.empty() || units == u"." || units == u"..") return false;
  for (char16_t c : units) {
    if (c == u'/' || c == u'\\' || c == 0) return false;
  }
  return true;
}

}  // namespace

std::string NameDefect(const EntryRecord& record, std::u16string* units) {
  std::u16string found;
  bool terminated = false;
  for (int i = 0; i < kNameUnits; ++i) {
    char16_t c;
    std::memcpy(&c, reinterpret_cast<const unsigned char*>(record.Name) + 2 * i, sizeof c);
    if (c == 0) {
      terminated = true;
      break;
    }
    found.push_back(c);
  }
  if (!terminated) return "its name has no NUL within its 200 bytes";
  if (found.empty()) return "its name is empty";
  if (found == u"." || found == u"..") return "its name is \".\" or \"..\"";
  if (!IsUsable(found)) return "its name holds \"/\" or \"\\\"";
  std::string utf8;
  if (!Utf16ToUtf8(found, &utf8)) return "its name is not valid UTF-16";
  if (units) *units = std::move(found);
  return {};
}

bool StoredName(const EntryRecord& record, std::string* name) {
  std::u16string units;
  if (!NameDefect(record, &units).empty()) return false;
  return Utf16ToUtf8(units, name);
}

std::size_t ExtensionStart(const std::string& name, bool file) {
  const std::size_t dot = file ? name.rfind('.') : std::string::npos;
  if (dot == std::string::npos || dot == 0 || dot + 1 == name.size()) return std::string::npos;
  return dot;
}

std::string FitLocalName(const std::string& name, bool file, std::size_t reserve) {
  // An extension longer than this is cut with the rest of the name.
  constexpr std::size_t kLongestKeptExtension = 32;
  if (name.size() + reserve <= kLocalNameMaxBytes) return name;
  std::size_t dot = ExtensionStart(name, file);
  if (dot != std::string::npos && name.size() - dot > kLongestKeptExtension) {
    dot = std::string::npos;
  }
  const std::string extension = dot == std::string::npos ? std::string() : name.substr(dot);
  const std::size_t room = kLocalNameMaxBytes - std::min(reserve, kLocalNameMaxBytes) -
                           std::min(extension.size(), kLocalNameMaxBytes);
  std::size_t cut = std::min(room, dot == std::string::npos ? name.size() : dot);
  // Back to the start of a UTF-8 character.
  while (cut > 0 && (static_cast<unsigned char>(name[cut]) & 0xC0) == 0x80) --cut;
  return name.substr(0, cut) + extension;
}

std::string LocalName(const EntryRecord& record, int index) {
  std::string name;
  if (StoredName(record, &name)) return FitLocalName(name, record.Kind != kKindFolder);
  // The record index makes the replacement unique inside its folder.
  return "_unnamed-" + std::to_string(index);
}

std::string StoredNameProblem(const std::string& name, std::u16string* units) {
  std::u16string found;
  const std::string quoted = "the name \"" + name + "\" cannot be stored: ";
  if (!Utf8ToUtf16(name, &found)) return quoted + "it is not valid UTF-8";
  if (found.size() > static_cast<std::size_t>(kNameUnits - 1)) {
    return quoted + "it is longer than 99 UTF-16 units";
  }
  if (!IsUsable(found)) return quoted + "it is empty, \".\" or \"..\", or holds \"/\" or \"\\\"";
  if (units) *units = std::move(found);
  return {};
}

bool SetStoredName(const std::string& name, EntryRecord* record) {
  std::u16string units;
  if (!StoredNameProblem(name, &units).empty()) return false;
  std::memset(record->Name, 0, sizeof record->Name);
  std::memcpy(record->Name, units.data(), units.size() * sizeof(char16_t));
  return true;
}

}  // namespace tovek
