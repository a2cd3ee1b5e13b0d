// The rule that makes the names of one folder's entries distinct: the
// first of a name keeps it, later ones get " (n)" before a file's extension.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "store/DistinctNames.h"

namespace tovek {
namespace {

using Names = std::vector<std::string>;

TEST(NumberedNameTest, TheNumberGoesBeforeAFilesExtension) {
  struct Case { const char* name; int n; bool file; const char* numbered; };
  const Case cases[] = {
      {"a.txt", 2, true, "a (2).txt"},
      {"a.txt", 12, true, "a (12).txt"},
      {"archive.tar.gz", 2, true, "archive.tar (2).gz"},
      {"README", 3, true, "README (3)"},
      {".bashrc", 2, true, ".bashrc (2)"},   // a leading dot is no extension
      {"ends.", 2, true, "ends. (2)"},      // nor a trailing one
      {"photos.2024", 2, false, "photos.2024 (2)"},  // folders have none
  };
  for (const Case& c : cases) {
    EXPECT_EQ(NumberedName(c.name, c.n, c.file), c.numbered) << c.name;
  }
}

TEST(DistinctNamesTest, LaterEntriesOfANameAreNumberedAroundRealNames) {
  struct Case {
    const char* what;
    Names names;
    std::vector<bool> is_file;
    Names distinct;
  };
  const Case cases[] = {
      {"unique names stay", {"a", "b", "c"}, {true, true, false}, {"a", "b", "c"}},
      {"three of a name", {"a.txt", "a.txt", "a.txt"}, {true, true, true},
       {"a.txt", "a (2).txt", "a (3).txt"}},
      {"a real name that a number would take keeps it, even listed later",
       {"a.txt", "a.txt", "a (2).txt"}, {true, true, true},
       {"a.txt", "a (3).txt", "a (2).txt"}},
      {"a folder and a file of one name", {"x.d", "x.d"}, {false, true}, {"x.d", "x (2).d"}},
      {"a file and a folder of one name", {"x.d", "x.d"}, {true, false}, {"x.d", "x.d (2)"}},
      {"numbered names can collide with numbered real names",
       {"a", "a", "a (2)", "a (2)"}, {false, false, false, false},
       {"a", "a (3)", "a (2)", "a (2) (2)"}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(DistinctNames(c.names, c.is_file), c.distinct) << c.what;
  }
}

}  // namespace
}  // namespace tovek
