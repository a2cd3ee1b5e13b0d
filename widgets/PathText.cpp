/*
 * Wraps the std::string_view overload for QString, converting through UTF-8 both ways.
 */
#include "widgets/PathText.h"

#include "store/PathNames.h"

namespace tovek {

QString LastPathComponent(const QString& path) {
  return QString::fromStdString(LastPathComponent(std::string_view(path.toStdString())));
}

}  // namespace tovek
