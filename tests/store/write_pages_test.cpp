// A small change writes little: mkdir, the import of one 4 KiB file, a
// rename and the removal of one file, each with its save, touch at most 6
// distinct 4 KiB pages of the drive, the file's contents included, on
// drives of 512- and 4096-byte sectors.
#include <gtest/gtest.h>

#include <functional>
#include <set>
#include <string>

#include "platform/TestEnv.h"
#include "store/StoreEngine.h"
#include "tests/store/support/EngineFixture.h"
#include "tests/store/support/MemoryStore.h"

namespace tovek {
namespace {

using testing::Pattern;

class WritePagesTest : public testing::StoreTest, public ::testing::WithParamInterface<int64_t> {
 protected:
  WritePagesTest() {
    area_offset_ = 28672;
    sector_ = GetParam();
  }
  // root { Docs/ { a, b, c }, top }
  void SetUp() override {
    StoreTest::SetUp();
    docs_ = Folder(kRootIndex, "Docs");
    for (const char* name : {"a", "b", "c"}) File(docs_, name, Pattern(50000, 1));
    top_ = File(kRootIndex, "top", Pattern(100, 2));
    ASSERT_TRUE(engine_.SaveStore().ok());
  }
  int docs_ = 0;
  int top_ = 0;
};

TEST_P(WritePagesTest, EachSmallChangeWritesAtMostSixPages) {
  struct Case {
    const char* what;
    std::function<void()> change;
  };
  const Case cases[] = {
      {"mkdir", [this] { Folder(docs_, "New"); }},
      {"import of a 4 KiB file", [this] { File(docs_, "4k", Pattern(4096, 3)); }},
      {"rename", [this] { ASSERT_TRUE(engine_.RenameEntry(top_, "renamed").ok()); }},
      {"rm of one file",
       [this] { ASSERT_TRUE(engine_.DeleteEntry(engine_.Children(docs_)[1]).ok()); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    env_.ClearLog();
    c.change();
    ASSERT_TRUE(engine_.SaveStore().ok());
    std::set<int64_t> pages;
    for (const Transfer& t : env_.Log()) {
      if (t.kind != Transfer::kWrite) continue;
      for (int64_t p = t.offset / 4096; p <= (t.offset + t.length - 1) / 4096; ++p) pages.insert(p);
    }
    EXPECT_GT(pages.size(), 0u);
    EXPECT_LE(pages.size(), 6u);
    EXPECT_TRUE(engine_.CheckStore().empty());
  }
}

INSTANTIATE_TEST_SUITE_P(Sectors, WritePagesTest, ::testing::Values(int64_t{512}, int64_t{4096}),
                         [](const ::testing::TestParamInfo<int64_t>& p) {
                           return "Sector" + std::to_string(p.param);
                         });

}  // namespace
}  // namespace tovek
