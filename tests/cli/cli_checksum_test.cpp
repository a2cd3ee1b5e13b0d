// tovek-cli and the contents checksums: a damaged file is found by every
// way of reading it (export, export-all, cat, fsck --verify-data), files
// without a checksum are told apart from damaged ones, and a disk made
// before checksums works as before and gets them with --add-checksums.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <sstream>

#include "CliRunner.h"
#include "store/StoreFormat.h"

namespace tovek {
namespace {

namespace fs = std::filesystem;

constexpr int64_t kAreaOffset = 1024 * 1024;

class CliChecksumTest : public ::testing::Test {
 protected:
  void SetUp() override {
    home_ = MakeTempDir("tovek-sum");
    ASSERT_FALSE(home_.empty());
    runner_ = std::make_unique<CliRunner>(home_);
    image_ = home_ + "/disk.img";
    WriteFile(home_ + "/pw", "Right-Pass\n");
    ASSERT_EQ(runner_->Run({"--password-file", home_ + "/pw", "mkdisk", image_, "--size", "16M"})
                  .code,
              0);
    fs::create_directories(home_ + "/src/docs");
    WriteFile(home_ + "/src/docs/photo.jpg", Pattern(300000, 1));
    WriteFile(home_ + "/src/docs/note.txt", Pattern(1000, 2));
    WriteFile(home_ + "/src/empty", "");
    CliResult r = On({"import", "-r", home_ + "/src/docs", home_ + "/src/empty", "/"});
    ASSERT_EQ(r.code, 0) << r.err;
  }
  void TearDown() override { fs::remove_all(home_); }

  CliResult On(std::vector<std::string> args) {
    args.insert(args.begin(), {"-d", image_, "--password-file", home_ + "/pw"});
    return runner_->Run(args);
  }
  // The record index of a stored path, from ls -l.
  int IndexOf(const std::string& folder, const std::string& name) {
    std::istringstream in(On({"ls", "-l", folder}).out);
    for (std::string line; std::getline(in, line);) {
      std::istringstream f(line);
      std::string kind, size, index, entry;
      std::getline(f, kind, '\t');
      std::getline(f, size, '\t');
      std::getline(f, index, '\t');
      std::getline(f, entry);
      if (entry == name) return std::stoi(index);
    }
    return 0;
  }
  std::size_t RecordAt(int index) const {
    return static_cast<std::size_t>(kAreaOffset + kRecordTableOffset) +
           static_cast<std::size_t>(index) * sizeof(EntryRecord);
  }
  // Changes the image: the bytes of record index and of its file's data.
  void Patch(int index, void (*change)(char* record, char* data)) {
    std::string bytes = ReadFile(image_);
    char* record = bytes.data() + RecordAt(index);
    int64_t data_offset = 0;
    std::memcpy(&data_offset, record + 224, 8);
    change(record, bytes.data() + kAreaOffset + kDataAreaOffset + data_offset);
    WriteFile(image_, bytes);
  }

  std::string home_, image_;
  std::unique_ptr<CliRunner> runner_;
};

struct Change {
  const char* name;
  void (*change)(char* record, char* data);
  bool damaged;
  bool no_checksum;
};

const Change kChanges[] = {
    {"a bit flipped in the data area", [](char*, char* data) { data[123456] ^= 0x10; }, true,
     false},
    {"record rewritten with another size",
     [](char* record, char*) {
       const int64_t size = 299000;
       std::memcpy(record + 232, &size, 8);
     },
     false, true},
    {"the 16 bytes zero", [](char* record, char*) { std::memset(record + 240, 0, 16); }, false,
     true},
};

void PrintTo(const Change& c, std::ostream* os) { *os << c.name; }

class CliChecksumTableTest : public CliChecksumTest,
                             public ::testing::WithParamInterface<Change> {};

// Every way of reading a file tells the same: damage is a failure (exit 1,
// a line naming the file) with the bytes still written out, under
// name.damaged where a file is made; a file without a checksum reads as
// before and fsck --verify-data lists it as such.
TEST_P(CliChecksumTableTest, EveryWayOfReadingFindsTheSame) {
  const Change& c = GetParam();
  const int photo = IndexOf("/docs", "photo.jpg");
  ASSERT_GT(photo, 1);
  Patch(photo, c.change);
  // What the disk holds for the file now: the bytes every way must give.
  std::string expected;
  {
    const std::string bytes = ReadFile(image_);
    int64_t data_offset = 0, size = 0;
    std::memcpy(&data_offset, bytes.data() + RecordAt(photo) + 224, 8);
    std::memcpy(&size, bytes.data() + RecordAt(photo) + 232, 8);
    expected = bytes.substr(static_cast<std::size_t>(kAreaOffset + kDataAreaOffset + data_offset),
                            static_cast<std::size_t>(size));
  }

  // export
  fs::create_directories(home_ + "/out");
  CliResult r = On({"export", "/docs/photo.jpg", home_ + "/out"});
  const std::string exported = c.damaged ? "/out/photo.jpg.damaged" : "/out/photo.jpg";
  EXPECT_EQ(r.code, c.damaged ? 1 : 0) << r.err;
  EXPECT_EQ(ReadFile(home_ + exported), expected);
  EXPECT_EQ(fs::exists(home_ + "/out/photo.jpg"), !c.damaged);
  EXPECT_EQ(r.err.find("contents damaged") != std::string::npos, c.damaged) << r.err;

  // export-all
  r = On({"export-all", home_ + "/all"});
  EXPECT_EQ(r.code, c.damaged ? 1 : 0) << r.err;
  EXPECT_EQ(ReadFile(home_ + "/all/docs/" + (c.damaged ? "photo.jpg.damaged" : "photo.jpg")),
            expected);
  EXPECT_EQ(ReadFile(home_ + "/all/docs/note.txt"), Pattern(1000, 2));

  // cat
  r = On({"cat", "/docs/photo.jpg"});
  EXPECT_EQ(r.code, c.damaged ? 1 : 0) << r.err;
  EXPECT_EQ(r.out, expected);
  EXPECT_EQ(r.err.find("/docs/photo.jpg: contents damaged") != std::string::npos, c.damaged)
      << r.err;

  // fsck --verify-data
  r = On({"fsck", "--verify-data"});
  EXPECT_EQ(r.code, c.damaged ? 1 : 0) << r.err;
  EXPECT_EQ(r.out.find("damaged: /docs/photo.jpg\n") != std::string::npos, c.damaged) << r.out;
  EXPECT_EQ(r.out.find("no checksum: /docs/photo.jpg\n") != std::string::npos, c.no_checksum)
      << r.out;
  EXPECT_EQ(r.out.find("damaged: /docs/note.txt"), std::string::npos);
  // fsck alone looks at the metadata only, as before.
  r = On({"fsck"});
  EXPECT_EQ(r.out.find("damaged"), std::string::npos) << r.out;
}

INSTANTIATE_TEST_SUITE_P(Changes, CliChecksumTableTest, ::testing::ValuesIn(kChanges),
                         [](const ::testing::TestParamInfo<Change>& p) {
                           std::string name = p.param.name;
                           for (char& ch : name)
                             ch = std::isalnum(static_cast<unsigned char>(ch)) ? ch : '_';
                           return name;
                         });

// A disk made before checksums (every file's 16 bytes zero): ls, export
// and fsck give what they gave; --verify-data lists each file as without a
// checksum (exit 0); --add-checksums gives them one, after which the disk
// verifies clean.
TEST_F(CliChecksumTest, ADiskMadeBeforeChecksumsWorksAsBeforeAndGetsThem) {
  const CliResult ls_before = On({"ls", "-l", "/docs"});
  const std::vector<int> files = {IndexOf("/docs", "photo.jpg"), IndexOf("/docs", "note.txt"),
                                  IndexOf("/", "empty")};
  for (int f : files) {
    ASSERT_GT(f, 1);
    Patch(f, [](char* record, char*) { std::memset(record + 240, 0, 16); });
  }
  EXPECT_EQ(On({"ls", "-l", "/docs"}).out, ls_before.out);
  CliResult r = On({"export-all", home_ + "/all"});
  EXPECT_EQ(r.code, 0) << r.err;
  EXPECT_TRUE(CompareTrees(home_ + "/all/docs", home_ + "/src/docs").empty());
  r = On({"fsck"});
  EXPECT_EQ(r.code, 0);
  EXPECT_EQ(r.out, "sound\n");

  r = On({"fsck", "--verify-data"});
  EXPECT_EQ(r.code, 0) << r.err;
  EXPECT_EQ(Sorted(Lines(r.out)),
            Sorted({"sound", "no checksum: /docs/photo.jpg", "no checksum: /docs/note.txt",
                    "no checksum: /empty", "contents: 0 sound, 0 damaged, 3 without a checksum"}));

  const std::string before = ReadFile(image_);
  r = On({"fsck", "--add-checksums"});
  EXPECT_EQ(r.code, 0) << r.err;
  EXPECT_EQ(r.out, "sound\nchecksums added: 3\n");
  EXPECT_NE(ReadFile(image_), before);
  r = On({"fsck", "--verify-data"});
  EXPECT_EQ(r.code, 0) << r.err;
  EXPECT_EQ(r.out, "sound\ncontents: 3 sound, 0 damaged, 0 without a checksum\n");
  // Nothing left to add: nothing is written.
  const std::string with_sums = ReadFile(image_);
  r = On({"fsck", "--add-checksums"});
  EXPECT_EQ(r.out, "sound\nchecksums added: 0\n");
  EXPECT_EQ(ReadFile(image_), with_sums);
}

// --add-checksums writes, so it takes the one-writer hold and refuses a
// damaged store; --verify-data only reads.
TEST_F(CliChecksumTest, AddChecksumsRefusesADamagedStore) {
  const int note = IndexOf("/docs", "note.txt");
  Patch(note, [](char* record, char*) { std::memset(record + 240, 0, 16); });
  const int16_t loop = static_cast<int16_t>(note);
  {
    std::string bytes = ReadFile(image_);
    std::memcpy(bytes.data() + RecordAt(note) + 220, &loop, 2);  // a sibling cycle
    WriteFile(image_, bytes);
  }
  const std::string damaged = ReadFile(image_);
  CliResult r = On({"fsck", "--add-checksums"});
  EXPECT_EQ(r.code, 1);
  EXPECT_NE(r.err.find("--add-checksums changes nothing"), std::string::npos) << r.err;
  EXPECT_EQ(ReadFile(image_), damaged);
}

}  // namespace
}  // namespace tovek
