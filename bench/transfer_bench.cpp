// Transfer benchmark, run on demand (never by ctest):
//
//   transfer_bench [folder] [large|small|memory]
//
// (folder defaults to /var/tmp; the last word runs one part only).
//
// On one image file in that folder it measures
//  1. the import and export of one large file against a plain sequential
//     copy of the same bytes to and from the same place of the same image;
//  2. the import of 1000 files of 4 KiB in 10 folders against `mcopy -s` of
//     the same tree into a FAT32 image of the same size;
//  3. the peak memory of a process importing a 1 GiB file.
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
#include <string>
#include <vector>

#include "store/StoreEngine.h"
#include "store/StoreFormatter.h"

extern char** environ;

namespace tovek {
namespace {

constexpr int64_t kMiB = 1048576;
constexpr int64_t kLargeSize = 1024 * kMiB;
constexpr int kSmallFolders = 10;
constexpr int kSmallPerFolder = 100;
constexpr int64_t kSmallSize = 4096;
constexpr int kRounds = 3;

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
  if (engine.MountStore(image, 0, 0) != kDone) return 2;
  const int64_t mounted = VmHwmKiB();
  if (engine.AddEntry(kRootIndex, file, kKindFile) != 0) return 3;
  std::printf("%lld %lld\n", static_cast<long long>(mounted), static_cast<long long>(VmHwmKiB()));
  return 0;
}

void Mount(StoreEngine* engine, const std::string& image) {
  if (engine->MountStore(image, 0, 0) != kDone) Die("mount " + image);
}

void LargeFile(const std::string& dir, const std::string& image) {
  const std::string source = dir + "/large.src";
  const std::string copy = dir + "/large.out";
  WriteFile(source, kLargeSize, 7);
  StoreEngine engine;
  Mount(&engine, image);

  // The file goes to data offset 0 each round (the store is otherwise empty).
  const int64_t at = kDataAreaOffset;
  double import_best = 1e9, write_best = 1e9, export_best = 1e9, read_best = 1e9;
  for (int round = 0; round < kRounds; ++round) {
    write_best = std::min(write_best, Seconds([&] {
      PlainCopy(source, 0, image, at, kLargeSize, kMiB, false, true);
    }));
    int rc = 0;
    import_best = std::min(import_best, Seconds([&] {
      rc = engine.AddEntry(kRootIndex, source, kKindFile);
    }));
    if (rc != 0) Die("import: " + engine.LastError());
    int index = 0;
    engine.GetChild(kRootIndex, 1, &index);
    if (engine.Record(index).DataOffset != 0) Die("unexpected data offset");

    // The first large write after the import's flush is slow on some
    // machines whoever makes it; an untimed copy takes that hit.
    PlainCopy(image, at, copy, 0, kLargeSize, kTransferBufferSize, true, false);
    ::unlink(copy.c_str());
    read_best = std::min(read_best, Seconds([&] {
      PlainCopy(image, at, copy, 0, kLargeSize, kTransferBufferSize, true, false);
    }));
    ::unlink(copy.c_str());
    TransferReport report;
    export_best = std::min(export_best, Seconds([&] {
      engine.ExportEntry(index, copy, u"", &report);
    }));
    if (!report.failures.empty()) Die("export: " + report.failures[0].reason);
    ::unlink(copy.c_str());
    engine.DeleteEntry(index);
  }
  const double mb = static_cast<double>(kLargeSize) / 1e6;
  std::printf("Large file, %lld MiB (best of %d):\n", static_cast<long long>(kLargeSize / kMiB),
              kRounds);
  std::printf("  import  %6.2f s %7.0f MB/s | plain write+fsync %6.2f s %7.0f MB/s | ratio %.2f (goal >= 0.8)\n",
              import_best, mb / import_best, write_best, mb / write_best, write_best / import_best);
  std::printf("  export  %6.2f s %7.0f MB/s | plain read+write  %6.2f s %7.0f MB/s | ratio %.2f (goal >= 0.8)\n",
              export_best, mb / export_best, read_best, mb / read_best, read_best / export_best);
  ::unlink(source.c_str());
}

void SmallFiles(const std::string& dir, const std::string& image, int64_t image_size) {
  const std::string tree = dir + "/tree";
  std::filesystem::create_directories(tree);
  for (int f = 0; f < kSmallFolders; ++f) {
    const std::string folder = tree + "/folder" + std::to_string(f);
    std::filesystem::create_directories(folder);
    for (int i = 0; i < kSmallPerFolder; ++i) {
      WriteFile(folder + "/file" + std::to_string(i) + ".bin", kSmallSize,
                static_cast<unsigned>(f * 1000 + i));
    }
  }
  const std::string one = dir + "/one";
  std::filesystem::create_directories(one);
  WriteFile(one + "/x", 1, 1);

  const std::string fat = dir + "/fat.img";
  auto fresh_fat = [&] {
    ::unlink(fat.c_str());
    const std::string kib = std::to_string(image_size / 1024);
    if (Run({"mkfs.fat", "-F", "32", "-C", "-S", "512", fat, kib}) != 0 &&
        Run({"mkfs.fat", "-F", "32", "-C", fat, kib}) != 0) {
      Die("mkfs.fat (dosfstools installed?)");
    }
  };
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
  double mcopy_best = 1e9, mcopy_fixed = 1e9, import_best = 1e9, save_best = 1e9;
  double mcopy_sync_best = 1e9, mcopy_sync_fixed = 1e9;
  StoreEngine engine;
  Mount(&engine, image);
  for (int round = 0; round < kRounds; ++round) {
    fresh_fat();
    mcopy_fixed = std::min(mcopy_fixed, Seconds([&] {
      if (Run({"mcopy", "-s", "-i", fat, one, "::/"}) != 0) Die("mcopy (mtools installed?)");
    }));
    fresh_fat();
    mcopy_best = std::min(mcopy_best, Seconds([&] {
      if (Run({"mcopy", "-s", "-i", fat, tree, "::/"}) != 0) Die("mcopy");
    }));
    fresh_fat();
    fsync_file(fat);
    mcopy_sync_fixed = std::min(mcopy_sync_fixed, Seconds([&] {
      if (Run({"mcopy", "-s", "-i", fat, one, "::/"}) != 0) Die("mcopy");
      fsync_file(fat);
    }));
    fresh_fat();
    fsync_file(fat);
    mcopy_sync_best = std::min(mcopy_sync_best, Seconds([&] {
      if (Run({"mcopy", "-s", "-i", fat, tree, "::/"}) != 0) Die("mcopy");
      fsync_file(fat);
    }));
    int top = 0;
    TransferReport report;
    import_best = std::min(import_best, Seconds([&] {
      top = engine.AddEntry(kRootIndex, tree, kKindFolder, &report);
      engine.ImportFolderTree(tree, top, &report);
    }));
    if (!report.failures.empty()) Die("small import: " + report.failures[0].reason);
    if (report.entries_done != 1 + kSmallFolders + kSmallFolders * kSmallPerFolder) {
      Die("small import: not every entry arrived");
    }
    save_best = std::min(save_best, Seconds([&] { engine.SaveStore(); }));
    engine.DeleteEntry(top);
  }
  const double mcopy_net = mcopy_best - mcopy_fixed;
  std::printf("%d files of %lld bytes in %d folders (best of %d):\n", kSmallFolders * kSmallPerFolder,
              static_cast<long long>(kSmallSize), kSmallFolders, kRounds);
  std::printf("  import %7.1f ms (%.1f us a file; SaveStore afterwards %.1f ms more)\n",
              import_best * 1e3, import_best * 1e6 / (kSmallFolders * kSmallPerFolder), save_best * 1e3);
  std::printf("  mcopy -s %7.1f ms, less its fixed cost %.1f ms = %.1f ms (%.1f us a file)\n",
              mcopy_best * 1e3, mcopy_fixed * 1e3, mcopy_net * 1e3,
              mcopy_net * 1e6 / (kSmallFolders * kSmallPerFolder));
  std::printf("  ratio import / mcopy %.2f (goal <= 1.0); with SaveStore %.2f\n",
              import_best / mcopy_net, (import_best + save_best) / mcopy_net);
  const double mcopy_sync_net = mcopy_sync_best - mcopy_sync_fixed;
  std::printf("  mcopy -s + fsync %7.1f ms, less its fixed cost %.1f ms = %.1f ms\n",
              mcopy_sync_best * 1e3, mcopy_sync_fixed * 1e3, mcopy_sync_net * 1e3);
  std::printf("  ratio import / (mcopy + fsync), the same durability: %.2f\n",
              import_best / mcopy_sync_net);
  std::filesystem::remove_all(tree);
  std::filesystem::remove_all(one);
  ::unlink(fat.c_str());
}

void PeakMemory(const std::string& dir, const std::string& image, const char* self) {
  const std::string source = dir + "/memory.src";
  WriteFile(source, kLargeSize, 3);
  const std::string out = dir + "/memory.txt";
  const std::string command = std::string("'") + self + "' --import-child '" + image + "' '" +
                              source + "' > '" + out + "'";
  if (Run({"sh", "-c", command}, true) != 0) Die("memory child");
  std::ifstream in(out);
  long long mounted = -1, peak = -1;
  in >> mounted >> peak;
  std::printf("Peak memory of a process importing a 1 GiB file: VmHWM %.1f MiB "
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
  if (FormatArea(Env::Default(), image, FormatOptions{}) != 0) Die("format");
  std::printf("Image %s, %lld MiB\n", image.c_str(), static_cast<long long>(image_size / kMiB));

  if (only.empty() || only == "large") LargeFile(dir, image);
  if (only.empty() || only == "small") SmallFiles(dir, image, image_size);
  if (only.empty() || only == "memory") {
    // The memory child starts from a freshly formatted image.
    if (FormatArea(Env::Default(), image, FormatOptions{}) != 0) Die("format");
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
