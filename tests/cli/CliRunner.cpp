/*
 * Starts tovek-cli in a forked child whose three standard streams are files in the home folder,
 * waits for it to end and turns its status and the captured text into a CliResult. The file
 * helpers feed that path, with WriteFile preparing the input and ReadFile fetching the output, and
 * they also let tests make repeatable contents and compare folders. Each run reuses the same three
 * stream files, so runs sharing a home must follow one another.
 */
#include "CliRunner.h"

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>

namespace tovek {

namespace fs = std::filesystem;

CliResult CliRunner::Run(const std::vector<std::string>& args, const std::string& input) const {
  const std::string in_path = home_ + "/.stdin", out_path = home_ + "/.stdout",
                    err_path = home_ + "/.stderr";
  // Written before the fork, so the child finds its complete input and then end of file.
  WriteFile(in_path, input);
  const pid_t pid = ::fork();
  if (pid == 0) {
    ::setsid();  // no controlling terminal: prompts fail instead of waiting
    const int in = ::open(in_path.c_str(), O_RDONLY);
    // Plain files, unlike pipes, cannot fill up and block the child, so the parent may wait first
    // and read afterwards.
    const int out = ::open(out_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    const int err = ::open(err_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    ::dup2(in, 0);
    ::dup2(out, 1);
    ::dup2(err, 2);
    ::setenv("HOME", home_.c_str(), 1);
    ::setenv("XDG_CONFIG_HOME", (home_ + "/config").c_str(), 1);
    ::setenv("XDG_STATE_HOME", (home_ + "/state").c_str(), 1);
    ::setenv("XDG_DATA_HOME", (home_ + "/data").c_str(), 1);
    std::vector<char*> argv{const_cast<char*>(TOVEK_CLI_PATH)};
    for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    // execv finds the end of the arguments by this null pointer.
    argv.push_back(nullptr);
    ::execv(TOVEK_CLI_PATH, argv.data());
    ::_exit(127);
  }
  CliResult result;
  int status = 0;
  ::waitpid(pid, &status, 0);
  // A failed execv also arrives here, as exit code 127; after a signal, code keeps its initial -1.
  if (WIFEXITED(status)) result.code = WEXITSTATUS(status);
  if (WIFSIGNALED(status)) result.signal = WTERMSIG(status);
  result.out = ReadFile(out_path);
  result.err = ReadFile(err_path);
  // Under the sanitizers a fault may still end with an expected exit code
  // (UBSan goes on; ASan exits 1): the report itself is the failure.
  for (const char* mark : {"ERROR: AddressSanitizer", "ERROR: LeakSanitizer", "runtime error:"}) {
    if (result.err.find(mark) != std::string::npos) {
      // Non-fatal: the test is marked failed, yet the caller still gets the result.
      ADD_FAILURE() << "tovek-cli " << (args.empty() ? "" : args.back()) << ": " << result.err;
    }
  }
  return result;
}

std::string MakeTempDir(const std::string& stem) {
  // On the ordinary disk, not tmpfs: loop devices need a real backing file.
  std::string pattern = "/var/tmp/" + stem + "-XXXXXX";
  // mkdtemp replaces the X characters in place, so pattern then holds the real folder name;
  // failure gives an empty string.
  if (::mkdtemp(pattern.data()) == nullptr) return "";
  return pattern;
}

void WriteFile(const std::string& path, const std::string& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

std::string Pattern(int64_t size, uint32_t seed) {
  std::string bytes(static_cast<std::size_t>(size), '\0');
  // The same size and seed give the same bytes. Seed 0 starts x at 1; one round makes it 0x42021,
  // whose top byte, 0, comes first.
  uint32_t x = seed * 2654435761u + 1;
  for (auto& c : bytes) {
    x ^= x << 13;
    x ^= x >> 17;
    x ^= x << 5;
    c = static_cast<char>(x >> 24);
  }
  return bytes;
}

std::vector<std::string> CompareTrees(const std::string& a, const std::string& b) {
  std::vector<std::string> diffs;
  std::set<std::string> names;
  std::error_code ec;
  for (const auto& root : {a, b}) {
    for (auto it = fs::recursive_directory_iterator(root, ec);
         it != fs::recursive_directory_iterator(); ++it) {
      // Paths relative to their root make an entry present in both trees one name, and the set
      // keeps the report in sorted order.
      names.insert(fs::relative(it->path(), root).string());
    }
  }
  for (const std::string& name : names) {
    const fs::path pa = fs::path(a) / name, pb = fs::path(b) / name;
    if (!fs::exists(pa) || !fs::exists(pb)) {
      diffs.push_back(name + ": only in " + (fs::exists(pa) ? a : b));
    } else if (fs::is_directory(pa) != fs::is_directory(pb)) {
      diffs.push_back(name + ": file in one, folder in the other");
    } else if (!fs::is_directory(pa) && ReadFile(pa.string()) != ReadFile(pb.string())) {
      diffs.push_back(name + ": contents differ");
    }
  }
  return diffs;
}

std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  // A final newline adds no empty line: "a\nb\n" gives two entries, and empty text gives none.
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

// Taken by value, so the caller's list keeps its order.
std::vector<std::string> Sorted(std::vector<std::string> v) {
  std::sort(v.begin(), v.end());
  return v;
}

}  // namespace tovek
