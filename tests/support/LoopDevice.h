// A loop device over an image file on the ordinary disk, for tests that
// need a real block device (O_DIRECT, sector alignment).  Needs root and
// losetup; Attach() says why when it cannot make one.
#ifndef TOVEK_TESTS_SUPPORT_LOOP_DEVICE_H_
#define TOVEK_TESTS_SUPPORT_LOOP_DEVICE_H_

#include <unistd.h>

#include <array>
#include <cstdio>
#include <cstdlib>
#include <string>

namespace tovek::testing {

class LoopDevice {
 public:
  LoopDevice() = default;
  LoopDevice(const LoopDevice&) = delete;
  LoopDevice& operator=(const LoopDevice&) = delete;
  ~LoopDevice() { Detach(); }

  // Attaches image (which must exist) with the given logical sector size.
  // Returns an empty text on success, else the reason.
  std::string Attach(const std::string& image, int sector_size = 512) {
    if (geteuid() != 0) return "loop devices need root";
    if (access("/dev/loop-control", F_OK) != 0) return "no /dev/loop-control on this machine";
    std::string cmd = "losetup -f --show";
    if (sector_size != 512) cmd += " --sector-size " + std::to_string(sector_size);
    cmd += " '" + image + "' 2>&1";
    std::string out;
    if (FILE* p = popen(cmd.c_str(), "r")) {
      std::array<char, 256> buf{};
      while (fgets(buf.data(), static_cast<int>(buf.size()), p)) out += buf.data();
      if (pclose(p) != 0) return "losetup failed: " + out;
    } else {
      return "cannot run losetup";
    }
    while (!out.empty() && (out.back() == '\n' || out.back() == ' ')) out.pop_back();
    if (out.rfind("/dev/loop", 0) != 0) return "losetup gave no device: " + out;
    path_ = out;
    return "";
  }

  void Detach() {
    if (path_.empty()) return;
    std::string cmd = "losetup -d " + path_ + " 2>/dev/null";
    if (std::system(cmd.c_str()) != 0) { /* already gone */
    }
    path_.clear();
  }

  const std::string& path() const { return path_; }

 private:
  std::string path_;
};

// Runs command in the shell and gives back what it printed, without the
// trailing newlines and spaces.
inline std::string ShellOut(const std::string& command) {
  std::string out;
  if (FILE* p = popen(command.c_str(), "r")) {
    std::array<char, 256> buf{};
    while (fgets(buf.data(), static_cast<int>(buf.size()), p)) out += buf.data();
    pclose(p);
  }
  while (!out.empty() && (out.back() == '\n' || out.back() == ' ')) out.pop_back();
  return out;
}

// A scratch folder on the ordinary disk (not tmpfs, which would accept
// unaligned O_DIRECT and hide alignment faults).
inline std::string DiskScratchDir() {
  std::string tmpl = "/var/tmp/tovek-test-XXXXXX";
  if (mkdtemp(tmpl.data()) == nullptr) return "";
  return tmpl;
}

}  // namespace tovek::testing

#endif  // TOVEK_TESTS_SUPPORT_LOOP_DEVICE_H_
