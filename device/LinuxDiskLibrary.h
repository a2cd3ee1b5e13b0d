// LinuxDiskLibrary: the disk library on Linux.  Disks are USB block devices
// found in sysfs and disk image files the user registers; each must carry a
// valid DiskDescriptor.  Drive letters are handed out in discovery order and
// kept for the run, so a letter names the same disk until the program ends.
#ifndef TOVEK_DEVICE_LINUX_DISK_LIBRARY_H_
#define TOVEK_DEVICE_LINUX_DISK_LIBRARY_H_

#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "device/DiskDescriptor.h"
#include "device/DiskLibrary.h"
#include "platform/Device.h"
#include "store/StoreEngine.h"

namespace tovek {

struct DiskLibraryOptions {
  // Disk paths given on the command line (--disk); listed after the
  // registered images.
  std::vector<std::string> extra_disks;
  // Folder of the "disks" file (one image path per line).  Empty:
  // $XDG_CONFIG_HOME/tovek, else ~/.config/tovek.
  std::string config_dir;
  // Folder of the activity log.  Empty: $XDG_STATE_HOME/tovek, else
  // ~/.local/state/tovek.
  std::string state_dir;
  // Where block devices are looked for; tests point these at fake trees.
  std::string sysfs_root = "/sys";
  std::string dev_root = "/dev";
  std::string mountinfo_path = "/proc/self/mountinfo";
  bool scan_block_devices = true;
  // nullptr: Env::Default().
  Env* env = nullptr;
};

// One disk the library knows about.
struct DiskInfo {
  char16_t letter = 0;
  uint32_t number = 0;       // index in the library's table
  std::string device_path;   // block device or image file
  bool block_device = false;
  int64_t size_bytes = 0;
  std::string slot_text;     // UTF-8 form of the slot text
  DiskDescriptor descriptor;
  bool present = false;      // found by the last discovery or AddDisk
};

class LinuxDiskLibrary final : public DiskLibrary {
 public:
  explicit LinuxDiskLibrary(DiskLibraryOptions options);
  ~LinuxDiskLibrary() override;
  LinuxDiskLibrary(const LinuxDiskLibrary&) = delete;
  LinuxDiskLibrary& operator=(const LinuxDiskLibrary&) = delete;

  // ---- DiskLibrary ----
  // Scans again each time; letters already given stay with their disks.
  int GetCurUsbMassNum(UsbDiskSlot* slots, int count) override;
  int GetNVLVolInfo(const std::u16string& drive, uint32_t* out1, uint32_t* out2,
                    uint32_t* out3, uint32_t* out4) override;
  int GetDiskEncryptInfo(char16_t letter, DiskEncryptInfo* info) override;
  // The chosen disk is the one last given to GetDiskEncryptInfo or
  // NvInitInSideLog: its own partitions are not offered for imports.
  int DZGetDriveTypeEx(const std::string& mount_point, int one) override;
  int NvInitInSideLog(char16_t letter) override;
  int AddInsideFileLog(const std::u16string& name, int zero,
                       const std::u16string& volume) override;
  // Lines are kept and appended in batches of kLogBatchBytes, without a
  // sync each; SyncLog (called once at the end of every export) and
  // CloseInsideFileLog append the rest and make them durable.
  int SyncLog() override;
  int CloseInsideFileLog() override;
  std::string DevicePathForNumber(uint32_t number) override;
  bool VerifyPassword(char16_t letter, const std::u16string& password) override;
  std::u16string VolumeName(char16_t letter) override;

  // ---- Linux extras ----
  // Runs discovery and returns the listed disks (at most ten, in order).
  const std::vector<DiskInfo>& Discover();
  const std::vector<DiskInfo>& Listed() const { return listed_; }
  // Finds or adds the disk at path (image or block device), even beyond
  // the ten listed ones.  0 with *letter set, or 1 with *error set (no
  // such file, not readable, no valid descriptor, no letter left).
  int AddDisk(const std::string& path, char16_t* letter, std::string* error);
  // The known disk with that letter (either case), or nullptr.
  const DiskInfo* FindDisk(char16_t letter) const;
  // Why registered or given disks were left out by the last discovery.
  const std::vector<std::string>& Problems() const { return problems_; }
  // For StoreEngine::SetVolumeResolver: "H:" -> the disk's volume id.
  VolumeResolver MakeVolumeResolver();
  std::string LogPath() const;
  std::string RegisteredDisksPath() const;

 private:
  struct Candidate {
    std::string path;
    std::string display;  // "SanDisk Cruzer" or "demo.img"
    bool from_sysfs = false;
  };
  std::vector<Candidate> ScanSysfs() const;
  std::vector<Candidate> RegisteredImages() const;
  // Reads the descriptor and records the disk (keeping an earlier letter).
  DiskInfo* Admit(const Candidate& candidate, std::string* error);
  DiskInfo* FindByPath(const std::string& canonical);
  // True when the mounted source device is the chosen disk or part of it.
  bool IsChosenDisk(const std::string& source) const;

  DiskLibraryOptions options_;
  Env* env_;
  std::vector<DiskInfo> table_;   // every disk seen this run; number = index
  std::vector<DiskInfo> listed_;  // the last discovery's ten slots
  std::vector<std::string> problems_;
  std::vector<std::string> added_;  // paths given to AddDisk
  char16_t chosen_ = 0;

  std::mutex log_mu_;  // exports may log from a worker thread
  int log_fd_ = -1;
  bool log_unsynced_ = false;  // lines appended since the last fsync
  std::string log_pending_;    // lines not yet appended
  static constexpr std::size_t kLogBatchBytes = 65536;
  int WritePendingLocked();
  int SyncLogLocked();
};

// For the GUI and the command-line tool.
std::unique_ptr<LinuxDiskLibrary> CreateDiskLibrary(const DiskLibraryOptions& options);

// The default folders (see DiskLibraryOptions).
std::string DefaultConfigDir();
std::string DefaultStateDir();

// "14.3 GiB", "64 MiB", "512 B": binary units, one decimal when needed.
std::string HumanSize(int64_t bytes);

}  // namespace tovek

#endif  // TOVEK_DEVICE_LINUX_DISK_LIBRARY_H_
