// The rule that makes the names of one folder's entries distinct: the
// first of a name keeps it, later ones get " (n)" before a file's extension.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "store/DistinctNames.h"
#include "store/LocalName.h"
#include "store/Utf.h"

namespace tovek {
namespace {

using Names = std::vector<std::string>;

// Each row passes the number in, so NumberedName is tested here without the search for a free
// number that DistinctNames does. The split is at the last dot: "archive.tar.gz" gives
// "archive.tar" and ".gz", and the number goes between them.
TEST(NumberedNameTest, TheNumberGoesBeforeAFilesExtension) {
  struct Case {
    const char* name;
    int n;
    bool file;
    const char* numbered;
  };
  const Case cases[] = {
      {"a.txt", 2, true, "a (2).txt"},
      {"a.txt", 12, true, "a (12).txt"},
      {"archive.tar.gz", 2, true, "archive.tar (2).gz"},
      {"README", 3, true, "README (3)"},
      {".bashrc", 2, true, ".bashrc (2)"},           // a leading dot is no extension
      {"ends.", 2, true, "ends. (2)"},               // nor a trailing one
      {"photos.2024", 2, false, "photos.2024 (2)"},  // folders have none
  };
  for (const Case& c : cases) {
    EXPECT_EQ(NumberedName(c.name, c.n, c.file), c.numbered) << c.name;
  }
}

// Joins the copies end to end; a count of zero or less gives an empty string.
std::string Repeat(const std::string& piece, int times) {
  std::string out;
  for (int i = 0; i < times; ++i) out += piece;
  return out;
}

// Names of up to 99 UTF-16 units can be 297 bytes of UTF-8; Linux takes 255.
TEST(FitLocalNameTest, LongNamesAreCutAtACharacterKeepingAShortExtension) {
  const std::string han = "\xE4\xB8\xAD";  // one three-byte character
  struct Case {
    const char* what;
    std::string name;
    bool file;
    std::string fitted;
  };
  // The expected lengths come from 255 bytes at three bytes a character: 85 fill it exactly. After
  // a leading "a", 84 make 253 and one more would make 256. With ".txt" kept, 251 bytes remain, so
  // 83 characters (249) fit.
  const Case cases[] = {
      {"a name that fits stays", "notes.txt", true, "notes.txt"},
      {"255 bytes stay", Repeat(han, 85), false, Repeat(han, 85)},
      {"a folder is cut to whole characters", Repeat(han, 99), false, Repeat(han, 85)},
      {"a cut that would split a character backs off", "a" + Repeat(han, 98), false,
       "a" + Repeat(han, 84)},
      {"a file keeps its extension", Repeat(han, 95) + ".txt", true, Repeat(han, 83) + ".txt"},
      {"a folder's dot is no extension", Repeat(han, 95) + ".txt", false, Repeat(han, 85)},
      {"a long extension is cut with the rest", "a." + Repeat(han, 98), true,
       "a." + Repeat(han, 84)},
  };
  for (const Case& c : cases) {
    const std::string fitted = FitLocalName(c.name, c.file);
    EXPECT_EQ(fitted, c.fitted) << c.what;
    EXPECT_LE(fitted.size(), kLocalNameMaxBytes) << c.what;
    std::u16string units;
    // The conversion is used as a validity check and its result is ignored: a name cut inside a
    // character would be broken UTF-8 and fail here.
    EXPECT_TRUE(Utf8ToUtf16(fitted, &units)) << c.what;
  }
}

TEST(NumberedNameTest, ANumberedLongNameStillFits) {
  const std::string han = "\xE4\xB8\xAD";
  const std::string file = Repeat(han, 95) + ".txt";
  const std::string numbered = NumberedName(file, 12, true);
  // " (12)" and ".txt" take 9 bytes, which leaves 246, or 82 characters, so the result is exactly
  // 255 bytes long.
  EXPECT_EQ(numbered, Repeat(han, 82) + " (12).txt");
  EXPECT_LE(numbered.size(), kLocalNameMaxBytes);
  // Two long names that are cut alike come out distinct, both fitting.
  const Names distinct =
      DistinctNames({FitLocalName(Repeat(han, 99), false), FitLocalName(Repeat(han, 98), false)},
                    {false, false});
  // Both inputs are cut to the same 85 characters. The second then needs 4 bytes for " (2)", and
  // of the 251 left 83 characters use 249.
  EXPECT_EQ(distinct, (Names{Repeat(han, 85), Repeat(han, 83) + " (2)"}));
}

TEST(DistinctNamesTest, LaterEntriesOfANameAreNumberedAroundRealNames) {
  struct Case {
    const char* what;
    Names names;
    std::vector<bool> is_file;
    Names distinct;
  };
  // The two input lists run in parallel, one flag for each name. In the last row the second "a"
  // passes over 2, which a real entry holds, and takes 3; the second "a (2)" is itself a repeat
  // and gets a number of its own.
  const Case cases[] = {
      {"unique names stay", {"a", "b", "c"}, {true, true, false}, {"a", "b", "c"}},
      {"three of a name",
       {"a.txt", "a.txt", "a.txt"},
       {true, true, true},
       {"a.txt", "a (2).txt", "a (3).txt"}},
      {"a real name that a number would take keeps it, even listed later",
       {"a.txt", "a.txt", "a (2).txt"},
       {true, true, true},
       {"a.txt", "a (3).txt", "a (2).txt"}},
      {"a folder and a file of one name", {"x.d", "x.d"}, {false, true}, {"x.d", "x (2).d"}},
      {"a file and a folder of one name", {"x.d", "x.d"}, {true, false}, {"x.d", "x.d (2)"}},
      {"numbered names can collide with numbered real names",
       {"a", "a", "a (2)", "a (2)"},
       {false, false, false, false},
       {"a", "a (3)", "a (2)", "a (2) (2)"}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(DistinctNames(c.names, c.is_file), c.distinct) << c.what;
  }
}

}  // namespace
}  // namespace tovek
