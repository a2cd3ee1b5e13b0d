// A pulled stick: the drive is cut at every write of a working session
// (an import of files into two folders, making folders, removing a folder
// with files, a removal and an import saved together, moves and a rename
// saved together) and of their saves,
// whole, torn at a sector boundary, and with the writes since the last
// flush reaching the drive out of order.  Every such drive must mount to a
// store that CheckStore finds sound or leaking only, where every file that
// the tree reaches holds exactly its own bytes.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <string>
#include <vector>

#include "platform/TestEnv.h"
#include "store/ContentSum.h"
#include "store/LocalName.h"
#include "store/StoreEngine.h"
#include "tests/store/support/EngineFixture.h"
#include "tests/store/support/MemoryStore.h"

namespace tovek {
namespace {

using testing::kDrive;
using testing::Pattern;

class CrashTest : public testing::StoreTest, public ::testing::WithParamInterface<int64_t> {
 protected:
  CrashTest() { area_offset_ = GetParam(); }
  // A small area (64 data blocks): every cut copies and mounts the drive.
  void SetUp() override {
    StoreTest::SetUp();
    ASSERT_EQ(testing::MakeFormattedDrive(&env_, area_offset_, kDataAreaOffset + 64 * kBlockSize),
              0);
    ASSERT_EQ(engine_.MountStore(kDrive, area_offset_, 0), kDone);
  }

  int Add(int parent, const std::string& name, int64_t size) {
    contents_[name] = Pattern(size, static_cast<int>(contents_.size()) + 1);
    return File(parent, name, contents_[name]);
  }
  void Save() { ASSERT_EQ(engine_.SaveStore(), kDone); }

  // What a drive holding bytes says when mounted: problems other than
  // leaks, and files that do not hold their own bytes.
  std::vector<std::string> Faults(std::vector<unsigned char> bytes, int* files) {
    TestEnv env;
    env.AddDrive(kDrive, 0);
    env.Bytes(kDrive) = std::move(bytes);
    StoreEngine engine(&env);
    std::vector<std::string> faults;
    if (engine.MountStore(kDrive, area_offset_, 0) != kDone) return {"does not mount"};
    for (const StoreProblem& p : engine.CheckStore()) {
      if (!p.leak) faults.push_back("record " + std::to_string(p.index) + ": " + p.what);
    }
    std::vector<int> folders{kRootIndex};
    *files = 0;
    while (!folders.empty()) {
      const int f = folders.back();
      folders.pop_back();
      for (int c : engine.Children(f)) {
        const EntryRecord& r = engine.Record(c);
        if (r.Kind == kKindFolder) {
          folders.push_back(c);
          continue;
        }
        ++*files;
        const std::string name = LocalName(r, c);
        auto it = contents_.find(name);
        if (it == contents_.end()) {
          faults.push_back("unknown file " + name);
          continue;
        }
        std::vector<unsigned char> stored(static_cast<std::size_t>(r.Size));
        bool read = true;
        for (int64_t at = 0; at < r.Size && read; at += kChunk256K) {
          const auto n = static_cast<int32_t>(std::min<int64_t>(kChunk256K, r.Size - at));
          read = engine.ReadFileTail(c, at, n) == kDone;
          if (read) std::copy_n(engine.TransferBuffer(), n, stored.begin() + at);
        }
        if (!read || stored != it->second) faults.push_back(name + " does not hold its bytes");
      }
    }
    return faults;
  }

  std::map<std::string, std::vector<unsigned char>> contents_;
};

TEST_P(CrashTest, EveryCutLeavesASoundStoreWhoseFilesHoldTheirBytes) {
  env_.RecordWrites(kDrive);
  // mkdir
  const int a = Folder(kRootIndex, "A");
  const int b = Folder(kRootIndex, "B");
  Save();
  // an import of a few files into two folders
  Add(a, "a1", 40000);
  Add(a, "a2", 100);
  Add(a, "a3", 0);
  const int b1 = Add(b, "b1", 70000);
  const int b2 = Add(b, "b2", 131072 + 5);
  Save();
  // a folder below, with a file
  const int c = Folder(a, "C");
  Add(c, "c1", 5000);
  Save();
  // rm -r of a folder with files
  engine_.DeleteEntry(a);
  Save();
  // an import into the blocks that removal freed
  const int b3 = Add(b, "b3", 80000);
  Save();
  // a removal and an import saved together
  engine_.DeleteEntry(b2);
  const int top = Add(kRootIndex, "top", 33000);
  Save();
  // moves and a rename saved together: files into a folder, that folder
  // with its files into another, a rename, and an import beside them
  const int d = Folder(kRootIndex, "D");
  Add(d, "d1", 20000);
  Save();
  ASSERT_EQ(engine_.MoveEntry(b1, d), kDone);
  ASSERT_EQ(engine_.MoveEntry(top, d), kDone);
  ASSERT_EQ(engine_.MoveEntry(d, b), kDone);
  ASSERT_EQ(engine_.RenameEntry(b3, "b3r"), kDone);
  contents_["b3r"] = contents_["b3"];
  Add(kRootIndex, "late", 1000);
  Save();

  const std::size_t writes = env_.RecordedWrites(kDrive);
  ASSERT_GT(writes, 20u);
  int cuts = 0;
  int most_files = 0;
  for (std::size_t k = 0; k <= writes; ++k) {
    // Torn after each of the first sectors (where this session's records
    // and map bytes lie), half-way, and one sector short.
    std::vector<int64_t> tears{0};
    if (k < writes) {
      const int64_t length = env_.RecordedLength(kDrive, k);
      for (int64_t t = 512; t <= 16 * 512; t += 512) tears.push_back(t);
      tears.push_back(length / 2 / 512 * 512);
      tears.push_back(length - 512);
      std::erase_if(tears, [length](int64_t t) { return t >= length; });
      std::sort(tears.begin(), tears.end());
      tears.erase(std::unique(tears.begin(), tears.end()), tears.end());
    }
    for (int64_t torn : tears) {
      for (bool reordered : {false, true}) {
        SCOPED_TRACE("cut at write " + std::to_string(k) + " of " + std::to_string(writes) +
                     ", torn after " + std::to_string(torn) + " bytes" +
                     (reordered ? ", unsynced writes reordered" : ""));
        int files = 0;
        const std::vector<std::string> faults =
            Faults(env_.CutAt(kDrive, k, torn, reordered), &files);
        EXPECT_TRUE(faults.empty()) << faults.front();
        most_files = std::max(most_files, files);
        ++cuts;
      }
    }
  }
  // The cuts reached the states in between, not just the first one.
  EXPECT_EQ(most_files, 6);
  int files = 0;
  EXPECT_TRUE(Faults(env_.CutAt(kDrive, writes, 0), &files).empty());
  EXPECT_EQ(files, 5) << "b3r, d1, b1, top and late at the end";
  EXPECT_TRUE(engine_.CheckStore().empty());
  RecordProperty("cuts", cuts);
}

// Checksums added to a disk made without them (fsck --add-checksums): a
// cut at any write of the save leaves every file either without a
// checksum or with its right one, and the store sound.
TEST_P(CrashTest, ACutWhileChecksumsAreAddedLeavesNoneOrTheRightOne) {
  const int a = Folder(kRootIndex, "A");
  std::vector<int> files = {Add(a, "a1", 40000), Add(a, "a2", 0), Add(kRootIndex, "r1", 300000),
                            Add(kRootIndex, "r2", 1000)};
  // Up to 24 files: enough records to fill more than one sector.
  for (int i = 0; i < 20; ++i) files.push_back(Add(a, "m" + std::to_string(i), 100 + i));
  for (int f : files) {
    EntryRecord r = engine_.Record(f);
    ClearStoredSum(&r);
    ASSERT_EQ(engine_.PutRecord(f, r), kDone);
  }
  Save();
  env_.RecordWrites(kDrive);
  std::vector<ContentResult> results;
  ASSERT_EQ(engine_.CheckContents(files, true, &results), kDone);
  Save();
  const std::size_t writes = env_.RecordedWrites(kDrive);
  ASSERT_GT(writes, 0u);
  bool partial = false;  // some files with their checksum, some without
  for (std::size_t k = 0; k <= writes; ++k) {
    std::vector<int64_t> tears{0};
    if (k < writes) {
      const int64_t length = env_.RecordedLength(kDrive, k);
      for (int64_t t = 512; t < length; t += 512) tears.push_back(t);
    }
    for (int64_t torn : tears) {
      for (bool reordered : {false, true}) {
        SCOPED_TRACE("cut at write " + std::to_string(k) + ", torn after " +
                     std::to_string(torn) + (reordered ? ", reordered" : ""));
        TestEnv env;
        env.AddDrive(kDrive, 0);
        env.Bytes(kDrive) = env_.CutAt(kDrive, k, torn, reordered);
        StoreEngine engine(&env);
        ASSERT_EQ(engine.MountStore(kDrive, area_offset_, 0), kDone);
        EXPECT_TRUE(engine.CheckStore().empty());
        std::vector<ContentResult> found;
        ASSERT_EQ(engine.CheckContents(files, false, &found), kDone);
        int with_sums = 0;
        for (const ContentResult& r : found) {
          EXPECT_TRUE(r.error.empty()) << r.error;
          EXPECT_NE(r.state, ContentState::kDamaged) << "record " << r.index;
          with_sums += r.state == ContentState::kSound ? 1 : 0;
        }
        partial |= with_sums > 0 && with_sums < static_cast<int>(files.size());
        if (k == writes) EXPECT_EQ(with_sums, static_cast<int>(files.size()));
      }
    }
  }
  EXPECT_TRUE(partial) << "the torn writes reached the states in between";
}

INSTANTIATE_TEST_SUITE_P(AreaOffsets, CrashTest, ::testing::Values(int64_t{0}, int64_t{1536}),
                         [](const ::testing::TestParamInfo<int64_t>& p) {
                           return "AreaAt" + std::to_string(p.param);
                         });

}  // namespace
}  // namespace tovek
