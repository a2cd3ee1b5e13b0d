// The one rule that turns a stored name (outside input) into a local file
// name that can never leave the folder it is joined to.  Every place that
// makes a local path from a stored name uses it: the mirror, exports and
// the command-line tool.
#ifndef TOVEK_STORE_LOCAL_NAME_H_
#define TOVEK_STORE_LOCAL_NAME_H_

#include <string>

#include "store/StoreFormat.h"

namespace tovek {

// The stored name as UTF-8 when it is usable as it stands; otherwise a safe
// replacement (documented in docs/ARCHITECTURE.md).
std::string LocalName(const EntryRecord& record, int index);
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
