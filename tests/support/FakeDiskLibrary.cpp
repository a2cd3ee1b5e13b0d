/*
 * Plays the disk library from a list of slots in memory. Tests fill the slots, enumeration reports
 * them by position, and the queries by letter share one search through them. An unknown letter
 * gives 1 or false, and several queries record their arguments so that a test can check what was
 * asked.
 */
#include "tests/support/FakeDiskLibrary.h"

#include <algorithm>
#include <cstring>

void FakeDiskLibrary::AddDisk(const Disk& disk) { slots_.emplace_back(disk); }

void FakeDiskLibrary::AddEmptySlot() { slots_.emplace_back(std::nullopt); }

// Erasing the slot moves later ones down, so their Ids change at the next enumeration; empty slots
// stay.
void FakeDiskLibrary::RemoveDisk(char16_t letter) {
  slots_.erase(std::remove_if(slots_.begin(), slots_.end(),
                              [letter](const std::optional<Disk>& d) {
                                return d && d->letter == letter;
                              }),
               slots_.end());
}

FakeDiskLibrary::Disk FakeDiskLibrary::MakeDisk(char16_t letter, uint32_t number,
                                                const std::u16string& name) {
  Disk disk;
  disk.letter = letter;
  disk.number = number;
  // Starting from a u16string makes + join text rather than move a pointer; letter E and name Disk
  // give "(E:) Disk".
  disk.text = std::u16string(u"(") + letter + u":) " + name;
  return disk;
}

int FakeDiskLibrary::GetCurUsbMassNum(tovek::UsbDiskSlot* disk_slots, int count) {
  for (int i = 0; i < count; ++i) {
    // Every one of the count entries is reset, so those without a disk end with Id -1 and empty
    // text.
    std::memset(&disk_slots[i], 0, sizeof(disk_slots[i]));
    disk_slots[i].Id = -1;
    if (i >= int(slots_.size()) || !slots_[i]) continue;
    disk_slots[i].Id = i;
    const std::u16string& text = slots_[i]->text;
    std::copy_n(text.begin(), std::min<std::size_t>(text.size(), 259), disk_slots[i].Text);
  }
  return 0;
}

// The first match wins, and the pointer holds until slots_ changes.
const FakeDiskLibrary::Disk* FakeDiskLibrary::Find(char16_t letter) const {
  for (const auto& slot : slots_) {
    if (slot && slot->letter == letter) return &*slot;
  }
  return nullptr;
}

int FakeDiskLibrary::GetNVLVolInfo(const std::u16string& drive, uint32_t*, uint32_t*,
                                   uint32_t* out3, uint32_t* out4) {
  volume_queries.push_back(drive);
  const Disk* disk = drive.empty() ? nullptr : Find(drive[0]);
  // The outputs stay untouched here, while a known disk fills both even when its volume_result is
  // non-zero.
  if (disk == nullptr) return 1;
  *out3 = disk->number;
  *out4 = disk->volume_out4;
  return disk->volume_result;
}

int FakeDiskLibrary::GetDiskEncryptInfo(char16_t letter, tovek::DiskEncryptInfo* info) {
  const Disk* disk = Find(letter);
  if (disk == nullptr) return 1;
  info->SetAreaOffset(disk->area_offset);
  info->SetSecondValue(disk->second_value);
  return 0;
}

int FakeDiskLibrary::DZGetDriveTypeEx(const std::string&, int) { return tovek::kDriveTypeListable; }
int FakeDiskLibrary::NvInitInSideLog(char16_t) { return 0; }
int FakeDiskLibrary::AddInsideFileLog(const std::u16string&, int, const std::u16string&) {
  return 0;
}
int FakeDiskLibrary::CloseInsideFileLog() { return 0; }

std::string FakeDiskLibrary::DevicePathForNumber(uint32_t number) {
  numbers_asked.push_back(number);
  // A path set by the test comes first; otherwise number 3 gives /dev/fakedisk3.
  if (auto it = device_paths.find(number); it != device_paths.end()) return it->second;
  return "/dev/fakedisk" + std::to_string(number);
}

bool FakeDiskLibrary::VerifyPassword(char16_t letter, const std::u16string& password) {
  // Counted before the lookup, so failed attempts show too.
  ++verify_calls;
  last_verify_letter = letter;
  const Disk* disk = Find(letter);
  return disk != nullptr && disk->password == password;
}

std::u16string FakeDiskLibrary::VolumeName(char16_t) { return u"fake-volume"; }
