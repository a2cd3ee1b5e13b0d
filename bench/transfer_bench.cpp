// Transfer benchmark, run on demand (never by ctest):
//
//   transfer_bench [folder] [large|loop|small|empty|memory]
//
// (folder defaults to /var/tmp; the last word runs one part only).
//
// On one image file in that folder it measures
//  1. the import and export of one large file against a plain sequential
//     copy of the same bytes to and from the same place of the same image,
//     and the export against `dd bs=1M` of those bytes to a local file;
//  2. (root, loop devices) the export of that file from a loop device over
//     the image against `dd iflag=direct bs=1M` of the same bytes;
//  3. the import of 1000 files of 4 KiB in 10 folders into a fresh store
//     image each round, and its SaveStore, against `mcopy -s` of the same
//     tree into a fresh FAT32 image of the same size (also followed by an
//     fsync), and against the disk alone (the same 1000 writes of 4 KiB at
//     the files' places, then an fsync); and their export, activity log
//     included, against `mcopy -s` of the tree out of the FAT32 image;
//  4. the export of the whole store holding 12,000 empty files in 12
//     folders against `mcopy -s` of the same tree out of FAT32;
//  5. the peak memory of a process importing a 1 GiB file.
// Each timing is the best of a few rounds, taken in turns with its baseline
// so that both see the same state of the machine.
#include <fcntl.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "device/DiskDescriptor.h"
#include "device/LinuxDiskLibrary.h"
#include "device/Password.h"
#include "store/StoreEngine.h"
#include "store/StoreFormatter.h"
#include "tests/support/LoopDevice.h"

extern char** environ;

namespace tovek {
namespace {

constexpr int64_t kMiB = 1048576;
constexpr int64_t kLargeSize = 1024 * kMiB;
constexpr int kSmallFolders = 10;
constexpr int kSmallPerFolder = 100;
constexpr int64_t kSmallSize = 4096;
constexpr int kRounds = 3;
// The small-file figures move most from run to run (with the cost of the
// fsync): more rounds for them.
constexpr int kSmallRounds = 7;

double Seconds(const std::function<void()>& work) {
  const auto start = std::chrono::steady_clock::now();
  work();
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

[[noreturn]] void Die(const std::string& what) {
  std::fprintf(stderr, "transfer_bench: %s: %s\n", what.c_str(), std::strerror(errno));
  std::exit(1);
}

void WriteFile(const std::string& path, int64_t size, unsigned seed) {
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  if (fd < 0) Die("create " + path);
  std::vector<unsigned char> buf(static_cast<size_t>(std::min<int64_t>(size, kMiB)));
  for (int64_t at = 0; at < size;) {
    const auto n = static_cast<size_t>(std::min<int64_t>(size - at, kMiB));
    for (size_t i = 0; i < n; ++i) buf[i] = static_cast<unsigned char>((at + i) * 131 + seed);
    if (::write(fd, buf.data(), n) != static_cast<ssize_t>(n)) Die("write " + path);
    at += static_cast<int64_t>(n);
  }
  ::close(fd);
}

void MakeImage(const std::string& path, int64_t size) {
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  if (fd < 0 || ::ftruncate(fd, size) != 0) Die("image " + path);
  ::close(fd);
}

// A plain copy: 1 MiB reads and writes between two descriptors at the given
// offsets, optionally synced; what an import or export cannot beat.
void PlainCopy(const std::string& from, int64_t from_at, const std::string& to, int64_t to_at,
               int64_t size, int64_t piece, bool create, bool sync) {
  const int in = ::open(from.c_str(), O_RDONLY | O_CLOEXEC);
  const int out = ::open(to.c_str(), O_WRONLY | O_CLOEXEC | (create ? O_CREAT | O_TRUNC : 0), 0644);
  if (in < 0 || out < 0) Die("plain copy");
  std::vector<unsigned char> buf(static_cast<size_t>(piece));
  for (int64_t at = 0; at < size;) {
    const auto n = static_cast<size_t>(std::min<int64_t>(size - at, piece));
    if (::pread(in, buf.data(), n, from_at + at) != static_cast<ssize_t>(n)) Die("plain read");
    if (::pwrite(out, buf.data(), n, to_at + at) != static_cast<ssize_t>(n)) Die("plain write");
    at += static_cast<int64_t>(n);
  }
  if (sync && ::fsync(out) != 0) Die("plain fsync");
  ::close(in);
  ::close(out);
}

// Runs a program and waits for it; its standard output is dropped unless
// keep_output.
int Run(const std::vector<std::string>& args, bool keep_output = false) {
  std::vector<char*> argv;
  for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  ::posix_spawn_file_actions_init(&actions);
  if (!keep_output) {
    ::posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
  }
  pid_t pid = 0;
  const int rc = ::posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), environ);
  ::posix_spawn_file_actions_destroy(&actions);
  if (rc != 0) return -1;
  int status = 0;
  ::waitpid(pid, &status, 0);
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// dd of size bytes at offset from into a new local file, in 1 MiB blocks.
// Offset and size are whole MiB here: dd counts in its 1 MiB blocks (its
// byte-counting flags made it several times slower on this machine).
void Dd(const std::string& from, int64_t offset, const std::string& to, int64_t size, bool direct) {
  if (offset % kMiB != 0 || size % kMiB != 0) Die("dd: offset or size not in whole MiB");
  std::vector<std::string> args{"dd",
                                "if=" + from,
                                "of=" + to,
                                "bs=1M",
                                "skip=" + std::to_string(offset / kMiB),
                                "count=" + std::to_string(size / kMiB),
                                "status=none"};
  if (direct) args.push_back("iflag=direct");
  if (Run(args) != 0) Die("dd");
}

// The activity log the programs keep, in the bench's folder.  It needs a
// disk with a descriptor to open: a small sparse image of its own.
struct BenchLog {
  std::unique_ptr<LinuxDiskLibrary> library;
  char16_t letter = 0;
};

BenchLog OpenBenchLog(const std::string& dir) {
  BenchLog log;
  const std::string disk = dir + "/log-disk.img";
  const int64_t area_offset = kFirstAreaOffset;
  MakeImage(disk, area_offset + kMinAreaBytes);
  DiskDescriptor d;
  d.area_offset = area_offset;
  d.area_bytes = kMinAreaBytes;
  if (!MakePasswordVerifier(u"bench", &d.verifier).ok()) Die("verifier");
  if (!WriteDescriptor(Env::Default(), disk, d).ok()) Die("descriptor");
  DiskLibraryOptions options;
  options.state_dir = dir + "/state";
  options.config_dir = dir + "/config";
  options.scan_block_devices = false;
  log.library = CreateDiskLibrary(options);
  if (Status added = log.library->AddDisk(disk, &log.letter); !added.ok()) {
    Die("log disk: " + added.message());
  }
  if (!log.library->OpenActivityLog(log.letter).ok()) Die("activity log");
  return log;
}

// Makes folders folder0..folderN-1 below root with per_folder files each.
void MakeTree(const std::string& root, int folders, int per_folder, int64_t size) {
  for (int f = 0; f < folders; ++f) {
    const std::string folder = root + "/folder" + std::to_string(f);
    std::filesystem::create_directories(folder);
    for (int i = 0; i < per_folder; ++i) {
      WriteFile(folder + "/file" + std::to_string(i) + ".bin", size,
                static_cast<unsigned>(f * 1000 + i));
    }
  }
}

// A fresh FAT32 image of image_size bytes at fat.
void FreshFat(const std::string& fat, int64_t image_size) {
  ::unlink(fat.c_str());
  const std::string kib = std::to_string(image_size / 1024);
  if (Run({"mkfs.fat", "-F", "32", "-C", "-S", "512", fat, kib}) != 0 &&
      Run({"mkfs.fat", "-F", "32", "-C", fat, kib}) != 0) {
    Die("mkfs.fat (dosfstools installed?)");
  }
}

// Times the export of the stored folder top (with the activity log) and
// mcopy -s of the same tree out of a FAT32 image, best of kRounds in turns.
// Returns {ours, mcopy less its fixed cost}.
std::pair<double, double> ExportAgainstMcopy(StoreEngine& engine, int top, const std::string& tree,
                                             const std::string& dir, int64_t image_size,
                                             int64_t expected_entries) {
  const std::string fat = dir + "/fat-out.img";
  const std::string one = dir + "/one";
  std::filesystem::create_directories(one);
  WriteFile(one + "/x", 1, 1);
  FreshFat(fat, image_size);
  if (Run({"mcopy", "-s", "-i", fat, tree, one, "::/"}) != 0) Die("mcopy (mtools installed?)");
  const std::string tree_name = std::filesystem::path(tree).filename().string();
  BenchLog log = OpenBenchLog(dir);
  engine.SetActivityLog(log.library.get());
  const std::string out = dir + "/out";
  double ours = 1e9, mcopy = 1e9, fixed = 1e9;
  for (int round = 0; round < kRounds; ++round) {
    std::filesystem::remove_all(out);
    std::filesystem::create_directories(out);
    fixed = std::min(fixed, Seconds([&] {
                       if (Run({"mcopy", "-s", "-i", fat, "::/one", out}) != 0) Die("mcopy out");
                     }));
    std::filesystem::remove_all(out);
    std::filesystem::create_directories(out);
    mcopy = std::min(mcopy, Seconds([&] {
                       if (Run({"mcopy", "-s", "-i", fat, "::/" + tree_name, out}) != 0)
                         Die("mcopy out");
                     }));
    std::filesystem::remove_all(out);
    std::filesystem::create_directories(out);
    TransferReport report;
    ours =
        std::min(ours, Seconds([&] {
                   // Checked in the report below.
                   engine.ExportEntry(top, out + "/" + tree_name, u"bench", &report).IgnoreError();
                 }));
    if (!report.failures.empty()) Die("export: " + report.failures[0].reason);
    if (report.entries_done != expected_entries) Die("export: not every entry arrived");
  }
  engine.SetActivityLog(nullptr);
  if (!log.library->CloseActivityLog().ok()) Die("activity log");
  std::filesystem::remove_all(out);
  std::filesystem::remove_all(one);
  ::unlink(fat.c_str());
  return {ours, mcopy - fixed};
}

int64_t VmHwmKiB() {
  std::ifstream status("/proc/self/status");
  std::string line;
  while (std::getline(status, line)) {
    if (line.rfind("VmHWM:", 0) == 0) return std::atoll(line.c_str() + 6);
  }
  return -1;
}

// The child of the memory measurement: mounts, imports, prints VmHWM
// before and after in KiB.
int ImportChild(const std::string& image, const std::string& file) {
  StoreEngine engine;
  if (!engine.MountStore(image, 0, 0).ok()) return 2;
  const int64_t mounted = VmHwmKiB();
  if (!engine.ImportFile(kRootIndex, file).ok()) return 3;
  std::printf("%lld %lld\n", static_cast<long long>(mounted), static_cast<long long>(VmHwmKiB()));
  return 0;
}

void Mount(StoreEngine* engine, const std::string& image) {
  if (!engine->MountStore(image, 0, 0).ok()) Die("mount " + image);
}

void LargeFile(const std::string& dir, const std::string& image) {
  const std::string source = dir + "/large.src";
  const std::string copy = dir + "/large.out";
  WriteFile(source, kLargeSize, 7);
  StoreEngine engine;
  Mount(&engine, image);

  // The file goes to data offset 0 each round (the store is otherwise empty).
  const int64_t at = kDataAreaOffset;
  double import_best = 1e9, write_best = 1e9, export_best = 1e9, read_best = 1e9, dd_best = 1e9;
  for (int round = 0; round < kRounds; ++round) {
    write_best =
        std::min(write_best,
                 Seconds([&] { PlainCopy(source, 0, image, at, kLargeSize, kMiB, false, true); }));
    Status imported;
    import_best =
        std::min(import_best, Seconds([&] { imported = engine.ImportFile(kRootIndex, source); }));
    if (!imported.ok()) Die("import: " + imported.message());
    int index = 0;
    if (!engine.GetChild(kRootIndex, 1, &index).ok()) Die("import: the file is not listed");
    if (engine.Record(index).DataOffset != 0) Die("unexpected data offset");

    // The first large write after the import's flush is slow on some
    // machines whoever makes it; an untimed copy takes that hit.
    PlainCopy(image, at, copy, 0, kLargeSize, kTransferBufferSize, true, false);
    ::unlink(copy.c_str());
    // Each copy starts with no dirty pages of the one before (the
    // writeback of 1 GiB slows whichever copy comes next), and the three
    // take turns at going first.
    auto timed = [&](double* best, const std::function<void()>& copy_once) {
      ::sync();
      *best = std::min(*best, Seconds(copy_once));
      ::unlink(copy.c_str());
    };
    const std::function<void()> contenders[] = {
        [&] {
          timed(&read_best, [&] {
            PlainCopy(image, at, copy, 0, kLargeSize, kTransferBufferSize, true, false);
          });
        },
        [&] { timed(&dd_best, [&] { Dd(image, at, copy, kLargeSize, false); }); },
        [&] {
          TransferReport report;
          // Checked in the report below.
          timed(&export_best, [&] { engine.ExportEntry(index, copy, u"", &report).IgnoreError(); });
          if (!report.failures.empty()) Die("export: " + report.failures[0].reason);
        },
    };
    for (int k = 0; k < 3; ++k) contenders[(round + k) % 3]();
    if (!engine.DeleteEntry(index).ok()) Die("the imported file cannot be removed");
  }
  const double mb = static_cast<double>(kLargeSize) / 1e6;
  std::printf("Large file, %lld MiB (best of %d):\n", static_cast<long long>(kLargeSize / kMiB),
              kRounds);
  std::printf(
      "  import  %6.2f s %7.0f MB/s | plain write+fsync %6.2f s %7.0f MB/s | ratio %.2f (goal >= "
      "0.8)\n",
      import_best, mb / import_best, write_best, mb / write_best, write_best / import_best);
  std::printf(
      "  export  %6.2f s %7.0f MB/s | plain read+write  %6.2f s %7.0f MB/s | ratio %.2f (goal >= "
      "0.8)\n",
      export_best, mb / export_best, read_best, mb / read_best, read_best / export_best);
  std::printf(
      "  export  %6.2f s %7.0f MB/s | dd bs=1M          %6.2f s %7.0f MB/s | ratio %.2f (goal >= "
      "0.8)\n",
      export_best, mb / export_best, dd_best, mb / dd_best, dd_best / export_best);
  ::unlink(source.c_str());
}

// A formatted store image of image_size bytes at path, sparse like the
// images mkdisk makes; a fresh one for every round, as mcopy gets a fresh
// FAT32 image.
void FreshStore(const std::string& path, int64_t image_size) {
  ::unlink(path.c_str());
  MakeImage(path, image_size);
  if (!FormatArea(Env::Default(), path, FormatOptions{}).ok()) Die("format " + path);
}

void SmallFiles(const std::string& dir, int64_t image_size) {
  const std::string tree = dir + "/tree";
  MakeTree(tree, kSmallFolders, kSmallPerFolder, kSmallSize);
  const std::string one = dir + "/one";
  std::filesystem::create_directories(one);
  WriteFile(one + "/x", 1, 1);

  const std::string fat = dir + "/fat.img";
  const std::string image = dir + "/small.img";
  const std::string floor_image = dir + "/floor.img";
  auto fresh_fat = [&] { FreshFat(fat, image_size); };
  // mcopy's own start and the opening of the image, measured by copying one
  // tiny file, are taken off its time as the mount is off ours.
  // Our import ends with one fsync of the written contents (they must be on
  // the disk before SaveStore writes the metadata); mcopy does not flush.
  // So mcopy is also timed with an fsync of its image after it, the same
  // durability, as a second baseline.
  auto fsync_file = [](const std::string& path) {
    const int fd = ::open(path.c_str(), O_RDWR);
    if (fd < 0 || ::fsync(fd) != 0) Die("fsync " + path);
    ::close(fd);
  };
  constexpr int kFiles = kSmallFolders * kSmallPerFolder;
  double mcopy_best = 1e9, mcopy_fixed = 1e9, import_best = 1e9, save_best = 1e9;
  double mcopy_sync_best = 1e9, mcopy_sync_fixed = 1e9, total_best = 1e9, floor_best = 1e9;
  std::unique_ptr<StoreEngine> engine;
  int top = 0;
  auto mcopy_turn = [&] {
    fresh_fat();
    mcopy_fixed = std::min(mcopy_fixed, Seconds([&] {
                             if (Run({"mcopy", "-s", "-i", fat, one, "::/"}) != 0)
                               Die("mcopy (mtools installed?)");
                           }));
    fresh_fat();
    mcopy_best = std::min(mcopy_best, Seconds([&] {
                            if (Run({"mcopy", "-s", "-i", fat, tree, "::/"}) != 0) Die("mcopy");
                          }));
    fresh_fat();
    fsync_file(fat);
    mcopy_sync_fixed = std::min(mcopy_sync_fixed, Seconds([&] {
                                  if (Run({"mcopy", "-s", "-i", fat, one, "::/"}) != 0)
                                    Die("mcopy");
                                  fsync_file(fat);
                                }));
    fresh_fat();
    fsync_file(fat);
    mcopy_sync_best = std::min(mcopy_sync_best, Seconds([&] {
                                 if (Run({"mcopy", "-s", "-i", fat, tree, "::/"}) != 0)
                                   Die("mcopy");
                                 fsync_file(fat);
                               }));
  };
  // What the disk alone costs for these files in this format: each file
  // starts a 32 KiB block, so the 1000 writes of 4 KiB cannot merge into
  // larger ones as FAT32's 4 KiB clusters do.  Writes of the files' bytes
  // to the same places of a fresh sparse image, then an fsync.
  auto floor_turn = [&] {
    MakeImage(floor_image, image_size);
    std::vector<unsigned char> bytes(static_cast<size_t>(kSmallSize), 1);
    const int fd = ::open(floor_image.c_str(), O_WRONLY | O_CLOEXEC);
    if (fd < 0) Die("open " + floor_image);
    floor_best = std::min(floor_best, Seconds([&] {
                            for (int i = 0; i < kFiles; ++i) {
                              const int64_t at = kDataAreaOffset + int64_t{i} * kBlockSize;
                              if (::pwrite(fd, bytes.data(), bytes.size(), at) != kSmallSize)
                                Die("floor write");
                            }
                            if (::fsync(fd) != 0) Die("floor fsync");
                          }));
    ::close(fd);
    ::unlink(floor_image.c_str());
  };
  auto our_turn = [&] {
    engine.reset();
    FreshStore(image, image_size);
    engine = std::make_unique<StoreEngine>();
    Mount(engine.get(), image);
    TransferReport report;
    const double import = Seconds([&] {
      // Each failure is in the report, checked below.
      engine->ImportFolder(kRootIndex, tree, &top, &report).IgnoreError();
    });
    if (!report.failures.empty()) Die("small import: " + report.failures[0].reason);
    if (report.entries_done != 1 + kSmallFolders + kFiles) {
      Die("small import: not every entry arrived");
    }
    Status saved;
    const double save = Seconds([&] { saved = engine->SaveStore(); });
    if (!saved.ok()) Die("small import: the save failed");
    import_best = std::min(import_best, import);
    save_best = std::min(save_best, save);
    total_best = std::min(total_best, import + save);
  };
  const std::function<void()> turns[] = {mcopy_turn, floor_turn, our_turn};
  for (int round = 0; round < kSmallRounds; ++round) {
    for (int k = 0; k < 3; ++k) turns[(round + k) % 3]();
  }
  // The last round's store holds the tree for the export.
  const auto [export_ours, export_mcopy] =
      ExportAgainstMcopy(*engine, top, tree, dir, image_size, 1 + kSmallFolders + kFiles);
  engine.reset();
  ::unlink(image.c_str());
  const double mcopy_net = mcopy_best - mcopy_fixed;
  std::printf("%d files of %lld bytes in %d folders (best of %d, a fresh image each round):\n",
              kFiles, static_cast<long long>(kSmallSize), kSmallFolders, kSmallRounds);
  std::printf("  import %7.1f ms (%.1f us a file); SaveStore %.1f ms; import + SaveStore %.1f ms\n",
              import_best * 1e3, import_best * 1e6 / kFiles, save_best * 1e3, total_best * 1e3);
  std::printf("  mcopy -s %7.1f ms, less its fixed cost %.1f ms = %.1f ms (%.1f us a file)\n",
              mcopy_best * 1e3, mcopy_fixed * 1e3, mcopy_net * 1e3, mcopy_net * 1e6 / kFiles);
  std::printf("  ratio import / mcopy %.2f (goal <= 1.0); with SaveStore %.2f\n",
              import_best / mcopy_net, total_best / mcopy_net);
  const double mcopy_sync_net = mcopy_sync_best - mcopy_sync_fixed;
  std::printf("  mcopy -s + fsync %7.1f ms, less its fixed cost %.1f ms = %.1f ms\n",
              mcopy_sync_best * 1e3, mcopy_sync_fixed * 1e3, mcopy_sync_net * 1e3);
  std::printf(
      "  ratio import / (mcopy + fsync), the same durability: %.2f; with SaveStore %.2f (goal <= "
      "0.7)\n",
      import_best / mcopy_sync_net, total_best / mcopy_sync_net);
  std::printf(
      "  the disk alone: %d writes of 4 KiB, 32 KiB apart, + fsync %.1f ms = %.2f of mcopy + "
      "fsync; import + SaveStore / that %.2f\n",
      kFiles, floor_best * 1e3, floor_best / mcopy_sync_net, total_best / floor_best);
  std::printf(
      "  export %7.1f ms, activity log included | mcopy -s out of FAT32, less its fixed cost, "
      "%7.1f ms | ratio %.2f (goal <= 1.0)\n",
      export_ours * 1e3, export_mcopy * 1e3, export_ours / export_mcopy);
  std::filesystem::remove_all(tree);
  std::filesystem::remove_all(one);
  ::unlink(fat.c_str());
}

void LoopExport(const std::string& dir, const std::string& image) {
  testing::LoopDevice loop;
  if (const std::string why = loop.Attach(image); !why.empty()) {
    std::printf("Loop device: skipped (%s)\n", why.c_str());
    return;
  }
  const std::string source = dir + "/loop.src";
  const std::string copy = dir + "/loop.out";
  WriteFile(source, kLargeSize, 11);
  StoreEngine engine;
  Mount(&engine, loop.path());
  if (Status s = engine.ImportFile(kRootIndex, source); !s.ok()) Die("loop import: " + s.message());
  ::unlink(source.c_str());
  const int index = engine.Children(kRootIndex).back();
  const int64_t at = kDataAreaOffset + engine.Record(index).DataOffset;
  double export_best = 1e9, dd_best = 1e9;
  Dd(loop.path(), at, copy, kLargeSize, true);  // untimed, as above
  ::unlink(copy.c_str());
  for (int round = 0; round < kRounds; ++round) {
    ::sync();
    dd_best = std::min(dd_best, Seconds([&] { Dd(loop.path(), at, copy, kLargeSize, true); }));
    ::unlink(copy.c_str());
    ::sync();
    TransferReport report;
    export_best = std::min(export_best, Seconds([&] {
                             // Checked in the report below.
                             engine.ExportEntry(index, copy, u"", &report).IgnoreError();
                           }));
    if (!report.failures.empty()) Die("loop export: " + report.failures[0].reason);
    ::unlink(copy.c_str());
  }
  if (!engine.DeleteEntry(index).ok() || !engine.SaveStore().ok()) Die("loop: the cleanup failed");
  const double mb = static_cast<double>(kLargeSize) / 1e6;
  std::printf("Large file from a loop device (O_DIRECT), %lld MiB (best of %d):\n",
              static_cast<long long>(kLargeSize / kMiB), kRounds);
  std::printf(
      "  export  %6.2f s %7.0f MB/s | dd iflag=direct bs=1M %6.2f s %7.0f MB/s | ratio %.2f (goal "
      ">= 0.9)\n",
      export_best, mb / export_best, dd_best, mb / dd_best, dd_best / export_best);
}

void EmptyFiles(const std::string& dir, const std::string& image, int64_t image_size) {
  constexpr int kFolders = 12;
  constexpr int kPerFolder = 1000;
  const std::string tree = dir + "/empty-tree";
  MakeTree(tree, kFolders, kPerFolder, 0);
  StoreEngine engine;
  Mount(&engine, image);
  TransferReport imported;
  int top = 0;
  if (!engine.ImportFolder(kRootIndex, tree, &top, &imported).ok() || !imported.failures.empty() ||
      top <= 0) {
    Die("empty files: import failed");
  }
  const auto [ours, mcopy] =
      ExportAgainstMcopy(engine, top, tree, dir, image_size, 1 + kFolders + kFolders * kPerFolder);
  if (!engine.DeleteEntry(top).ok() || !engine.SaveStore().ok())
    Die("empty files: the cleanup failed");
  std::printf("Export of %d empty files in %d folders, activity log included (best of %d):\n",
              kFolders * kPerFolder, kFolders, kRounds);
  std::printf(
      "  export %7.1f ms | mcopy -s out of FAT32, less its fixed cost, %7.1f ms | ratio %.2f (goal "
      "<= 1.0)\n",
      ours * 1e3, mcopy * 1e3, ours / mcopy);
  std::filesystem::remove_all(tree);
}

void PeakMemory(const std::string& dir, const std::string& image, const char* self) {
  const std::string source = dir + "/memory.src";
  WriteFile(source, kLargeSize, 3);
  const std::string out = dir + "/memory.txt";
  const std::string command =
      std::string("'") + self + "' --import-child '" + image + "' '" + source + "' > '" + out + "'";
  if (Run({"sh", "-c", command}, true) != 0) Die("memory child");
  std::ifstream in(out);
  long long mounted = -1, peak = -1;
  in >> mounted >> peak;
  std::printf(
      "Peak memory of a process importing a 1 GiB file: VmHWM %.1f MiB "
      "(%.1f MiB after mounting, before the import) (goal <= 32 MiB)\n",
      static_cast<double>(peak) / 1024, static_cast<double>(mounted) / 1024);
  ::unlink(out.c_str());
  ::unlink(source.c_str());
}

int Main(int argc, char** argv) {
  if (argc == 4 && std::string(argv[1]) == "--import-child") return ImportChild(argv[2], argv[3]);
  const std::string base = argc > 1 ? argv[1] : "/var/tmp";
  const std::string only = argc > 2 ? argv[2] : "";
  std::string dir = base + "/tovek-bench-XXXXXX";
  if (!::mkdtemp(dir.data())) Die("mkdtemp in " + base);

  // One image for everything: the metadata, the large file and room to spare.
  const std::string image = dir + "/store.img";
  const int64_t image_size = kDataAreaOffset + kLargeSize + 256 * kMiB;
  MakeImage(image, image_size);
  if (!FormatArea(Env::Default(), image, FormatOptions{}).ok()) Die("format");
  std::printf("Image %s, %lld MiB\n", image.c_str(), static_cast<long long>(image_size / kMiB));

  if (only.empty() || only == "large") LargeFile(dir, image);
  if (only.empty() || only == "loop") LoopExport(dir, image);
  if (only.empty() || only == "small") SmallFiles(dir, image_size);
  if (only.empty() || only == "empty") EmptyFiles(dir, image, image_size);
  if (only.empty() || only == "memory") {
    // The memory child starts from a freshly formatted image.
    if (!FormatArea(Env::Default(), image, FormatOptions{}).ok()) Die("format");
    char self[4096] = {};
    if (::readlink("/proc/self/exe", self, sizeof self - 1) <= 0) Die("readlink");
    PeakMemory(dir, image, self);
  }
  std::filesystem::remove_all(dir);
  return 0;
}

}  // namespace
}  // namespace tovek

int main(int argc, char** argv) { return tovek::Main(argc, argv); }
