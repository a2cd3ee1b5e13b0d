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
      {"a/b/", "b"},             // trailing "/" names the folder
      {"/a/b///", "b"},
      {"/", ""},
      {"//", ""},
      {"", ""},
      {"/a//b", "b"},
      {"/a/.", "."},             // no normalisation: "." is a component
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

}  // namespace
}  // namespace tovek
