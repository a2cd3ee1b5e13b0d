// Writes the fuzzers' seed inputs:
//   DIR/store/       compact stores (FuzzInput.h) made by the engine itself
//                    (empty, folders and files, a deep chain, unusual
//                    names, many entries, a full area) and a few damaged
//                    ones, each with changes for save_fuzzer
//   DIR/descriptor/  disk descriptors as mkdisk writes them, on each drive
//                    descriptor_fuzzer offers
//   make_seeds DIR
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "device/DiskDescriptor.h"
#include "fuzz/FuzzInput.h"
#include "store/StoreEngine.h"
#include "store/StoreFormatter.h"

using namespace tovek;
using namespace tovek::fuzz;

namespace {

std::string g_local;  // a folder for the local files the seeds import

// Keeps a local file just long enough to import it, and gives the new record's index. A failed
// import gives 0, which Capture never records, so Arg turns it into the root; the -1 of Folder
// ends up the same way.
int File(StoreEngine& e, int parent, const std::string& name, std::size_t size) {
  const std::string path = g_local + "/" + name;
  // The stream is a temporary, so the file is flushed and closed at the end of this statement,
  // before the import reads it.
  std::ofstream(path, std::ios::binary) << std::string(size, 'x');
  int index = 0;
  if (!e.ImportFileAs(parent, path, name, &index).ok()) index = 0;
  ::unlink(path.c_str());
  return index;
}

int Folder(StoreEngine& e, int parent, const std::string& name) {
  int index = 0;
  return e.AddFolder(parent, name, &index).ok() ? index : -1;
}

// The store as a compact input: every taken record (and the root).
StoreInput Capture(const StoreEngine& e, uint8_t data_blocks) {
  StoreInput input;
  input.head.data_blocks = data_blocks;
  // Goes up from the lowest index and stops at 64 patches, so records after that would be dropped.
  // The wide seed needs 62: the root, a folder and 60 files.
  for (int i = 1; i < kRecordCount && input.patches.size() < kMaxPatches; ++i) {
    if (e.RecordMap()[i] == 0 && i != kRootIndex) continue;
    const EntryRecord& r = e.Record(i);
    RecordPatch p{};
    p.index = static_cast<uint16_t>(i);
    // Expand flips the bit back. The patch flags stay zero, so runs get marked in use and a name
    // ends after the ten units copied here, however long the stored one is.
    p.map_byte = e.RecordMap()[i] ^ 1;
    std::memcpy(p.name, r.Name, sizeof p.name);
    p.kind = r.Kind;
    p.parent = r.Parent;
    p.first_child = r.FirstChild;
    p.next_sibling = r.NextSibling;
    p.data_offset = r.DataOffset;
    p.size = r.Size;
    input.patches.push_back(p);
  }
  // Expand adds this back to the capacity: 458752 free of 524288 is stored as -65536.
  input.head.free_delta = e.FreeBytes() - e.Capacity();
  return input;
}

// The change argument that names entry index (its patch), or the root.
uint8_t Arg(const StoreInput& input, int index) {
  for (std::size_t n = 0; n < input.patches.size(); ++n) {
    if (input.patches[n].index == index) return static_cast<uint8_t>(n);
  }
  // Above any patch position, as an input holds at most 64, so EntryFor reads it as the root.
  return 255;
}

// The index must have a patch, because 255 is no position in the list. The pointer lasts only
// until patches grows.
RecordPatch* PatchOf(StoreInput& input, int index) { return &input.patches[Arg(input, index)]; }

// build stores the indexes it made in a vector and finish reads them by position, so the two must
// agree on the order.
struct Seed {
  const char* name;
  uint8_t data_blocks;
  uint8_t flags;
  // Builds the store; then sets the changes (and any damage) on the input.
  std::function<void(StoreEngine&, std::vector<int>*)> build;
  std::function<void(StoreInput&, const std::vector<int>&)> finish;
};

void Write(const std::string& path, const std::vector<uint8_t>& bytes) {
  std::ofstream(path, std::ios::binary)
      .write(reinterpret_cast<const char*>(bytes.data()),
             static_cast<std::streamsize>(bytes.size()));
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: make_seeds DIR\n");
    return 2;
  }
  const std::string dir = argv[1];
  ::mkdir(dir.c_str(), 0755);
  ::mkdir((dir + "/store").c_str(), 0755);
  ::mkdir((dir + "/descriptor").c_str(), 0755);
  char tmpl[] = "/tmp/tovek-seeds-XXXXXX";
  if (::mkdtemp(tmpl) == nullptr) return 1;
  // File unlinks each file it writes here, which leaves the folder empty for the rmdir at the end.
  g_local = tmpl;

  auto change = [](StoreInput& in, int slot, ChangeKind kind, uint8_t a, uint8_t b, uint8_t c) {
    in.head.changes[slot] = {kind, a, b, c};
  };
  const Seed seeds[] = {
      {"empty", 16, 0, [](StoreEngine&, std::vector<int>*) {},
       [&](StoreInput& in, const std::vector<int>&) {
         change(in, 0, kChangeMkdir, 255, 0, 0);
         change(in, 1, kChangeImport, 255, 3, 1);
       }},
      {"tree", 32, 3,
       [](StoreEngine& e, std::vector<int>* x) {
         const int a = Folder(e, kRootIndex, "A");
         const int f1 = File(e, a, "f1", 40000);
         const int b = Folder(e, kRootIndex, "B");
         File(e, b, "f2", 100);
         const int c = Folder(e, b, "C");
         File(e, kRootIndex, "f3", 70000);
         File(e, kRootIndex, "empty", 0);
         *x = {a, f1, b, c};
       },
       [&](StoreInput& in, const std::vector<int>& x) {
         // Taken in slot order, f1 leaves A before A is deleted, and C receives both f1 and an
         // import.
         change(in, 0, kChangeMove, Arg(in, x[1]), Arg(in, x[3]), 0);
         change(in, 1, kChangeRename, Arg(in, x[2]), 0, 4);
         change(in, 2, kChangeDelete, Arg(in, x[0]), 0, 0);
         change(in, 3, kChangeImport, Arg(in, x[3]), 4, 1);
         change(in, 4, kChangeMkdir, Arg(in, x[2]), 0, 0);
       }},
      {"deep", 8, 0,
       [](StoreEngine& e, std::vector<int>* x) {
         int folder = kRootIndex;
         for (int i = 0; i < 40; ++i) {
           folder = Folder(e, folder, "d" + std::to_string(i));
           x->push_back(folder);
         }
         File(e, folder, "leaf", 5);
       },
       [&](StoreInput& in, const std::vector<int>& x) {
         // x[i] is the folder named d and i. In slot order, moving d30 to the root takes d35 out
         // from under d5, so the next move, d5 into d35, no longer puts a folder inside its own
         // subtree. d20 then lies below d35, and d39, where the import goes, is not under d20.
         change(in, 0, kChangeMove, Arg(in, x[30]), 255, 0);
         change(in, 1, kChangeMove, Arg(in, x[5]), Arg(in, x[35]), 0);
         change(in, 2, kChangeDelete, Arg(in, x[20]), 0, 0);
         change(in, 3, kChangeImport, Arg(in, x[39]), 2, 2);
       }},
      {"names", 16, 1,
       [](StoreEngine& e, std::vector<int>* x) {
         // This name is ten units long, all that a patch holds. The longer one given to f below is
         // cut by Capture after the word size.
         const int a = Folder(e, kRootIndex, "Ünïcødé 文件");
         const int f = File(e, a, "same", 10);
         File(e, a, "same", 20);
         // A name a stored record can hold; a seed without it would still
         // be a seed, just a plainer one.
         e.RenameEntry(f, "<font size=60>x").IgnoreError();
         *x = {a, f};
       },
       [&](StoreInput& in, const std::vector<int>& x) {
         change(in, 0, kChangeImport, Arg(in, x[0]), 1, 5);
         change(in, 1, kChangeRename, Arg(in, x[0]), 0, 7);
         change(in, 2, kChangeRename, Arg(in, x[1]), 0, 2);
         change(in, 3, kChangeMove, Arg(in, x[1]), 255, 0);
       }},
      {"wide", 64, 0,
       [](StoreEngine& e, std::vector<int>* x) {
         const int a = Folder(e, kRootIndex, "many");
         x->push_back(a);
         // x[1 + i] is the file named n and i. Every seventh, from i = 0, has 33000 bytes and so
         // needs two blocks: nine files, 18 of the 64 blocks.
         for (int i = 0; i < 60; ++i)
           x->push_back(File(e, a, "n" + std::to_string(i), i % 7 == 0 ? 33000 : 0));
       },
       [&](StoreInput& in, const std::vector<int>& x) {
         // x[8], x[1] and x[15] are n7, n0 and n14, all among the files with data, so this delete
         // and the two moves act on files that own blocks.
         change(in, 0, kChangeDelete, Arg(in, x[8]), 0, 0);
         change(in, 1, kChangeMove, Arg(in, x[1]), 255, 0);
         change(in, 2, kChangeMove, Arg(in, x[15]), 255, 0);
         change(in, 3, kChangeImport, Arg(in, x[0]), 4, 0);
         change(in, 4, kChangeDelete, Arg(in, x[0]), 0, 0);
       }},
      {"full", 4, 0,
       [](StoreEngine& e, std::vector<int>* x) {
         // Four whole blocks fill the area, so the first import finds no free block, while the
         // second follows the delete.
         x->push_back(File(e, kRootIndex, "big", 4 * 32768));
       },
       [&](StoreInput& in, const std::vector<int>& x) {
         change(in, 0, kChangeImport, 255, 1, 0);
         change(in, 1, kChangeDelete, Arg(in, x[0]), 0, 0);
         change(in, 2, kChangeImport, 255, 3, 0);
       }},
      {"cycle", 16, 0,
       [](StoreEngine& e, std::vector<int>* x) {
         const int a = Folder(e, kRootIndex, "A");
         *x = {a, File(e, a, "f", 100)};
       },
       [&](StoreInput& in, const std::vector<int>& x) {
         // Makes A the sibling after its own child f, so a walk of A's list comes upon A itself.
         PatchOf(in, x[1])->next_sibling = static_cast<int16_t>(x[0]);
         change(in, 0, kChangeDelete, Arg(in, x[1]), 0, 0);
         change(in, 1, kChangeMkdir, Arg(in, x[0]), 0, 0);
       }},
      {"leaks", 16, 4,
       [](StoreEngine& e, std::vector<int>* x) {
         const int a = Folder(e, kRootIndex, "A");
         *x = {a, File(e, a, "f", 70000)};
       },
       [&](StoreInput& in, const std::vector<int>& x) {
         // The map byte stays 0, which Expand flips to taken. The record calls A its parent, but
         // A's child list does not name it.
         RecordPatch leaked{};
         leaked.index = 40;  // taken, reached by nothing
         leaked.kind = kKindFile;
         leaked.parent = static_cast<int16_t>(x[0]);
         in.patches.push_back(leaked);
         in.head.map_bytes[0] = {12, kBlockUsed, 1};  // in use, owned by nothing
         change(in, 0, kChangeImport, Arg(in, x[0]), 3, 0);
         change(in, 1, kChangeDelete, Arg(in, x[1]), 0, 0);
       }},
      {"past-the-area", 16, 0,
       [](StoreEngine& e, std::vector<int>* x) { x->push_back(File(e, kRootIndex, "f", 100)); },
       [&](StoreInput& in, const std::vector<int>& x) {
         RecordPatch* p = PatchOf(in, x[0]);
         // The area has blocks 0 to 15 and this run covers 15 to 17. Expand marks only 15 as used,
         // and the two map bytes below turn 16 and 17 from reserved to free.
         p->data_offset = 15 * kBlockSize;
         p->size = 3 * kBlockSize;
         in.head.map_bytes[0] = {16, kBlockFree, 1};
         in.head.map_bytes[1] = {17, kBlockFree, 1};
         change(in, 0, kChangeImport, 255, 4, 0);
       }},
  };
  for (const Seed& s : seeds) {
    FuzzDrive drive;
    StoreEngine engine(&drive.env());
    const int64_t area = kDataAreaOffset + s.data_blocks * kBlockSize;
    StoreInput base;
    base.head.data_blocks = s.data_blocks;
    // The drive is formatted for 128 blocks, so this cuts its block map and header down to the
    // seed's size before the mount. A seed may ask for at most 128 blocks, since Expand takes the
    // number modulo 129 and the area length above does not.
    drive.Expand(base);
    if (!engine.MountStore(kDrivePath, kAreaOffset, area).ok()) return 1;
    std::vector<int> x;
    s.build(engine, &x);
    if (!engine.SaveStore().ok()) return 1;
    StoreInput input = Capture(engine, s.data_blocks);
    input.head.flags = s.flags;
    s.finish(input, x);
    Write(dir + "/store/" + s.name, input.Bytes());
  }

  DiskDescriptor d;
  d.area_offset = kFirstAreaOffset;
  d.area_bytes = kMinAreaBytes;
  d.label = "fuzz";
  d.verifier =
      "$argon2id$v=19$m=65536,t=2,p=1$lOH6EoJ/W6fytGsOxeyv4A$"
      "xdzPeDIyQNoTqMkpbiU91XHfBCK1V9E14pOGM30Q2fU";
  for (int i = 0; i < 16; ++i) d.volume_id[i] = static_cast<unsigned char>(i);
  std::vector<uint8_t> sector(kDescriptorSize + 1);
  EncodeDescriptor(d, sector.data());
  // Shifted right by one, the options choose the drive: 0, 3, 5 and 7 give drives 0, 1, 2 and 3.
  // Only 0 has bit 0 clear, so it alone relies on the checksum EncodeDescriptor wrote.
  for (const uint8_t options : {uint8_t{0}, uint8_t{3}, uint8_t{5}, uint8_t{7}}) {
    sector[kDescriptorSize] = options;
    Write(dir + "/descriptor/valid-" + std::to_string(options), sector);
  }
  ::rmdir(g_local.c_str());
  return 0;
}
