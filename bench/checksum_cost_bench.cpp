// What the contents checksum adds to a transfer's own work, on demand:
//   checksum_cost_bench [folder]      (folder defaults to /var/tmp)
// A 1 GiB file is read from the page cache in 128 KiB chunks (the
// import's reading thread) and in 4 MiB pieces (the contents check), each
// with and without the checksum of the chunks, in turns, best of 3; then
// XXH3-64 alone over one cached 1 MiB buffer.  Printed: the seconds and
// with/without ratios.
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "store/ContentSum.h"

namespace {

constexpr int64_t kFileBytes = int64_t{1} << 30;

double Seconds(std::chrono::steady_clock::time_point since) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - since).count();
}

// Reads the whole file in pieces of piece bytes; with hash, takes the checksum.
double ReadAll(const std::string& path, std::size_t piece, bool hash, uint64_t* sum) {
  std::vector<unsigned char> buffer(piece);
  tovek::ContentHasher hasher;
  const int fd = ::open(path.c_str(), O_RDONLY);
  if (fd < 0) std::exit(1);
  const auto start = std::chrono::steady_clock::now();
  for (;;) {
    const ssize_t n = ::read(fd, buffer.data(), piece);
    if (n <= 0) break;
    if (hash) hasher.Update(buffer.data(), static_cast<std::size_t>(n));
  }
  *sum = hasher.Digest();
  const double s = Seconds(start);
  ::close(fd);
  return s;
}

}  // namespace

int main(int argc, char** argv) {
  const std::string folder = argc > 1 ? argv[1] : "/var/tmp";
  std::string path = folder + "/tovek-sum-cost-XXXXXX";
  const int fd = ::mkstemp(path.data());
  if (fd < 0) return 1;
  std::vector<unsigned char> block(1 << 20);
  for (std::size_t i = 0; i < block.size(); ++i) block[i] = static_cast<unsigned char>(i * 7 + 3);
  for (int64_t at = 0; at < kFileBytes; at += static_cast<int64_t>(block.size())) {
    block[0] = static_cast<unsigned char>(at >> 20);
    if (::write(fd, block.data(), block.size()) != static_cast<ssize_t>(block.size())) return 1;
  }
  ::close(fd);
  uint64_t sum = 0;
  ReadAll(path, 131072, false, &sum);  // into the page cache
  for (std::size_t piece : {std::size_t{131072}, std::size_t{4} << 20}) {
    double without = 1e9, with = 1e9;
    for (int round = 0; round < 3; ++round) {
      without = std::min(without, ReadAll(path, piece, false, &sum));
      with = std::min(with, ReadAll(path, piece, true, &sum));
    }
    std::printf("1 GiB read in %zu KiB pieces: %.3f s, with the checksum %.3f s, with/without %.3f\n",
                piece / 1024, without, with, with / without);
  }
  const auto start = std::chrono::steady_clock::now();
  for (int i = 0; i < 1024; ++i) {
    block[0] = static_cast<unsigned char>(i);
    sum += tovek::ContentHasher::Of(block.data(), block.size());
  }
  const double hash = Seconds(start);
  std::printf("XXH3-64 of 1 GiB from a cached 1 MiB buffer: %.3f s (%.1f GB/s) [%llx]\n", hash,
              1.073741824 / hash, static_cast<unsigned long long>(sum));
  ::unlink(path.c_str());
  return 0;
}
