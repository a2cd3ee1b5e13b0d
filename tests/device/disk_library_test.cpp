// LinuxDiskLibrary over a fixed list of block devices, registered images and
// a fake mount table: discovery order, slots, letters, the per-disk queries
// and the activity log.
#include "device/LinuxDiskLibrary.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <map>
#include <fstream>
#include <regex>
#include <sstream>

#include "device/Password.h"
#include "store/Utf.h"

namespace tovek {
namespace {

namespace fs = std::filesystem;

constexpr int64_t kImageSize = 16 * 1024 * 1024;

// Made once and shared by all the disks, because Argon2 hashing is slow by design and MakeDisk
// would otherwise pay for it on each call.
const std::string& Verifier() {
  static const std::string v = [] {
    std::string s;
    EXPECT_TRUE(MakePasswordVerifier(u"Right-Pass", &s).ok());
    return s;
  }();
  return v;
}

// Creates missing parent folders and replaces earlier content, which is what lets Register be
// called again with a new list.
void WriteText(const fs::path& path, const std::string& text) {
  fs::create_directories(path.parent_path());
  std::ofstream(path) << text;
}

// A file that cannot be opened reads as an empty string, so a missing log shows up as zero lines
// and not as an error.
std::string ReadAll(const fs::path& path) {
  std::ifstream in(path);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

// The units must end in a zero, as the slot texts do.
std::string Utf8(const char16_t* units) {
  std::string out;
  Utf16ToUtf8(units, &out);
  return out;
}

// Block devices as udev would report them; their nodes are files in dev/.
class FakeBlockDevices final : public BlockDeviceSource {
 public:
  std::vector<BlockDeviceFacts> Disks() override { return disks; }
  // A whole disk answers with its own name, a known partition with its disk, and an unknown name
  // with an empty string. With sdb1 mapped to sdb, both "sdb1" and "sdb" give "sdb".
  std::string DiskOf(const std::string& name) override {
    for (const auto& d : disks) {
      if (d.name == name) return name;
    }
    const auto it = partitions.find(name);
    return it != partitions.end() ? it->second : "";
  }
  std::vector<BlockDeviceFacts> disks;
  std::map<std::string, std::string> partitions;  // partition -> disk
};

// Gives each test its own temporary folder and points every path in the options there, so the
// user's real settings, log and mount table play no part. Tests finish changing options_ before
// they construct the library from it.
class DiskLibraryTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Must be a writable array: mkdtemp replaces the X's in place with the name it chose.
    char pattern[] = "/var/tmp/tovek-library-XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    root_ = pattern;
    // The library gets a pointer to this member. Each test's library is a local variable, so it is
    // gone before the fixture is.
    options_.block_devices = &block_devices_;
    dev_root_ = (root_ / "dev").string();
    options_.config_dir = (root_ / "config").string();
    options_.state_dir = (root_ / "state").string();
    options_.mountinfo_path = (root_ / "mountinfo").string();
    fs::create_directories(root_ / "dev");
  }
  void TearDown() override { fs::remove_all(root_); }

  // A disk image (sparse) with a descriptor; empty label by default.
  std::string MakeDisk(const fs::path& path, const std::string& label = "",
                       int64_t area_offset = 1024 * 1024) {
    fs::create_directories(path.parent_path());
    std::ofstream(path).close();
    fs::resize_file(path, kImageSize);
    DiskDescriptor d;
    d.area_offset = area_offset;
    // The area runs from its offset to the end of the image: 16 MiB - 1 MiB leaves 15 MiB by
    // default.
    d.area_bytes = kImageSize - area_offset;
    d.label = label;
    d.verifier = Verifier();
    // The first id byte is the path's length and the rest keep their defaults, so images with
    // equally long paths, such as a.img and b.img, share a volume name. A test that tells disks
    // apart by volume name needs paths of different lengths.
    d.volume_id[0] = static_cast<unsigned char>(path.string().size());
    EXPECT_TRUE(WriteDescriptor(Env::Default(), path.string(), d).ok());
    // The library reports resolved paths, so the expected path is resolved too; otherwise a link
    // above the temporary folder would break the comparisons.
    return fs::canonical(path).string();
  }

  // A whole disk as udev reports it; its node is an image in dev/.
  void AddBlock(const std::string& name, bool usb, bool removable, int64_t sectors,
                const std::string& vendor = "", const std::string& model = "") {
    // The kernel pads vendor and model with spaces.
    block_devices_.disks.push_back({name, dev_root_ + "/" + name, removable, usb, sectors,
                                    vendor.empty() ? "" : vendor + "    ",
                                    model.empty() ? "" : model + "  "});
  }

  void Register(const std::vector<std::string>& paths) {
    // The heading and the blank line go into each list, so the tests also rely on the library
    // skipping both.
    std::string text = "# registered images\n\n";
    for (const auto& p : paths) text += p + "\n";
    WriteText(fs::path(options_.config_dir) / "disks", text);
  }

  fs::path root_;
  std::string dev_root_;
  FakeBlockDevices block_devices_;
  DiskLibraryOptions options_;
};

TEST_F(DiskLibraryTest, FindsUsbDisksWithADescriptorThenRegisteredImages) {
  AddBlock("sda", false, false, 1000000);  // internal disk
  AddBlock("sdb", true, false, kImageSize / 512, "SanDisk", "Cruzer\x1b[2J");
  AddBlock("sdc", false, true, kImageSize / 512, "Generic");  // no descriptor
  AddBlock("sdd", true, false, 0);                            // no medium
  AddBlock("sr0", false, true, 1000);                         // optical drive
  // sda carries a valid descriptor, so being neither USB nor removable is the one thing that keeps
  // it out of the list.
  MakeDisk(root_ / "dev/sda");
  const std::string sdb = MakeDisk(root_ / "dev/sdb", "Stick");
  // sdc has the right size but no descriptor, so it passes the removable test and drops out when
  // its descriptor is read.
  std::ofstream(root_ / "dev/sdc").close();
  fs::resize_file(root_ / "dev/sdc", kImageSize);
  const std::string one = MakeDisk(root_ / "images/one.img");
  Register({one, (root_ / "images/missing.img").string()});

  LinuxDiskLibrary library(options_);
  const auto& listed = library.Discover();
  ASSERT_EQ(listed.size(), 2u);
  // The padding is trimmed, and the escape byte in the model becomes "?", so a device name cannot
  // send control sequences to a terminal. 32768 sectors of 512 bytes give the 16 MiB.
  EXPECT_EQ(listed[0].slot_text, "(H:) SanDisk Cruzer?[2J 16 MiB " + dev_root_ + "/sdb [Stick]");
  EXPECT_EQ(listed[0].device_path, sdb);
  EXPECT_EQ(listed[1].slot_text, "(I:) one.img 16 MiB");
  // A registered image that is missing is reported, because the user asked for it. The USB or
  // removable disks that were passed over leave no message.
  ASSERT_EQ(library.Problems().size(), 1u);
  EXPECT_NE(library.Problems()[0].find("missing.img"), std::string::npos);
}

TEST_F(DiskLibraryTest, FillsEveryOneOfTheTenSlots) {
  std::vector<std::string> images;
  for (int i = 0; i < 3; ++i)
    images.push_back(MakeDisk(root_ / ("d" + std::to_string(i) + ".img")));
  Register(images);
  LinuxDiskLibrary library(options_);
  UsbDiskSlot slots[kMaxDiskSlots];
  // Filled with junk so that the unused slots have to be written as empty; zeroed memory would
  // hide a slot that was skipped.
  std::memset(slots, 0x77, sizeof slots);
  // The result is the number of disks found, not the number of slots filled in.
  EXPECT_EQ(library.GetCurUsbMassNum(slots, kMaxDiskSlots), 3);
  for (int i = 0; i < kMaxDiskSlots; ++i) {
    if (i < 3) {
      EXPECT_GE(slots[i].Id, 0);
      EXPECT_EQ(slots[i].Text[1], static_cast<char16_t>(u'H' + i));
      EXPECT_EQ(Utf8(slots[i].Text).find(':'), 2u);  // first colon after the letter
    } else {
      EXPECT_EQ(slots[i].Id, -1) << "slot " << i;
      EXPECT_EQ(slots[i].Text[0], 0) << "slot " << i;
    }
  }
}

TEST_F(DiskLibraryTest, ListsTenDisksAtMostInDiscoveryOrder) {
  std::vector<std::string> images;
  // Eleven images, registered from d10 down to d00, so the ascending order below has to come from
  // the library. The padded zero makes d10 sort last, which leaves it as the one without a slot.
  for (int i = 10; i >= 0; --i) {
    images.push_back(MakeDisk(root_ / ((i < 10 ? "d0" : "d") + std::to_string(i) + ".img")));
  }
  Register(images);
  LinuxDiskLibrary library(options_);
  UsbDiskSlot slots[kMaxDiskSlots];
  EXPECT_EQ(library.GetCurUsbMassNum(slots, kMaxDiskSlots), 10);
  for (int i = 0; i < kMaxDiskSlots; ++i) {
    const std::string expected =
        std::string("(") + static_cast<char>('H' + i) + ":) d0" + std::to_string(i) + ".img 16 MiB";
    EXPECT_EQ(Utf8(slots[i].Text), expected);
  }
  // The disk that did not fit is named as a problem, so it does not vanish silently.
  ASSERT_EQ(library.Problems().size(), 1u);
  EXPECT_NE(library.Problems()[0].find("d10.img"), std::string::npos);
}

// tovek and tovek-cli list through DiskOrder, so one set of disks gets one
// set of letters whatever order the user wrote them in.
TEST_F(DiskLibraryTest, OrderIsUsbThenRegisteredThenGivenEachByPath) {
  // Reported in reverse order, one as USB and the other as removable: both kinds belong to one
  // group, which is sorted by path.
  AddBlock("sdc", true, false, kImageSize / 512, "B");
  AddBlock("sdb", false, true, kImageSize / 512, "A");
  const std::string sdb = MakeDisk(root_ / "dev/sdb");
  const std::string sdc = MakeDisk(root_ / "dev/sdc");
  const std::string reg_a = MakeDisk(root_ / "reg/a.img");
  const std::string reg_b = MakeDisk(root_ / "reg/b.img");
  const std::string given_a = MakeDisk(root_ / "given/a.img");
  const std::string given_b = MakeDisk(root_ / "given/b.img");
  Register({reg_b, reg_a});
  // Given twice, once also registered (through a different spelling): each
  // disk is listed once, in its first group.
  options_.extra_disks = {given_b, (root_ / "reg/../reg/a.img").string(), given_a, given_b};
  LinuxDiskLibrary library(options_);
  const std::vector<std::string> want = {sdb, sdc, reg_a, reg_b, given_a, given_b};
  // DiskOrder gives block devices by the node path that was reported, while the listed device_path
  // is the resolved one. The two can differ when a link lies on the way, hence the separate
  // expectations.
  EXPECT_EQ(library.DiskOrder(), std::vector<std::string>({dev_root_ + "/sdb", dev_root_ + "/sdc",
                                                           reg_a, reg_b, given_a, given_b}));
  const auto& listed = library.Discover();
  ASSERT_EQ(listed.size(), want.size());
  for (std::size_t i = 0; i < want.size(); ++i) {
    EXPECT_EQ(listed[i].device_path, want[i]) << i;
    EXPECT_EQ(listed[i].letter, static_cast<char16_t>(u'H' + i)) << i;
  }
  // Naming a disk twice is not a problem to report; the repeat is dropped.
  EXPECT_TRUE(library.Problems().empty());
}

TEST_F(DiskLibraryTest, LettersStayWithTheirDisksForTheRun) {
  const std::string a = MakeDisk(root_ / "a.img");
  const std::string b = MakeDisk(root_ / "b.img");
  const std::string c = MakeDisk(root_ / "c.img");
  Register({a, b});
  LinuxDiskLibrary library(options_);
  library.Discover();
  // The first scan gave a the letter H and b the letter I. Now a is gone but H stays reserved for
  // it, so a user who typed H: earlier cannot suddenly reach another disk.
  Register({b, c});  // a unplugged, c new
  const auto& listed = library.Discover();
  ASSERT_EQ(listed.size(), 2u);
  EXPECT_EQ(listed[0].letter, u'I');  // b keeps its letter
  EXPECT_EQ(listed[1].letter, u'J');  // c gets a fresh one, not a's
  // A reserved letter whose disk is absent finds nothing.
  EXPECT_EQ(library.FindDisk(u'H'), nullptr);
  Register({a, b, c});
  // When a comes back it gets its old letter, although b and c were listed without it in between.
  EXPECT_EQ(library.Discover()[0].letter, u'H');
}

TEST_F(DiskLibraryTest, VolumeInfoGivesTheNumberOfTheDevicePath) {
  const std::string a = MakeDisk(root_ / "a.img");
  const std::string b = MakeDisk(root_ / "b.img");
  Register({a, b});
  LinuxDiskLibrary library(options_);
  library.Discover();
  struct Case {
    std::u16string drive;
    int result;
    std::string path;
  };
  // A drive is one letter of either case with an optional colon. A letter not given out, trailing
  // text and an empty string all fail.
  const Case cases[] = {
      {u"I", 0, b}, {u"I:", 0, b}, {u"h:", 0, a}, {u"K:", 1, ""}, {u"I:x", 1, ""}, {u"", 1, ""},
  };
  for (const Case& c : cases) {
    // Non-zero starting values show that o4 is really set to 0 on success and not just left alone.
    uint32_t o1 = 9, o2 = 9, o3 = 99, o4 = 9;
    const int r = library.GetNVLVolInfo(c.drive, &o1, &o2, &o3, &o4);
    EXPECT_EQ(r, c.result) << Utf8(c.drive.c_str());
    if (c.result == 0) {
      EXPECT_EQ(o4, 0u);
      // The number is checked by turning it back into a path, so the test does not depend on how
      // disks are numbered.
      EXPECT_EQ(library.DevicePathForNumber(o3), c.path);
    } else {
      EXPECT_NE(o4, 0u);
    }
    // The named call gives the same answer as a Status.
    uint32_t number = 99;
    const Status s = library.DiskNumber(c.drive, &number);
    EXPECT_EQ(s.ok(), c.result == 0) << Utf8(c.drive.c_str());
    if (c.result == 0) {
      EXPECT_EQ(library.DevicePathForNumber(number), c.path);
    } else {
      EXPECT_TRUE(s.Is(FailureKind::kNotFound));
    }
  }
  // A number that belongs to no disk gives an empty path.
  EXPECT_EQ(library.DevicePathForNumber(57), "");
}

TEST_F(DiskLibraryTest, EncryptInfoCarriesTheAreaButNeverPasswordBytes) {
  // 3 MiB + 512 is on a sector but not on a whole MiB, so an offset rounded or stored in larger
  // units would show up. The area is then 16777216 - 3146240 = 13630976 bytes.
  const std::string a = MakeDisk(root_ / "a.img", "", 3 * 1024 * 1024 + 512);
  Register({a});
  LinuxDiskLibrary library(options_);
  library.Discover();
  DiskEncryptInfo info{};
  ASSERT_EQ(library.GetDiskEncryptInfo(u'H', &info), 0);
  EXPECT_EQ(info.AreaOffset(), 3 * 1024 * 1024 + 512);
  EXPECT_EQ(info.SecondValue(), kImageSize - (3 * 1024 * 1024 + 512));
  // These 41 bytes must stay zero: the caller gets the area's position and length, and nothing
  // taken from the password.
  for (int i = 8; i <= 48; ++i) EXPECT_EQ(info.bytes[i], 0) << "byte " << i;
  EXPECT_NE(library.GetDiskEncryptInfo(u'Q', &info), 0);
  DiskGeometry geometry;
  // The named call must agree with the packed form above on both values.
  ASSERT_TRUE(library.ReadDiskGeometry(u'H', &geometry).ok());
  EXPECT_EQ(geometry.area_offset, 3 * 1024 * 1024 + 512);
  EXPECT_EQ(geometry.area_length, kImageSize - (3 * 1024 * 1024 + 512));
  EXPECT_TRUE(library.ReadDiskGeometry(u'Q', &geometry).Is(FailureKind::kNotFound));
}

TEST_F(DiskLibraryTest, PasswordAndVolumeNameComeFromTheDescriptor) {
  const std::string a = MakeDisk(root_ / "a.img");
  Register({a});
  LinuxDiskLibrary library(options_);
  library.Discover();
  EXPECT_TRUE(library.VerifyPassword(u'H', u"Right-Pass"));
  EXPECT_FALSE(library.VerifyPassword(u'H', u"right-pass"));
  // A letter without a disk answers false, the same as a wrong password, so this call alone cannot
  // tell the two apart.
  EXPECT_FALSE(library.VerifyPassword(u'J', u"Right-Pass"));
  DiskDescriptor d;
  // The expected name is read straight from the image, without going through the library.
  ASSERT_TRUE(ReadDescriptor(Env::Default(), a, &d).ok());
  EXPECT_EQ(Utf8(library.VolumeName(u'H').c_str()), d.VolumeName());
  EXPECT_EQ(Utf8(library.MakeVolumeResolver()(u"H:").c_str()), d.VolumeName());
  EXPECT_TRUE(library.MakeVolumeResolver()(u"J:").empty());
}

TEST_F(DiskLibraryTest, AddDiskRefusesWhatIsNotATovekDisk) {
  std::ofstream(root_ / "plain.img").close();
  fs::resize_file(root_ / "plain.img", kImageSize);
  LinuxDiskLibrary library(options_);
  char16_t letter = 0;
  const Status plain = library.AddDisk((root_ / "plain.img").string(), &letter);
  // A readable file without a descriptor is "not found", while a path that cannot be read is a
  // disk failure, as with ReadDescriptor itself.
  EXPECT_TRUE(plain.Is(FailureKind::kNotFound));
  EXPECT_EQ(plain.message(), "not a Tovek disk (no disk descriptor)");
  const Status none = library.AddDisk((root_ / "none.img").string(), &letter);
  EXPECT_TRUE(none.Is(FailureKind::kDisk));
  EXPECT_FALSE(none.message().empty());
  // Neither failure wrote to the output, and neither used up a letter: the first disk that is
  // accepted still gets H.
  EXPECT_EQ(letter, 0);
  const std::string good = MakeDisk(root_ / "good.img");
  ASSERT_TRUE(library.AddDisk(good, &letter).ok());
  EXPECT_EQ(letter, u'H');
  // The image is not in the registered list, so a new scan finds it because AddDisk made the
  // library remember it.
  EXPECT_EQ(library.Discover().size(), 1u);  // an added disk stays listed
}

TEST_F(DiskLibraryTest, ActivityLogAppendsOneEscapedLinePerEntry) {
  const std::string a = MakeDisk(root_ / "a.img");
  Register({a});
  LinuxDiskLibrary library(options_);
  library.Discover();
  // Entries are refused until a log has been opened, and a failed open for an unknown letter does
  // not count as one.
  EXPECT_NE(library.AddInsideFileLog(u"/early", 0, u"vol"), 0);  // not started
  EXPECT_TRUE(library.AddExportLine(u"/early", u"vol").Is(FailureKind::kActivityLog));
  EXPECT_NE(library.NvInitInSideLog(u'Q'), 0);  // no such disk
  EXPECT_TRUE(library.OpenActivityLog(u'Q').Is(FailureKind::kActivityLog));
  ASSERT_EQ(library.NvInitInSideLog(u'H'), 0);
  EXPECT_EQ(library.AddInsideFileLog(u"/home/u/out/report.doc", 0, u"tovek-1"), 0);
  // Newline and tab separate lines and fields in the log, so they are written as two characters
  // each. A backslash is doubled, which keeps a real "\n" in a name distinct from an escaped
  // newline.
  EXPECT_EQ(library.AddInsideFileLog(u"/home/u/evil\nname\t\\x", 0, u"tovek-1"), 0);
  library.CloseInsideFileLog();
  ASSERT_TRUE(library.OpenActivityLog(u'H').ok());  // reopening appends
  EXPECT_TRUE(library.AddExportLine(u"\\tail.txt", u"tovek-1").ok());
  EXPECT_TRUE(library.SyncActivityLog().ok());
  EXPECT_TRUE(library.CloseActivityLog().ok());

  std::istringstream lines(ReadAll(library.LogPath()));
  std::vector<std::string> got;
  for (std::string line; std::getline(lines, line);) got.push_back(line);
  // Two lines from the first session and one from the second: reopening did not cut the file
  // short.
  ASSERT_EQ(got.size(), 3u);
  // A line is the UTC time, the volume name and the escaped path, separated by tabs.
  const std::regex form(R"(\d{4}-\d\d-\d\dT\d\d:\d\d:\d\dZ\ttovek-1\t(.*))");
  const std::string names[] = {"/home/u/out/report.doc", "/home/u/evil\\nname\\t\\\\x",
                               "\\\\tail.txt"};
  for (int i = 0; i < 3; ++i) {
    std::smatch m;
    ASSERT_TRUE(std::regex_match(got[i], m, form)) << got[i];
    EXPECT_EQ(m[1], names[i]);
  }
  struct stat st {};
  ASSERT_EQ(::stat(library.LogPath().c_str(), &st), 0);
  // The log names the user's exported files, so nobody but its owner may read it. The mask drops
  // the file type bits from st_mode.
  EXPECT_EQ(st.st_mode & 0777, 0600u);
}

// Lines are not synced one by one: SyncLog, which each export calls once
// at its end, puts every line so far in the file, whole and in order, also
// when there are more than one batch of them.
TEST_F(DiskLibraryTest, SyncLogPutsEveryLineInTheFileInOrder) {
  const std::string a = MakeDisk(root_ / "a.img");
  Register({a});
  LinuxDiskLibrary library(options_);
  library.Discover();
  ASSERT_EQ(library.NvInitInSideLog(u'H'), 0);
  // Counts the lines and also checks that line n names file n, so lost, repeated or reordered
  // lines fail here even if the total is right.
  auto count_lines = [&] {
    std::istringstream lines(ReadAll(library.LogPath()));
    int n = 0;
    for (std::string line; std::getline(lines, line); ++n) {
      EXPECT_NE(line.find("\t/out/file" + std::to_string(n)), std::string::npos) << line;
    }
    return n;
  };
  // The second round goes on from the first: files 0 to 2, then 3 to 2002.
  for (int round : {3, 2000}) {
    const int before = count_lines();
    for (int i = before; i < before + round; ++i) {
      // Decimal digits are ASCII, so copying them one by one into 16-bit units gives the right
      // text.
      const std::string number = std::to_string(i);
      const std::u16string name = u"/out/file" + std::u16string(number.begin(), number.end());
      ASSERT_EQ(library.AddInsideFileLog(name, 0, u"tovek-1"), 0);
    }
    ASSERT_EQ(library.SyncLog(), 0);
    // Read while the log is still open, so the lines can only be there because SyncLog wrote them
    // out.
    EXPECT_EQ(count_lines(), before + round);
  }
  EXPECT_EQ(library.SyncLog(), 0);  // nothing new: still fine
  library.CloseInsideFileLog();
  // Closing must not write again what was already synced: 3 + 2000 lines and no more.
  EXPECT_EQ(count_lines(), 2003);
}

TEST_F(DiskLibraryTest, ActivityLogThatCannotBeOpenedIsReported) {
  const std::string a = MakeDisk(root_ / "a.img");
  Register({a});
  // A file where the log's folder should be.
  WriteText(root_ / "blocked", "x");
  options_.state_dir = (root_ / "blocked" / "tovek").string();
  LinuxDiskLibrary library(options_);
  library.Discover();
  EXPECT_NE(library.NvInitInSideLog(u'H'), 0);
  EXPECT_NE(library.AddInsideFileLog(u"/x", 0, u"v"), 0);
}

TEST_F(DiskLibraryTest, DriveTypeListsRealFileSystemsButNotTheChosenDisk) {
  AddBlock("sdb", true, false, kImageSize / 512, "SanDisk", "Cruzer");
  MakeDisk(root_ / "dev/sdb");
  // sdb1 leads to the listed disk, sdc1 to one that is not listed. sda1 has no entry, so DiskOf
  // gives an empty name for it and "/" must still be listable.
  block_devices_.partitions["sdb1"] = "sdb";
  block_devices_.partitions["sdc1"] = "sdc";
  const std::string dev = dev_root_;
  // In each line the fifth field is the mount point, and the type and source follow the " - ". A
  // space in a path is written as the octal escape \040 and has to be decoded before paths are
  // compared.
  WriteText(options_.mountinfo_path,
            "22 1 8:1 / / rw,relatime shared:1 - ext4 /dev/sda1 rw\n"
            "23 22 0:5 / /proc rw - proc proc rw\n"
            "24 22 0:6 / /tmp rw - tmpfs tmpfs rw\n"
            "25 22 8:17 / /media/u/STICK rw - vfat " +
                dev +
                "/sdb1 rw\n"
                "26 22 8:33 / /mnt/with\\040space rw - xfs /dev/sdc1 rw\n"
                "27 22 0:40 / /srv rw - overlay overlay rw\n");
  LinuxDiskLibrary library(options_);
  library.Discover();
  DiskEncryptInfo info{};
  ASSERT_EQ(library.GetDiskEncryptInfo(u'H', &info), 0);  // sdb is chosen
  struct Case {
    const char* mount;
    bool listable;
  };
  // The overlay mount has major number 0, just like proc and tmpfs, yet is listable, so the number
  // alone cannot decide. A trailing slash does not get a folder of the chosen disk past the check,
  // and a path that is no mount point is refused.
  const Case cases[] = {
      {"/", true},
      {"/proc", false},
      {"/tmp", false},
      {"/media/u/STICK", false},
      {"/media/u/STICK/", false},
      {"/mnt/with space", true},
      {"/srv", true},
      {"/not/mounted", false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(library.DZGetDriveTypeEx(c.mount, 1) == kDriveTypeListable, c.listable) << c.mount;
  }
}

TEST(HumanSizeTest, BinaryUnitsWithOneDecimalWhenNeeded) {
  struct Case {
    int64_t bytes;
    const char* text;
  };
  // Whole values lose their decimal, as in "64 MiB". 15354134528 / 2^30 is about 14.2997, which
  // rounds to 14.3.
  const Case cases[] = {{0, "0 B"},
                        {512, "512 B"},
                        {1536, "1.5 KiB"},
                        {64LL << 20, "64 MiB"},
                        {15354134528LL, "14.3 GiB"}};
  for (const Case& c : cases) EXPECT_EQ(HumanSize(c.bytes), c.text);
}

}  // namespace
}  // namespace tovek
