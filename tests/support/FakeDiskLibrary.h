// A disk library for widget tests: a table of disks in slots, each with its
// letter, volume query answer, disk number, geometry and password.
#ifndef TOVEK_TESTS_SUPPORT_FAKE_DISK_LIBRARY_H_
#define TOVEK_TESTS_SUPPORT_FAKE_DISK_LIBRARY_H_

#include <map>
#include <optional>
#include <string>
#include <vector>

#include "device/DiskLibrary.h"

class FakeDiskLibrary : public tovek::DiskLibrary {
 public:
  struct Disk {
    char16_t letter = u'H';
    std::u16string text;       // slot text, e.g. u"(H:) demo 64 MiB"
    uint32_t number = 1;       // third output of the volume query
    int volume_result = 0;     // result of the volume query
    uint32_t volume_out4 = 0;  // fourth output of the volume query
    int64_t area_offset = 0;
    int64_t second_value = 0;
    std::u16string password;
  };

  // Appends a filled slot / an empty slot (Id -1).
  void AddDisk(const Disk& disk);
  void AddEmptySlot();
  // Takes the disk with that letter out (a stick pulled out).
  void RemoveDisk(char16_t letter);
  // A disk in the form the library lists it: "(X:) name".
  static Disk MakeDisk(char16_t letter, uint32_t number, const std::u16string& name);

  int GetCurUsbMassNum(tovek::UsbDiskSlot* disk_slots, int count) override;
  int GetNVLVolInfo(const std::u16string& drive, uint32_t* out1, uint32_t* out2, uint32_t* out3,
                    uint32_t* out4) override;
  int GetDiskEncryptInfo(char16_t letter, tovek::DiskEncryptInfo* info) override;
  int DZGetDriveTypeEx(const std::string& mount_point, int one) override;
  int NvInitInSideLog(char16_t letter) override;
  int AddInsideFileLog(const std::u16string& name, int zero, const std::u16string& volume) override;
  int CloseInsideFileLog() override;
  std::string DevicePathForNumber(uint32_t number) override;
  // Device paths by disk number, instead of "/dev/fakediskN".
  std::map<uint32_t, std::string> device_paths;
  bool VerifyPassword(char16_t letter, const std::u16string& password) override;
  std::u16string VolumeName(char16_t letter) override;
  std::vector<std::string> DiscoveryProblems() const override { return problems; }

  // What DiscoveryProblems answers.
  std::vector<std::string> problems;

  // What the library was asked.
  std::vector<std::u16string> volume_queries;
  std::vector<uint32_t> numbers_asked;
  int verify_calls = 0;
  char16_t last_verify_letter = 0;

 private:
  const Disk* Find(char16_t letter) const;
  std::vector<std::optional<Disk>> slots_;
};

#endif  // TOVEK_TESTS_SUPPORT_FAKE_DISK_LIBRARY_H_
