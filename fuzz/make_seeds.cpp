// Writes the fuzzer's seed inputs: small stores made by the engine itself
// (empty, a few folders and files, a deep chain, unusual names) and a few
// damaged ones, each in the form of FuzzInput.h.
//   make_seeds DIR
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <fstream>
#include <functional>
#include <string>

#include "fuzz/FuzzInput.h"
#include "store/StoreEngine.h"

using namespace tovek;
using namespace tovek::fuzz;

namespace {

std::string g_local;  // a folder for the local files the seeds import

int File(StoreEngine& e, int parent, const std::string& name, std::size_t size) {
  const std::string path = g_local + "/" + name;
  std::ofstream(path, std::ios::binary) << std::string(size, 'x');
  e.AddEntry(parent, path, kKindFile);
  ::unlink(path.c_str());
  return e.Children(parent).empty() ? 0 : e.Children(parent).back();
}

void SetName(EntryRecord* r, const std::u16string& units) {
  std::memset(r->Name, 0, sizeof r->Name);
  std::memcpy(r->Name, units.data(), std::min<std::size_t>(units.size(), 100) * 2);
}

struct Seed {
  const char* name;
  uint8_t ops[kOpsBytes];
  std::function<void(StoreEngine&)> build;
};

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: make_seeds DIR\n");
    return 2;
  }
  const std::string dir = argv[1];
  ::mkdir(dir.c_str(), 0755);
  char tmpl[] = "/tmp/tovek-seeds-XXXXXX";
  if (::mkdtemp(tmpl) == nullptr) return 1;
  g_local = tmpl;

  const Seed seeds[] = {
      {"empty", {1, 1, 0, 0}, [](StoreEngine&) {}},
      {"tree", {2, 3, 4, 1},
       [](StoreEngine& e) {
         const int a = e.AddEntry(kRootIndex, "A", kKindFolder);
         File(e, a, "f1", 40000);
         const int b = e.AddEntry(kRootIndex, "B", kKindFolder);
         File(e, b, "f2", 100);
         e.AddEntry(b, "C", kKindFolder);
         File(e, kRootIndex, "f3", 70000);
         File(e, kRootIndex, "empty", 0);
       }},
      {"deep", {30, 40, 20, 1},
       [](StoreEngine& e) {
         int folder = kRootIndex;
         for (int i = 0; i < 40; ++i) folder = e.AddEntry(folder, "d" + std::to_string(i), kKindFolder);
         File(e, folder, "leaf", 5);
       }},
      {"names", {1, 2, 3, 1},
       [](StoreEngine& e) {
         const int a = e.AddEntry(kRootIndex, "Ünïcødé 文件", kKindFolder);
         const int f = File(e, a, "same", 10);
         File(e, a, "same", 20);
         EntryRecord r = e.Record(f);
         SetName(&r, u"../escape");
         e.PutRecord(f, r);
         const int g = File(e, kRootIndex, "markup", 1);
         r = e.Record(g);
         SetName(&r, u"<font size=60>x");
         e.PutRecord(g, r);
       }},
      {"cycle", {2, 2, 3, 1},
       [](StoreEngine& e) {
         const int a = e.AddEntry(kRootIndex, "A", kKindFolder);
         const int f = File(e, a, "f", 100);
         EntryRecord r = e.Record(f);
         r.NextSibling = static_cast<int16_t>(a);
         e.PutRecord(f, r);
       }},
      {"past-the-area", {1, 1, 2, 1},
       [](StoreEngine& e) {
         const int f = File(e, kRootIndex, "f", 100);
         EntryRecord r = e.Record(f);
         r.DataOffset = (kDataBlocks - 1) * kBlockSize;
         r.Size = 3 * kBlockSize;
         e.PutRecord(f, r);
         std::memset(e.MutableBlockMap() + kDataBlocks, kBlockFree, 8);
       }},
  };
  for (const Seed& s : seeds) {
    TestEnv env;
    MakeFreshDrives(&env);
    StoreEngine engine(&env);
    if (engine.MountStore(kDrivePath, kAreaOffset, kAreaBytes) != kDone) return 1;
    s.build(engine);
    if (engine.SaveStore() != kDone) return 1;
    const std::vector<uint8_t> input = CaptureInput(&env, s.ops);
    std::ofstream(dir + "/" + s.name, std::ios::binary)
        .write(reinterpret_cast<const char*>(input.data()), static_cast<std::streamsize>(input.size()));
  }
  ::rmdir(g_local.c_str());
  return 0;
}
