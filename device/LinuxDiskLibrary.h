// LinuxDiskLibrary: the disk library on Linux.  Disks are USB block devices
// found through udev and disk image files the user registers or names on the
// command line; each must carry a valid DiskDescriptor.  Both programs list
// them in the one order of DiskOrder(), and drive letters are handed out in
// that order and kept for the run, so the same set of disks gets the same
// letters in tovek and tovek-cli, and a letter names the same disk until the
// program ends.
#ifndef TOVEK_DEVICE_LINUX_DISK_LIBRARY_H_
#define TOVEK_DEVICE_LINUX_DISK_LIBRARY_H_

#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "device/BlockDevices.h"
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
  // Where block devices come from; nullptr: udev.  Not owned.
  BlockDeviceSource* block_devices = nullptr;
  std::string mountinfo_path = "/proc/self/mountinfo";
  bool scan_block_devices = true;
  // nullptr: Env::Default().
  Env* env = nullptr;
};

// One disk the library knows about.
struct DiskInfo {
  char16_t letter = 0;
  uint32_t number = 0;      // index in the library's table
  std::string device_path;  // block device or image file
  bool block_device = false;
  int64_t size_bytes = 0;
  std::string slot_text;  // UTF-8 form of the slot text
  DiskDescriptor descriptor;
  bool present = false;  // found by the last discovery or AddDisk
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
  int GetNVLVolInfo(const std::u16string& drive, uint32_t* out1, uint32_t* out2, uint32_t* out3,
                    uint32_t* out4) override;
  int GetDiskEncryptInfo(char16_t letter, DiskEncryptInfo* info) override;
  // The chosen disk is the one last given to GetDiskEncryptInfo or
  // NvInitInSideLog: its own partitions are not offered for imports.
  int DZGetDriveTypeEx(const std::string& mount_point, int one) override;
  int NvInitInSideLog(char16_t letter) override;
  int AddInsideFileLog(const std::u16string& name, int zero, const std::u16string& volume) override;
  // Lines are kept and appended in batches of kLogBatchBytes, without a
  // sync each; SyncLog (called once at the end of every export) and
  // CloseInsideFileLog append the rest and make them durable.
  int SyncLog() override;
  int CloseInsideFileLog() override;
  std::string DevicePathForNumber(uint32_t number) override;
  bool VerifyPassword(char16_t letter, const std::u16string& password) override;
  std::u16string VolumeName(char16_t letter) override;
  std::vector<std::string> DiscoveryProblems() const override { return problems_; }

  // ---- Linux extras ----
  // Runs discovery and returns the listed disks (at most ten, in the order
  // of DiskOrder()).
  const std::vector<DiskInfo>& Discover();
  // The paths discovery looks at, in listing order: USB disks by device
  // path, then the registered images by path, then the disks given on the
  // command line (and to AddDisk) by path; each path once.
  std::vector<std::string> DiskOrder() const;
  const std::vector<DiskInfo>& Listed() const { return listed_; }
  // Finds or adds the disk at path (image or block device), even beyond
  // the ten listed ones (*letter set).  A failure says why: no such file or
  // not readable (kDisk), no descriptor (kNotFound), a damaged one
  // (kDamaged), no letter left (kNoRoom).
  Status AddDisk(const std::string& path, char16_t* letter);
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
    bool block_scan = false;
  };
  std::vector<Candidate> Candidates() const;
  std::vector<Candidate> UsbDisks() const;
  std::vector<std::string> RegisteredImages() const;
  // Reads the descriptor and records the disk (keeping an earlier letter)
  // in *disk; the failures of AddDisk.
  Status Admit(const Candidate& candidate, DiskInfo** disk);
  DiskInfo* FindByPath(const std::string& canonical);
  // True when the mounted source device is the chosen disk or part of it.
  bool IsChosenDisk(const std::string& source) const;

  DiskLibraryOptions options_;
  Env* env_;
  std::unique_ptr<BlockDeviceSource> own_block_devices_;
  BlockDeviceSource* block_devices_;  // nullptr: udev could not be used
  std::vector<DiskInfo> table_;       // every disk seen this run; number = index
  std::vector<DiskInfo> listed_;      // the last discovery's ten slots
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
