// libFuzzer target: changes, the save and the mount that follows, on the
// test device.  Each input is a compact store (FuzzInput.h) and up to five
// changes (a new folder, an import of a small local file, a rename, a move,
// a delete).  The target mounts the store, makes the changes, saves, and
// mounts what was saved with a second engine.
//
// Beyond "no crash, no sanitizer finding" it checks:
//  - the save succeeds and writes no byte outside the area;
//  - what the second engine reads is what the first held in memory;
//  - a store in which CheckStore finds no damage has none after the
//    changes, in memory and as saved; and then every entry that was
//    reachable and that no delete removed is still reachable, with its
//    kind, name (the new one after a rename), folder (the new one after a
//    move), size and bytes; every entry made is there with its contents;
//    every entry deleted is gone;
//  - with input flag 4, the leaks of a store without damage are reclaimed
//    first, which must leave it without problems.
#include <ftw.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include "fuzz/ContentChecks.h"
#include "fuzz/FuzzInput.h"
#include "store/StoreEngine.h"

using namespace tovek;
using namespace tovek::fuzz;

namespace {

constexpr uint8_t kReclaim = 4;

// Names for new folders, imports and renames: plain, taken twice,
// look-alikes of paths and markup, non-ASCII, empty, too long.
const std::string kNames[] = {"made",         "a.txt", "..", "<b>x</b>",
                              "Ünïcødé 文件", "a.txt", "",   std::string(120, 'n')};
// Sizes of the local files imports copy: empty, one byte, one sector, a
// few blocks (the last one partly used).
const int64_t kLocalSizes[] = {0, 1, 512, 40000, 70000};

int RemoveOne(const char* path, const struct stat*, int, struct FTW*) { return ::remove(path); }

struct SourceFile {
  std::string path;
  std::vector<unsigned char> bytes;
};

struct World {
  FuzzDrive drive;
  std::string scratch;
  std::vector<SourceFile> locals;
  // Two engines for the whole run: the one that changes and saves, and the
  // one that mounts what was saved.
  StoreEngine engine{&drive.env()};
  StoreEngine again{&drive.env()};
};

World* TheWorld() {
  static World* world = [] {
    auto* w = new World;
    char tmpl[] = "/tmp/tovek-fuzz-XXXXXX";
    if (::mkdtemp(tmpl) == nullptr) std::abort();
    w->scratch = tmpl;
    for (int64_t size : kLocalSizes) {
      SourceFile f;
      f.path = w->scratch + "/local-" + std::to_string(size);
      for (int64_t i = 0; i < size; ++i)
        f.bytes.push_back(static_cast<unsigned char>(i * 13 + size));
      std::ofstream(f.path, std::ios::binary)
          .write(reinterpret_cast<const char*>(f.bytes.data()), static_cast<std::streamsize>(size));
      w->locals.push_back(std::move(f));
    }
    std::atexit([] { ::nftw(TheWorld()->scratch.c_str(), RemoveOne, 16, FTW_DEPTH | FTW_PHYS); });
    return w;
  }();
  return world;
}

// What an entry must look like after the save.
struct Expected {
  uint16_t kind = 0;
  int parent = 0;
  std::array<char16_t, kNameUnits> name{};
  int64_t size = 0;
  // Its contents: the drive's pattern at its run (an entry that was there
  // before) or the local file it was imported from.
  const unsigned char* bytes = nullptr;
};

Expected Expect(const EntryRecord& r, const unsigned char* bytes) {
  Expected e;
  e.kind = r.Kind;
  e.parent = r.Parent;
  std::memcpy(e.name.data(), r.Name, sizeof r.Name);
  e.size = r.Kind == kKindFile ? r.Size : 0;
  e.bytes = bytes;
  return e;
}

// The entries below index (and index itself), as the lists reach them.
std::vector<int> Below(const StoreEngine& engine, int index) {
  std::vector<int> below{index};
  for (std::size_t next = 0; next < below.size() && below.size() < kRecordCount; ++next) {
    if (engine.Record(below[next]).Kind != kKindFolder && below[next] != kRootIndex) continue;
    for (int child : engine.Children(below[next])) below.push_back(child);
  }
  return below;
}

bool SameMetadata(const StoreEngine& a, const StoreEngine& b) {
  if (std::memcmp(a.Header().bytes, b.Header().bytes, kHeaderSize) != 0 ||
      std::memcmp(a.BlockMap(), b.BlockMap(), kBlockMapSize) != 0 ||
      std::memcmp(a.RecordMap(), b.RecordMap(), kRecordMapSize) != 0) {
    return false;
  }
  return std::memcmp(&a.Record(0), &b.Record(0), kRecordTableSize) == 0;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
  if (size > kMaxInputBytes) return -1;
  World* w = TheWorld();
  const StoreInput input = StoreInput::Parse(data, size);
  w->drive.Restore();
  w->drive.Expand(input);
  const unsigned char* fresh_data = w->drive.Fresh().data() + kAreaOffset + kDataAreaOffset;

  StoreEngine& engine = w->engine;
  if (Status s = engine.MountStore(kDrivePath, kAreaOffset, input.AreaBytes()); !s.ok()) {
    Fail("a readable area did not mount: " + s.message());
  }
  std::vector<StoreProblem> problems = engine.CheckStore();
  const bool sound = !HasDamage(problems);
  if (sound && !problems.empty() && (input.head.flags & kReclaim) != 0) {
    int records = 0;
    int64_t blocks = 0;
    if (!engine.ReclaimLeaks(&records, &blocks).ok()) Fail("reclaiming leaks failed");
    problems = engine.CheckStore();
    if (!problems.empty())
      Fail("problems left after the leaks were reclaimed:" + Describe(problems));
  }

  // The contents checksums of the patched records, checked and then added
  // where missing (the save below writes them).
  std::vector<int> patched;
  for (const RecordPatch& p : input.patches) patched.push_back(p.index % kRecordCount);
  RunContentChecks(engine, patched);

  // What every reachable entry holds before the changes.
  std::map<int, Expected> expected;
  if (sound) {
    for (int i : ReachableEntries(engine)) {
      if (i == kRootIndex) continue;
      const EntryRecord& r = engine.Record(i);
      const bool contents = r.Kind == kKindFile && r.Size > 0;
      expected[i] = Expect(r, contents ? fresh_data + r.DataOffset : nullptr);
    }
  }
  std::vector<int> removed;
  // A folder no list reaches (a hostile store may hold one) can take
  // entries, but what goes there is not reachable afterwards either: only
  // what goes into a reachable folder is expected to be.
  auto reachable = [&engine](int folder) {
    if (folder == kRootIndex) return true;
    const std::vector<int> all = ReachableEntries(engine);
    return std::find(all.begin(), all.end(), folder) != all.end();
  };

  for (const Change& c : input.head.changes) {
    const int a = input.EntryFor(c.a);
    const std::string& name = kNames[c.c % std::size(kNames)];
    switch (c.kind % kChangeKinds) {
      case kChangeMkdir: {
        int made = 0;
        if (engine.AddFolder(a, name, &made).ok() && reachable(a)) {
          expected[made] = Expect(engine.Record(made), nullptr);
        }
        break;
      }
      case kChangeImport: {
        const SourceFile& local = w->locals[c.b % w->locals.size()];
        int made = 0;
        if (engine.ImportFileAs(a, local.path, name, &made).ok() && reachable(a)) {
          expected[made] = Expect(engine.Record(made), local.bytes.data());
        }
        break;
      }
      case kChangeRename:
        if (engine.RenameEntry(a, name).ok() && expected.count(a) != 0) {
          std::memcpy(expected[a].name.data(), engine.Record(a).Name, sizeof expected[a].name);
        }
        break;
      case kChangeMove: {
        // Callers reach what they move through the folders: an entry no
        // list reaches (with whatever damage lies below it) is never moved.
        if (!reachable(a)) break;
        const int to = input.EntryFor(c.b);
        if (engine.MoveEntry(a, to).ok() && expected.count(a) != 0) {
          if (reachable(to)) {
            expected[a].parent = engine.Record(a).Parent;
          } else {
            for (int i : Below(engine, a)) expected.erase(i);
            expected.erase(a);
          }
        }
        break;
      }
      case kChangeDelete: {
        const std::vector<int> below = Below(engine, a);
        // A refusal leaves the entry, as the map below shows.
        engine.DeleteEntry(a).IgnoreError();
        if (engine.RecordMap()[a] != 1 || a == kRootIndex) {
          for (int i : below) {
            if (i == kRootIndex) continue;
            expected.erase(i);
            removed.push_back(i);
          }
        }
        break;
      }
      default: break;
    }
  }
  if (sound) {
    const std::vector<StoreProblem> now = engine.CheckStore();
    if (HasDamage(now)) Fail("the changes damaged a store without damage:" + Describe(now));
  }

  const bool saved = engine.SaveStore().ok();
  if (const auto [at, length] = w->drive.WriteOutside(input.AreaBytes()); at >= 0) {
    Fail("a write of " + std::to_string(length) + " bytes at " + std::to_string(at) +
         " changed bytes outside the area");
  }
  // The program and the tool never change a damaged store (they refuse
  // to); a save that gives up on one (a list with a cycle that a move
  // cannot be ordered around) is allowed, on a store without damage never.
  if (!saved) {
    if (sound) Fail("the save failed on a drive that cannot fail");
    return 0;
  }

  StoreEngine& again = w->again;
  if (!again.MountStore(kDrivePath, kAreaOffset, input.AreaBytes()).ok()) {
    Fail("the saved store does not mount");
  }
  if (!SameMetadata(engine, again)) Fail("the disk holds other metadata than memory after a save");
  if (!sound) return 0;
  const std::vector<StoreProblem> after = again.CheckStore();
  if (HasDamage(after)) Fail("a store without damage was saved damaged:" + Describe(after));

  std::vector<bool> reached(kRecordCount);
  for (int i : ReachableEntries(again)) reached[static_cast<std::size_t>(i)] = true;
  const unsigned char* data_now = w->drive.Bytes().data() + kAreaOffset + kDataAreaOffset;
  for (const auto& [i, e] : expected) {
    const std::string entry = "entry " + std::to_string(i);
    if (!reached[static_cast<std::size_t>(i)]) Fail(entry + " is no longer reachable");
    const EntryRecord& r = again.Record(i);
    if (r.Kind != e.kind || r.Parent != e.parent ||
        std::memcmp(r.Name, e.name.data(), sizeof r.Name) != 0) {
      Fail(entry + " changed its kind, folder or name");
    }
    if (e.kind != kKindFile) continue;
    if (r.Size != e.size) Fail(entry + " changed its size");
    if (e.size > 0 &&
        std::memcmp(data_now + r.DataOffset, e.bytes, static_cast<std::size_t>(e.size)) != 0) {
      Fail(entry + " changed its bytes");
    }
  }
  for (int i : removed) {
    if (reached[static_cast<std::size_t>(i)] && expected.count(i) == 0) {
      Fail("entry " + std::to_string(i) + " was deleted but is still reachable");
    }
  }
  return 0;
}
