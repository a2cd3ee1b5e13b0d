#include "widgets/FolderName.h"

namespace tovek {

int CheckFolderName(const QString& name) {
  if (name.isEmpty()) return kEmptyNameWarning;
  // A blank name would show as an item without a label.
  if (name.trimmed().isEmpty()) return kBlankNameWarning;
  if (name == QLatin1String(".") || name == QLatin1String("..")) return kDotNameWarning;
  for (const char* c = kForbiddenNameChars; *c != '\0'; ++c) {
    if (name.contains(QLatin1Char(*c))) return kForbiddenCharWarning;
  }
  // A NUL cannot be part of a local name either.
  if (name.contains(QChar(0))) return kForbiddenCharWarning;
  return 0;
}

}  // namespace tovek
