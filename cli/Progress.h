// Progress of a long transfer on stderr, from a thread of its own that
// reads the engine's TransferredBytes; silent when stderr is no terminal so
// scripts and logs see only results.
#ifndef TOVEK_CLI_PROGRESS_H_
#define TOVEK_CLI_PROGRESS_H_

#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <string>
#include <thread>

namespace tovek {

class Progress {
 public:
  Progress(bool enabled, std::string what, int64_t total);
  ~Progress();
  Progress(const Progress&) = delete;
  Progress& operator=(const Progress&) = delete;

 private:
  void Run();
  void Show();

  std::string what_;
  int64_t total_;
  std::mutex mu_;
  std::condition_variable wake_;
  bool stop_ = false;
  std::thread thread_;
};

}  // namespace tovek

#endif  // TOVEK_CLI_PROGRESS_H_
