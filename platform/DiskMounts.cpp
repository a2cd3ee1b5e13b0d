/*
 * Finds what is mounted from a disk and words it for the user. DiskInUseMessage asks
 * MountedPartsOf, which collects the device numbers of the disk and its partitions from sysfs and
 * hands them with the mount table to MountsOfDevices. Matching goes by device number, so it does
 * not depend on the name under which a device was mounted.
 */
#include "platform/DiskMounts.h"

#include <dirent.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>

#include <fstream>
#include <sstream>

#include "platform/DiskHold.h"

namespace tovek {

namespace {

// Mount tables write space, tab, newline and backslash as \ooo.
std::string Unescape(const std::string& field) {
  std::string out;
  for (std::size_t i = 0; i < field.size(); ++i) {
    // Four characters must be left, and a first digit up to 3 keeps the value within a byte. \040
    // gives 0*64 + 4*8 + 0 = 32, a space; anything else is copied as it stands.
    const bool octal = field[i] == '\\' && i + 3 < field.size() && field[i + 1] >= '0' &&
                       field[i + 1] <= '3' && field[i + 2] >= '0' && field[i + 2] <= '7' &&
                       field[i + 3] >= '0' && field[i + 3] <= '7';
    if (octal) {
      out += static_cast<char>((field[i + 1] - '0') * 64 + (field[i + 2] - '0') * 8 +
                               (field[i + 3] - '0'));
      i += 3;
    } else {
      out += field[i];
    }
  }
  return out;
}

bool ReadDevNumber(const std::string& file, dev_t* dev) {
  std::ifstream in(file);
  unsigned major_number = 0, minor_number = 0;
  char colon = 0;
  if (!(in >> major_number >> colon >> minor_number) || colon != ':') return false;
  *dev = makedev(major_number, minor_number);
  return true;
}

}  // namespace

std::vector<MountedPart> MountsOfDevices(const std::string& mountinfo,
                                         const std::set<dev_t>& devices) {
  // Each line: id parent major:minor root mountpoint options... - type source ...
  std::vector<MountedPart> found;
  std::istringstream lines(mountinfo);
  std::string line;
  while (std::getline(lines, line)) {
    std::istringstream fields(line);
    std::string id, parent, numbers, root, mountpoint, field;
    if (!(fields >> id >> parent >> numbers >> root >> mountpoint)) continue;
    unsigned major_number = 0, minor_number = 0;
    char colon = 0;
    std::istringstream pair(numbers);
    if (!(pair >> major_number >> colon >> minor_number) || colon != ':') continue;
    if (devices.count(makedev(major_number, minor_number)) == 0) continue;
    // The number of optional fields varies from line to line, so the source is found by the lone
    // dash before the type, not by position.
    while (fields >> field && field != "-") {
    }
    std::string type, source;
    fields >> type >> source;
    found.push_back({Unescape(source), Unescape(mountpoint)});
  }
  return found;
}

std::vector<MountedPart> MountedPartsOf(const std::string& path) {
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0 || !S_ISBLK(st.st_mode)) return {};
  std::set<dev_t> devices{st.st_rdev};
  // The disk's partitions are the folders of its sysfs entry that have a
  // "partition" file; their "dev" file holds their numbers.
  const std::string sys = "/sys/dev/block/" + std::to_string(major(st.st_rdev)) + ":" +
                          std::to_string(minor(st.st_rdev));
  if (DIR* dir = ::opendir(sys.c_str())) {
    while (const dirent* entry = ::readdir(dir)) {
      const std::string sub = sys + "/" + entry->d_name;
      struct stat part {};
      dev_t dev = 0;
      if (entry->d_name[0] != '.' && ::stat((sub + "/partition").c_str(), &part) == 0 &&
          ReadDevNumber(sub + "/dev", &dev)) {
        devices.insert(dev);
      }
    }
    ::closedir(dir);
  }
  // This table shows the mounts of the process's own mount namespace; one made in another
  // namespace is not listed.
  std::ifstream in("/proc/self/mountinfo");
  std::stringstream text;
  text << in.rdbuf();
  return MountsOfDevices(text.str(), devices);
}

std::string DiskInUseMessage(const std::string& path) {
  std::string message = kDiskInUseText;
  const std::vector<MountedPart> mounted = MountedPartsOf(path);
  // Two mounts read ": /dev/sdb1 is mounted at /a, /dev/sdb2 is mounted at /b; unmount them
  // first"; with none the general text stands alone.
  for (std::size_t i = 0; i < mounted.size(); ++i) {
    message +=
        (i == 0 ? ": " : ", ") + mounted[i].source + " is mounted at " + mounted[i].mountpoint;
  }
  if (!mounted.empty()) {
    message += mounted.size() == 1 ? "; unmount it first" : "; unmount them first";
  }
  return message;
}

}  // namespace tovek
