// The one rule the folder-name dialog applies to a new folder's name.
#ifndef TOVEK_WIDGETS_FOLDER_NAME_H_
#define TOVEK_WIDGETS_FOLDER_NAME_H_

#include <QString>

namespace tovek {

// The nine characters a file name cannot carry.
inline constexpr char kForbiddenNameChars[] = "/\\?<>\"|*:";

// 0 when the dialog accepts name; otherwise the number of the warning to
// show: an empty name, a name of spaces only, "." or "..", or a forbidden
// character.  Length is left to the place the folder is made in (the
// store's limit is not the computer's).
int CheckFolderName(const QString& name);

}  // namespace tovek

#endif  // TOVEK_WIDGETS_FOLDER_NAME_H_
