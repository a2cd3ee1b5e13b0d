#include "widgets/FolderName.h"

#include "widgets/TextIds.h"

namespace tovek {

int CheckFolderName(const QString& name) {
  if (name.isEmpty()) return kTextEmptyName;
  // A blank name would show as an item without a label.
  if (name.trimmed().isEmpty()) return kTextBlankName;
  if (name == QLatin1String(".") || name == QLatin1String("..")) return kTextDotName;
  for (const char* c = kForbiddenNameChars; *c != '\0'; ++c) {
    if (name.contains(QLatin1Char(*c))) return kTextForbiddenCharacter;
  }
  // A NUL cannot be part of a local name either.
  if (name.contains(QChar(0))) return kTextForbiddenCharacter;
  return 0;
}

}  // namespace tovek
