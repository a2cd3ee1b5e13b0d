// libFuzzer target: a hostile disk, end to end.  Each input is a disk
// descriptor and the metadata of a small private area (see FuzzInput.h).
// The target decodes the descriptor, mounts the area, runs every walk,
// CheckStore, the mirror, an export to a scratch folder and the
// command-line tool's reading commands, checks and adds the contents
// checksums (ContentChecks.h), makes a few changes and saves.
//
// Beyond "no crash, no sanitizer finding" it checks what must hold:
//  - nothing outside the area (before it or after it on the drive) is
//    ever written;
//  - every save succeeds and the saved store mounts again;
//  - a store that CheckStore found sound is still sound after the changes;
//  - reclaiming the leaks of a store with no damage leaves it sound.
// A failed check aborts, which libFuzzer reports as a finding.
#include <dirent.h>
#include <ftw.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "cli/Commands.h"
#include "cli/StoreTree.h"
#include "device/DiskDescriptor.h"
#include "device/Password.h"
#include "fuzz/ContentChecks.h"
#include "fuzz/FuzzInput.h"
#include "store/LocalName.h"
#include "store/StoreEngine.h"

using namespace tovek;
using namespace tovek::fuzz;

namespace {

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
  TestEnv env;
  std::vector<unsigned char> fresh_drive;
  std::vector<unsigned char> fresh_descriptor_drive;
  std::string scratch;  // our own folder; every run's files go below it
  std::string source;   // the local file imports copy
  // Two engines kept for the whole run: a mount reads every region anew,
  // and making an engine (4 MiB of zeroed buffers) would cost more than
  // the rest of a run.
  StoreEngine engine{&env};
  StoreEngine again{&env};
};

World* TheWorld() {
  static World* world = [] {
    auto* w = new World;
    MakeFreshDrives(&w->env);
    w->fresh_drive = w->env.Bytes(kDrivePath);
    w->fresh_descriptor_drive = w->env.Bytes(kDescriptorDrivePath);
    char tmpl[] = "/tmp/tovek-fuzz-XXXXXX";
    if (::mkdtemp(tmpl) == nullptr) std::abort();
    w->scratch = tmpl;
    w->source = w->scratch + "/source";
    std::ofstream(w->source, std::ios::binary) << std::string(40000, 's');
    std::atexit([] { RemoveTree(TheWorld()->scratch); });
    return w;
  }();
  return world;
}

void Fail(const std::string& what) {
  std::fprintf(stderr, "store_fuzzer: %s\n", what.c_str());
  std::abort();
}

bool OutsideUntouched(World* w) {
  const std::vector<unsigned char>& now = w->env.Bytes(kDrivePath);
  const auto area_end = static_cast<std::size_t>(kAreaOffset + kAreaBytes);
  return std::equal(now.begin(), now.begin() + kAreaOffset, w->fresh_drive.begin()) &&
         std::equal(now.begin() + static_cast<std::ptrdiff_t>(area_end), now.end(),
                    w->fresh_drive.begin() + static_cast<std::ptrdiff_t>(area_end));
}

std::string Describe(const std::vector<StoreProblem>& problems) {
  std::string text;
  for (const StoreProblem& p : problems) text += "\n  " + std::to_string(p.index) + ": " + p.what;
  return text;
}

void RunDescriptor(World* w) {
  DiskDescriptor d;
  if (DecodeDescriptor(w->env.Bytes(kDescriptorDrivePath).data() + kDescriptorOffset, &d) ==
      kDescriptorOk) {
    if (!VerifierWithinLimits(d.verifier)) Fail("a decoded descriptor has a verifier out of limits");
    (void)d.VolumeName();
  }
  ReadDescriptor(&w->env, kDescriptorDrivePath, &d);
}

// with_tool: also the command-line tool's commands (once per input is
// enough: they walk the same tables).
void RunReads(World* w, StoreEngine& engine, bool with_tool) {
  // Walks of the engine and of the tool.
  int index = 0;
  for (int n = 1; n <= kRecordsInInput && engine.GetChild(kRootIndex, n, &index) == kDone; ++n) {
  }
  StoreTree tree(engine);
  std::string first_path;
  tree.Walk(kRootIndex, [&](int child, int depth) {
    (void)LocalName(engine.Record(child), child);
    if (depth == 1 && first_path.empty()) first_path = "/" + tree.Name(child);
  });
  (void)tree.TotalSize(kRootIndex);
  for (int i = 0; i < kRecordsInInput; ++i) engine.ReadFileTail(i, 0, 100);

  // The mirror and its node tree.
  EntryNodePtr root;
  engine.BuildEntryTree(w->scratch + "/mirror", kRootIndex, nullptr, 1, &root);
  NodeTreeSize(root.get());
  EntryNode* found = nullptr;
  if (root && root->first_child) FindNode(root.get(), root->first_child->path, &found);
  FreeNodeChildren(root.get());

  // The engine's export and the tool's reading commands.
  TransferReport report;
  engine.ExportEntry(kRootIndex, w->scratch + "/export", u"fuzz", &report);
  if (!with_tool) return;
  QuietLibrary library;
  std::ostringstream out, err;
  DiskCommands commands(engine, library, u'H', out, err, false);
  ::mkdir((w->scratch + "/cli").c_str(), 0700);
  const std::vector<std::vector<std::string>> runs = {
      {"ls", "-l", "/"}, {"tree", "/"}, {"df"}, {"fsck"}, {"fsck", "--verify-data"}};
  for (const auto& run : runs) {
    commands.Run(run[0], std::vector<std::string>(run.begin() + 1, run.end()));
  }
  if (!first_path.empty()) {
    commands.Run("cat", {first_path});
    commands.Run("export", {first_path, w->scratch + "/cli"});
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
  World* w = TheWorld();
  w->env.Bytes(kDrivePath) = w->fresh_drive;
  w->env.Bytes(kDescriptorDrivePath) = w->fresh_descriptor_drive;
  w->env.ClearLog();
  ApplyInput(&w->env, data, size);
  uint8_t ops[kOpsBytes] = {};
  if (size > kOpsAt) std::memcpy(ops, data + kOpsAt, std::min(kOpsBytes, size - kOpsAt));

  RunDescriptor(w);

  StoreEngine& engine = w->engine;
  if (engine.MountStore(kDrivePath, kAreaOffset, kAreaBytes) != kDone) {
    Fail("a readable area did not mount: " + engine.LastError());
  }
  bool sound = engine.CheckStore().empty();
  RunReads(w, engine, true);
  // The contents checksums, then checksums added (the save below writes them).
  RunContentChecks(engine, kRecordsInInput);
  // fsck --repair: it changes nothing on damage; otherwise every leak goes.
  if (!sound && (ops[3] & 2) != 0) {
    int records = 0;
    int64_t blocks = 0;
    if (engine.ReclaimLeaks(&records, &blocks) == kDone) {
      const std::vector<StoreProblem> left = engine.CheckStore();
      if (!left.empty()) Fail("problems left after the leaks were reclaimed:" + Describe(left));
      sound = true;
    }
  }

  // Changes, then a save.
  engine.AddEntry(ops[0] % kRecordsInInput, "made", kKindFolder);
  engine.AddEntry(ops[1] % kRecordsInInput, w->source, kKindFile);
  if (ops[3] & 1) engine.DeleteEntry(ops[2] % kRecordsInInput);
  if (engine.SaveStore() != kDone) Fail("the save failed on a drive that cannot fail");
  if (!OutsideUntouched(w)) Fail("bytes outside the area were written");

  StoreEngine& again = w->again;
  if (again.MountStore(kDrivePath, kAreaOffset, kAreaBytes) != kDone) {
    Fail("the saved store does not mount");
  }
  const std::vector<StoreProblem> after = again.CheckStore();
  if (sound && !after.empty()) Fail("a sound store was saved damaged:" + Describe(after));
  RunReads(w, again, false);

  RemoveTree(w->scratch + "/mirror");
  RemoveTree(w->scratch + "/export");
  RemoveTree(w->scratch + "/cli");
  return 0;
}
