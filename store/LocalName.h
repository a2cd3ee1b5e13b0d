// The one rule that turns a stored name (outside input) into a local file
// name that can never leave the folder it is joined to.  Every place that
// makes a local path from a stored name uses it: the mirror, exports and
// the command-line tool.
#ifndef TOVEK_STORE_LOCAL_NAME_H_
#define TOVEK_STORE_LOCAL_NAME_H_

#include <cstddef>
#include <string>

#include "store/StoreFormat.h"

namespace tovek {

// Linux's longest file name, in bytes.  A stored name of 99 UTF-16 units
// can take up to 297 bytes in UTF-8.
inline constexpr std::size_t kLocalNameMaxBytes = 255;

// The stored name as UTF-8 when it is usable as it stands; otherwise a safe
// replacement (documented in docs/ARCHITECTURE.md).  Cut by FitLocalName
// to a length Linux accepts.
std::string LocalName(const EntryRecord& record, int index);
// Where a file name's extension starts: its last "." when that dot is
// neither the first nor the last character; npos for folders and names
// without one.
std::size_t ExtensionStart(const std::string& name, bool file);
// name (UTF-8) cut at a character boundary so that it and reserve more
// bytes fit kLocalNameMaxBytes; a file keeps its extension when that is
// short.  Unchanged when it fits.
std::string FitLocalName(const std::string& name, bool file, std::size_t reserve = 0);
// The stored name as UTF-8 when it is valid (NUL inside the field, valid
// UTF-16, not empty, not "." or "..", no "/" or "\\"); false otherwise.
bool StoredName(const EntryRecord& record, std::string* name);
// Why a stored name is not usable as it stands ("its name is empty", ...),
// or empty text when it is; *units (optional) receives the sound name.
std::string NameDefect(const EntryRecord& record, std::u16string* units = nullptr);
// Why a local name cannot be stored as it stands (not UTF-8, longer than
// 99 UTF-16 units, or unusable as above), or empty text when it can;
// *units (optional) receives it as UTF-16.
std::string StoredNameProblem(const std::string& name, std::u16string* units = nullptr);
// Fills record.Name from a UTF-8 name: false when it does not convert or is
// longer than 99 UTF-16 units (never cut).
bool SetStoredName(const std::string& name, EntryRecord* record);

}  // namespace tovek

#endif  // TOVEK_STORE_LOCAL_NAME_H_
