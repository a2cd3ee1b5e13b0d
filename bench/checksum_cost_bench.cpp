// What the contents checksum costs, on demand:
//   checksum_cost_bench [folder] [export|verify|read]   (folder defaults to /var/tmp)
// ROUNDS (environment, default 5) rounds of each, taken in turns with their
// baseline; every round is printed with its ratio, then the medians.
//
//  export: a 1 GiB file is imported into an image store (which records its
//    checksum), the store mounted, the record's 16 checksum bytes zeroed in
//    the image and the store mounted again, so the same program exports
//    the same bytes once checked and once not hashed.  Each export goes from the page cache to a
//    new local file in folder, after a sync.  Printed: checked / not hashed (goal <= 1.05).
//  verify: the contents check (CheckContents, what `fsck --verify-data`
//    and Check disk run) of that store, which the file fills, against
//    `dd bs=4M` of the same bytes to /dev/null (less the time of a dd that
//    copies nothing), both from the page cache.  Printed: dd / check (goal
//    >= 0.9).
//  read: the file read from the page cache in 128 KiB and 4 MiB pieces on
//    one thread, with and without the checksum; then XXH3-64 alone.
// Export and verify also print the processor time each side used (every
// thread): what the hash costs where no processor is free to hide it.
#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "store/ContentSum.h"
#include "store/StoreEngine.h"
#include "store/StoreFormatter.h"

extern char** environ;

namespace tovek {
namespace {

constexpr int64_t kMiB = 1048576;
constexpr int64_t kFileBytes = 1024 * kMiB;
// The store's metadata and the file's blocks, and nothing more: the file
// fills the store.
constexpr int64_t kImageBytes = kDataAreaOffset + kFileBytes + kBlockSize;

[[noreturn]] void Die(const std::string& what) {
  std::fprintf(stderr, "checksum_cost_bench: %s: %s\n", what.c_str(), std::strerror(errno));
  std::exit(1);
}

double Seconds(const std::function<void()>& work) {
  const auto start = std::chrono::steady_clock::now();
  work();
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// Processor seconds (user and system, every thread) of this process, or of
// its waited-for children.
double CpuSeconds(int who) {
  rusage usage{};
  ::getrusage(who, &usage);
  auto seconds = [](const timeval& t) {
    return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_usec) / 1e6;
  };
  return seconds(usage.ru_utime) + seconds(usage.ru_stime);
}

double Median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  const std::size_t n = v.size();
  return n % 2 == 1 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
}

int Rounds() {
  const char* r = std::getenv("ROUNDS");
  return r && std::atoi(r) > 0 ? std::atoi(r) : 5;
}

void WriteFile(const std::string& path, int64_t size) {
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  if (fd < 0) Die("create " + path);
  std::vector<unsigned char> block(static_cast<std::size_t>(kMiB));
  for (std::size_t i = 0; i < block.size(); ++i) block[i] = static_cast<unsigned char>(i * 7 + 3);
  for (int64_t at = 0; at < size; at += kMiB) {
    block[0] = static_cast<unsigned char>(at >> 20);
    if (::write(fd, block.data(), block.size()) != static_cast<ssize_t>(block.size())) {
      Die("write " + path);
    }
  }
  ::close(fd);
}

// Reads path whole (into the page cache).
void ReadThrough(const std::string& path) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) Die("open " + path);
  std::vector<unsigned char> buffer(static_cast<std::size_t>(4 * kMiB));
  while (::read(fd, buffer.data(), buffer.size()) > 0) {
  }
  ::close(fd);
}

int Run(const std::vector<std::string>& args) {
  std::vector<char*> argv;
  for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  pid_t pid = 0;
  if (::posix_spawnp(&pid, argv[0], nullptr, nullptr, argv.data(), environ) != 0) return -1;
  int status = 0;
  ::waitpid(pid, &status, 0);
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// An image store at path holding one file of kFileBytes (with its
// checksum), mounted in engine; *index is the file's record.
void StoreWithFile(const std::string& path, const std::string& source, StoreEngine* engine,
                   int* index) {
  ::unlink(path.c_str());
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  if (fd < 0 || ::ftruncate(fd, kImageBytes) != 0) Die("image " + path);
  ::close(fd);
  if (!FormatArea(Env::Default(), path, FormatOptions{}).ok()) Die("format " + path);
  if (!engine->MountStore(path, 0, 0).ok()) Die("mount " + path);
  const Status imported = engine->ImportFile(kRootIndex, source, index);
  if (!imported.ok()) Die("import: " + imported.message());
  if (!engine->SaveStore().ok()) Die("save " + path);
  if (!engine->HasChecksum(*index)) Die("the imported file has no checksum");
}

void PrintRound(int round, const char* a_name, double a, const char* b_name, double b,
                const char* ratio_name, double ratio) {
  std::printf("  round %d: %s %.3f s, %s %.3f s, %s %.3f\n", round, a_name, a, b_name, b,
              ratio_name, ratio);
  std::fflush(stdout);
}

void ExportPart(const std::string& dir) {
  const std::string source = dir + "/big.bin";
  const std::string image = dir + "/export.img";
  const std::string out = dir + "/out.bin";
  WriteFile(source, kFileBytes);
  int index = 0;
  {
    StoreEngine maker;
    StoreWithFile(image, source, &maker, &index);
  }
  ::unlink(source.c_str());
  // One image, two mounts: the first takes the record with its checksum,
  // the second the same record with the 16 checksum bytes zeroed.  Both
  // export the same bytes from the same pages of the page cache.
  StoreEngine checked, plain;
  if (!checked.MountStore(image, 0, 0).ok()) Die("mount");
  {
    const int fd = ::open(image.c_str(), O_WRONLY | O_CLOEXEC);
    const unsigned char zero[16] = {};
    const int64_t at = kRecordTableOffset + int64_t{index} * kRecordSize + 240;
    if (fd < 0 || ::pwrite(fd, zero, sizeof zero, at) != sizeof zero) Die("zero the checksum");
    ::close(fd);
  }
  if (!plain.MountStore(image, 0, 0).ok()) Die("mount");
  if (!checked.HasChecksum(index) || plain.HasChecksum(index)) Die("checksum bytes not as meant");
  ReadThrough(image);
  // The processor time of each kind of export, summed over the rounds.
  double checked_cpu = 0, plain_cpu = 0;
  auto export_from = [&](StoreEngine& engine, double* cpu) {
    ::sync();
    Status exported;
    const double cpu_before = CpuSeconds(RUSAGE_SELF);
    const double s = Seconds([&] { exported = engine.ExportFile(index, out, u""); });
    *cpu += CpuSeconds(RUSAGE_SELF) - cpu_before;
    if (!exported.ok()) Die("export: " + exported.message());
    ::unlink(out.c_str());
    return s;
  };
  std::printf("export of 1 GiB from the page cache to a new file in %s:\n", dir.c_str());
  std::vector<double> ratios, checked_times, plain_times;
  for (int round = 1; round <= Rounds(); ++round) {
    double c = 0, p = 0;
    if (round % 2 == 1) {
      p = export_from(plain, &plain_cpu);
      c = export_from(checked, &checked_cpu);
    } else {
      c = export_from(checked, &checked_cpu);
      p = export_from(plain, &plain_cpu);
    }
    checked_times.push_back(c);
    plain_times.push_back(p);
    ratios.push_back(c / p);
    PrintRound(round, "not hashed", p, "checked", c, "checked/not hashed", c / p);
  }
  std::printf(
      "  median: not hashed %.3f s, checked %.3f s, checked/not hashed %.3f (goal <= 1.05)\n",
      Median(plain_times), Median(checked_times), Median(ratios));
  std::printf(
      "  processor time, mean per export (all threads): not hashed %.3f s, checked %.3f s\n",
      plain_cpu / Rounds(), checked_cpu / Rounds());
  ::unlink(image.c_str());
}

void VerifyPart(const std::string& dir) {
  const std::string source = dir + "/big.bin";
  const std::string image = dir + "/verify.img";
  WriteFile(source, kFileBytes);
  StoreEngine engine;
  int index = 0;
  StoreWithFile(image, source, &engine, &index);
  ::unlink(source.c_str());
  ReadThrough(image);
  const std::string skip = "skip=" + std::to_string(kDataAreaOffset / (4 * kMiB));
  const std::string count = "count=" + std::to_string(kFileBytes / (4 * kMiB));
  auto dd = [&](const std::string& blocks) {
    return Seconds([&] {
      if (Run({"dd", "if=" + image, "of=/dev/null", "bs=4M", skip, blocks, "status=none"}) != 0) {
        Die("dd");
      }
    });
  };
  double check_cpu = 0, dd_cpu = 0;
  auto check = [&] {
    std::vector<ContentResult> results;
    Status status;
    const double cpu_before = CpuSeconds(RUSAGE_SELF);
    const double s = Seconds([&] { status = engine.CheckContents({index}, false, &results); });
    check_cpu += CpuSeconds(RUSAGE_SELF) - cpu_before;
    if (!status.ok() || results.size() != 1 || results[0].state != ContentState::kSound) {
      Die("the check did not find the file sound");
    }
    return s;
  };
  std::printf("contents check of a full store of 1 GiB against dd bs=4M, page cache:\n");
  std::vector<double> ratios, dd_times, check_times;
  for (int round = 1; round <= Rounds(); ++round) {
    double d = 0, c = 0;
    const double fixed = dd("count=0");
    const double children_before = CpuSeconds(RUSAGE_CHILDREN);
    if (round % 2 == 1) {
      d = dd(count) - fixed;
      c = check();
    } else {
      c = check();
      d = dd(count) - fixed;
    }
    dd_cpu += CpuSeconds(RUSAGE_CHILDREN) - children_before;
    dd_times.push_back(d);
    check_times.push_back(c);
    ratios.push_back(d / c);
    PrintRound(round, "dd", d, "check", c, "dd/check", d / c);
  }
  std::printf("  median: dd %.3f s, check %.3f s, dd/check %.3f (goal >= 0.9)\n", Median(dd_times),
              Median(check_times), Median(ratios));
  std::printf("  processor time, mean per pass: dd %.3f s, check (all threads) %.3f s\n",
              dd_cpu / Rounds(), check_cpu / Rounds());
  ::unlink(image.c_str());
}

// Reads the whole file in pieces of piece bytes; with hash, takes the checksum.
double ReadAll(const std::string& path, std::size_t piece, bool hash) {
  std::vector<unsigned char> buffer(piece);
  ContentHasher hasher;
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) Die("open " + path);
  const double s = Seconds([&] {
    for (;;) {
      const ssize_t n = ::read(fd, buffer.data(), piece);
      if (n <= 0) break;
      if (hash) hasher.Update(buffer.data(), static_cast<std::size_t>(n));
    }
  });
  ::close(fd);
  return s;
}

void ReadPart(const std::string& dir) {
  const std::string path = dir + "/read.bin";
  WriteFile(path, kFileBytes);
  ReadThrough(path);
  for (std::size_t piece : {std::size_t{131072}, std::size_t{4} << 20}) {
    std::vector<double> without, with;
    for (int round = 0; round < Rounds(); ++round) {
      without.push_back(ReadAll(path, piece, false));
      with.push_back(ReadAll(path, piece, true));
    }
    std::printf(
        "1 GiB read in %zu KiB pieces: median %.3f s, with the checksum %.3f s, with/without "
        "%.3f\n",
        piece / 1024, Median(without), Median(with), Median(with) / Median(without));
  }
  std::vector<unsigned char> block(static_cast<std::size_t>(kMiB), 3);
  uint64_t sum = 0;
  const double hash = Seconds([&] {
    for (int i = 0; i < 1024; ++i) {
      block[0] = static_cast<unsigned char>(i);
      sum += ContentHasher::Of(block.data(), block.size());
    }
  });
  std::printf("XXH3-64 of 1 GiB from a cached 1 MiB buffer: %.3f s (%.1f GB/s) [%llx]\n", hash,
              1.073741824 / hash, static_cast<unsigned long long>(sum));
  ::unlink(path.c_str());
}

}  // namespace
}  // namespace tovek

int main(int argc, char** argv) {
  const std::string folder = argc > 1 ? argv[1] : "/var/tmp";
  const std::string part = argc > 2 ? argv[2] : "";
  std::string dir = folder + "/tovek-sum-cost-XXXXXX";
  if (::mkdtemp(dir.data()) == nullptr) tovek::Die("mkdtemp");
  if (part.empty() || part == "export") tovek::ExportPart(dir);
  if (part.empty() || part == "verify") tovek::VerifyPart(dir);
  if (part.empty() || part == "read") tovek::ReadPart(dir);
  ::rmdir(dir.c_str());
  return 0;
}
