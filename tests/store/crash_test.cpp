// A pulled stick: the drive is cut at every write of a working session and
// of its saves, whole, torn at a sector boundary, and with the writes since
// the last flush reaching the drive out of order.  Every such drive must
// mount to a store that CheckStore finds without damage (leaks and moves
// cut short are allowed), where
//  - every entry that was reachable before the save being cut and that the
//    save does not remove is reachable, a file with exactly its bytes;
//  - every entry the save adds is absent or whole;
//  - every file reached at all holds its own bytes.
// The session: mkdir, an import into two folders, a folder below with a
// file, moves and renames of folders with files below them (also out of a
// folder and back, which puts an entry at the end of its own list), a
// rewrite through the mount in a folder where the rewritten file has
// successors, rm -r, and a save mixing an import, a removal, a new folder,
// a move into that new folder, a move out of a removed folder and a rename.
#include <gtest/gtest.h>

#include <fcntl.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "cli/mount/StoreFs.h"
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
using Bytes = std::vector<unsigned char>;

// What a store holds, seen from its root: each reachable entry by index,
// a file with its bytes, a folder with none.
using Contents = std::map<int, Bytes>;

// One save of the session: the writes it made and what the store held
// before and after it.
struct SaveRecord {
  std::string what;
  std::size_t first_write;
  std::size_t end_write;
  Contents before;
  Contents after;
  std::set<int> folders_after;
};

// Every entry reachable from the root of a mounted engine, each once.
Contents Reachable(StoreEngine& engine, std::set<int>* folders, std::vector<std::string>* faults) {
  Contents out;
  std::vector<int> stack{kRootIndex};
  while (!stack.empty()) {
    const int f = stack.back();
    stack.pop_back();
    for (int c : engine.Children(f)) {
      if (out.count(c) != 0) continue;
      const EntryRecord& r = engine.Record(c);
      if (r.Kind == kKindFolder) {
        stack.push_back(c);
        if (folders) folders->insert(c);
        out[c] = {};
        continue;
      }
      Bytes stored(static_cast<std::size_t>(std::max<int64_t>(r.Size, 0)));
      bool read = r.Size >= 0;
      for (int64_t at = 0; read && at < r.Size; at += kChunk256K) {
        const auto n = static_cast<int32_t>(std::min<int64_t>(kChunk256K, r.Size - at));
        read = engine.ReadFileTail(c, at, n).ok();
        if (read) std::copy_n(engine.TransferBuffer(), n, stored.begin() + at);
      }
      if (!read && faults) faults->push_back("entry " + std::to_string(c) + " cannot be read");
      out[c] = std::move(stored);
    }
  }
  return out;
}

class CrashTest : public testing::StoreTest, public ::testing::WithParamInterface<int64_t> {
 protected:
  CrashTest() { area_offset_ = GetParam(); }
  // A small area (64 data blocks): every cut copies and mounts the drive.
  void SetUp() override {
    StoreTest::SetUp();
    ASSERT_TRUE(
        testing::MakeFormattedDrive(&env_, area_offset_, kDataAreaOffset + 64 * kBlockSize).ok());
    ASSERT_TRUE(engine_.MountStore(kDrive, area_offset_, 0).ok());
    env_.RecordWrites(kDrive);
    held_ = Reachable(engine_, nullptr, nullptr);
  }

  int Add(int parent, const std::string& name, int64_t size) {
    return File(parent, name, Pattern(size, ++seed_));
  }
  // Runs save (SaveStore unless given) and notes what it wrote and changed.
  void Save(const std::string& what, const std::function<int()>& save = nullptr) {
    const std::size_t first = env_.RecordedWrites(kDrive);
    if (save) {
      ASSERT_EQ(save(), 0);
    } else {
      ASSERT_TRUE(engine_.SaveStore().ok());
    }
    SaveRecord s{what, first, env_.RecordedWrites(kDrive), held_, {}, {}};
    std::vector<std::string> faults;
    s.after = Reachable(engine_, &s.folders_after, &faults);
    ASSERT_TRUE(faults.empty());
    held_ = s.after;
    saves_.push_back(std::move(s));
  }

  // What a drive holding bytes says when mounted, for a cut at write k.
  std::vector<std::string> Faults(std::vector<unsigned char> bytes, std::size_t k) {
    // The save being cut, or, between saves, the last one done.
    const Contents* kept_from = nullptr;
    const Contents* kept_to = nullptr;
    const Contents* added = nullptr;
    const Contents* earlier = nullptr;
    for (const SaveRecord& s : saves_) {
      if (k >= s.end_write) {
        kept_from = &s.after;
        kept_to = &s.after;
        added = nullptr;
        earlier = &s.before;
      } else if (k >= s.first_write) {
        kept_from = &s.before;
        kept_to = &s.after;
        added = &s.after;
        earlier = &s.before;
        break;
      }
    }
    TestEnv env;
    env.AddDrive(kDrive, 0);
    env.Bytes(kDrive) = std::move(bytes);
    StoreEngine engine(&env);
    std::vector<std::string> faults;
    if (!engine.MountStore(kDrive, area_offset_, 0).ok()) return {"does not mount"};
    for (const StoreProblem& p : engine.CheckStore()) {
      if (HasDamage({p})) faults.push_back("record " + std::to_string(p.index) + ": " + p.what);
      if (p.cut_move) ++half_done_;
    }
    const Contents reached = Reachable(engine, nullptr, &faults);
    if (kept_from) {
      for (const auto& [index, contents] : *kept_from) {
        if (kept_to->count(index) == 0) continue;  // removed by this save
        auto it = reached.find(index);
        if (it == reached.end()) {
          faults.push_back("entry " + std::to_string(index) + " is lost");
        } else if (it->second != contents) {
          faults.push_back("entry " + std::to_string(index) + " does not hold its bytes");
        }
      }
    }
    // Anything else reached is an entry being added or removed: whole.
    for (const auto& [index, contents] : reached) {
      const Bytes* expected = nullptr;
      if (added && added->count(index) != 0) expected = &added->at(index);
      if (!expected && kept_from && kept_from->count(index) != 0) expected = &kept_from->at(index);
      if (!expected && earlier && earlier->count(index) != 0) expected = &earlier->at(index);
      if (!expected) {
        faults.push_back("entry " + std::to_string(index) + " was never stored");
      } else if (*expected != contents) {
        faults.push_back("entry " + std::to_string(index) + " is not whole");
      }
    }
    return faults;
  }

  // The save that write k belongs to, for the messages.
  std::string SaveOf(std::size_t k) const {
    for (const SaveRecord& s : saves_) {
      if (k >= s.first_write && k < s.end_write) return "the save of " + s.what;
    }
    return "between saves";
  }

  int ChildNamed(int folder, const std::string& name) {
    for (int c : engine_.Children(folder)) {
      if (LocalName(engine_.Record(c), c) == name) return c;
    }
    return 0;
  }

  Contents held_;
  std::vector<SaveRecord> saves_;
  int half_done_ = 0;  // cuts that found a move half done
  int seed_ = 0;
};

TEST_P(CrashTest, EveryCutKeepsEveryEntryTheDiskReachedWithItsBytes) {
  // mkdir
  const int a = Folder(kRootIndex, "A");
  const int b = Folder(kRootIndex, "B");
  const int r = Folder(kRootIndex, "R");
  Save("mkdir");
  // an import of a few files into three folders; R's "old" takes a lower
  // index (an earlier sector) than "p", which comes before it in R below
  const int old = Add(r, "old", 3000);
  const int a1 = Add(a, "a1", 40000);
  Add(a, "a2", 100);
  Add(a, "a3", 0);
  const int b1 = Add(b, "b1", 70000);
  Add(b, "b2", 131072 + 5);
  const int p = Add(r, "p", 2000);
  Save("an import");
  // a folder below, with a file
  const int c = Folder(a, "C");
  Add(c, "c1", 5000);
  Save("a folder below");
  // a folder with files and a folder below moves into another folder,
  // and a file leaves its folder and comes back (to the end of its list)
  ASSERT_TRUE(engine_.MoveEntry(a, b).ok());
  ASSERT_TRUE(engine_.MoveEntry(a1, b).ok());
  ASSERT_TRUE(engine_.MoveEntry(a1, a).ok());
  ASSERT_TRUE(engine_.MoveEntry(old, b).ok());
  ASSERT_TRUE(engine_.MoveEntry(old, r).ok());
  Save("a folder moving into another and a file out and back");
  // the folder below moves up to the root under another name, a file in
  // the middle of a list moves out of it
  ASSERT_TRUE(engine_.MoveEntry(c, kRootIndex).ok());
  ASSERT_TRUE(engine_.RenameEntry(c, "C2").ok());
  ASSERT_TRUE(engine_.MoveEntry(b1, c).ok());
  const int successor = Add(r, "s", 1500);
  Save("a move up with a rename and a file out of a list");
  // a rewrite through the mount: R holds p, old, s; old (whose record
  // lies in an earlier sector than p's) is opened with O_TRUNC, written
  // and closed, and the mount saves
  ASSERT_EQ(engine_.Children(r), (std::vector<int>{p, old, successor}));
  {
    testing::ScratchDir temp;
    StoreFsOptions options;
    options.temp_folder = temp.path();
    StoreFs fs(engine_, options);
    uint64_t fh = 0;
    ASSERT_EQ(fs.Open("/R/old", O_WRONLY | O_TRUNC, &fh), 0);
    const Bytes fresh = Pattern(50000, ++seed_);
    ASSERT_EQ(fs.Write(fh, reinterpret_cast<const char*>(fresh.data()), fresh.size(), 0),
              static_cast<int>(fresh.size()));
    ASSERT_EQ(fs.Release(fh), 0);
    Save("a rewrite through the mount", [&] { return fs.SaveNow(); });
    const int rewritten = ChildNamed(r, "old");
    ASSERT_NE(rewritten, 0);
    ASSERT_NE(rewritten, old);
    EXPECT_EQ(engine_.Children(r), (std::vector<int>{p, rewritten, successor}));
    EXPECT_EQ(held_.at(rewritten), fresh);
  }
  // rm -r of a folder with files and a folder below
  const int d = Folder(kRootIndex, "D");
  const int e = Folder(d, "E");
  Add(e, "e1", 3000);
  Add(d, "d1", 20000);
  Save("new files for rm -r");
  ASSERT_TRUE(engine_.DeleteEntry(d).ok());
  Save("rm -r");
  // a save mixing them: an import, a removal, a new folder that a folder
  // with files moves into, a move out of a folder being removed, a rename
  const int f = Folder(kRootIndex, "F");
  const int f1 = Add(f, "f1", 9000);
  Add(f, "f2", 10);
  Save("new files for the mixed save");
  const int g = Folder(b, "G");
  Add(g, "g1", 33000);
  ASSERT_TRUE(engine_.MoveEntry(a, g).ok());
  ASSERT_TRUE(engine_.MoveEntry(f1, kRootIndex).ok());
  ASSERT_TRUE(engine_.DeleteEntry(f).ok());
  ASSERT_TRUE(engine_.RenameEntry(c, "C3").ok());
  Add(kRootIndex, "late", 1000);
  Save("the mixed save");

  const std::size_t writes = env_.RecordedWrites(kDrive);
  ASSERT_GT(writes, 40u);
  int cuts = 0;
  for (std::size_t k = 0; k <= writes; ++k) {
    // Torn after each of the first sectors, half-way, and one sector short.
    std::vector<int64_t> tears{0};
    if (k < writes) {
      const int64_t length = env_.RecordedLength(kDrive, k);
      for (int64_t t = 512; t <= 16 * 512; t += 512) tears.push_back(t);
      tears.push_back(length / 2 / 512 * 512);
      tears.push_back(length - 512);
      std::erase_if(tears, [length](int64_t t) { return t >= length || t < 0; });
      std::sort(tears.begin(), tears.end());
      tears.erase(std::unique(tears.begin(), tears.end()), tears.end());
    }
    for (int64_t torn : tears) {
      for (bool reordered : {false, true}) {
        SCOPED_TRACE("cut at write " + std::to_string(k) + " of " + std::to_string(writes) + " (" +
                     SaveOf(k) + ")" + ", torn after " + std::to_string(torn) + " bytes" +
                     (reordered ? ", unsynced writes reordered" : ""));
        const std::vector<std::string> faults = Faults(env_.CutAt(kDrive, k, torn, reordered), k);
        EXPECT_TRUE(faults.empty()) << faults.front();
        ++cuts;
      }
    }
  }
  // The cuts reached the states in the middle of the moves.
  EXPECT_GT(half_done_, 0);
  // The last cut is the whole session: the store as memory holds it.
  const std::vector<std::string> faults = Faults(env_.CutAt(kDrive, writes, 0), writes);
  EXPECT_TRUE(faults.empty()) << faults.front();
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
    ASSERT_TRUE(engine_.PutRecord(f, r).ok());
  }
  ASSERT_TRUE(engine_.SaveStore().ok());
  env_.RecordWrites(kDrive);
  std::vector<ContentResult> results;
  ASSERT_TRUE(engine_.CheckContents(files, true, &results).ok());
  ASSERT_TRUE(engine_.SaveStore().ok());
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
        SCOPED_TRACE("cut at write " + std::to_string(k) + ", torn after " + std::to_string(torn) +
                     (reordered ? ", reordered" : ""));
        TestEnv env;
        env.AddDrive(kDrive, 0);
        env.Bytes(kDrive) = env_.CutAt(kDrive, k, torn, reordered);
        StoreEngine engine(&env);
        ASSERT_TRUE(engine.MountStore(kDrive, area_offset_, 0).ok());
        EXPECT_TRUE(engine.CheckStore().empty());
        std::vector<ContentResult> found;
        ASSERT_TRUE(engine.CheckContents(files, false, &found).ok());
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

// An entry below folder as a flat picture: each path below it, a file
// with its bytes, a folder ("name/") with none.
std::map<std::string, Bytes> TreeOf(StoreEngine& engine, int entry, const std::string& at) {
  std::map<std::string, Bytes> out;
  const EntryRecord& r = engine.Record(entry);
  if (r.Kind == kKindFolder) {
    out[at + "/"] = {};
    for (int c : engine.Children(entry)) {
      out.merge(TreeOf(engine, c, at + "/" + LocalName(engine.Record(c), c)));
    }
    return out;
  }
  Bytes stored(static_cast<std::size_t>(std::max<int64_t>(r.Size, 0)));
  for (int64_t done = 0; done < r.Size; done += kChunk256K) {
    const auto n = static_cast<int32_t>(std::min<int64_t>(kChunk256K, r.Size - done));
    if (!engine.ReadFileTail(entry, done, n).ok()) return {{at, {}}, {"<unreadable>", {}}};
    std::copy_n(engine.TransferBuffer(), n, stored.begin() + done);
  }
  out[at] = std::move(stored);
  return out;
}

// Imports over taken names with Replace: the first entry of a list (the
// folder's own record changes), a file in the middle of a list, and a
// folder with files and a folder below over a folder with the same, all
// brought to the disk by one save.  A cut at any write from the import's
// first on leaves, under each of the three names, exactly one entry: the
// old version whole or the new one whole, never neither, never both.
TEST_P(CrashTest, ACutReplacingImportLeavesTheOldOrTheNewVersion) {
  const int r = Folder(kRootIndex, "R");
  Add(r, "first", 100);
  Add(r, "report.txt", 3000);
  const int docs = Folder(r, "docs");
  Add(docs, "d1", 40000);
  Add(Folder(docs, "sub"), "d2", 500);
  const int s = Add(r, "s", 1500);
  ASSERT_TRUE((engine_.SaveStore()).ok());
  const std::vector<std::string> names = {"first", "report.txt", "docs"};
  std::map<std::string, std::map<std::string, Bytes>> old_versions;
  for (const std::string& name : names) {
    old_versions[name] = TreeOf(engine_, ChildNamed(r, name), name);
  }
  const Bytes s_bytes = TreeOf(engine_, s, "s").at("s");

  testing::ScratchDir local;
  std::filesystem::create_directories(local / "docs/deeper");
  testing::WriteLocalFile(local / "first", Pattern(200, 50));
  testing::WriteLocalFile(local / "report.txt", Pattern(50000, 51));
  testing::WriteLocalFile(local / "docs/n1", Pattern(7000, 52));
  testing::WriteLocalFile(local / "docs/deeper/n2", Pattern(33000, 53));
  env_.RecordWrites(kDrive);
  for (const std::string& name : names) {
    ImportedEntry result;
    const Status status =
        engine_.ImportEntry(r, local / name, ExistingFile::kReplace, &result, nullptr);
    ASSERT_TRUE(status.ok()) << status.ToString();
    ASSERT_EQ(result.done, ImportedEntry::Done::kReplaced) << name;
  }
  ASSERT_TRUE((engine_.SaveStore()).ok());
  std::map<std::string, std::map<std::string, Bytes>> new_versions;
  for (const std::string& name : names) {
    new_versions[name] = TreeOf(engine_, ChildNamed(r, name), name);
    ASSERT_NE(new_versions[name], old_versions[name]);
  }

  const std::size_t writes = env_.RecordedWrites(kDrive);
  ASSERT_GT(writes, 4u);
  std::set<std::string> seen_old;
  std::set<std::string> seen_new;
  for (std::size_t k = 0; k <= writes; ++k) {
    std::vector<int64_t> tears{0};
    if (k < writes) {
      const int64_t length = env_.RecordedLength(kDrive, k);
      for (int64_t t = 512; t < length && t <= 16 * 512; t += 512) tears.push_back(t);
    }
    for (int64_t torn : tears) {
      for (bool reordered : {false, true}) {
        SCOPED_TRACE("cut at write " + std::to_string(k) + " of " + std::to_string(writes) +
                     ", torn after " + std::to_string(torn) +
                     (reordered ? ", unsynced writes reordered" : ""));
        TestEnv env;
        env.AddDrive(kDrive, 0);
        env.Bytes(kDrive) = env_.CutAt(kDrive, k, torn, reordered);
        StoreEngine engine(&env);
        ASSERT_TRUE((engine.MountStore(kDrive, area_offset_, 0)).ok());
        EXPECT_FALSE(HasDamage(engine.CheckStore()));
        std::map<std::string, int> count;
        for (int c : engine.Children(r)) ++count[LocalName(engine.Record(c), c)];
        EXPECT_EQ(count.at("s"), 1);
        EXPECT_EQ(TreeOf(engine, s, "s").at("s"), s_bytes);
        for (const std::string& name : names) {
          ASSERT_EQ(count[name], 1) << name;
          int index = 0;
          for (int c : engine.Children(r)) {
            if (LocalName(engine.Record(c), c) == name) index = c;
          }
          const auto found = TreeOf(engine, index, name);
          if (found == old_versions[name]) {
            seen_old.insert(name);
          } else if (found == new_versions[name]) {
            seen_new.insert(name);
          } else {
            ADD_FAILURE() << name << " is neither the old version nor the new one";
          }
        }
      }
    }
  }
  // The cuts reached both sides of every replacement.
  EXPECT_EQ(seen_old.size(), names.size());
  EXPECT_EQ(seen_new.size(), names.size());
}

INSTANTIATE_TEST_SUITE_P(AreaOffsets, CrashTest, ::testing::Values(int64_t{0}, int64_t{1536}),
                         [](const ::testing::TestParamInfo<int64_t>& p) {
                           return "AreaAt" + std::to_string(p.param);
                         });

}  // namespace
}  // namespace tovek
