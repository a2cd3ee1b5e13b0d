// The one rule the folder-name dialog applies to a new folder's name.
#ifndef TOVEK_WIDGETS_FOLDER_NAME_H_
#define TOVEK_WIDGETS_FOLDER_NAME_H_

#include <QString>

namespace tovek {

// The nine characters a file name cannot carry.
inline constexpr char kForbiddenNameChars[] = "/\\?<>\"|*:";

// 0 when the dialog accepts name; otherwise the number of the warning to
// show: 27901 for an empty name, 52001 for a forbidden character.  Nothing
// else is checked (spaces, "." and long names pass; later steps refuse).
int CheckFolderName(const QString& name);

}  // namespace tovek

#endif  // TOVEK_WIDGETS_FOLDER_NAME_H_
