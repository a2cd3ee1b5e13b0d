// Damaged or hostile record tables: every call must end, stay inside the
// data area when reading, and write nothing outside the mirror or the
// destination; CheckStore names the damage.
#include <gtest/gtest.h>

#include <cctype>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "platform/TestEnv.h"
#include "store/StoreEngine.h"
#include "tests/store/support/EngineFixture.h"
#include "tests/store/support/MemoryStore.h"

namespace tovek {
namespace {

using testing::Pattern;
using testing::SetRawName;
using testing::TreeBelow;
using Paths = std::vector<std::string>;

constexpr int64_t kMiB = 1048576;

struct HostileCase {
  const char* what;
  // Damages the store built by SetUp: root { A/ { f1 }, B/ { f2 }, f3 }.
  std::function<void(StoreEngine&, const int* ids)> damage;
  bool export_reports_failure;
  const char* check_finds;  // part of one CheckStore problem
  const char* local_name;   // a name the mirror must hold instead, or null
};

void PrintTo(const HostileCase& c, std::ostream* os) { *os << c.what; }

enum { A, F1, B, F2, F3 };

EntryRecord Copy(const StoreEngine& e, int i) { return e.Record(i); }

const HostileCase kCases[] = {
    {"cyclic sibling list",
     [](StoreEngine& e, const int* id) {
       EntryRecord r = Copy(e, id[F3]);
       r.NextSibling = static_cast<int16_t>(id[A]);
       ASSERT_TRUE(e.PutRecord(id[F3], r).ok());
     },
     true, "reached a second time", nullptr},
    {"folder listing its own ancestor",
     [](StoreEngine& e, const int* id) {
       EntryRecord r = Copy(e, id[F1]);
       r.NextSibling = static_cast<int16_t>(id[A]);
       ASSERT_TRUE(e.PutRecord(id[F1], r).ok());
     },
     true, "reached a second time", nullptr},
    {"sibling link out of range",
     [](StoreEngine& e, const int* id) {
       EntryRecord r = Copy(e, id[B]);
       r.NextSibling = 20000;
       ASSERT_TRUE(e.PutRecord(id[B], r).ok());
     },
     true, "out of range", nullptr},
    {"negative child link",
     [](StoreEngine& e, const int* id) {
       EntryRecord r = Copy(e, id[B]);
       r.FirstChild = -5;
       ASSERT_TRUE(e.PutRecord(id[B], r).ok());
     },
     true, "out of range", nullptr},
    {"name ../x",
     [](StoreEngine& e, const int* id) {
       EntryRecord r = Copy(e, id[F1]);
       SetRawName(&r, u"../x");
       ASSERT_TRUE(e.PutRecord(id[F1], r).ok());
     },
     false, "holds \"/\"", "A/_unnamed-"},
    {"folder named ..",
     [](StoreEngine& e, const int* id) {
       EntryRecord r = Copy(e, id[A]);
       SetRawName(&r, u"..");
       ASSERT_TRUE(e.PutRecord(id[A], r).ok());
     },
     false, "\".\" or \"..\"", "_unnamed-"},
    {"name with a slash and an absolute path",
     [](StoreEngine& e, const int* id) {
       EntryRecord r = Copy(e, id[F3]);
       SetRawName(&r, u"/etc/passwd");
       ASSERT_TRUE(e.PutRecord(id[F3], r).ok());
     },
     false, "holds \"/\"", "_unnamed-"},
    {"name without its NUL",
     [](StoreEngine& e, const int* id) {
       EntryRecord r = Copy(e, id[F2]);
       SetRawName(&r, std::u16string(100, u'q'));
       ASSERT_TRUE(e.PutRecord(id[F2], r).ok());
     },
     false, "no NUL", "B/_unnamed-"},
    {"lone surrogate in a name",
     [](StoreEngine& e, const int* id) {
       EntryRecord r = Copy(e, id[F2]);
       SetRawName(&r, std::u16string(u"ab") + char16_t(0xD800));
       ASSERT_TRUE(e.PutRecord(id[F2], r).ok());
     },
     false, "not valid UTF-16", "B/_unnamed-"},
    {"file run past the area",
     [](StoreEngine& e, const int* id) {
       EntryRecord r = Copy(e, id[F2]);
       r.DataOffset = e.Capacity() - kBlockSize;
       r.Size = 2 * kBlockSize;
       ASSERT_TRUE(e.PutRecord(id[F2], r).ok());
     },
     true, "do not lie inside the data area", nullptr},
    {"huge size",
     [](StoreEngine& e, const int* id) {
       EntryRecord r = Copy(e, id[F1]);
       r.Size = INT64_MAX;
       ASSERT_TRUE(e.PutRecord(id[F1], r).ok());
     },
     true, "do not lie inside the data area", nullptr},
    {"negative size and offset",
     [](StoreEngine& e, const int* id) {
       EntryRecord r = Copy(e, id[F3]);
       r.Size = -4096;
       r.DataOffset = -kBlockSize;
       ASSERT_TRUE(e.PutRecord(id[F3], r).ok());
     },
     true, "size is negative", nullptr},
};

class HostileStoreTest : public testing::StoreTest,
                         public ::testing::WithParamInterface<HostileCase> {
 protected:
  HostileStoreTest() { area_offset_ = kMiB; }
  void SetUp() override {
    StoreTest::SetUp();
    id_[A] = Folder(kRootIndex, "A");
    id_[F1] = File(id_[A], "f1", Pattern(40000, 1));
    id_[B] = Folder(kRootIndex, "B");
    id_[F2] = File(id_[B], "f2", Pattern(100, 2));
    id_[F3] = File(kRootIndex, "f3", Pattern(70000, 3));
    ASSERT_TRUE(engine_.CheckStore().empty());
    testing::MakeFolder(scratch_ / "sandbox");
    testing::WriteLocalFile(scratch_ / "sandbox/sentinel", Pattern(9));
    env_.ClearLog();
  }
  // Every read of file contents stays inside the data area.
  void ExpectReadsInsideTheDataArea() {
    for (const Transfer& t : env_.Log()) {
      EXPECT_GE(t.offset, area_offset_ + kDataAreaOffset);
      EXPECT_LE(t.offset + t.length, area_offset_ + kArea);
    }
  }
  int id_[5] = {};
};

TEST_P(HostileStoreTest, CallsEndSafelyAndWriteOnlyBelowTheirFolders) {
  const HostileCase& c = GetParam();
  c.damage(engine_, id_);
  const std::string mirror = scratch_ / "sandbox/mirror";
  const std::string dest = scratch_ / "sandbox/dest";

  EntryNodePtr root;
  engine_.BuildEntryTree(mirror, kRootIndex, nullptr, 1, &root);
  ASSERT_NE(root, nullptr);
  // Every node's path lies below the mirror, without "." or ".." steps.
  std::vector<const EntryNode*> pending{root.get()};
  int nodes = 0;
  while (!pending.empty()) {
    const EntryNode* n = pending.back();
    pending.pop_back();
    for (const EntryNode* k = n->first_child; k; k = k->next_sibling) {
      ++nodes;
      EXPECT_EQ(k->path.rfind(mirror + "/", 0), 0u) << k->path;
      EXPECT_EQ(k->path.find("/../"), std::string::npos) << k->path;
      EXPECT_EQ(k->path.find("/./"), std::string::npos) << k->path;
      pending.push_back(k);
    }
  }
  EXPECT_LE(nodes, 5);
  NodeTreeSize(root.get());

  TransferReport report;
  // Refused or written: either way no read may leave the data area.
  engine_.ExportEntry(kRootIndex, dest, u"v", &report).IgnoreError();
  for (int i = 0; i < 5; ++i) {
    engine_.ExportEntry(id_[i], dest + "/single-" + std::to_string(i), u"v", &report).IgnoreError();
    // Refused or read: either way no read may leave the data area.
    engine_.ReadFileTail(id_[i], 0, 10).IgnoreError();
  }
  ExpectReadsInsideTheDataArea();
  EXPECT_EQ(!report.failures.empty(), c.export_reports_failure);

  // Only the mirror, the destination and the untouched sentinel.
  for (const std::string& p : TreeBelow(scratch_ / "sandbox")) {
    const bool inside = p == "sentinel" || p.rfind("mirror", 0) == 0 || p.rfind("dest", 0) == 0;
    EXPECT_TRUE(inside) << p;
  }
  EXPECT_EQ(testing::ReadLocalFile(scratch_ / "sandbox/sentinel"), Pattern(9));
  if (c.local_name) {
    bool found = false;
    for (const std::string& p : TreeBelow(mirror)) found = found || p.rfind(c.local_name, 0) == 0;
    EXPECT_TRUE(found) << "no " << c.local_name << " in the mirror";
  }

  // The check names the damage and changes nothing.
  const std::vector<unsigned char> map(engine_.RecordMap(), engine_.RecordMap() + kRecordMapSize);
  const auto problems = engine_.CheckStore();
  bool named = false;
  for (const StoreProblem& p : problems)
    named = named || p.what.find(c.check_finds) != std::string::npos;
  EXPECT_TRUE(named) << "no problem mentions \"" << c.check_finds << "\"";
  EXPECT_TRUE(std::equal(map.begin(), map.end(), engine_.RecordMap()));

  // Adding to and deleting from the damaged tree end as well.
  // (An add may be refused on a damaged list; it must only end.)
  engine_.AddFolder(id_[A], "new").IgnoreError();
  engine_.AddFolder(kRootIndex, "new").IgnoreError();
  EXPECT_TRUE(engine_.DeleteEntry(kRootIndex).ok());
  EXPECT_GE(engine_.FreeBytes(), 0);
}

INSTANTIATE_TEST_SUITE_P(Cases, HostileStoreTest, ::testing::ValuesIn(kCases),
                         [](const ::testing::TestParamInfo<HostileCase>& param) {
                           std::string n;
                           for (const char* p = param.param.what; *p; ++p) {
                             n += std::isalnum(static_cast<unsigned char>(*p)) ? *p : '_';
                           }
                           return n;
                         });

// A map that says blocks past the area's end are free (and a header that
// claims the whole map as capacity) must not let an import write into what
// follows the area, nor a file be read from there.
struct AreaEndCase {
  const char* what;
  int64_t tail;       // drive bytes after the area (another partition)
  bool length_known;  // the second value gives the area's length
};

void PrintTo(const AreaEndCase& c, std::ostream* os) { *os << c.what; }

class AreaEndTest : public ::testing::TestWithParam<AreaEndCase> {};

TEST_P(AreaEndTest, BlocksPastTheAreaAreNeverHandedOutAndCheckNamesThem) {
  const AreaEndCase& c = GetParam();
  constexpr int64_t kBlocks = 64;
  constexpr int64_t kAreaBytes = kDataAreaOffset + kBlocks * kBlockSize;
  TestEnv env;
  ASSERT_TRUE(testing::MakeFormattedDrive(&env, kMiB, kAreaBytes).ok());
  std::vector<unsigned char>& drive = env.Bytes(testing::kDrive);
  drive.resize(static_cast<std::size_t>(kMiB + kAreaBytes + c.tail), 0x77);
  // The hostile metadata: every map byte free, capacity the whole map.
  std::memset(drive.data() + kMiB + kBlockMapOffset, kBlockFree, kBlockMapSize);
  StoreHeader header;
  std::memcpy(header.bytes, drive.data() + kMiB, kHeaderSize);
  header.SetCapacity(int64_t{kUsableBlocks} * kBlockSize);
  std::memcpy(drive.data() + kMiB, header.bytes, kHeaderSize);

  StoreEngine engine(&env);
  ASSERT_TRUE(engine.MountStore(testing::kDrive, kMiB, c.length_known ? kAreaBytes : 0).ok());
  EXPECT_EQ(engine.AreaBlocks(), kBlocks);
  bool named = false;
  for (const StoreProblem& p : engine.CheckStore()) {
    named = named || (p.index == 0 &&
                      p.what.find("past the end of the area (block 64 on)") != std::string::npos);
  }
  EXPECT_TRUE(named) << "CheckStore does not name the free blocks past the area";

  testing::ScratchDir scratch;
  testing::WriteLocalFile(scratch / "big", Pattern((kBlocks + 1) * kBlockSize));
  testing::WriteLocalFile(scratch / "fits", Pattern(kBlocks * kBlockSize));
  testing::WriteLocalFile(scratch / "one", Pattern(1));
  env.ClearLog();
  EXPECT_TRUE(engine.ImportFile(kRootIndex, scratch / "big").Is(FailureKind::kNoRoom));
  // Exactly the area's blocks fit; then nothing more does.
  const Status fitted = engine.ImportFile(kRootIndex, scratch / "fits");
  EXPECT_TRUE(fitted.ok()) << fitted.ToString();
  EXPECT_TRUE(engine.ImportFile(kRootIndex, scratch / "one").Is(FailureKind::kNoRoom));
  for (const Transfer& t : env.Log()) {
    if (t.kind == Transfer::kWrite) {
      EXPECT_LE(t.offset + t.length, kMiB + kAreaBytes);
    }
  }
  const std::vector<unsigned char> after(drive.begin() + kMiB + kAreaBytes, drive.end());
  EXPECT_EQ(after, std::vector<unsigned char>(static_cast<std::size_t>(c.tail), 0x77));

  // A record that points past the area is not read either.
  int fits = 0;
  ASSERT_TRUE(engine.GetChild(kRootIndex, 1, &fits).ok());
  EntryRecord r = engine.Record(fits);
  r.DataOffset = kBlocks * kBlockSize;
  r.Size = 100;
  ASSERT_TRUE(engine.PutRecord(fits, r).ok());
  env.ClearLog();
  EXPECT_FALSE(engine.ReadFileTail(fits, 0, 100).ok());
  EXPECT_TRUE(env.Log().empty());
}

INSTANTIATE_TEST_SUITE_P(Cases, AreaEndTest,
                         ::testing::Values(AreaEndCase{"PartitionAfterTheArea", 4 * kMiB, true},
                                           AreaEndCase{"DriveEndsWithTheAreaLengthUnknown", 0,
                                                       false}),
                         [](const auto& p) { return std::string(p.param.what); });

}  // namespace
}  // namespace tovek
