// libFuzzer target: reading a hostile store.  Each input is a compact
// store (FuzzInput.h) laid over an area of 4 to 8 MiB on an in-memory
// drive.  The target mounts it, runs CheckStore, every walk of the engine
// and of the command-line tool, reads the patched files' contents and,
// when the input's flags ask, builds the mirror, exports to a scratch
// folder and runs the tool's reading commands (those touch the local file
// system, so they are left to the inputs that want them).
//
// Beyond "no crash, no sanitizer finding" it checks:
//  - a readable area mounts;
//  - reclaiming the leaks of a store with no damage succeeds and leaves it
//    without problems; on a damaged store it is refused.
// Nothing here saves: save_fuzzer does the changes and the save.
#include <ftw.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "cli/Commands.h"
#include "cli/StoreTree.h"
#include "fuzz/FuzzInput.h"
#include "store/LocalName.h"
#include "store/StoreEngine.h"

using namespace tovek;
using namespace tovek::fuzz;

namespace {

// Input flags of this target.
constexpr uint8_t kMirror = 1;   // build the mirror and its node tree
constexpr uint8_t kExport = 2;   // export the root and run the tool's commands
constexpr uint8_t kReclaim = 4;  // reclaim the leaks (fsck --repair, in memory)

// The disk library as the commands need it: a log that is always open.
class QuietLibrary final : public DiskLibrary {
 public:
  int GetCurUsbMassNum(UsbDiskSlot*, int) override { return 0; }
  int GetNVLVolInfo(const std::u16string&, uint32_t*, uint32_t*, uint32_t*, uint32_t*) override {
    return 1;
  }
  int GetDiskEncryptInfo(char16_t, DiskEncryptInfo*) override { return 1; }
  int DZGetDriveTypeEx(const std::string&, int) override { return 0; }
  int NvInitInSideLog(char16_t) override { return 0; }
  int AddInsideFileLog(const std::u16string&, int, const std::u16string&) override { return 0; }
  int CloseInsideFileLog() override { return 0; }
  std::string DevicePathForNumber(uint32_t) override { return kDrivePath; }
  bool VerifyPassword(char16_t, const std::u16string&) override { return false; }
  std::u16string VolumeName(char16_t) override { return u"fuzz"; }
};

int RemoveOne(const char* path, const struct stat*, int, struct FTW*) { return ::remove(path); }

void RemoveTree(const std::string& path) {
  ::nftw(path.c_str(), RemoveOne, 16, FTW_DEPTH | FTW_PHYS);
}

struct World {
  FuzzDrive drive;
  std::string scratch;  // our own folder; every run's local files go below it
  // Kept for the whole run: making an engine (8 MiB of zeroed tables)
  // would cost more than the rest of a run.
  EngineCache engines{64};
  int64_t runs = 0;
  // TOVEK_FUZZ_CHECK_BRING=1: compare the engine's memory with the drive
  // in every run (a check of the target itself, slow).
  bool check_bring = std::getenv("TOVEK_FUZZ_CHECK_BRING") != nullptr;
};

World* TheWorld() {
  static World* world = [] {
    auto* w = new World;
    char tmpl[] = "/tmp/tovek-fuzz-XXXXXX";
    if (::mkdtemp(tmpl) == nullptr) std::abort();
    w->scratch = tmpl;
    std::atexit([] {
      World* world = TheWorld();
      RemoveTree(world->scratch);
      if (std::getenv("TOVEK_FUZZ_STATS") != nullptr) {
        std::fprintf(stderr, "store_fuzzer: %lld runs, %lld mounts\n",
                     static_cast<long long>(world->runs),
                     static_cast<long long>(world->engines.Mounts()));
      }
    });
    return w;
  }();
  return world;
}

void RunWalks(StoreEngine& engine, const StoreInput& input, std::string* first_path) {
  int index = 0;
  for (int n = 1; n <= 64 && engine.GetChild(kRootIndex, n, &index).ok(); ++n) {
  }
  (void)ReachableEntries(engine);
  StoreTree tree(engine);
  tree.Walk(kRootIndex, [&](int child, int depth) {
    (void)LocalName(engine.Record(child), child);
    if (depth == 1 && first_path->empty()) *first_path = "/" + tree.Name(child);
  });
  (void)tree.TotalSize(kRootIndex);
  for (const RecordPatch& p : input.patches) {
    const int i = p.index % kRecordCount;
    (void)engine.FileContentsInsideArea(i);
    // Read or refused: what counts is that a hostile record reads nothing
    // outside the area and crashes nothing.
    engine.ReadFileTail(i, 0, 100).IgnoreError();
    if (p.size > 1) engine.ReadFileTail(i, p.size - 1, 1).IgnoreError();
  }
}

void RunLocal(World* w, StoreEngine& engine, uint8_t flags, const std::string& first_path) {
  if ((flags & kMirror) != 0) {
    EntryNodePtr root;
    engine.BuildEntryTree(w->scratch + "/mirror", kRootIndex, nullptr, 1, &root);
    NodeTreeSize(root.get());
    EntryNode* found = nullptr;
    if (root && root->first_child) FindNode(root.get(), root->first_child->path, &found);
    FreeNodeChildren(root.get());
    RemoveTree(w->scratch + "/mirror");
  }
  if ((flags & kExport) != 0) {
    TransferReport report;
    // A hostile store fails exports; the run asks only that it survives them.
    engine.ExportEntry(kRootIndex, w->scratch + "/export", u"fuzz", &report).IgnoreError();
    QuietLibrary library;
    std::ostringstream out, err;
    DiskCommands commands(engine, library, u'H', out, err, false);
    ::mkdir((w->scratch + "/cli").c_str(), 0700);
    const std::vector<std::vector<std::string>> runs = {{"ls", "-l", "/"},
                                                        {"tree", "/"},
                                                        {"df"},
                                                        {"fsck"},
                                                        {"fsck", "--verify-data"}};
    for (const auto& run : runs) {
      commands.Run(run[0], std::vector<std::string>(run.begin() + 1, run.end()));
    }
    if (!first_path.empty()) {
      commands.Run("cat", {first_path});
      commands.Run("export", {first_path, w->scratch + "/cli"});
    }
    RemoveTree(w->scratch + "/export");
    RemoveTree(w->scratch + "/cli");
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
  if (size > kMaxInputBytes) return -1;
  World* w = TheWorld();
  const StoreInput input = StoreInput::Parse(data, size);
  w->drive.Restore();
  w->drive.Expand(input);

  // A mount reads and copies all 4 MiB of metadata, most of a run's cost.
  // So a few engines stay mounted, one for each area length and header
  // seen last; an input with the same ones only has its records and map
  // bytes brought over (FuzzDrive::Bring).
  KeptEngine* kept = w->engines.For(&w->drive, input.AreaBytes());
  ++w->runs;
  if (!w->drive.Bring(kept, input.AreaBytes())) {
    Fail("a readable area did not mount");
  }
  StoreEngine& engine = kept->engine;
  if (w->check_bring && !w->drive.EngineMatches(engine)) {
    Fail("the engine's memory differs from the drive it stands for");
  }
  const std::vector<StoreProblem> problems = engine.CheckStore();

  std::string first_path;
  RunWalks(engine, input, &first_path);
  RunLocal(w, engine, input.head.flags, first_path);

  if ((input.head.flags & kReclaim) != 0 && !problems.empty()) {
    int records = 0;
    int64_t blocks = 0;
    const Status reclaimed = engine.ReclaimLeaks(&records, &blocks);
    if (HasDamage(problems)) {
      if (reclaimed.ok()) Fail("leaks were reclaimed on a damaged store");
    } else {
      kept->stale = true;
      if (!reclaimed.ok()) Fail("reclaiming the leaks of a store without damage failed");
      const std::vector<StoreProblem> left = engine.CheckStore();
      if (!left.empty()) Fail("problems left after the leaks were reclaimed:" + Describe(left));
    }
  }
  return 0;
}
