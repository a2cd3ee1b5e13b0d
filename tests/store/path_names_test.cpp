#include "store/PathNames.h"

#include <gtest/gtest.h>

namespace tovek {
namespace {

TEST(LastPathComponentTest, Table) {
  struct Case {
    const char* path;
    const char* last;
  } cases[] = {
      {"/a/b/c.txt", "c.txt"},
      {"c.txt", "c.txt"},
      {"/c.txt", "c.txt"},
      {"a/b/", "b"},  // trailing "/" names the folder
      {"/a/b///", "b"},
      {"/", ""},
      {"//", ""},
      {"", ""},
      {"/a//b", "b"},
      {"/a/.", "."},  // no normalisation: "." is a component
      {"/a/b c/d e", "d e"},
      {"/\xe4\xb8\xad/\xe6\x96\x87", "\xe6\x96\x87"},  // UTF-8 bytes pass as they are
  };
  for (const Case& c : cases) {
    EXPECT_EQ(LastPathComponent(c.path), c.last) << "path \"" << c.path << "\"";
  }
}

TEST(LastPathComponentTest, BytesAfterNulAndLongPaths) {
  // A view with an embedded NUL: the component is bytes, not a C string.
  const std::string with_nul("/dir/a\0b", 8);
  EXPECT_EQ(LastPathComponent(with_nul), std::string("a\0b", 3));
  const std::string deep = std::string(4096, '/') + std::string(300, 'x');
  EXPECT_EQ(LastPathComponent(deep), std::string(300, 'x'));
}

TEST(SplitLastPathComponentTest, Table) {
  struct Case {
    const char* path;
    const char* parent;
    const char* name;
    const char* trimmed;  // WithoutTrailingSlashes
  } cases[] = {
      {"/a/b/c.txt", "/a/b", "c.txt", "/a/b/c.txt"},
      {"/c.txt", "/", "c.txt", "/c.txt"},  // right below the root
      {"c.txt", "", "c.txt", "c.txt"},     // no "/": no parent
      {"a/b", "a", "b", "a/b"},
      {"/a/b///", "/a", "b", "/a/b"},  // trailing "/"s name the folder
      {"/", "", "", "/"},
      {"//", "", "", "/"},
      {"", "", "", ""},
      {"//a", "/", "a", "//a"},
  };
  for (const Case& c : cases) {
    const PathParts parts = SplitLastPathComponent(c.path);
    EXPECT_EQ(parts.parent, c.parent) << "path \"" << c.path << "\"";
    EXPECT_EQ(parts.name, c.name) << "path \"" << c.path << "\"";
    EXPECT_EQ(WithoutTrailingSlashes(c.path), c.trimmed) << "path \"" << c.path << "\"";
  }
}

}  // namespace
}  // namespace tovek
