// Piece size for reading through the page cache, run on demand:
//
//   read_piece_bench [folder]      (folder defaults to /var/tmp)
//
// Copies 1 GiB between two files of folder with read/write in pieces of
// 256 KiB, 512 KiB, 1 MiB and 2 MiB from one aligned buffer, each copy
// after a sync, the sizes taking turns at going first; prints the best of
// four rounds of each.  It chose the export's piece for image files.
#include <fcntl.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

int main(int argc, char** argv) {
  const std::string dir = argc > 1 ? argv[1] : "/var/tmp";
  const std::string src = dir + "/read-piece.src";
  const std::string dst = dir + "/read-piece.dst";
  constexpr long kSize = 1L << 30;
  constexpr long kPieces[] = {262144, 524288, 1048576, 2097152};
  constexpr int kCount = 4;
  {
    const int fd = ::open(src.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    std::vector<char> block(1 << 20, 'x');
    for (long at = 0; fd >= 0 && at < kSize; at += 1 << 20) {
      if (::write(fd, block.data(), block.size()) != static_cast<ssize_t>(block.size())) return 1;
    }
    if (fd < 0) return 1;
    ::close(fd);
  }
  void* buffer = nullptr;
  if (::posix_memalign(&buffer, 4096, kPieces[kCount - 1]) != 0) return 1;
  double best[kCount] = {1e9, 1e9, 1e9, 1e9};
  for (int round = 0; round < 4; ++round) {
    for (int k = 0; k < kCount; ++k) {
      const int i = (k + round) % kCount;
      ::sync();
      const auto start = std::chrono::steady_clock::now();
      const int in = ::open(src.c_str(), O_RDONLY);
      const int out = ::open(dst.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
      if (in < 0 || out < 0) return 1;
      for (long at = 0; at < kSize; at += kPieces[i]) {
        if (::read(in, buffer, kPieces[i]) != kPieces[i]) return 2;
        if (::write(out, buffer, kPieces[i]) != kPieces[i]) return 3;
      }
      ::close(in);
      ::close(out);
      const double s =
          std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
      if (s < best[i]) best[i] = s;
      ::unlink(dst.c_str());
    }
  }
  for (int i = 0; i < kCount; ++i) std::printf("%7ld bytes: %.2f s\n", kPieces[i], best[i]);
  ::unlink(src.c_str());
  std::free(buffer);
  return 0;
}
