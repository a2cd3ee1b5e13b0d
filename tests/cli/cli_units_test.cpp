// The pieces of tovek-cli that need no process: store paths and bounded
// walks over a crafted record table, sizes, and the placement of the area.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>

#include "CliRunner.h"
#include "cli/MakeDisk.h"
#include "cli/StoreTree.h"
#include "device/DiskDescriptor.h"
#include "platform/TestEnv.h"
#include "store/LocalName.h"
#include "store/StoreFormatter.h"

namespace tovek {
namespace {

// Runs tables of cases through one loop per test and compares results with hand-worked values. The
// fixture formats and mounts a store, the tests link records by index through Put and
// SetRootFirst, and a StoreTree built over the engine then resolves paths and walks those links.
// Sizes and area placement are checked as plain calls with no store. The last test makes real
// image files with sfdisk and mkfs.vfat, and passes the ranges ProbeUsedRanges reports on to
// PlanArea.
constexpr int64_t kMiB = 1024 * 1024;

// A mounted, empty store in memory whose records the tests write directly.
class CliStoreTreeTest : public ::testing::Test {
 protected:
  // The framework calls this before each test, and the damaged-links test calls it again for each
  // case, so it must also work on an env_ and engine_ already in use.
  void SetUp() override {
    env_.AddDrive("/d", 8 * kMiB);
    ASSERT_TRUE(FormatArea(&env_, "/d", FormatOptions{}).ok());
    ASSERT_TRUE(engine_.MountStore("/d", 0, 0).ok());
  }

 public:
  // Writes record index: kind, name, parent, first child, next sibling.
  void Put(int index, uint16_t kind, const std::string& name, int parent, int first, int next,
           int64_t size = 0) {
    // Zeroed first, so the fields not set below hold 0 and a raw name shorter than the array is
    // followed by zeros.
    EntryRecord r{};
    if (!SetStoredName(name, &r)) {
      // Names the rule refuses are written raw, as a damaged disk may hold them.
      std::u16string units(name.begin(), name.end());
      // Widens each char to one UTF-16 unit, which suits ASCII names such as a/b. The caller must
      // pass a name that fits in r.Name.
      std::copy(units.begin(), units.end(), r.Name);
    }
    r.Kind = kind;
    // Links are stored as 16-bit signed values, so the out-of-range ones the tests use (20000 and
    // -7) arrive unchanged. A link of 0 means none.
    r.Parent = static_cast<int16_t>(parent);
    r.FirstChild = static_cast<int16_t>(first);
    r.NextSibling = static_cast<int16_t>(next);
    r.Size = size;
    // A failed ASSERT leaves Put only; the calling test carries on and is still marked as failed.
    ASSERT_TRUE(engine_.PutRecord(index, r).ok());
    // Set together with the record, so that the map and the table agree that this index is in use.
    engine_.MutableRecordMap()[index] = 1;
  }
  void SetRootFirst(int first) {
    // Reads, changes and writes back the whole root record, so that only its first-child link
    // differs from what formatting left.
    EntryRecord root = engine_.Record(kRootIndex);
    root.FirstChild = static_cast<int16_t>(first);
    ASSERT_TRUE(engine_.PutRecord(kRootIndex, root).ok());
  }

 protected:
  TestEnv env_;
  // Takes a pointer to env_, so env_ must stay declared above it: members are built in declaration
  // order and destroyed in reverse.
  StoreEngine engine_{&env_};
};

TEST_F(CliStoreTreeTest, ResolvesPathsAgainstTheListedNames) {
  // / : A/ (b.txt, dup#1, dup#2), a/b (not storable), "c"
  SetRootFirst(2);
  // Two chains come out of the links: root to 2, 7, 8, and folder 2 to 3, 4, 5. Index 6 is left
  // unused.
  Put(2, kKindFolder, "A", 1, 3, 7);
  Put(3, kKindFile, "b.txt", 2, 0, 4, 10);
  Put(4, kKindFile, "dup", 2, 0, 5, 1);
  Put(5, kKindFile, "dup", 2, 0, 0, 2);
  Put(7, kKindFile, "a/b", 1, 0, 8, 3);
  Put(8, kKindFile, "c", 1, 0, 0, 4);
  const StoreTree tree(engine_);
  struct Case {
    const char* path;
    int index;
    const char* error;
  };
  // Empty and "." parts are skipped, while ".." is refused even where it would lead to an existing
  // entry. Record 7 is really named a/b, yet "/a/b" fails because the path is split at the slash
  // and no entry "a" is listed.
  const Case cases[] = {
      {"/", 1, ""},
      {"/A", 2, ""},
      {"//A//b.txt", 3, ""},
      {"/A/./b.txt", 3, ""},
      {"/A/dup", 4, ""},       // the first of two of a name
      {"/A/dup (2)", 5, ""},   // the second, by the name an export gives it
      {"/_unnamed-7", 7, ""},  // a name that cannot be local
      {"/a/b", 0, "No such file or folder"},
      {"A", 0, "store paths start with /"},
      {"/A/../c", 0, "\"..\" is not allowed in store paths"},
      {"/A/b.txt/x", 0, "Not a folder"},
      {"/a", 0, "No such file or folder"},  // case matters
  };
  for (const Case& c : cases) {
    int index = 0;
    std::string error;
    // An expected index of 0 means refusal. The checks below also require that a refusal leaves
    // index at 0 and that a success leaves error empty.
    EXPECT_EQ(tree.Resolve(c.path, &index, &error), c.index != 0) << c.path;
    EXPECT_EQ(index, c.index) << c.path;
    EXPECT_EQ(error, c.error) << c.path;
  }
  // Comes to 20: the file with the unstorable name and both files named dup count, and the folder
  // itself was written with size 0.
  EXPECT_EQ(tree.TotalSize(kRootIndex), 10 + 1 + 2 + 3 + 4);
}

TEST_F(CliStoreTreeTest, DamagedLinksEndTheWalksInsteadOfLooping) {
  struct Case {
    const char* what;
    // The builders reach the fixture through a base-class pointer, which C++ does not allow for
    // protected members; this is why Put and SetRootFirst are public.
    void (*build)(CliStoreTreeTest*);
    std::vector<int> root_children;
    std::vector<std::pair<int, int>> walk;  // (index, depth)
  };
  // A walk leaves out its starting folder, gives that folder's children depth 1, and drops a link
  // to an entry already met. In the second case 2 leads to 3 and 3 back to 2, so the result is
  // (2,1), (3,2) and then the end.
  const Case cases[] = {
      {"sibling loop",
       [](CliStoreTreeTest* t) {
         t->SetRootFirst(2);
         t->Put(2, kKindFile, "x", 1, 0, 3);
         t->Put(3, kKindFile, "y", 1, 0, 2);
       },
       {2, 3},
       {{2, 1}, {3, 1}}},
      {"folder inside itself",
       [](CliStoreTreeTest* t) {
         t->SetRootFirst(2);
         t->Put(2, kKindFolder, "f", 1, 3, 0);
         t->Put(3, kKindFolder, "g", 2, 2, 0);
       },
       {2},
       {{2, 1}, {3, 2}}},
      {"links out of range",
       [](CliStoreTreeTest* t) {
         t->SetRootFirst(2);
         t->Put(2, kKindFolder, "f", 1, 20000, -7);
       },
       {2},
       {{2, 1}}},
      {"root listed below itself",
       [](CliStoreTreeTest* t) {
         t->SetRootFirst(2);
         t->Put(2, kKindFolder, "f", 1, 1, 0);
       },
       {2},
       {{2, 1}}},
  };
  for (const Case& c : cases) {
    // Formats and mounts again, so that a case starts from an empty store and not from the links
    // of the case before.
    SetUp();
    c.build(this);
    const StoreTree tree(engine_);
    EXPECT_EQ(tree.Children(kRootIndex), c.root_children) << c.what;
    std::vector<std::pair<int, int>> walked;
    tree.Walk(kRootIndex, [&](int index, int depth) { walked.emplace_back(index, depth); });
    EXPECT_EQ(walked, c.walk) << c.what;
  }
}

TEST(ParseSizeTest, BinaryUnits) {
  struct Case {
    const char* text;
    bool ok;
    int64_t bytes;
  };
  // Units are powers of 1024 with or without "iB": 1.5K is 1.5 * 1024 = 1536. "0.3" is refused as
  // it is no whole number of bytes, and 99999999T, about 1.1e20, exceeds the int64_t maximum of
  // about 9.2e18.
  const Case cases[] = {
      {"4096", true, 4096}, {"64M", true, 64 * kMiB},  {"2MiB", true, 2 * kMiB},
      {"1.5K", true, 1536}, {"1G", true, 1024 * kMiB}, {"512B", true, 512},
      {"", false, 0},       {"12Q", false, 0},         {"-1", false, 0},
      {"0.3", false, 0},    {"M", false, 0},           {"99999999T", false, 0},
  };
  for (const Case& c : cases) {
    int64_t bytes = 0;
    EXPECT_EQ(ParseSize(c.text, &bytes), c.ok) << c.text;
    // After a refusal the value of bytes is left open, so it is compared on success only.
    if (c.ok) {
      EXPECT_EQ(bytes, c.bytes) << c.text;
    }
  }
}

TEST(PlanAreaTest, KeepsClearOfPartitionsAndTheDescriptor) {
  // Fields are start, length and label: this range covers 1 MiB up to 17 MiB, so an area at 32 MiB
  // is clear of it and one at 2 MiB is inside.
  const std::vector<UsedRange> one_partition{{kMiB, 16 * kMiB, "partition 1"}};
  const std::vector<UsedRange> later_partition{{40 * kMiB, 10 * kMiB, "partition 2"}};
  const std::vector<UsedRange> over_descriptor{{16384, 10 * kMiB, "partition 1"}};
  const std::vector<UsedRange> whole{{0, 64 * kMiB, "vfat file system on the whole device"}};
  struct Case {
    const char* what;
    int64_t size, offset;
    std::vector<UsedRange> ranges;
    bool block;
    int64_t area;  // 0: refused
    const char* error;
  };
  // The room runs from the offset to the device's end or the next range. An image gives 16 - 1 =
  // 15 MiB, a block device 64 - 32 - 1 = 31 MiB with its last MiB kept free, and a partition
  // starting at 40 MiB leaves 40 - 32 = 8 MiB. Offset 8192 is a multiple of 512 but below 28672.
  const Case cases[] = {
      {"image, whole rest",
       16 * kMiB,
       kMiB,
       {},
       false,
       kDataAreaOffset + CapacityForArea(15 * kMiB),
       ""},
      {"block, last MiB kept", 64 * kMiB, 32 * kMiB, one_partition, true,
       kDataAreaOffset + CapacityForArea(31 * kMiB), ""},
      {"ends before the next partition", 64 * kMiB, 32 * kMiB, later_partition, true,
       kDataAreaOffset + CapacityForArea(8 * kMiB), ""},
      {"inside a partition", 64 * kMiB, 2 * kMiB, one_partition, true, 0, "overlap partition 1"},
      {"descriptor inside a partition", 64 * kMiB, 32 * kMiB, over_descriptor, true, 0,
       "descriptor"},
      {"whole-device file system", 64 * kMiB, 32 * kMiB, whole, true, 0, "whole device"},
      {"offset off a sector", 16 * kMiB, kMiB + 100, {}, false, 0, "multiple of 512"},
      {"offset over the descriptor", 16 * kMiB, 8192, {}, false, 0, "at least 28672"},
      {"too little room", 16 * kMiB, 12 * kMiB, {}, false, 0, "too little room"},
  };
  for (const Case& c : cases) {
    int64_t area = 0;
    std::string error;
    EXPECT_EQ(PlanArea(c.size, c.offset, c.ranges, c.block, &area, &error), c.area != 0) << c.what;
    EXPECT_EQ(area, c.area) << c.what;
    // Looks for a fragment of the message. The empty fragment of the accepted cases is found in
    // any string, so those cases say nothing about error.
    EXPECT_NE(error.find(c.error), std::string::npos) << c.what << ": " << error;
  }
}

TEST(ProbeUsedRangesTest, ReadsPartitionsAndWholeDeviceFileSystems) {
  if (std::system("command -v sfdisk >/dev/null && command -v mkfs.vfat >/dev/null") != 0) {
    GTEST_SKIP() << "sfdisk and mkfs.vfat are needed";
  }
  const std::string dir = MakeTempDir("tovek-probe");
  ASSERT_FALSE(dir.empty());
  const std::string parted = dir + "/parted.img", whole = dir + "/whole.img",
                    blank = dir + "/blank.img", gpt = dir + "/gpt.img",
                    long_gpt = dir + "/long.img";
  // The steps are joined with &&, so one failing tool fails the ASSERT. blank.img is only sized
  // and gets no table or file system.
  ASSERT_EQ(std::system(("truncate -s 64M " + parted + " " + whole + " " + blank + " " + gpt + " " +
                         long_gpt + " && echo 'start=2048, size=32768, type=c' | sfdisk -q " +
                         parted + " >/dev/null 2>&1 && mkfs.vfat " + whole +
                         " >/dev/null 2>&1 && printf 'label: gpt\\nstart=2048, size=8192\\n' | "
                         "sfdisk -q " +
                         gpt +
                         " >/dev/null 2>&1 && printf 'label: gpt\\n"
                         "table-length: 256\\nstart=2048, size=8192\\n' | sfdisk -q " +
                         long_gpt + " >/dev/null 2>&1")
                            .c_str()),
            0);
  struct Case {
    std::string path;
    std::vector<std::string> what;
    std::vector<int64_t> start, length;
  };
  // sfdisk counts 512-byte sectors: start 2048 is 1 MiB, size 32768 is 16 MiB and 8192 is 4 MiB.
  // GPT entries begin at sector 2, byte 1024, with 128 bytes each, so 128 entries end at byte
  // 17408 and 256 at byte 33792.
  const Case cases[] = {
      {parted, {"partition 1"}, {kMiB}, {16 * kMiB}},
      {whole, {"vfat file system on the whole device"}, {0}, {64 * kMiB}},
      {blank, {}, {}, {}},
      {gpt, {"partition 1", "the GPT partition entries"}, {kMiB, 1024}, {4 * kMiB, 128 * 128}},
      {long_gpt, {"partition 1", "the GPT partition entries"}, {kMiB, 1024}, {4 * kMiB, 256 * 128}},
  };
  for (const Case& c : cases) {
    std::vector<UsedRange> ranges;
    std::string error;
    ASSERT_TRUE(ProbeUsedRanges(c.path, &ranges, &error)) << error;
    // Fatal, because the loop below uses the indexes of ranges on the case's own vectors.
    ASSERT_EQ(ranges.size(), c.what.size()) << c.path;
    for (std::size_t i = 0; i < ranges.size(); ++i) {
      EXPECT_EQ(ranges[i].what, c.what[i]);
      EXPECT_EQ(ranges[i].start, c.start[i]);
      EXPECT_EQ(ranges[i].length, c.length[i]);
    }
    // A long entry array reaches the descriptor's place, a whole-device
    // file system covers everything: no disk there.
    int64_t area = 0;
    // The offset of 32 MiB is clear of the partitions in these images, so a refusal comes from the
    // longer entry array or the whole-device range.
    EXPECT_EQ(PlanArea(64 * kMiB, 32 * kMiB, ranges, true, &area, &error),
              c.path != long_gpt && c.path != whole)
        << c.path << ": " << error;
  }
  std::filesystem::remove_all(dir);
}

}  // namespace
}  // namespace tovek
