/*
 * Splits paths purely as text, without asking a file system, so "." and ".." are ordinary
 * components.
 */
#include "store/PathNames.h"

namespace tovek {

std::string LastPathComponent(std::string_view path) { return SplitLastPathComponent(path).name; }

std::string WithoutTrailingSlashes(std::string_view path) {
  while (path.size() > 1 && path.back() == '/') path.remove_suffix(1);
  return std::string(path);
}

PathParts SplitLastPathComponent(std::string_view path) {
  while (!path.empty() && path.back() == '/') path.remove_suffix(1);
  const std::size_t slash = path.rfind('/');
  if (slash == std::string_view::npos) return {"", std::string(path)};
  // "/a" has its slash at 0 and gives "/" and "a"; "a//b" gives "a/" and "b".
  return {slash == 0 ? "/" : std::string(path.substr(0, slash)),
          std::string(path.substr(slash + 1))};
}

}  // namespace tovek
