// The engine's path rules (store/PathNames.h) for paths held as QString.
#ifndef TOVEK_WIDGETS_PATH_TEXT_H_
#define TOVEK_WIDGETS_PATH_TEXT_H_

#include <QString>

namespace tovek {

// See tovek::LastPathComponent(std::string_view): the same rule, one
// implementation.
QString LastPathComponent(const QString& path);

}  // namespace tovek

#endif  // TOVEK_WIDGETS_PATH_TEXT_H_
