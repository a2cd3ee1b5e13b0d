// Finding entries by a part of their name in the node tree.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "store/NameSearch.h"
#include "store/PathNames.h"
#include "store/StoreFormat.h"
#include "tests/store/support/EngineFixture.h"

namespace tovek {
namespace {

using testing::SetRawName;
using Names = std::vector<std::string>;

class NameSearchTest : public testing::StoreTest {
 protected:
  // The node tree of the store as the window builds it.
  const EntryNode& Tree() {
    root_.reset();
    mirror_ = scratch_ / "mirror";
    engine_.BuildEntryTree(mirror_, kRootIndex, nullptr, 1, &root_);
    EXPECT_NE(root_, nullptr);
    return *root_;
  }
  // The found nodes' paths below the mirror.
  Names Find(const std::string& part) {
    Names paths;
    for (const EntryNode* node : FindNodesByName(Tree(), part)) {
      EXPECT_EQ(node->path.rfind(mirror_ + "/", 0), 0u) << node->path;
      paths.push_back(node->path.substr(mirror_.size() + 1));
    }
    return paths;
  }
  // Gives an entry a name the program would never store.
  void SetHostileName(int index, const std::u16string& units) {
    EntryRecord record = engine_.Record(index);
    SetRawName(&record, units);
    ASSERT_TRUE(engine_.PutRecord(index, record).ok());
  }

  EntryNodePtr root_;
  std::string mirror_;
};

TEST_F(NameSearchTest, FindsNamesContainingThePartInTreeOrder) {
  const int reports = Folder(kRootIndex, "Reports");
  File(reports, "report.txt", {});
  File(reports, "Q1-REPORT.pdf", {});
  const int deep = Folder(reports, "deep");
  File(deep, "old report.txt", {});
  File(kRootIndex, "notes.txt", {});
  File(kRootIndex, "日本語レポート.txt", {});
  File(kRootIndex, "Grüße.txt", {});

  const struct {
    const char* part;
    Names found;
  } cases[] = {
      {"report",
       {"Reports", "Reports/report.txt", "Reports/Q1-REPORT.pdf", "Reports/deep/old report.txt"}},
      {"REPORT",
       {"Reports", "Reports/report.txt", "Reports/Q1-REPORT.pdf", "Reports/deep/old report.txt"}},
      {"old rep", {"Reports/deep/old report.txt"}},
      {"レポート", {"日本語レポート.txt"}},
      {"üß", {"Grüße.txt"}},
      // Only A to Z fold; other letters match only themselves.
      {"ÜSS", {}},
      {".txt",
       {"Reports/report.txt", "Reports/deep/old report.txt", "notes.txt", "日本語レポート.txt",
        "Grüße.txt"}},
      // Names are searched, never the paths they lie on.
      {"Reports/report", {}},
      {"/", {}},
      {"", {}},
      {"missing", {}},
  };
  for (const auto& c : cases) EXPECT_EQ(Find(c.part), c.found) << "part \"" << c.part << '"';
}

TEST_F(NameSearchTest, HostileStoredNamesAreFoundOnlyUnderTheirSafeLocalNames) {
  const int folder = Folder(kRootIndex, "box");
  const int up = File(folder, "a", {});
  const int absolute = File(folder, "b", {});
  const int no_nul = File(kRootIndex, "c", {});
  const int surrogate = File(kRootIndex, "d", {});
  SetHostileName(up, u"../escape");
  SetHostileName(absolute, u"/etc/passwd");
  SetHostileName(no_nul, std::u16string(kNameUnits, u'q'));
  SetHostileName(surrogate, std::u16string(u"ab") + char16_t(0xD800));

  // The stored texts lead nowhere: none of them is a name in the tree.
  for (const char* part : {"..", "escape", "passwd", "etc", "qqqq"}) {
    EXPECT_EQ(Find(part), Names{}) << part;
  }
  // Each is found under the name the mirror gave it, inside its folder.
  const Names replaced = Find("unnamed");
  ASSERT_EQ(replaced.size(), 4u);
  EXPECT_EQ(replaced[0].rfind("box/", 0), 0u) << replaced[0];
  EXPECT_EQ(replaced[1].rfind("box/", 0), 0u) << replaced[1];
  for (const std::string& path : replaced) {
    EXPECT_EQ(path.find(".."), std::string::npos) << path;
  }
}

}  // namespace
}  // namespace tovek
