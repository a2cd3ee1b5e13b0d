// Repair keeps what can be kept: files and folders that no list reaches but
// that are sound go, with what hangs below them, into a folder "Recovered"
// at the root; only records and blocks that hold nothing are freed.  Shown
// on hand-made orphans and on every cut of a move's save (and of the
// repair's own save).
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "platform/TestEnv.h"
#include "store/LocalName.h"
#include "store/StoreEngine.h"
#include "tests/store/support/EngineFixture.h"
#include "tests/store/support/MemoryStore.h"

namespace tovek {
namespace {

using testing::kDrive;
using testing::Pattern;
using testing::SetRawName;

// A file's stored bytes, read through the engine.
bool ReadStored(StoreEngine& engine, int index, std::vector<unsigned char>* bytes) {
  const EntryRecord& r = engine.Record(index);
  bytes->assign(static_cast<std::size_t>(r.Size), 0);
  // Reads at most 256 KiB per pass: a file of 300000 bytes takes one piece of 262144 and one of
  // 37856. An empty file skips the loop and gives an empty vector and true.
  for (int64_t at = 0; at < r.Size; at += kChunk256K) {
    const auto n = static_cast<int32_t>(std::min<int64_t>(kChunk256K, r.Size - at));
    if (!engine.ReadFileTail(index, at, n).ok()) return false;
    // Each piece arrives in the engine's own transfer buffer, so it is copied out before the next
    // pass asks for another.
    std::copy_n(engine.TransferBuffer(), n, bytes->begin() + at);
  }
  return true;
}

// Every entry below the root as its path ("a/b", folders with a trailing
// "/"), sorted, with each path's record index.
std::map<std::string, int> Paths(const StoreEngine& engine) {
  std::map<std::string, int> paths;
  // Folders still to be listed, used as a stack. The order of the visits does not matter because
  // the map sorts the paths. The child lists must be free of cycles, or the loop would not end.
  std::vector<std::pair<int, std::string>> folders{{kRootIndex, ""}};
  while (!folders.empty()) {
    // This copies the pair, which is needed because pop_back destroys the element right after.
    const auto [f, prefix] = folders.back();
    folders.pop_back();
    for (int c : engine.Children(f)) {
      const EntryRecord& r = engine.Record(c);
      const std::string path = prefix + LocalName(r, c) + (r.Kind == kKindFolder ? "/" : "");
      paths[path] = c;
      if (r.Kind == kKindFolder) folders.push_back({c, path});
    }
  }
  return paths;
}

// The keys come in byte order, and the expected lists must be written the same way: capitals
// before small letters, and "Recovered (2)/" before "Recovered/" because a space sorts below a
// slash.
std::vector<std::string> Keys(const std::map<std::string, int>& paths) {
  std::vector<std::string> keys;
  for (const auto& [path, index] : paths) keys.push_back(path);
  return keys;
}

// ---- Hand-made orphans ----

class RepairTest : public testing::StoreTest {
 protected:
  // root { Docs/ { a (40000), sub/ { b (100) } }, keep (70000), empty/ }
  void SetUp() override {
    // The base class formats and mounts the drive, so it has to run before any entry is added. The
    // root's list becomes Docs, keep, empty in that order, and the cases below rely on it when
    // they skip an entry.
    StoreTest::SetUp();
    Name("Docs", Folder(kRootIndex, "Docs"));
    Name("a", Add(id_["Docs"], "a", 40000));
    Name("sub", Folder(id_["Docs"], "sub"));
    Name("b", Add(id_["sub"], "b", 100));
    Name("keep", Add(kRootIndex, "keep", 70000));
    Name("empty", Folder(kRootIndex, "empty"));
    ASSERT_TRUE(engine_.SaveStore().ok());
    ASSERT_TRUE(engine_.CheckStore().empty());
    // Taken after the save, so the copy holds the whole tree on disk. Each case is restored from
    // it.
    sound_ = env_.Bytes(kDrive);
  }
  // Registers both directions: id_ lets a case name a record, and origin_ tells which entry a
  // record index belonged to, even after the repair has moved or renamed it.
  void Name(const std::string& name, int index) {
    id_[name] = index;
    origin_[index] = name;
  }
  int Add(int parent, const std::string& name, int64_t size) {
    // The right side is evaluated first, so the first file gets seed 1, the second seed 2 and so
    // on. Contents thus differ from file to file. They are kept by bare name, so names must be
    // unique across folders.
    contents_[name] = Pattern(size, static_cast<int>(contents_.size()) + 1);
    return File(parent, name, contents_[name]);
  }

 public:
  // Changes a copy of the record and hands it back through PutRecord, so links can be set that the
  // normal calls would not produce. "/" means the root. Other names must have been registered with
  // Name, as id_ gives 0 for an unknown one. It is public because the damage functions call it
  // through a RepairTest pointer.
  void Edit(const std::string& name, const std::function<void(EntryRecord*)>& change) {
    const int index = name == "/" ? kRootIndex : id_[name];
    EntryRecord r = engine_.Record(index);
    change(&r);
    ASSERT_TRUE(engine_.PutRecord(index, r).ok());
  }
  int16_t Id(const std::string& name) { return static_cast<int16_t>(id_[name]); }
  StoreEngine& engine() { return engine_; }

 protected:
  std::map<std::string, int> id_;
  std::map<int, std::string> origin_;
  std::map<std::string, std::vector<unsigned char>> contents_;
  std::vector<unsigned char> sound_;
};

// One kind of damage and what must come of it. Only the top of a lost subtree is listed in lost:
// when Docs is cut off, a, sub and b are unreachable too but are not named.
struct OrphanCase {
  const char* what;
  std::function<void(RepairTest*)> damage;
  std::set<std::string> lost;    // the tops fsck lists as lost
  std::set<std::string> leaked;  // the records it lists as leaks
  // Every path after the repair; "#keep" stands for keep's record index.
  std::vector<std::string> after;
};

// Each case damages the mounted store, checks how CheckStore sorts the result into lost and
// leaked, repairs and saves it, then mounts the drive with a second engine to see what was really
// stored.
TEST_F(RepairTest, SoundOrphansAreRecoveredAndOnlyWhatHoldsNothingIsFreed) {
  const OrphanCase cases[] = {
      {"a sound orphan file",
       [](RepairTest* t) {
         // Docs now links straight to empty, so no list reaches keep, while its record and blocks
         // are untouched.
         t->Edit("Docs", [t](EntryRecord* r) { r->NextSibling = t->Id("empty"); });
       },
       {"keep"},
       {},
       {"Docs/", "Docs/a", "Docs/sub/", "Docs/sub/b", "Recovered/", "Recovered/keep", "empty/"}},
      {"a sound orphan folder with entries below it",
       [](RepairTest* t) { t->Edit("/", [t](EntryRecord* r) { r->FirstChild = t->Id("keep"); }); },
       {"Docs"},
       {},
       {"Recovered/", "Recovered/Docs/", "Recovered/Docs/a", "Recovered/Docs/sub/",
        "Recovered/Docs/sub/b", "empty/", "keep"}},
      {"an orphan whose blocks another entry uses",
       [](RepairTest* t) {
         t->Edit("Docs", [t](EntryRecord* r) { r->NextSibling = t->Id("empty"); });
         // keep now points at the blocks of a, which is still reachable. Recovering keep would
         // give two entries the same blocks, so it is freed and a stays as it was.
         const int64_t at = t->engine().Record(t->Id("a")).DataOffset;
         t->Edit("keep", [at](EntryRecord* r) { r->DataOffset = at; });
       },
       {},
       {"keep"},
       {"Docs/", "Docs/a", "Docs/sub/", "Docs/sub/b", "empty/"}},
      {"a record that holds nothing to recover",
       [](RepairTest* t) {
         // The record must be out of the list before its Kind is spoiled: a bad Kind on a record
         // that is still reachable counts as damage, as the next test shows, and would stop the
         // repair.
         t->Edit("Docs", [t](EntryRecord* r) { r->NextSibling = t->Id("empty"); });
         t->Edit("keep", [](EntryRecord* r) { r->Kind = 9; });
       },
       {},
       {"keep"},
       {"Docs/", "Docs/a", "Docs/sub/", "Docs/sub/b", "empty/"}},
      {"a lost folder keeps only its sound entries",
       [](RepairTest* t) {
         t->Edit("/", [t](EntryRecord* r) { r->FirstChild = t->Id("keep"); });
         const int64_t at = t->engine().Record(t->Id("keep")).DataOffset;
         // a claims the blocks of keep, which the root still reaches, so keep retains them. Docs
         // is recovered without a, but sub and b stay below it.
         t->Edit("a", [at](EntryRecord* r) { r->DataOffset = at; });
       },
       {"Docs"},
       {"a"},
       {"Recovered/", "Recovered/Docs/", "Recovered/Docs/sub/", "Recovered/Docs/sub/b", "empty/",
        "keep"}},
      {"two lost folders listing each other",
       [](RepairTest* t) {
         // After these edits the root starts at keep, Docs lists a and sub, and sub lists Docs and
         // b. Each lost folder is reached from the other, so neither is an obvious top. Docs must
         // be reported as the only one, and the repair has to take it out of sub's list without
         // losing b.
         t->Edit("/", [t](EntryRecord* r) { r->FirstChild = t->Id("keep"); });
         t->Edit("Docs", [t](EntryRecord* r) {
           r->Parent = t->Id("sub");
           r->NextSibling = t->Id("b");
         });
         t->Edit("sub", [t](EntryRecord* r) { r->FirstChild = t->Id("Docs"); });
       },
       {"Docs"},
       {},
       {"Recovered/", "Recovered/Docs/", "Recovered/Docs/a", "Recovered/Docs/sub/",
        "Recovered/Docs/sub/b", "empty/", "keep"}},
      {"the name Recovered is taken",
       [](RepairTest* t) {
         // The folder that already has the name must stay as it is, so the repair has to find
         // another name for its own.
         ASSERT_TRUE(t->engine().AddFolder(kRootIndex, "Recovered").ok());
         t->Edit("Docs", [t](EntryRecord* r) { r->NextSibling = t->Id("empty"); });
       },
       {"keep"},
       {},
       {"Docs/", "Docs/a", "Docs/sub/", "Docs/sub/b", "Recovered (2)/", "Recovered (2)/keep",
        "Recovered/", "empty/"}},
      {"a lost file whose name cannot be stored",
       [](RepairTest* t) {
         t->Edit("Docs", [t](EntryRecord* r) { r->NextSibling = t->Id("empty"); });
         // Puts a slash into the stored name. The bytes of the file are sound, so it is recovered
         // under a name made from its record index.
         t->Edit("keep", [](EntryRecord* r) { SetRawName(r, u"a/b"); });
       },
       {"keep"},
       {},
       {"Docs/", "Docs/a", "Docs/sub/", "Docs/sub/b", "Recovered/", "Recovered/_unnamed-#keep",
        "empty/"}},
  };
  for (const OrphanCase& c : cases) {
    SCOPED_TRACE(c.what);
    // Each case starts again from the sound store.
    env_.Bytes(kDrive) = sound_;
    // engine_ still holds the previous case's damaged records in memory. Only a new mount makes it
    // read the restored bytes.
    ASSERT_TRUE(engine_.MountStore(kDrive, area_offset_, 0).ok());
    c.damage(this);

    std::set<std::string> lost, leaked;
    const std::vector<StoreProblem> problems = engine_.CheckStore();
    for (const StoreProblem& p : problems) {
      if (p.lost) lost.insert(origin_[p.index]);
      // Leaks with index 0 are passed over, because no entry of the test is registered under that
      // index.
      if (p.leak && p.index != 0) leaked.insert(origin_[p.index]);
    }
    EXPECT_EQ(lost, c.lost);
    EXPECT_EQ(leaked, c.leaked);
    // ReclaimLeaks refuses a damaged store, so every case must stay within lost and leaked
    // entries.
    ASSERT_FALSE(HasDamage(problems));

    int records = 0, recovered = 0;
    int64_t blocks = 0;
    ASSERT_TRUE(engine_.ReclaimLeaks(&records, &blocks, &recovered).ok());
    // recovered is nonzero exactly when something was lost, while records counts only the freed
    // ones. A recovered entry is not part of that count.
    EXPECT_EQ(recovered != 0, !c.lost.empty());
    EXPECT_EQ(records, static_cast<int>(c.leaked.size()));
    ASSERT_TRUE(engine_.SaveStore().ok());

    // What reached the disk: sound, every path as expected, every file with
    // its own bytes.
    StoreEngine disk(&env_);
    // A fresh engine sees only what is on the drive, so a change that engine_ made in memory but
    // did not save would be noticed.
    ASSERT_TRUE(disk.MountStore(kDrive, area_offset_, 0).ok());
    const std::vector<StoreProblem> left = disk.CheckStore();
    // The streamed part is evaluated only when the check fails, so front() is not called on an
    // empty list.
    EXPECT_TRUE(left.empty()) << left.front().what;
    std::vector<std::string> after = c.after;
    for (std::string& p : after) {
      // Record indices are known only at run time, so the five characters of "#keep" are replaced
      // by the real number here.
      if (const auto at = p.find("#keep"); at != std::string::npos) {
        p.replace(at, 5, std::to_string(id_["keep"]));
      }
    }
    const std::map<std::string, int> paths = Paths(disk);
    EXPECT_EQ(Keys(paths), after);
    for (const auto& [path, index] : paths) {
      if (disk.Record(index).Kind != kKindFile) continue;
      std::vector<unsigned char> bytes;
      ASSERT_TRUE(ReadStored(disk, index, &bytes)) << path;
      // Looks the contents up by record index, not by path, so a file that was recovered under a
      // new name is still compared with its own bytes.
      EXPECT_EQ(bytes, contents_[origin_[index]]) << path;
    }
  }
}

TEST_F(RepairTest, ADamagedStoreIsNotRepairedAndNothingChanges) {
  Edit("Docs", [this](EntryRecord* r) { r->NextSibling = Id("empty"); });  // keep is lost
  // b is still listed by sub, so its bad Kind is damage and not a leak. The lost file alone could
  // be repaired, and this one record makes the repair refuse everything.
  Edit("b", [](EntryRecord* r) { r->Kind = 5; });                          // damage
  const std::vector<unsigned char> map(engine_.RecordMap(), engine_.RecordMap() + kRecordMapSize);
  int records = 0, recovered = 0;
  int64_t blocks = 0;
  EXPECT_FALSE(engine_.ReclaimLeaks(&records, &blocks, &recovered).ok());
  EXPECT_EQ(recovered, 0);
  EXPECT_TRUE(std::equal(map.begin(), map.end(), engine_.RecordMap()));
  // keep is still missing from the root's list and no folder was added: a refused repair does not
  // do half of its work.
  EXPECT_EQ(engine_.Children(kRootIndex), (std::vector<int>{id_["Docs"], id_["empty"]}));
}

// ---- A move cut at every write, then repaired ----

class RepairAfterCutTest : public testing::StoreTest {
 protected:
  // A small area (64 data blocks): every cut copies and mounts the drive.
  void SetUp() override {
    StoreTest::SetUp();
    ASSERT_TRUE(
        testing::MakeFormattedDrive(&env_, area_offset_, kDataAreaOffset + 64 * kBlockSize).ok());
    // The base class mounted the drive before it was formatted again, so the engine must mount
    // once more to work with the smaller area.
    ASSERT_TRUE(engine_.MountStore(kDrive, area_offset_, 0).ok());
  }
  int Add(int parent, const std::string& name, int64_t size) {
    contents_[name] = Pattern(size, static_cast<int>(contents_.size()) + 1);
    return File(parent, name, contents_[name]);
  }

  // What is wrong with a store after its repair: damage, or a file that is
  // missing, there twice, or not holding its own bytes.
  std::vector<std::string> Faults(StoreEngine& engine) {
    std::vector<std::string> faults;
    for (const StoreProblem& p : engine.CheckStore()) {
      faults.push_back("record " + std::to_string(p.index) + ": " + p.what);
    }
    std::map<std::string, int> seen;
    for (const auto& [path, index] : Paths(engine)) {
      if (engine.Record(index).Kind != kKindFile) continue;
      const std::string name = LocalName(engine.Record(index), index);
      // Counts files by bare name wherever they are, since a file may rightly end up in its old
      // folder, its new one or the recovery folder.
      ++seen[name];
      std::vector<unsigned char> bytes;
      if (!ReadStored(engine, index, &bytes) || bytes != contents_[name]) {
        faults.push_back(path + " does not hold its bytes");
      }
    }
    for (const auto& [name, bytes] : contents_) {
      // seen[name] creates a 0 for a file that was not met, so a missing file is reported as there
      // 0 times and a doubled one as there 2 times.
      if (seen[name] != 1)
        faults.push_back(name + " is there " + std::to_string(seen[name]) + " times");
    }
    return faults;
  }

  // Mounts bytes, repairs and saves (recording the save's writes); the
  // faults of the repaired store.
  std::vector<std::string> Repair(std::vector<unsigned char> bytes, TestEnv* env, int* recovered) {
    // The size given here does not matter, because the next line replaces the whole contents with
    // the given image.
    env->AddDrive(kDrive, 0);
    env->Bytes(kDrive) = std::move(bytes);
    StoreEngine engine(env);
    if (!engine.MountStore(kDrive, area_offset_, 0).ok()) return {"does not mount"};
    const std::vector<StoreProblem> problems = engine.CheckStore();
    // A cut may leave lost or leaked entries, which can be repaired, but not damage. This check
    // holds the engine to an order of writes that keeps that true.
    if (HasDamage(problems)) return {"damaged before the repair"};
    int records = 0;
    int64_t blocks = 0;
    // Recording starts after the mount and before the repair, so the caller can later cut at any
    // write of the repair and its save.
    env->RecordWrites(kDrive);
    if (!engine.ReclaimLeaks(&records, &blocks, recovered).ok()) return {"repair refused"};
    if (!engine.SaveStore().ok()) return {"the repair's save failed"};
    StoreEngine again(env);
    if (!again.MountStore(kDrive, area_offset_, 0).ok()) return {"does not mount again"};
    return Faults(again);
  }

  std::map<std::string, std::vector<unsigned char>> contents_;
};

// Byte counts after which a write is cut off: 0, each 512 up to 4096, and half the length rounded
// down to 512. For 131072 that gives 0, 512 to 4096 and 65536. Values that reach the length are
// dropped, so a write of 512 bytes leaves only 0.
std::vector<int64_t> Tears(int64_t length) {
  std::vector<int64_t> tears{0};
  for (int64_t t = 512; t <= 4096; t += 512) tears.push_back(t);
  tears.push_back(length / 2 / 512 * 512);
  std::erase_if(tears, [length](int64_t t) { return t >= length; });
  // unique removes only neighbours that are equal, so the list is sorted first. For a length of
  // 5120 the half is 2560, which the loop has already added.
  std::sort(tears.begin(), tears.end());
  tears.erase(std::unique(tears.begin(), tears.end()), tears.end());
  return tears;
}

TEST_F(RepairAfterCutTest, EveryFileOfAMoveCutAtAnyWriteSurvivesTheRepair) {
  // root { Docs/ { d1, d2, In/ { d3 } }, Empty/, top }; then mv /Docs /Empty.
  const int docs = Folder(kRootIndex, "Docs");
  Add(docs, "d1", 40000);
  Add(docs, "d2", 100);
  Add(Folder(docs, "In"), "d3", 5000);
  const int empty = Folder(kRootIndex, "Empty");
  Add(kRootIndex, "top", 70000);
  ASSERT_TRUE(engine_.SaveStore().ok());
  // Starts after the first save, so only the writes of the move and its save are cut, and every
  // image holds at least the complete old tree to begin from.
  env_.RecordWrites(kDrive);
  ASSERT_TRUE(engine_.MoveEntry(docs, empty).ok());
  ASSERT_TRUE(engine_.SaveStore().ok());

  const std::size_t writes = env_.RecordedWrites(kDrive);
  int recoveries = 0;
  // k == writes is included: it stands for the image with every write done. There is no write left
  // to tear then, so the single value 0 is used.
  for (std::size_t k = 0; k <= writes; ++k) {
    const std::vector<int64_t> tears =
        k < writes ? Tears(env_.RecordedLength(kDrive, k)) : std::vector<int64_t>{0};
    for (int64_t torn : tears) {
      for (bool reordered : {false, true}) {
        SCOPED_TRACE("cut at write " + std::to_string(k) + " of " + std::to_string(writes) +
                     ", torn after " + std::to_string(torn) +
                     (reordered ? ", unsynced writes reordered" : ""));
        // Every cut gets its own environment, so the repairs do not touch env_ and its recorded
        // writes.
        TestEnv env;
        int recovered = 0;
        const std::vector<std::string> faults =
            Repair(env_.CutAt(kDrive, k, torn, reordered), &env, &recovered);
        EXPECT_TRUE(faults.empty()) << faults.front();
        recoveries += recovered != 0 ? 1 : 0;
      }
    }
  }
  // Goes into the test report only. It tells after how many of the cuts the repair had something
  // to recover.
  RecordProperty("recoveries", recoveries);
}

TEST_F(RepairAfterCutTest, ARepairCutAtAnyWriteOfItsSaveLosesNothing) {
  // Docs with everything below it reachable from nowhere, on the disk.
  const int docs = Folder(kRootIndex, "Docs");
  Add(docs, "d1", 40000);
  Add(docs, "d2", 100);
  Add(Folder(docs, "In"), "d3", 5000);
  const int empty = Folder(kRootIndex, "Empty");
  Add(empty, "e1", 3000);
  Add(kRootIndex, "top", 70000);
  ASSERT_TRUE(engine_.SaveStore().ok());
  EntryRecord root = engine_.Record(kRootIndex);
  // The root's list was Docs, Empty, top. Starting it at Empty cuts off Docs with everything below
  // it.
  root.FirstChild = static_cast<int16_t>(empty);
  ASSERT_TRUE(engine_.PutRecord(kRootIndex, root).ok());
  ASSERT_TRUE(engine_.SaveStore().ok());

  TestEnv env;
  int recovered = 0;
  // Repair takes the bytes by value, so the damaged store in env_ stays as it is, and env records
  // the writes of this first repair.
  const std::vector<std::string> faults = Repair(env_.Bytes(kDrive), &env, &recovered);
  ASSERT_TRUE(faults.empty()) << faults.front();
  // If nothing had been recovered, the cuts below would not exercise a recovery at all.
  ASSERT_NE(recovered, 0);
  const std::size_t writes = env.RecordedWrites(kDrive);
  for (std::size_t k = 0; k <= writes; ++k) {
    const std::vector<int64_t> tears =
        k < writes ? Tears(env.RecordedLength(kDrive, k)) : std::vector<int64_t>{0};
    for (int64_t torn : tears) {
      for (bool reordered : {false, true}) {
        SCOPED_TRACE("repair's save cut at write " + std::to_string(k) + " of " +
                     std::to_string(writes) + ", torn after " + std::to_string(torn) +
                     (reordered ? ", unsynced writes reordered" : ""));
        TestEnv again;
        int ignored = 0;
        // Each cut of the first repair is repaired again. Whether this second run recovers
        // anything depends on how far the first one got, so only the faults count: no file may be
        // missing, doubled or changed.
        const std::vector<std::string> left =
            Repair(env.CutAt(kDrive, k, torn, reordered), &again, &ignored);
        EXPECT_TRUE(left.empty()) << left.front();
      }
    }
  }
}

}  // namespace
}  // namespace tovek
