// Runs the built tovek-cli as a user would: its own process, its own
// XDG folders, no terminal (so it can never sit waiting at a prompt).
#ifndef TOVEK_TESTS_CLI_CLI_RUNNER_H_
#define TOVEK_TESTS_CLI_CLI_RUNNER_H_

#include <cstdint>
#include <string>
#include <vector>

namespace tovek {

struct CliResult {
  int code = -1;  // exit code; -1 when it died of a signal
  int signal = 0;
  std::string out;
  std::string err;
};

class CliRunner {
 public:
  // home: a folder for the XDG folders and the captured output.
  explicit CliRunner(std::string home) : home_(std::move(home)) {}
  CliResult Run(const std::vector<std::string>& args, const std::string& input = "") const;
  const std::string& home() const { return home_; }
  std::string LogPath() const { return home_ + "/state/tovek/activity.log"; }
  std::string DisksFile() const { return home_ + "/config/tovek/disks"; }

 private:
  std::string home_;
};

// Small file helpers shared by the tests.
std::string MakeTempDir(const std::string& stem);
void WriteFile(const std::string& path, const std::string& bytes);
std::string ReadFile(const std::string& path);
std::string Pattern(int64_t size, uint32_t seed);
// Differences between two local trees (names, kinds, contents); empty when equal.
std::vector<std::string> CompareTrees(const std::string& a, const std::string& b);
// The lines of a command's output, without their ends; and a list sorted.
std::vector<std::string> Lines(const std::string& text);
std::vector<std::string> Sorted(std::vector<std::string> v);

}  // namespace tovek

#endif  // TOVEK_TESTS_CLI_CLI_RUNNER_H_
