// Small rules on "/"-separated paths, local or in the store, shared by the
// engine, the command-line tool and the program.
#ifndef TOVEK_STORE_PATH_NAMES_H_
#define TOVEK_STORE_PATH_NAMES_H_

#include <string>
#include <string_view>

namespace tovek {

// The last component of path: what follows its last "/", trailing "/"s
// ignored ("a/b/" gives "b").  A path without "/" is its own last
// component; "", "/" and "//" give "".
std::string LastPathComponent(std::string_view path);

// path without its trailing "/"s; "/" (or "//") stays "/".
std::string WithoutTrailingSlashes(std::string_view path);

// path split at its last "/", trailing "/"s ignored: the folder before it
// ("/" for a path right below the root, "" for a path without "/") and
// its last component (LastPathComponent).
struct PathParts {
  std::string parent;
  std::string name;
};
PathParts SplitLastPathComponent(std::string_view path);

}  // namespace tovek

#endif  // TOVEK_STORE_PATH_NAMES_H_
