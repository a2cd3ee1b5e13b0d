/*
 * Finds Tovek disks among block devices, registered image files and paths given by the caller, and
 * answers questions about them by drive letter. Discover gathers candidates and passes each to
 * Admit, which reads the descriptor and enters the disk in table_, where its letter and number
 * stay fixed for the run. Letter lookups see only disks marked present, so Discover or AddDisk has
 * to run before them. Asking for a disk's geometry or opening the log also makes it the chosen
 * disk, which the mount check then excludes. The activity log is buffered in memory under log_mu_
 * and reaches the file in batches, on a sync or at closing.
 */
#include "device/LinuxDiskLibrary.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>

#include "device/Password.h"
#include "store/Utf.h"

namespace tovek {

namespace fs = std::filesystem;

namespace {

// H to Z gives 19 letters, which bounds how many different disks one run can admit.
constexpr char16_t kFirstLetter = u'H';
constexpr char16_t kLastLetter = u'Z';

std::string XdgDir(const char* variable, const char* fallback) {
  const char* value = std::getenv(variable);
  // A relative value is ignored, as the XDG rules ask. With XDG_CONFIG_HOME=/a the result is
  // /a/tovek; unset, with HOME=/home/u, it is /home/u/.config/tovek.
  if (value != nullptr && value[0] == '/') return std::string(value) + "/tovek";
  const char* home = std::getenv("HOME");
  return std::string(home != nullptr ? home : "") + "/" + fallback + "/tovek";
}

std::string Trim(const std::string& s) {
  const auto first = s.find_first_not_of(" \t\r\n");
  if (first == std::string::npos) return "";
  const auto last = s.find_last_not_of(" \t\r\n");
  return s.substr(first, last - first + 1);
}

// Folds ASCII letters only and independently of the locale; other units pass through unchanged.
char16_t Upper(char16_t c) { return (c >= u'a' && c <= u'z') ? static_cast<char16_t>(c - 32) : c; }

// Labels and model names come from the device: keep control characters
// out of the list.
std::string Printable(const std::string& s) {
  std::string out;
  // Bytes from 0x80 up are kept, so UTF-8 text survives; each control byte becomes one question
  // mark.
  for (char c : s) out.push_back((static_cast<unsigned char>(c) < 0x20 || c == 0x7F) ? '?' : c);
  return out;
}

// Log fields come from stored names (outside input): escape whatever could
// break the one-line-per-entry form or hide in it.
std::string EscapeForLog(const std::u16string& text) {
  std::string out;
  char buf[16];
  for (std::size_t i = 0; i < text.size(); ++i) {
    char16_t u = text[i];
    // A surrogate pair is converted as one character, because neither half has a UTF-8 form of its
    // own. The extra ++i skips the second half.
    if (u >= 0xD800 && u <= 0xDBFF && i + 1 < text.size() && text[i + 1] >= 0xDC00 &&
        text[i + 1] <= 0xDFFF) {
      std::string utf8;
      Utf16ToUtf8(text.substr(i, 2), &utf8);
      out += utf8;
      ++i;
    } else if (u >= 0xD800 && u <= 0xDFFF) {
      std::snprintf(buf, sizeof buf, "\\u{%04X}", static_cast<unsigned>(u));
      out += buf;
    } else if (u == u'\\') {
      // Doubled so that a backslash followed by t in a name stays distinct from an escaped tab.
      // This test must precede the printable range, which contains the backslash.
      out += "\\\\";
    } else if (u == u'\t') {
      out += "\\t";
    } else if (u == u'\n') {
      out += "\\n";
    } else if (u == u'\r') {
      out += "\\r";
    } else if (u >= 0x20 && u < 0x7F) {
      out.push_back(static_cast<char>(u));
    } else if (u < 0x20 || u == 0x7F) {
      // Tab, newline and carriage return were taken above, so this handles the remaining control
      // characters: 0x1B becomes \x1B.
      std::snprintf(buf, sizeof buf, "\\x%02X", static_cast<unsigned>(u));
      out += buf;
    } else {
      std::string utf8;
      Utf16ToUtf8(std::u16string(1, u), &utf8);
      out += utf8;
    }
  }
  return out;
}

// Kernel file systems with nothing of the user's in them.
bool IsPseudoFileSystem(const std::string& type) {
  static const std::set<std::string> kPseudo = {"proc",        "sysfs",     "devtmpfs",
                                                "devpts",      "tmpfs",     "ramfs",
                                                "cgroup",      "cgroup2",   "securityfs",
                                                "debugfs",     "tracefs",   "pstore",
                                                "bpf",         "configfs",  "fusectl",
                                                "mqueue",      "hugetlbfs", "autofs",
                                                "binfmt_misc", "nsfs",      "rpc_pipefs",
                                                "efivarfs",    "selinuxfs", "fuse.gvfsd-fuse",
                                                "fuse.portal"};
  return kPseudo.count(type) != 0;
}

// mountinfo escapes space, tab, newline and backslash as \ooo.
std::string UnescapeMount(const std::string& s) {
  std::string out;
  for (std::size_t i = 0; i < s.size(); ++i) {
    // The bound makes sure three characters follow the backslash. "My\040Disk" becomes "My Disk",
    // as octal 040 is 32, a space. An incomplete or non-octal sequence is copied as it stands.
    if (s[i] == '\\' && i + 3 < s.size()) {
      const std::string oct = s.substr(i + 1, 3);
      if (std::all_of(oct.begin(), oct.end(), [](char c) { return c >= '0' && c <= '7'; })) {
        out.push_back(static_cast<char>(std::stoi(oct, nullptr, 8)));
        i += 3;
        continue;
      }
    }
    out.push_back(s[i]);
  }
  return out;
}

// Drops trailing slashes so that "/media/x/" and "/media/x" compare equal; the root "/" stays.
std::string NormalMount(std::string p) {
  while (p.size() > 1 && p.back() == '/') p.pop_back();
  return p;
}

Status Canonical(const std::string& path, std::string* canonical) {
  std::error_code ec;
  // Resolves symbolic links and fails when the path does not exist. The error_code form reports
  // this without throwing.
  fs::path p = fs::canonical(path, ec);
  if (ec) return Status::Disk(ec.message());
  *canonical = p.string();
  return Status::Ok();
}

}  // namespace

std::string DefaultConfigDir() { return XdgDir("XDG_CONFIG_HOME", ".config"); }
std::string DefaultStateDir() { return XdgDir("XDG_STATE_HOME", ".local/state"); }

// 67108864 bytes is divided twice to 64.0 and shown as "64 MiB"; 1536 gives "1.5 KiB". Rounding
// comes after the unit is picked, so 1048575 shows as "1024 KiB". Values beyond PiB stay in PiB.
std::string HumanSize(int64_t bytes) {
  static const char* kUnits[] = {"B", "KiB", "MiB", "GiB", "TiB", "PiB"};
  double value = static_cast<double>(bytes);
  int unit = 0;
  while (value >= 1024.0 && unit < 5) {
    value /= 1024.0;
    ++unit;
  }
  char text[32];
  std::snprintf(text, sizeof text, "%.1f", value);
  std::string s = text;
  if (s.size() > 2 && s.compare(s.size() - 2, 2, ".0") == 0) s.resize(s.size() - 2);
  return s + " " + kUnits[unit];
}

std::unique_ptr<LinuxDiskLibrary> CreateDiskLibrary(const DiskLibraryOptions& options) {
  return std::make_unique<LinuxDiskLibrary>(options);
}

// The initialisers read options_, not the parameter, which has been moved from. options_ must
// therefore be declared before env_ and block_devices_.
LinuxDiskLibrary::LinuxDiskLibrary(DiskLibraryOptions options)
    : options_(std::move(options)),
      env_(options_.env ? options_.env : Env::Default()),
      block_devices_(options_.block_devices) {
  // A source supplied by the caller wins and stays the caller's to keep alive. Otherwise udev is
  // opened, and only when scanning is on; own_block_devices_ then owns what block_devices_ points
  // to.
  if (block_devices_ == nullptr && options_.scan_block_devices) {
    own_block_devices_ = NewUdevBlockDevices();
    block_devices_ = own_block_devices_.get();
  }
  if (options_.config_dir.empty()) options_.config_dir = DefaultConfigDir();
  if (options_.state_dir.empty()) options_.state_dir = DefaultStateDir();
}

// Writes out log lines that are still pending; a failure here has nobody to be reported to.
LinuxDiskLibrary::~LinuxDiskLibrary() { CloseInsideFileLog(); }

std::string LinuxDiskLibrary::LogPath() const { return options_.state_dir + "/activity.log"; }
std::string LinuxDiskLibrary::RegisteredDisksPath() const { return options_.config_dir + "/disks"; }

std::vector<LinuxDiskLibrary::Candidate> LinuxDiskLibrary::UsbDisks() const {
  std::vector<Candidate> found;
  if (block_devices_ == nullptr) return found;
  for (const BlockDeviceFacts& d : block_devices_->Disks()) {
    // Optical drives are removable too, but hold no private area.
    if (d.name.rfind("sr", 0) == 0) continue;
    // Either flag is enough, as many external USB hard disks do not call themselves removable.
    if (!d.removable && !d.usb) continue;
    if (d.sectors <= 0) continue;  // no medium
    // The outer Trim removes the joining space when vendor or model is blank: a blank vendor with
    // model "Flash " gives "Flash".
    std::string display = Trim(Trim(d.vendor) + " " + Trim(d.model));
    if (display.empty()) display = d.name;
    found.push_back({d.devnode, display, true});
  }
  // The source promises no order, so sorting keeps the list, and the letters given to new disks,
  // independent of the scan order.
  std::sort(found.begin(), found.end(),
            [](const Candidate& a, const Candidate& b) { return a.path < b.path; });
  return found;
}

std::vector<std::string> LinuxDiskLibrary::RegisteredImages() const {
  // A missing or unreadable file simply yields no lines, and so no images. Blank lines and lines
  // starting with # are skipped.
  std::ifstream in(RegisteredDisksPath());
  std::string line;
  std::vector<std::string> paths;
  while (std::getline(in, line)) {
    line = Trim(line);
    if (!line.empty() && line[0] != '#') paths.push_back(line);
  }
  return paths;
}

// The order is block devices first, then registered images, then the paths from the options and
// AddDisk. Since Admit hands out letters in this order, changing it changes which letter a new
// disk gets.
std::vector<LinuxDiskLibrary::Candidate> LinuxDiskLibrary::Candidates() const {
  std::vector<Candidate> order;
  if (options_.scan_block_devices) order = UsbDisks();
  // Images sort by their resolved path, so two spellings of one file meet.
  const auto by_path = [](std::vector<std::string> paths) {
    std::vector<std::pair<std::string, std::string>> keyed;
    for (std::string& p : paths) {
      std::error_code ec;
      // Unlike canonical, this accepts a path whose last parts do not exist, so a missing image
      // still reaches Admit and is reported there. On an error the spelling itself serves as the
      // key.
      fs::path resolved = fs::weakly_canonical(p, ec);
      keyed.emplace_back(ec ? p : resolved.string(), std::move(p));
    }
    // Stable, so among several spellings of one file in a group the first one given is kept.
    std::stable_sort(keyed.begin(), keyed.end(),
                     [](const auto& a, const auto& b) { return a.first < b.first; });
    return keyed;
  };
  std::vector<std::string> given = options_.extra_disks;
  given.insert(given.end(), added_.begin(), added_.end());
  std::set<std::string> seen;
  for (const Candidate& c : order) seen.insert(c.path);
  const std::vector<std::string> groups[] = {RegisteredImages(), given};
  for (const std::vector<std::string>& group : groups) {
    for (auto& [key, path] : by_path(group)) {
      // The resolved key decides what is a duplicate, while the candidate keeps the path as it was
      // spelled. A file that is both registered and given appears once, in the registered group.
      if (!seen.insert(key).second) continue;
      order.push_back({path, fs::path(path).filename().string(), false});
    }
  }
  return order;
}

std::vector<std::string> LinuxDiskLibrary::DiskOrder() const {
  std::vector<std::string> paths;
  for (const Candidate& c : Candidates()) paths.push_back(c.path);
  return paths;
}

DiskInfo* LinuxDiskLibrary::FindByPath(const std::string& canonical) {
  // Searches absent disks too, so a disk that returns under the same path gets its old letter and
  // number back.
  for (DiskInfo& d : table_) {
    if (d.device_path == canonical) return &d;
  }
  return nullptr;
}

Status LinuxDiskLibrary::Admit(const Candidate& candidate, DiskInfo** admitted) {
  *admitted = nullptr;
  std::string path;
  if (Status s = Canonical(candidate.path, &path); !s.ok()) return s;
  std::unique_ptr<Device> device;
  if (int err = env_->Open(path, OpenMode::kRead, &device); err != 0) {
    const std::string why = LastOpenFailure();
    return Status::Disk(why.empty() ? std::strerror(err) : why);
  }
  const int64_t size = device->Size();
  const bool block = device->IsBlockDevice();
  // Gives up this handle before ReadDescriptor opens the same path for itself.
  device.reset();
  DiskDescriptor descriptor;
  // Checked before the table is touched, so a candidate without a valid descriptor uses up no
  // letter or number.
  if (Status s = ReadDescriptor(env_, path, &descriptor); !s.ok()) return s;
  DiskInfo* disk = FindByPath(path);
  if (disk == nullptr) {
    std::set<char16_t> used;
    // Rows are not removed, so the letter of an unplugged disk stays reserved and cannot pass to
    // another disk during the run.
    for (const DiskInfo& d : table_) used.insert(d.letter);
    char16_t letter = kFirstLetter;
    while (letter <= kLastLetter && used.count(letter)) ++letter;
    if (letter > kLastLetter) return Status::NoRoom("no drive letter left for this run");
    table_.push_back(DiskInfo{});
    disk = &table_.back();
    disk->letter = letter;
    // The number is the row's index, and DevicePathForNumber looks it up that way; removing or
    // reordering rows would break it.
    disk->number = static_cast<uint32_t>(table_.size() - 1);
    disk->device_path = path;
  }
  // Refreshed for known disks as well, since another medium may now sit behind the same path.
  disk->block_device = block;
  disk->size_bytes = size;
  disk->descriptor = descriptor;
  disk->present = true;
  // Builds for example "(H:) demo.img 64 MiB [Backup]", with the device path before the label for
  // block devices. The letter must stay the second character with the first colon after it,
  // because readers of the slot text depend on that.
  std::string text = "(";
  text += static_cast<char>(disk->letter);
  text += ":) " + Printable(candidate.display) + " " + HumanSize(size);
  if (block || candidate.block_scan) text += " " + candidate.path;
  if (!descriptor.label.empty()) text += " [" + Printable(descriptor.label) + "]";
  disk->slot_text = text;
  *admitted = disk;
  return Status::Ok();
}

const std::vector<DiskInfo>& LinuxDiskLibrary::Discover() {
  problems_.clear();
  listed_.clear();
  // Everything starts as absent, and Admit marks again what it can still read. Disks that have
  // gone keep their rows but are no longer found by letter.
  for (DiskInfo& d : table_) d.present = false;
  if (options_.scan_block_devices && block_devices_ == nullptr) {
    problems_.push_back("USB disks: udev cannot be used, so only disk images are listed");
  }
  std::set<uint32_t> seen;
  for (const Candidate& c : Candidates()) {
    DiskInfo* disk = nullptr;
    if (Status s = Admit(c, &disk); !s.ok()) {
      // A USB stick without our descriptor is simply not one of ours.
      if (!c.block_scan || !s.Is(FailureKind::kNotFound))
        problems_.push_back(c.path + ": " + s.message());
      continue;
    }
    // Different candidates may still resolve to the same row, which is then listed once.
    if (!seen.insert(disk->number).second) continue;
    if (listed_.size() >= static_cast<std::size_t>(kMaxDiskSlots)) {
      // A disk beyond the tenth has already been admitted, so it has a letter and can be looked up
      // even though it is not listed.
      problems_.push_back(c.path + ": not listed (at most ten disks)");
      continue;
    }
    // This is a copy, so later changes to the table do not show in the list until the next
    // Discover.
    listed_.push_back(*disk);
  }
  return listed_;
}

Status LinuxDiskLibrary::AddDisk(const std::string& path, char16_t* letter) {
  DiskInfo* disk = nullptr;
  if (Status s = Admit({path, fs::path(path).filename().string(), false}, &disk); !s.ok()) return s;
  // Remembered only after Admit succeeded, so later Discover calls include it. The disk can be
  // used by letter at once but enters the list only with the next Discover.
  if (std::find(added_.begin(), added_.end(), path) == added_.end()) added_.push_back(path);
  *letter = disk->letter;
  return Status::Ok();
}

// Accepts either case. The result points into table_, so do not hold it across a call that may add
// a disk.
const DiskInfo* LinuxDiskLibrary::FindDisk(char16_t letter) const {
  for (const DiskInfo& d : table_) {
    if (d.present && d.letter == Upper(letter)) return &d;
  }
  return nullptr;
}

int LinuxDiskLibrary::GetCurUsbMassNum(UsbDiskSlot* slots, int count) {
  count = std::clamp(count, 0, kMaxDiskSlots);
  Discover();
  for (int i = 0; i < count; ++i) {
    UsbDiskSlot& slot = slots[i];
    // Clearing the slot also provides the NUL after the text: at most 259 of the 260 units are
    // filled below.
    std::memset(&slot, 0, sizeof slot);
    slot.Id = -1;
    if (static_cast<std::size_t>(i) >= listed_.size()) continue;
    const DiskInfo& disk = listed_[static_cast<std::size_t>(i)];
    std::u16string text;
    if (!Utf8ToUtf16(disk.slot_text, &text)) continue;
    text.resize(std::min<std::size_t>(text.size(), 259));
    std::copy(text.begin(), text.end(), slot.Text);
    // Id carries the disk's number, not the slot's position; the two differ once an earlier disk
    // has gone.
    slot.Id = static_cast<int32_t>(disk.number);
  }
  return static_cast<int>(std::min<std::size_t>(listed_.size(), static_cast<std::size_t>(count)));
}

int LinuxDiskLibrary::GetNVLVolInfo(const std::u16string& drive, uint32_t* out1, uint32_t* out2,
                                    uint32_t* out3, uint32_t* out4) {
  // "H" and "H:" are accepted; an empty text or "H:\" is answered like an unknown letter, with 1
  // in both the result and *out4.
  const bool form_ok = drive.size() == 1 || (drive.size() == 2 && drive[1] == u':');
  const DiskInfo* disk = form_ok ? FindDisk(drive[0]) : nullptr;
  if (disk == nullptr) {
    if (out4) *out4 = 1;
    return 1;
  }
  if (out1) *out1 = 0;
  if (out2) *out2 = 0;
  if (out3) *out3 = disk->number;
  if (out4) *out4 = 0;
  return 0;
}

int LinuxDiskLibrary::GetDiskEncryptInfo(char16_t letter, DiskEncryptInfo* info) {
  const DiskInfo* disk = FindDisk(letter);
  if (disk == nullptr || info == nullptr) return 1;
  info->SetAreaOffset(disk->descriptor.area_offset);
  info->SetSecondValue(disk->descriptor.area_bytes);
  // Besides filling info, this call picks the disk that DZGetDriveTypeEx will refuse to list.
  chosen_ = disk->letter;
  return 0;
}

bool LinuxDiskLibrary::IsChosenDisk(const std::string& source) const {
  // chosen_ is zero until a disk has been picked, and a chosen disk that is no longer present
  // matches nothing.
  const DiskInfo* disk = chosen_ ? FindDisk(chosen_) : nullptr;
  if (disk == nullptr || source.empty()) return false;
  if (source == disk->device_path) return true;
  // A partition of the chosen disk.
  if (block_devices_ == nullptr || source[0] != '/') return false;
  // For device path /dev/sdb and mount source /dev/sdb1, DiskOf("sdb1") gives "sdb", which equals
  // the disk's file name.
  const std::string disk_name = fs::path(disk->device_path).filename().string();
  return block_devices_->DiskOf(fs::path(source).filename().string()) == disk_name;
}

int LinuxDiskLibrary::DZGetDriveTypeEx(const std::string& mount_point, int /*one*/) {
  std::ifstream in(options_.mountinfo_path);
  const std::string wanted = NormalMount(mount_point);
  std::string line, type, source;
  bool found = false;
  while (std::getline(in, line)) {
    std::istringstream fields(line);
    std::string id, parent, devno, root, point, word;
    if (!(fields >> id >> parent >> devno >> root >> point)) continue;
    if (NormalMount(UnescapeMount(point)) != wanted) continue;
    // The number of optional fields varies, so skip to the lone dash; file system type and source
    // follow it. In "36 25 8:17 / /media/x rw shared:1 - ext4 /dev/sdb1 rw" this passes "rw" and
    // "shared:1" and leaves "ext4" and "/dev/sdb1" to be read.
    while (fields >> word && word != "-") {
    }
    std::string t, s;
    if (!(fields >> t >> s)) continue;
    // The last mount on a point is the one that shows.
    type = t;
    source = UnescapeMount(s);
    found = true;
  }
  // A mount point that is not in the table, or a table that cannot be read, also answers 0. The
  // chosen-disk test comes last because it may have to ask the block device source.
  if (!found || IsPseudoFileSystem(type) || IsChosenDisk(source)) return 0;
  return kDriveTypeListable;
}

int LinuxDiskLibrary::NvInitInSideLog(char16_t letter) {
  std::lock_guard lock(log_mu_);
  if (FindDisk(letter) == nullptr) return 1;
  chosen_ = Upper(letter);
  // Opening again first flushes and closes the previous log. Lines that could not be written are
  // dropped, so they do not turn up in the new session.
  if (log_fd_ >= 0) {
    SyncLogLocked();
    ::close(log_fd_);
    log_fd_ = -1;
    log_pending_.clear();
  }
  std::error_code ec;
  // The error is not examined here: without the directory the open below fails and gives the
  // result.
  fs::create_directories(options_.state_dir, ec);
  // Appending preserves earlier entries, and mode 0600 lets only the owner read a newly created
  // log.
  log_fd_ = ::open(LogPath().c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0600);
  return log_fd_ >= 0 ? 0 : (errno != 0 ? errno : 1);
}

// Forms one line of UTC time, volume and name, separated by tabs that EscapeForLog keeps out of
// the fields. A result of 0 may mean only that the line is buffered; a write error can surface in
// a later call or at the sync.
int LinuxDiskLibrary::AddInsideFileLog(const std::u16string& name, int /*zero*/,
                                       const std::u16string& volume) {
  std::lock_guard lock(log_mu_);
  if (log_fd_ < 0) return 1;
  const std::time_t now = std::time(nullptr);
  std::tm utc{};
  gmtime_r(&now, &utc);
  char stamp[32];
  std::strftime(stamp, sizeof stamp, "%Y-%m-%dT%H:%M:%SZ", &utc);
  log_pending_ +=
      std::string(stamp) + "\t" + EscapeForLog(volume) + "\t" + EscapeForLog(name) + "\n";
  // Lines go to the file in batches and at SyncLog, which makes them
  // durable once per export: a write and an fsync per line made exporting
  // many small files many times slower than the copying itself.
  return log_pending_.size() >= kLogBatchBytes ? WritePendingLocked() : 0;
}

// The caller holds log_mu_ and has checked that the log is open. write may take only part of the
// data, so the loop continues from where it stopped.
int LinuxDiskLibrary::WritePendingLocked() {
  std::size_t put = 0;
  while (put < log_pending_.size()) {
    ssize_t n = ::write(log_fd_, log_pending_.data() + put, log_pending_.size() - put);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      // Removes what did reach the file, so a later attempt does not write those bytes twice.
      log_pending_.erase(0, put);
      return 1;
    }
    put += static_cast<std::size_t>(n);
  }
  log_pending_.clear();
  log_unsynced_ = true;
  return 0;
}

int LinuxDiskLibrary::SyncLog() {
  std::lock_guard lock(log_mu_);
  return SyncLogLocked();
}

// For callers that already hold log_mu_. With no open log there is nothing to do, which counts as
// success.
int LinuxDiskLibrary::SyncLogLocked() {
  if (log_fd_ < 0) return 0;
  if (!log_pending_.empty() && WritePendingLocked() != 0) return 1;
  if (!log_unsynced_) return 0;
  // On failure log_unsynced_ stays set, so the next sync tries again instead of reporting success.
  if (::fsync(log_fd_) != 0) return 1;
  log_unsynced_ = false;
  return 0;
}

int LinuxDiskLibrary::CloseInsideFileLog() {
  std::lock_guard lock(log_mu_);
  const int synced = SyncLogLocked();
  // The file is closed even when the sync failed, and the sync's result is what the caller gets. A
  // second call finds no open log and returns 0, so the destructor may follow an explicit close.
  if (log_fd_ >= 0) ::close(log_fd_);
  log_fd_ = -1;
  log_unsynced_ = false;
  log_pending_.clear();
  return synced;
}

std::string LinuxDiskLibrary::DevicePathForNumber(uint32_t number) {
  return number < table_.size() ? table_[number].device_path : std::string();
}

bool LinuxDiskLibrary::VerifyPassword(char16_t letter, const std::u16string& password) {
  const DiskInfo* disk = FindDisk(letter);
  // An absent disk answers false, just like a wrong password.
  return disk != nullptr && PasswordMatches(disk->descriptor.verifier, password);
}

std::u16string LinuxDiskLibrary::VolumeName(char16_t letter) {
  const DiskInfo* disk = FindDisk(letter);
  std::u16string name;
  if (disk != nullptr) Utf8ToUtf16(disk->descriptor.VolumeName(), &name);
  return name;
}

VolumeResolver LinuxDiskLibrary::MakeVolumeResolver() {
  // The function captures this, so it must not outlive the library. Only the first character of
  // root is used, so "H:\" resolves through the letter H; an empty root gives an empty name.
  return [this](const std::u16string& root) {
    return root.empty() ? std::u16string() : VolumeName(root[0]);
  };
}

}  // namespace tovek
