#include "widgets/FolderName.h"

namespace tovek {

int CheckFolderName(const QString& name) {
  if (name.isEmpty()) return 27901;
  for (const char* c = kForbiddenNameChars; *c != '\0'; ++c) {
    if (name.contains(QLatin1Char(*c))) return 52001;
  }
  // A NUL cannot be part of a local name either.
  if (name.contains(QChar(0))) return 52001;
  return 0;
}

}  // namespace tovek
