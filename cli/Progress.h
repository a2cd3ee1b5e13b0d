// Progress of a long transfer on stderr, from a thread of its own that
// reads the engine's TransferredBytes; silent when stderr is no terminal so
// scripts and logs see only results.  Given a TransferProgress and a count
// of files, it also shows the files done, the rate and the time left.
#ifndef TOVEK_CLI_PROGRESS_H_
#define TOVEK_CLI_PROGRESS_H_

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <string>
#include <thread>

namespace tovek {

class TransferProgress;

class Progress {
 public:
  Progress(bool enabled, std::string what, int64_t total, const TransferProgress* files = nullptr,
           int file_total = 0);
  ~Progress();
  Progress(const Progress&) = delete;
  Progress& operator=(const Progress&) = delete;

 private:
  void Run();
  void Show();

  std::string what_;
  int64_t total_;
  const TransferProgress* files_;
  int file_total_;
  std::chrono::steady_clock::time_point start_ = std::chrono::steady_clock::now();
  std::mutex mu_;
  std::condition_variable wake_;
  bool stop_ = false;
  std::thread thread_;
};

}  // namespace tovek

#endif  // TOVEK_CLI_PROGRESS_H_
