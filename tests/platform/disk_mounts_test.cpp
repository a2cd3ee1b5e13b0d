// Finding the mounts of a disk and its partitions in the mount table.
#include <gtest/gtest.h>

#include <sys/sysmacros.h>

#include "platform/DiskMounts.h"

namespace tovek {
namespace {

TEST(DiskMountsTest, MountsOfTheGivenDevicesAreFoundWithTheirPlacesUnescaped) {
  // The doubled backslash leaves \040 in the text, the mount table's octal escape for a space, so
  // the parser has to turn it back into "MY STICK". The garbage line sits before the 8:16 entry to
  // show that a malformed line is skipped without ending the scan.
  const std::string mountinfo =
      "22 1 254:1 / / rw,relatime shared:1 - ext4 /dev/vda1 rw\n"
      "95 22 8:17 / /media/ann/MY\\040STICK rw,nosuid shared:50 - vfat /dev/sdb1 rw\n"
      "96 22 8:18 /sub /media/ann/two rw master:3 shared:51 - ext4 /dev/sdb2 rw\n"
      "97 22 8:33 / /media/ann/other rw - vfat /dev/sdc1 rw\n"
      "garbage line\n"
      "98 22 8:16 / /mnt/whole rw - ext4 /dev/sdb rw\n";
  struct Case {
    const char* what;
    std::set<dev_t> devices;
    std::vector<std::string> found;  // source@mountpoint
  };
  // Results follow the table's line order, not the set's: 8:16 is the lowest number asked for, yet
  // /dev/sdb comes last because its line does.
  const Case cases[] = {
      {"two partitions and the whole disk",
       {makedev(8, 16), makedev(8, 17), makedev(8, 18)},
       {"/dev/sdb1@/media/ann/MY STICK", "/dev/sdb2@/media/ann/two", "/dev/sdb@/mnt/whole"}},
      {"another disk's partition is not ours", {makedev(8, 48)}, {}},
      {"one partition", {makedev(8, 33)}, {"/dev/sdc1@/media/ann/other"}},
  };
  for (const Case& c : cases) {
    std::vector<std::string> found;
    for (const MountedPart& m : MountsOfDevices(mountinfo, c.devices)) {
      found.push_back(m.source + "@" + m.mountpoint);
    }
    EXPECT_EQ(found, c.found) << c.what;
  }
}

TEST(DiskMountsTest, AnythingButABlockDeviceHasNoMountsAndTheGeneralText) {
  // One path exists but is no block device, the other does not exist; both give an empty list,
  // leaving the message no mount to name.
  EXPECT_TRUE(MountedPartsOf("/proc/self/mountinfo").empty());
  EXPECT_TRUE(MountedPartsOf("/nonexistent/disk").empty());
  EXPECT_EQ(DiskInUseMessage("/nonexistent/disk"), "the disk is in use by another program");
}

}  // namespace
}  // namespace tovek
