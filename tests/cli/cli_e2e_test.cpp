// tovek-cli end to end: the built program on disk images, as a user runs it.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <sstream>

#include "CliRunner.h"
#include "platform/DiskHold.h"
#include "store/StoreEngine.h"
#include "store/StoreFormat.h"

namespace tovek {
namespace {

namespace fs = std::filesystem;

// mkdisk puts the store's area here when no --area-offset is given. The patch helpers and the
// direct MountStore call below count on that, so they fit only disks made with the default offset.
constexpr int64_t kAreaOffset = 1024 * 1024;

// "kind size name" of each ls -l line: the record index depends on order.
std::vector<std::string> KindSizeName(const std::string& ls) {
  std::vector<std::string> out;
  for (const std::string& line : Lines(ls)) {
    std::vector<std::string> f;
    std::istringstream in(line);
    for (std::string field; std::getline(in, field, '\t');) f.push_back(field);
    // A line has four tab-separated fields: kind, size, record index, name. f[2], the index, is
    // dropped: "file<TAB>7<TAB>5<TAB>x.txt" becomes "file 7 x.txt". A line with another number of
    // fields is kept as "bad line: ...", so it fails the comparison and shows its text instead of
    // being read out of bounds.
    out.push_back(f.size() == 4 ? f[0] + " " + f[1] + " " + f[3] : "bad line: " + line);
  }
  return Sorted(out);
}

// Each test gets its own temporary folder with the image, the password file and the local files in
// it. SetUp does not create the disk: a test calls Make first, and only then can On reach it. Both
// return the exit code and output unchecked, so the test itself must assert them.
class CliTest : public ::testing::Test {
 protected:
  void SetUp() override {
    home_ = MakeTempDir("tovek-cli");
    // With an empty home_ the paths below would point at the filesystem root, "/disk.img" for one.
    ASSERT_FALSE(home_.empty());
    runner_ = std::make_unique<CliRunner>(home_);
    image_ = home_ + "/disk.img";
    password_file_ = home_ + "/pw";
    WriteFile(password_file_, "Right-Pass\n");
  }
  void TearDown() override { fs::remove_all(home_); }

  CliResult Make(std::vector<std::string> extra = {}) {
    std::vector<std::string> args{"--password-file", password_file_, "mkdisk", image_,
                                  "--size",          "16M"};
    // The extra options come after the fixed ones, so a test can add an area offset or a label
    // while the image stays at 16 MiB.
    args.insert(args.end(), extra.begin(), extra.end());
    return runner_->Run(args);
  }
  CliResult On(std::vector<std::string> args) {
    // The disk and password options are put in front of the command, so a test passes just the
    // command and its own arguments.
    args.insert(args.begin(), {"-d", image_, "--password-file", password_file_});
    return runner_->Run(args);
  }
  std::string Local(const std::string& rel) { return home_ + "/" + rel; }
  void Put(const std::string& rel, const std::string& bytes) {
    fs::create_directories(fs::path(Local(rel)).parent_path());
    WriteFile(Local(rel), bytes);
  }
  // Patches bytes of the image's area.
  void PatchArea(int64_t area_offset, const void* value, std::size_t size) {
    std::string bytes = ReadFile(image_);
    // memcpy checks no bounds: the patched range has to lie inside the image. The whole file is
    // read, changed and written back, so use this only while no program is working on the image.
    std::memcpy(bytes.data() + kAreaOffset + area_offset, value, size);
    WriteFile(image_, bytes);
  }
  // Patches bytes of the record table of the image's store.
  void PatchRecord(int index, std::size_t field, const void* value, std::size_t size) {
    std::string bytes = ReadFile(image_);
    // The records are an array of fixed-size EntryRecord, so a field lies at table start + index *
    // sizeof(EntryRecord) + its offsetof. The caller gives the width in bytes, and it must match
    // the field or the neighbouring field is overwritten too.
    const std::size_t at = static_cast<std::size_t>(kAreaOffset + kRecordTableOffset) +
                           index * sizeof(EntryRecord) + field;
    std::memcpy(bytes.data() + at, value, size);
    WriteFile(image_, bytes);
  }

  std::string home_, image_, password_file_;
  std::unique_ptr<CliRunner> runner_;
};

TEST_F(CliTest, ImportListExportAndRemoveARealFolderTree) {
  ASSERT_EQ(Make().code, 0);
  // The name mixes spaces with characters of two and three UTF-8 bytes, so it has to survive the
  // way into the store and back out to a local file name.
  const std::string spaced = "name with spaces \xC3\x84rger \xC3\xB1 \xE6\x97\xA5\xE6\x9C\xAC.txt";
  Put("src/nested/deeper/deep.txt", "deep\n");
  fs::create_directories(Local("src/nested/empty folder"));
  Put("src/empty", "");
  // 131072 is 2^17 and 1048577 is 2^20 + 1: one file ends exactly on a power of two, the other
  // runs one byte past one.
  Put("src/exact.bin", Pattern(131072, 1));
  Put("src/big.bin", Pattern(1048577, 2));
  Put("src/" + spaced, "spaced\n");

  CliResult r = On({"import", "-r", Local("src"), "/"});
  ASSERT_EQ(r.code, 0) << r.err;

  r = On({"ls", "-l", "/src"});
  ASSERT_EQ(r.code, 0) << r.err;
  // Folders are listed with size 0, and "spaced\n" is 7 bytes. Both sides are sorted because
  // import takes the entries in whatever order the system lists them.
  EXPECT_EQ(KindSizeName(r.out), Sorted({"dir 0 nested", "file 0 empty", "file 131072 exact.bin",
                                         "file 1048577 big.bin", "file 7 " + spaced}));
  r = On({"ls", "/src/nested"});
  EXPECT_EQ(Sorted(Lines(r.out)), Sorted({"deeper/", "empty folder/"}));

  r = On({"tree", "/"});
  ASSERT_EQ(r.code, 0) << r.err;
  EXPECT_EQ(Sorted(Lines(r.out)), Sorted({"/", "  src/", "    nested/", "      deeper/",
                                          "        deep.txt", "      empty folder/", "    empty",
                                          "    exact.bin", "    big.bin", "    " + spaced}));

  fs::create_directories(Local("out1"));
  r = On({"export", "/src/big.bin", "/src/nested", Local("out1")});
  ASSERT_EQ(r.code, 0) << r.err;
  EXPECT_EQ(ReadFile(Local("out1/big.bin")), ReadFile(Local("src/big.bin")));
  EXPECT_TRUE(CompareTrees(Local("out1/nested"), Local("src/nested")).empty());

  r = On({"export-all", Local("out2")});  // made when missing
  ASSERT_EQ(r.code, 0) << r.err;
  const std::vector<std::string> diffs = CompareTrees(Local("out2/src"), Local("src"));
  // gtest evaluates the streamed message only when the check fails, so diffs.front() is not called
  // on an empty vector.
  EXPECT_TRUE(diffs.empty()) << diffs.front();

  r = On({"cat", "/src/exact.bin"});
  ASSERT_EQ(r.code, 0) << r.err;
  // Comparing inside EXPECT_TRUE keeps a mismatch from printing 128 KiB of binary data twice.
  EXPECT_TRUE(r.out == ReadFile(Local("src/exact.bin")));

  // One log line per exported file (2 + 5) and one for cat, all naming the
  // same volume.
  const std::vector<std::string> log = Lines(ReadFile(runner_->LogPath()));
  // The first export writes big.bin and deep.txt, export-all the five files, and cat adds the
  // eighth line. Folders, imports and listings leave no line.
  ASSERT_EQ(log.size(), 8u);
  // The volume is the second tab-separated field. Cutting exactly 42 characters and then looking
  // for them between two tabs also checks that the field has this length.
  const std::string volume = log[0].substr(log[0].find('\t') + 1, 42);
  EXPECT_EQ(volume.rfind("tovek-", 0), 0u);
  for (const std::string& line : log) EXPECT_NE(line.find("\t" + volume + "\t"), std::string::npos);
  // big.bin was exported twice, but to different places. Searching for the out2 path shows that a
  // line names the local file written, so just one line matches.
  EXPECT_EQ(std::count_if(log.begin(), log.end(),
                          [&](const std::string& l) {
                            return l.find(Local("out2/src/big.bin")) != std::string::npos;
                          }),
            1);

  r = On({"df"});
  ASSERT_EQ(r.code, 0) << r.err;
  std::vector<std::string> df = Lines(r.out);
  ASSERT_EQ(df.size(), 5u);
  // "used" is the sum of the file sizes in bytes, 1179661 here, not the space of whole blocks.
  EXPECT_EQ(df[1], "used " + std::to_string(5 + 0 + 131072 + 1048577 + 7));
  // Four folders (src, nested, deeper, empty folder) and five files make 9. The root is not
  // counted, which is why an empty disk shows 0.
  EXPECT_EQ(df[3], "records 9 of 12286");

  r = On({"rm", "-r", "/src/nested"});
  ASSERT_EQ(r.code, 0) << r.err;
  r = On({"ls", "/src"});
  EXPECT_EQ(Sorted(Lines(r.out)), Sorted({"empty", "exact.bin", "big.bin", spaced}));
  df = Lines(On({"df"}).out);
  ASSERT_EQ(df.size(), 5u);
  EXPECT_EQ(df[1], "used " + std::to_string(131072 + 1048577 + 7));
  // Removing nested takes four records with it: nested, deeper, deep.txt and the empty folder, so
  // 9 - 4 = 5. The used bytes drop by the 5 bytes of deep.txt.
  EXPECT_EQ(df[3], "records 5 of 12286");

  r = On({"fsck"});
  EXPECT_EQ(r.code, 0) << r.out;
  EXPECT_EQ(r.out, "sound\n");
}

TEST_F(CliTest, ExportWritesNothingThroughALinkInTheDestination) {
  ASSERT_EQ(Make().code, 0);
  Put("src/docs/a.txt", "a\n");
  ASSERT_EQ(On({"import", "-r", Local("src/docs"), "/"}).code, 0);
  // The destination already holds a link named like the stored folder.
  fs::create_directories(Local("outside"));
  fs::create_directories(Local("out"));
  fs::create_directory_symlink(Local("outside"), Local("out/docs"));

  const CliResult r = On({"export", "/docs", Local("out")});
  EXPECT_EQ(r.code, 0) << r.err;
  // If export followed the link, a.txt would land in "outside". Instead the link is replaced by a
  // real folder of the same name, and the file is written there.
  EXPECT_TRUE(fs::is_empty(Local("outside")));
  EXPECT_FALSE(fs::is_symlink(Local("out/docs")));
  EXPECT_EQ(ReadFile(Local("out/docs/a.txt")), "a\n");
}

TEST_F(CliTest, MvMovesIntoFoldersAndRenamesAndRefusesWithAReason) {
  ASSERT_EQ(Make().code, 0);
  Put("src/A/B/b.txt", "b\n");
  Put("src/A/a.txt", "a\n");
  Put("src/x.txt", "x\n");
  fs::create_directories(Local("src/C"));
  // Importing the three one by one puts them directly into the root in a fixed order. Importing
  // src itself would put them below /src.
  for (const char* top : {"A", "C", "x.txt"}) {
    ASSERT_EQ(On({"import", "-r", Local(std::string("src/") + top), "/"}).code, 0);
  }
  struct Step {
    std::vector<std::string> args;
    int code;
    std::string error;
  };
  // The steps run on one store, each starting from what the one before left, so their order
  // matters: /C/x.txt exists only after the first step, and /C/a.txt is still there after the
  // refused moves because a refusal leaves it in place. The name of 100 characters is the shortest
  // one over the limit of 99.
  const Step steps[] = {
      {{"mv", "/x.txt", "/A/a.txt", "/C"}, 0, ""},      // several into a folder
      {{"mv", "/C/x.txt", "/C/renamed.txt"}, 0, ""},    // rename in place
      {{"mv", "/C/renamed.txt", "/A/B/y.txt"}, 0, ""},  // move and rename
      {{"mv", "/A", "/A/B"}, 1, "into itself or into a folder below it"},
      {{"mv", "/A", "/A/B/new"}, 1, "into itself or into a folder below it"},
      {{"mv", "/A", "/A"}, 1, "into itself"},
      {{"mv", "/", "/C"}, 1, "root folder cannot be moved"},
      {{"mv", "/C/a.txt", "/A/B/b.txt"}, 1, "File exists"},  // never replaces
      {{"mv", "/C/a.txt", "/A/B/y.txt", "/A/B/b.txt"}, 1, "Not a folder"},
      {{"mv", "/C/a.txt", "/"}, 0, ""},
      {{"mv", "/a.txt", "/"}, 0, ""},  // where it is already
      {{"mv", "/a.txt", "/A/B/" + std::string(100, 'n')}, 1, "longer than 99"},
      {{"mv", "/a.txt", "/A/B/"}, 0, ""},  // trailing slash: into
      {{"mv", "/A/B/a.txt", "/no/such"}, 1, "No such file or folder"},
      {{"mv", "/nothing", "/C"}, 1, "No such file or folder"},
  };
  for (const Step& step : steps) {
    const CliResult r = On(step.args);
    EXPECT_EQ(r.code, step.code) << step.args[1] << " -> " << step.args.back() << ": " << r.err;
    // An empty error is found at position 0 of any string, so for the steps that succeed this line
    // checks nothing.
    EXPECT_NE(r.err.find(step.error), std::string::npos) << r.err;
    // The check runs after refused moves as well: a refusal must not leave an entry unlinked from
    // one folder and missing from the other.
    EXPECT_EQ(On({"fsck"}).out, "sound\n") << step.args[1];
  }
  const CliResult r = On({"tree", "/"});
  // Not sorted, on purpose: a moved entry goes to the end of its new folder's list. B had b.txt
  // from the import, then got y.txt, and a.txt last.
  EXPECT_EQ(Lines(r.out), (std::vector<std::string>{"/", "  A/", "    B/", "      b.txt",
                                                    "      y.txt", "      a.txt", "  C/"}));
  // y.txt is the x.txt of the first step after a move, a rename and a move with rename; its bytes
  // stayed with it.
  EXPECT_EQ(On({"cat", "/A/B/y.txt"}).out, "x\n");
}

TEST_F(CliTest, ExportWritesSameNamedEntriesBesideEachOtherAndDashNKeepsLocalFiles) {
  ASSERT_EQ(Make().code, 0);
  Put("src/d/a.txt", "first\n");
  Put("src/d/b.txt", "second\n");
  ASSERT_EQ(On({"import", "-r", Local("src/d"), "/"}).code, 0);
  // Give b.txt the name a.txt on the disk, as another program may have.
  const std::string listed = On({"ls", "-l", "/d"}).out;
  // The name is the last field of a line, so this finds the tab right before it, which is the
  // third tab of the line.
  const std::size_t b_line = listed.find("\tb.txt");
  ASSERT_NE(b_line, std::string::npos) << listed;
  // Searching back from b_line - 1 skips the tab just found and stops at the one before the index.
  // In "file<TAB>7<TAB>4<TAB>b.txt" stoi then starts at "4" and ends at the next tab, giving 4.
  const int b_index = std::stoi(listed.substr(listed.rfind('\t', b_line - 1) + 1));
  const std::u16string a = u"a.txt";
  // The name is the record's first field, in UTF-16. Both names have five characters, so
  // overwriting 10 bytes replaces the name exactly and the rest of the field can stay.
  PatchRecord(b_index, 0, a.data(), a.size() * sizeof(char16_t));
  const std::vector<std::string> names = Lines(On({"ls", "/d"}).out);
  // "a (2).txt" sorts before "a.txt" because a space (0x20) is less than a dot (0x2E).
  ASSERT_EQ(Sorted(names), (std::vector<std::string>{"a (2).txt", "a.txt"}));
  // The first in the folder's order (the system's, at import) keeps the name.
  const bool b_first = b_line < listed.find("\ta.txt");
  const std::string first = b_first ? "second\n" : "first\n";
  const std::string second = b_first ? "first\n" : "second\n";
  EXPECT_EQ(On({"cat", "/d/a (2).txt"}).out, second);

  fs::create_directories(Local("out"));
  CliResult r = On({"export", "/d", Local("out")});
  EXPECT_EQ(r.code, 0) << r.err;
  EXPECT_EQ(ReadFile(Local("out/d/a.txt")), first);
  EXPECT_EQ(ReadFile(Local("out/d/a (2).txt")), second);
  // Two operands of one name from two folders into one: the second goes
  // beside the first, and the command says so.
  Put("src/e/a.txt", "other\n");
  ASSERT_EQ(On({"import", "-r", Local("src/e"), "/"}).code, 0);
  // Files named as operands go straight into out, not into out/d, so the files exported before are
  // not touched and only the two operands compete for the name.
  r = On({"export", "/d/a.txt", "/e/a.txt", Local("out")});
  EXPECT_EQ(r.code, 0) << r.err;
  EXPECT_EQ(ReadFile(Local("out/a.txt")), first);
  EXPECT_EQ(ReadFile(Local("out/a (2).txt")), "other\n");
  EXPECT_NE(r.err.find("written as " + Local("out/a (2).txt")), std::string::npos) << r.err;
  r = On({"export-all", Local("all")});
  EXPECT_EQ(r.code, 0) << r.err;
  // Both commands must settle the doubled name in the same way, or the trees would differ in which
  // file got "(2)".
  EXPECT_TRUE(CompareTrees(Local("all/d"), Local("out/d")).empty());

  // export replaces a local file, as cp does; -n keeps it and says so.
  WriteFile(Local("out/d/a.txt"), "mine\n");
  r = On({"export", "-n", "/d", Local("out")});
  // A file kept because of -n is reported on standard error but does not count as a failure.
  EXPECT_EQ(r.code, 0) << r.err;
  EXPECT_EQ(ReadFile(Local("out/d/a.txt")), "mine\n");
  EXPECT_NE(r.err.find(Local("out/d/a.txt") + ": exists; not replaced (-n)"), std::string::npos)
      << r.err;
  r = On({"export", "/d/a.txt", Local("out/d")});
  EXPECT_EQ(r.code, 0) << r.err;
  EXPECT_EQ(ReadFile(Local("out/d/a.txt")), first);
}

// A stored name of 99 three-byte characters is 297 bytes of UTF-8, more
// than a Linux file name can hold: it is listed, reached and exported by
// its cut local name.
TEST_F(CliTest, NamesLongerThanALocalFileNameAreCutToFit) {
  ASSERT_EQ(Make().code, 0);
  std::string folder, file;
  for (int i = 0; i < 99; ++i) folder += "\xE4\xB8\xAD";
  for (int i = 0; i < 95; ++i) file += "\xE6\x96\x87";
  // 95 three-byte characters and ".txt" make 99 characters, the longest name the store takes, in
  // 289 bytes.
  file += ".txt";
  ASSERT_EQ(On({"mkdir", "/" + folder}).code, 0);
  Put("short.txt", "long-named bytes\n");
  const std::string in_store = "/" + folder + "/" + file;
  // No local file can have the long name, so the file is imported under a short one and gets the
  // long one by mv inside the store.
  ASSERT_EQ(On({"import", Local("short.txt"), "/" + folder}).code, 0);
  ASSERT_EQ(On({"mv", "/" + folder + "/short.txt", in_store}).code, 0);
  // A Linux file name holds 255 bytes, and 85 * 3 = 255 fits exactly. The cut falls between
  // characters, so the name stays valid UTF-8.
  const std::string local_folder = folder.substr(0, 85 * 3);
  // The extension survives the cut: 83 * 3 + 4 = 253 bytes fit, while one more character would
  // make 256.
  const std::string local_file = file.substr(0, 83 * 3) + ".txt";
  EXPECT_EQ(Lines(On({"ls", "/"}).out), std::vector<std::string>{local_folder + "/"});
  EXPECT_EQ(Lines(On({"ls", "/" + local_folder}).out), std::vector<std::string>{local_file});
  EXPECT_EQ(On({"cat", "/" + local_folder + "/" + local_file}).out, "long-named bytes\n");
  CliResult r = On({"export-all", Local("all")});
  EXPECT_EQ(r.code, 0) << r.err;
  EXPECT_EQ(ReadFile(Local("all/" + local_folder + "/" + local_file)), "long-named bytes\n");
}

TEST_F(CliTest, WrongPasswordIsExitThreeAndChangesNothing) {
  ASSERT_EQ(Make().code, 0);
  Put("f.txt", "content");
  fs::create_directories(Local("out"));
  ASSERT_EQ(On({"import", Local("f.txt"), "/"}).code, 0);
  // The full image is kept for a byte comparison, since rm, mkdir and import are among the
  // commands tried.
  const std::string before = ReadFile(image_);
  struct Case {
    std::string password;
    std::vector<std::string> command;
  };
  // The last password has 23 characters, over the 20 a disk can be made with. When opening it is
  // simply a wrong password with exit code 3, not an error of its own kind.
  const Case cases[] = {
      {"Right-Pas", {"ls"}},              // a prefix
      {"Right-Pass!", {"rm", "/f.txt"}},  // longer
      {"right-pass", {"mkdir", "/new"}},  // case
      {"", {"import", Local("f.txt"), "/"}},
      {"Right-Pass-Right-Pass-X", {"export-all", Local("out")}},  // over 20
  };
  for (const Case& c : cases) {
    WriteFile(Local("bad"), c.password + "\n");
    std::vector<std::string> args{"-d", image_, "--password-file", Local("bad")};
    args.insert(args.end(), c.command.begin(), c.command.end());
    CliResult r = runner_->Run(args);
    EXPECT_EQ(r.code, 3) << c.command[0];
    EXPECT_NE(r.err.find("wrong password"), std::string::npos) << r.err;
  }
  EXPECT_TRUE(ReadFile(image_) == before);
  EXPECT_TRUE(fs::is_empty(Local("out")));
  // The log comes into being with the first file exported or shown by cat. The import above
  // succeeded and wrote none, and a refused export-all must not either.
  EXPECT_FALSE(fs::exists(runner_->LogPath()));

  // The right one from standard input; none at all without a terminal.
  CliResult r = runner_->Run({"-d", image_, "--password-file", "-", "ls"}, "Right-Pass\n");
  EXPECT_EQ(r.code, 0) << r.err;
  EXPECT_EQ(r.out, "f.txt\n");
  r = runner_->Run({"-d", image_, "ls"});
  // Having no password to try counts as a disk that cannot be unlocked (3), not as a usage error
  // (2), and the message names the option that would supply one.
  EXPECT_EQ(r.code, 3);
  EXPECT_NE(r.err.find("--password-file"), std::string::npos) << r.err;
}

TEST_F(CliTest, DamagedStoreFailsFsckAndNoCommandCrashes) {
  ASSERT_EQ(Make().code, 0);
  Put("dir/a", "alpha");
  Put("dir/b", "bravo");
  Put("dir/c", "charlie");
  Put("x.txt", "x");
  ASSERT_EQ(On({"import", "-r", Local("dir"), "/"}).code, 0);
  const std::string sound = ReadFile(image_);
  // Folder "dir" is record 2; its files 3, 4, 5 are listed in that order.
  struct Case {
    const char* what;
    int index;
    std::size_t field;
    int64_t value;
    std::size_t size;
  };
  // With the list 3, 4, 5: setting 5's next to 3 makes the walk go round for good. Setting 4's
  // next to 2 makes the folder its own child. Link 20000 exceeds the 12286 records of this disk,
  // and an offset of 2^40 lies far beyond a 16 MiB image.
  const Case cases[] = {
      {"sibling loop", 5, offsetof(EntryRecord, NextSibling), 3, 2},
      {"folder inside itself", 4, offsetof(EntryRecord, NextSibling), 2, 2},
      {"link out of range", 2, offsetof(EntryRecord, FirstChild), 20000, 2},
      {"data past the capacity", 3, offsetof(EntryRecord, DataOffset), int64_t{1} << 40, 8},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    WriteFile(image_, sound);
    // value is an int64_t, but a link field takes only its first 2 bytes. On a little-endian
    // machine these are the low ones: 20000 is 0x4E20 and is stored as 20 4E.
    PatchRecord(c.index, c.field, &c.value, c.size);
    const std::string damaged = ReadFile(image_);
    CliResult r = On({"fsck"});
    EXPECT_EQ(r.code, 1);
    EXPECT_FALSE(r.out.empty());
    // The destination is emptied for each case so that no file of the case before can affect the
    // exports.
    fs::remove_all(Local("out"));
    fs::create_directories(Local("out"));
    const std::vector<std::vector<std::string>> commands = {{"ls", "-l", "/"},
                                                            {"ls", "/dir"},
                                                            {"tree", "/"},
                                                            {"df"},
                                                            {"cat", "/dir/a"},
                                                            {"export", "/dir", Local("out")},
                                                            {"export-all", Local("out")},
                                                            {"mkdir", "/new"},
                                                            {"import", Local("x.txt"), "/"},
                                                            {"rm", "-r", "/dir"}};
    for (const auto& command : commands) {
      r = On(command);
      // A crash shows as a signal. Code 1 is allowed beside 0 because it depends on the damage
      // whether a command can do its work; what is ruled out is dying or another exit code.
      EXPECT_EQ(r.signal, 0) << command[0];
      EXPECT_TRUE(r.code == 0 || r.code == 1) << command[0] << " gave " << r.code;
    }
    // The changing commands refused: the damage is for fsck to show.
    EXPECT_TRUE(ReadFile(image_) == damaged);
  }
}

TEST_F(CliTest, FsckTellsLeaksFromDamageAndRepairReclaimsLeaksOnly) {
  ASSERT_EQ(Make().code, 0);
  Put("dir/a", Pattern(40000, 1));
  Put("dir/b", "bravo");
  ASSERT_EQ(On({"import", "-r", Local("dir"), "/"}).code, 0);
  const std::string sound = ReadFile(image_);
  // What a save cut short leaves: a record and blocks marked in use that no
  // entry reaches, and a FreeBytes that does not match.
  auto leak = [this] {
    const unsigned char taken = 1;
    // Both maps hold one byte for each record or block, so the number is added directly to the
    // map's offset: this marks record 40, and the loop marks blocks 100, 101 and 102.
    PatchArea(kRecordMapOffset + 40, &taken, 1);
    for (int block = 100; block < 103; ++block) PatchArea(kBlockMapOffset + block, &taken, 1);
    const int64_t free_bytes = 12345;
    PatchArea(StoreHeader::kFreeBytesAt, &free_bytes, sizeof free_bytes);
  };
  leak();
  const std::string leaky = ReadFile(image_);
  CliResult r = On({"fsck"});
  // Leaks waste room but endanger no entry, so fsck reports them and still exits 0.
  EXPECT_EQ(r.code, 0) << r.out;
  const std::vector<std::string> expected{
      "leak: record 40: taken but not reachable from the root, and holds nothing to recover",
      "leak: store: blocks 100 to 102 marked in use but no file owns them"};
  std::vector<std::string> lines = Lines(r.out);
  // One line for the record, one for the three blocks joined into a range, and one for the free
  // bytes.
  ASSERT_EQ(lines.size(), 3u) << r.out;
  EXPECT_EQ(std::vector<std::string>(lines.begin(), lines.begin() + 2), expected);
  EXPECT_EQ(lines[2].rfind("leak: store: free bytes recorded as 12345, ", 0), 0u) << lines[2];
  EXPECT_NE(r.err.find("--repair"), std::string::npos);
  EXPECT_TRUE(ReadFile(image_) == leaky) << "fsck alone changes nothing";

  // A store with leaks only is sound enough to change.
  r = On({"mkdir", "/new"});
  EXPECT_EQ(r.code, 0) << r.err;
  r = On({"fsck", "--repair"});
  EXPECT_EQ(r.code, 0) << r.err;
  // The counts are still 1 and 3 after the mkdir above: an ordinary save neither reclaims the
  // leaked items nor takes them for its new folder.
  EXPECT_EQ(Lines(r.out).back(), "reclaimed 1 record(s) and 3 block(s)");
  r = On({"fsck"});
  EXPECT_EQ(r.out, "sound\n");
  r = On({"cat", "/dir/a"});
  EXPECT_TRUE(r.out == Pattern(40000, 1));

  // With damage beside the leaks, nothing is repaired.
  WriteFile(image_, sound);
  leak();
  const int16_t out_of_range = 20000;
  // Record 2 is "dir". Its files are reached only through this link, so with it broken live files
  // would look like leaks, and reclaiming on that evidence would lose them.
  PatchRecord(2, offsetof(EntryRecord, FirstChild), &out_of_range, sizeof out_of_range);
  const std::string damaged = ReadFile(image_);
  r = On({"fsck"});
  EXPECT_EQ(r.code, 1);
  EXPECT_NE(r.out.find("record 2: its first-child link 20000 is out of range"), std::string::npos)
      << r.out;
  r = On({"fsck", "--repair"});
  EXPECT_EQ(r.code, 1);
  EXPECT_NE(r.err.find("nothing was changed"), std::string::npos) << r.err;
  EXPECT_TRUE(ReadFile(image_) == damaged);
}

TEST_F(CliTest, FsckListsLostEntriesAndRepairBringsThemBackWithTheirBytes) {
  ASSERT_EQ(Make().code, 0);
  Put("dir/a", Pattern(40000, 1));
  Put("dir/b", "bravo");
  Put("x.txt", "x");
  ASSERT_EQ(On({"import", "-r", Local("dir"), "/"}).code, 0);
  ASSERT_EQ(On({"import", Local("x.txt"), "/"}).code, 0);
  // Folder "dir" (record 2, with a and b) reachable from nowhere: the root
  // lists x.txt (record 5) only, as a cut in the middle of a move leaves it.
  const int16_t x_txt = 5;
  // The import order gives dir record 2, its two files 3 and 4, and x.txt 5. Pointing the root
  // straight at 5 skips record 2 while the folder's own list stays whole.
  PatchRecord(kRootIndex, offsetof(EntryRecord, FirstChild), &x_txt, sizeof x_txt);
  const std::string lost = ReadFile(image_);
  CliResult r = On({"fsck"});
  EXPECT_EQ(r.code, 0) << r.out;
  const std::string lost_lines = r.out;
  // Three records are lost but only the top one gets a line; the two files are counted as entries
  // below it.
  EXPECT_EQ(r.out,
            "lost: record 2: the folder \"dir\" with 2 entries below it is not reachable from the "
            "root; repair puts it in Recovered\n");
  EXPECT_NE(r.err.find("fsck --repair brings them back"), std::string::npos) << r.err;
  EXPECT_TRUE(ReadFile(image_) == lost) << "fsck alone changes nothing";

  r = On({"fsck", "--repair"});
  EXPECT_EQ(r.code, 0) << r.err;
  // The folder comes back as one entry with its contents still linked. Nothing is reclaimed: the
  // lost records and blocks belong to files again.
  EXPECT_EQ(Lines(r.out), (std::vector<std::string>{Lines(lost_lines).front(),
                                                    "recovered 1 entry into /Recovered",
                                                    "reclaimed 0 record(s) and 0 block(s)"}));
  EXPECT_EQ(On({"fsck"}).out, "sound\n");
  // The Recovered folder is made by the repair and added at the end of the root's list.
  EXPECT_EQ(On({"ls", "/"}).out, "x.txt\nRecovered/\n");
  EXPECT_TRUE(On({"cat", "/Recovered/dir/a"}).out == Pattern(40000, 1));
  EXPECT_EQ(On({"cat", "/Recovered/dir/b"}).out, "bravo");
}

// A move that a save cut short: x.txt ends both A's list and B's, marked
// with B, its Parent still A.  fsck names it apart from leaks and damage and
// exits 0, the tool shows x.txt in B only, and --repair writes that.
TEST_F(CliTest, FsckNamesAMoveCutShortAndRepairWritesIt) {
  ASSERT_EQ(Make().code, 0);
  ASSERT_EQ(On({"mkdir", "/A", "/B"}).code, 0);
  Put("x.txt", "xray");
  ASSERT_EQ(On({"import", Local("x.txt"), "/A"}).code, 0);
  // Records are given out in order: A is 2, B is 3 and x.txt is 4.
  const int16_t x = 4;
  const int16_t b = 3;
  PatchRecord(b, offsetof(EntryRecord, FirstChild), &x, sizeof x);
  // Reserved2 of the moved record holds the index of the folder it is moving to. Together with
  // x.txt being in both lists, this tells an unfinished move from a damaged link.
  PatchRecord(x, offsetof(EntryRecord, Reserved2), &b, sizeof b);
  const std::string cut = ReadFile(image_);
  CliResult r = On({"fsck"});
  EXPECT_EQ(r.code, 0) << r.out << r.err;
  EXPECT_EQ(r.out, "move: record 4: a move into folder 3 was cut short; it is finished there\n");
  EXPECT_NE(r.err.find("--repair"), std::string::npos) << r.err;
  EXPECT_TRUE(ReadFile(image_) == cut) << "fsck alone changes nothing";
  // These listings come before the repair: the tool already treats the move as done when it reads
  // the store, although the image still holds both links.
  EXPECT_EQ(On({"ls", "/A"}).out, "");
  EXPECT_EQ(On({"ls", "/B"}).out, "x.txt\n");
  r = On({"fsck", "--repair"});
  EXPECT_EQ(r.code, 0) << r.err;
  EXPECT_EQ(On({"fsck"}).out, "sound\n");
  EXPECT_EQ(On({"cat", "/B/x.txt"}).out, "xray");
  EXPECT_EQ(On({"ls", "/A"}).out, "");
}

TEST_F(CliTest, ADiskInUseByAnotherProgramIsExitThree) {
  ASSERT_EQ(Make().code, 0);
  const std::string in_use = std::string(": ") + kDiskInUseText + "\n";
  struct Case {
    const char* what;
    HoldMode held;
    std::vector<std::string> command;
    int code;
  };
  // Commands that write, including the two fsck options that do, need the disk to themselves and
  // fail beside any hold. Reading, and verifying contents, fails only beside a writer.
  const Case cases[] = {
      {"second writer", HoldMode::kExclusive, {"mkdir", "/second"}, 3},
      {"reader beside a writer", HoldMode::kExclusive, {"ls"}, 3},
      {"repair beside a writer", HoldMode::kExclusive, {"fsck", "--repair"}, 3},
      {"writer beside a reader", HoldMode::kShared, {"rm", "-r", "/first"}, 3},
      {"checksums added beside a reader", HoldMode::kShared, {"fsck", "--add-checksums"}, 3},
      {"contents verified beside a reader", HoldMode::kShared, {"fsck", "--verify-data"}, 0},
      {"reader beside a reader", HoldMode::kShared, {"ls"}, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // The test process itself plays the other program. The hold lasts for one pass of the loop, so
    // the next case can take the image anew and the commands after the loop find it free.
    std::unique_ptr<DiskHold> hold;
    ASSERT_EQ(DiskHold::Take(image_, c.held, &hold), 0);
    const std::string before = ReadFile(image_);
    CliResult r = On(c.command);
    EXPECT_EQ(r.code, c.code) << r.err;
    if (c.code == 3) {
      // The message has to end with the in-use text. The size is tested first because on a shorter
      // output the unsigned subtraction would wrap round.
      EXPECT_TRUE(r.err.size() >= in_use.size() &&
                  r.err.compare(r.err.size() - in_use.size(), in_use.size(), in_use) == 0)
          << r.err;
      EXPECT_TRUE(ReadFile(image_) == before);
    }
    if (c.held == HoldMode::kExclusive && std::string(c.what) == "second writer") {
      // The first writer goes on working while the second is kept out.
      StoreEngine first(hold->env());
      ASSERT_TRUE(first.MountStore(image_, kAreaOffset, 0).ok());
      ASSERT_TRUE(first.AddFolder(kRootIndex, "first").ok());
      ASSERT_TRUE(first.SaveStore().ok());
    }
  }
  CliResult r = On({"mkdir", "/after"});
  EXPECT_EQ(r.code, 0) << r.err;
  r = On({"ls"});
  // "first" is there although a later case tried to remove it, and "second" is missing: only the
  // holder's change and the one made after the loop reached the disk.
  EXPECT_EQ(r.out, "first/\nafter/\n");
}

// A stored size is outside input: negative, huge, or running past the data
// area, it is an error for every command that reads or adds sizes, never a
// silent success or a wrapped sum.
TEST_F(CliTest, ImpossibleSizesAreErrorsForCatExportAndDf) {
  ASSERT_EQ(Make().code, 0);
  Put("dir/a", "alpha");
  Put("dir/b", "bravo");
  ASSERT_EQ(On({"import", "-r", Local("dir"), "/"}).code, 0);
  // The record index of /dir/a: "file<TAB>5<TAB>INDEX<TAB>a".
  int a = 0;
  for (const std::string& line : Lines(On({"ls", "-l", "/dir/a"}).out)) {
    // "file" ends at position 4 with a tab, so searching from 5 finds the tab after the size. In
    // "file<TAB>5<TAB>3<TAB>a" that is position 6, and stoi reads 3.
    a = std::stoi(line.substr(line.find('\t', 5) + 1));
  }
  // Record 2 is the folder, so its files come after it. This also stops the test if ls gave no
  // line and a is still 0, before a wrong record is patched.
  ASSERT_GT(a, 2);
  const std::string sound = ReadFile(image_);
  struct Case {
    const char* what;
    int64_t size;
  };
  // The three take different ways to go wrong: a negative size passes a check for "too large"
  // alone, the largest int64 overflows as soon as b's 5 bytes are added, and 2^40 adds up without
  // overflow but does not fit the disk.
  const Case cases[] = {
      {"negative", -5},
      {"largest int64", INT64_MAX},
      {"past the data area", int64_t{1} << 40},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    WriteFile(image_, sound);
    PatchRecord(a, offsetof(EntryRecord, Size), &c.size, sizeof c.size);

    CliResult r = On({"cat", "/dir/a"});
    EXPECT_EQ(r.code, 1);
    // The size is checked before any output, so cat does not write part of a file and then fail.
    EXPECT_TRUE(r.out.empty());
    EXPECT_NE(r.err.find("/dir/a: its stored size"), std::string::npos) << r.err;

    r = On({"df"});
    EXPECT_EQ(r.code, 1);
    EXPECT_NE(r.err.find("record " + std::to_string(a) + ": its stored size"), std::string::npos)
        << r.err;
    // df still prints its figures, leaving out the impossible size: "bravo" alone gives 5.
    EXPECT_NE(r.out.find("used 5\n"), std::string::npos) << "only b counts: " << r.out;

    fs::remove_all(Local("out"));
    fs::create_directories(Local("out"));
    r = On({"export", "/dir", Local("out")});
    EXPECT_EQ(r.code, 1);
    EXPECT_NE(r.err.find("/dir/a"), std::string::npos) << r.err;
    // One bad file makes the export exit 1 but does not keep its neighbour from being written.
    EXPECT_EQ(ReadFile(Local("out/dir/b")), "bravo");
    EXPECT_EQ(On({"export-all", Local("all")}).code, 1);
  }
}

TEST_F(CliTest, UsageErrorsAreExitTwo) {
  ASSERT_EQ(Make().code, 0);
  struct Case {
    std::vector<std::string> args;
    int code;
  };
  // In order: no command, an unknown one, ls without a disk, -d without a value, an unknown option
  // before and one after the command, cat without a path, import with a single operand, mkdisk
  // without a size, and a size with an unknown unit.
  const Case cases[] = {
      {{}, 2},
      {{"frobnicate"}, 2},
      {{"ls"}, 2},
      {{"-d"}, 2},
      {{"--bogus", "ls"}, 2},
      {{"-d", image_, "--password-file", password_file_, "ls", "-x"}, 2},
      {{"-d", image_, "--password-file", password_file_, "cat"}, 2},
      {{"-d", image_, "--password-file", password_file_, "import", "/"}, 2},
      {{"--password-file", password_file_, "mkdisk", Local("new.img")}, 2},
      {{"--password-file", password_file_, "mkdisk", Local("new.img"), "--size", "12Q"}, 2},
  };
  for (const Case& c : cases) {
    CliResult r = runner_->Run(c.args);
    EXPECT_EQ(r.code, c.code) << (c.args.empty() ? "(none)" : c.args.back());
    EXPECT_FALSE(r.err.empty());
  }
  // Both mkdisk calls named this path, so a usage error has to be found before the image is
  // created.
  EXPECT_FALSE(fs::exists(Local("new.img")));
  CliResult help = runner_->Run({"--help"});
  EXPECT_EQ(help.code, 0);
  EXPECT_NE(help.out.find("Exit codes: 0 done, 1 some item failed"), std::string::npos);
  EXPECT_NE(help.out.find("3 cannot open or unlock"), std::string::npos);
}

TEST_F(CliTest, MkdiskRefusesWithoutLeavingAnything) {
  WriteFile(image_, "keep me");
  struct Case {
    const char* what;
    std::string path;
    std::vector<std::string> extra;
    std::string password;
  };
  const std::string fresh = Local("fresh.img");
  // These command lines are well formed, so the refusals exit 1, not 2. 1000 is not a multiple of
  // 512, an area at 4096 would run over the descriptor at 24576, and the long password has 21
  // letters where 20 are allowed.
  const Case cases[] = {
      {"existing file", image_, {"--size", "16M"}, "Right-Pass"},
      {"offset off a sector", fresh, {"--size", "16M", "--area-offset", "1000"}, "Right-Pass"},
      {"offset over the descriptor",
       fresh,
       {"--size", "16M", "--area-offset", "4096"},
       "Right-Pass"},
      {"image too small", fresh, {"--size", "4M"}, "Right-Pass"},
      {"password over 20 units", fresh, {"--size", "16M"}, "abcdefghijklmnopqrstu"},
      {"empty password", fresh, {"--size", "16M"}, ""},
  };
  for (const Case& c : cases) {
    WriteFile(Local("pw2"), c.password + "\n");
    std::vector<std::string> args{"--password-file", Local("pw2"), "mkdisk", c.path};
    args.insert(args.end(), c.extra.begin(), c.extra.end());
    CliResult r = runner_->Run(args);
    EXPECT_EQ(r.code, 1) << c.what;
    EXPECT_NE(r.err.find("tovek-cli: mkdisk: " + c.path + ": "), std::string::npos) << r.err;
    // Each refused case must leave no half-made image behind, and the next one relies on the path
    // being free.
    EXPECT_FALSE(fs::exists(fresh)) << c.what;
  }
  EXPECT_EQ(ReadFile(image_), "keep me");
}

TEST_F(CliTest, AnAreaOffsetOffTheChunkGridWorks) {
  // The offset, 1049088, is a multiple of 512 but not of any larger power of two. It also differs
  // from kAreaOffset, so the patch helpers must not be used on this disk.
  const int64_t offset = 1024 * 1024 + 512;
  ASSERT_EQ(Make({"--area-offset", std::to_string(offset), "--label", "Odd"}).code, 0);
  // 200000 bytes end in the middle of a sector, while 131072 is a whole number of them.
  Put("in/one.bin", Pattern(200000, 7));
  Put("in/two.bin", Pattern(131072, 8));
  ASSERT_EQ(On({"import", Local("in/one.bin"), Local("in/two.bin"), "/"}).code, 0);
  fs::create_directories(Local("out"));
  ASSERT_EQ(On({"export-all", Local("out")}).code, 0);
  EXPECT_TRUE(CompareTrees(Local("out"), Local("in")).empty());
  EXPECT_EQ(On({"fsck"}).code, 0);
  // Before the area only the descriptor's 512 bytes are written.
  const std::string bytes = ReadFile(image_);
  for (int64_t i = 0; i < offset; ++i) {
    // The descriptor covers bytes 24576 to 25087; the rest up to the area must still be zero.
    if (i >= 24576 && i < 24576 + 512) continue;
    // ASSERT stops at the first byte that is wrong; EXPECT could report more than a million of
    // them.
    ASSERT_EQ(bytes[static_cast<std::size_t>(i)], 0) << "byte " << i;
  }
}

TEST_F(CliTest, RegisteredDisksAreListedAndOpenedByLetter) {
  ASSERT_EQ(Make({"--label", "Mine"}).code, 0);
  fs::create_directories(fs::path(runner_->DisksFile()).parent_path());
  // The file lists one image path to a line. The second image does not exist, which gives a
  // message on standard error but neither a line in the list nor a failing exit code.
  WriteFile(runner_->DisksFile(), image_ + "\n" + Local("gone.img") + "\n");
  CliResult r = runner_->Run({"disks"});
  EXPECT_EQ(r.code, 0);
  EXPECT_EQ(r.out, "(H:) disk.img 16 MiB [Mine]\n");
  EXPECT_NE(r.err.find("gone.img"), std::string::npos);
  r = runner_->Run({"-d", "H:", "--password-file", password_file_, "mkdir", "/by-letter"});
  EXPECT_EQ(r.code, 0) << r.err;
  // The folder was made through the letter and is read back through the path, so both lead to the
  // same disk.
  EXPECT_EQ(On({"ls"}).out, "by-letter/\n");
  // The remaining cases cannot open a disk at all and exit 3: a letter with no disk behind it, a
  // path that does not exist, and 1 MiB of zeros, which has no descriptor.
  r = runner_->Run({"-d", "K:", "--password-file", password_file_, "ls"});
  EXPECT_EQ(r.code, 3);
  r = runner_->Run({"-d", Local("gone.img"), "--password-file", password_file_, "ls"});
  EXPECT_EQ(r.code, 3);
  WriteFile(Local("plain.img"), std::string(1 << 20, '\0'));
  r = runner_->Run({"-d", Local("plain.img"), "--password-file", password_file_, "ls"});
  EXPECT_EQ(r.code, 3);
  EXPECT_NE(r.err.find("not a Tovek disk"), std::string::npos) << r.err;
}

TEST_F(CliTest, FailedItemsAreReportedAndTheOthersDone) {
  ASSERT_EQ(Make().code, 0);
  Put("good.txt", "good");
  Put("folder/inside.txt", "in");
  // 100 bytes are fine for a local file name but one character over what the store takes, so the
  // file can be created here and is refused only at import.
  Put(std::string(100, 'n'), "long name");
  fs::create_directories(Local("out"));
  struct Case {
    std::vector<std::string> args;
    std::string error;
  };
  // The cases build on each other: the first stores good.txt although its other operand is
  // missing, and later ones need it there to collide with or to be misused as a folder. For
  // export-all the parent folder is missing too; a destination missing by itself would be created.
  const Case cases[] = {
      {{"import", Local("missing.txt"), Local("good.txt"), "/"},
       "tovek-cli: import: " + Local("missing.txt") + ": No such file or directory"},
      {{"import", Local("folder"), "/"}, "is a folder (use -r)"},
      {{"import", Local("good.txt"), "/"}, "exists already"},
      {{"import", Local(std::string(100, 'n')), "/"}, "cannot be stored"},
      {{"mkdir", "/good.txt"}, "tovek-cli: mkdir: /good.txt: File exists"},
      {{"mkdir", "/no/such"}, "No such file or folder"},
      {{"rm", "/"}, "root folder"},
      {{"export", "/good.txt", Local("nowhere")}, "not an existing folder"},
      {{"export-all", Local("no/such/place")}, "not an existing folder"},
      {{"cat", "/"}, "Is a folder"},
      {{"ls", "/good.txt/x"}, "Not a folder"},
  };
  for (const Case& c : cases) {
    CliResult r = On(c.args);
    EXPECT_EQ(r.code, 1) << c.args[0] << ": " << r.err;
    EXPECT_NE(r.err.find(c.error), std::string::npos) << r.err;
  }
  CliResult r = On({"ls", "-l", "/"});
  // Only the good operand of the first case was stored; the refused commands left no entry behind.
  EXPECT_EQ(KindSizeName(r.out), Sorted({"file 4 good.txt"}));
  EXPECT_EQ(On({"fsck"}).code, 0);
}

TEST_F(CliTest, ImportOverATakenNameRefusesReplacesOrKeepsBoth) {
  ASSERT_EQ(Make().code, 0);
  Put("v1/report.txt", "old");
  Put("v1/photos/a.jpg", "aaa");
  Put("v2/report.txt", "new version");
  Put("v2/photos/b.jpg", "bbbb");
  Put("v3/report.txt", "third");
  ASSERT_EQ(On({"import", "-r", Local("v1/report.txt"), Local("v1/photos"), "/"}).code, 0);
  struct Step {
    std::vector<std::string> args;
    int code;
    std::string err;  // a part of standard error, or "" for none
  };
  // The order matters: the first import needs the old report.txt in the way, the --keep-both step
  // needs the name still taken after the replacement, and the last one shows that replacing a
  // folder without -r is refused even though the name is taken by a folder as well.
  const Step steps[] = {
      {{"import", Local("v2/report.txt"), "/"}, 1, "exists already"},
      {{"import", "--replace", "--keep-both", Local("v2/report.txt"), "/"}, 2, "exclude"},
      {{"import", "--replace", Local("v2/report.txt"), "/"}, 0, ""},
      {{"import", Local("v3/report.txt"), "--keep-both", "/"}, 0, "stored as \"report (2).txt\""},
      {{"import", "-r", "--replace", Local("v2/photos"), "/"}, 0, ""},
      {{"import", "--replace", Local("v2/photos"), "/"}, 1, "use -r"},
  };
  for (const Step& step : steps) {
    CliResult r = On(step.args);
    EXPECT_EQ(r.code, step.code) << step.args[1] << ": " << r.err;
    if (step.err.empty()) {
      // Stricter than a search for a part of the text: a replacement that succeeds must print
      // nothing on standard error.
      EXPECT_EQ(r.err, "");
    } else {
      EXPECT_NE(r.err.find(step.err), std::string::npos) << r.err;
    }
  }
  // "new version" is 11 bytes and "third" is 5. The number goes before the extension, so the
  // second report remains a .txt file.
  EXPECT_EQ(KindSizeName(On({"ls", "-l", "/"}).out),
            Sorted({"file 11 report.txt", "dir 0 photos", "file 5 report (2).txt"}));
  EXPECT_EQ(On({"cat", "/report.txt"}).out, "new version");
  EXPECT_EQ(On({"cat", "/report (2).txt"}).out, "third");
  // --replace swaps the whole folder instead of merging: a.jpg from v1 is gone. The refused last
  // step left b.jpg in place.
  EXPECT_EQ(Lines(On({"ls", "/photos"}).out), (std::vector<std::string>{"b.jpg"}));
  // Nothing of the replaced entries is left behind, not even as a leak.
  CliResult fsck = On({"fsck"});
  EXPECT_EQ(fsck.code, 0) << fsck.out << fsck.err;
  EXPECT_EQ(fsck.out.find("leak"), std::string::npos) << fsck.out;
}

TEST_F(CliTest, AFileLargerThanTheFreeRoomLeavesTheStoreAsItWas) {
  ASSERT_EQ(Make().code, 0);
  // 12 MiB is less than the 15 MiB of the image behind the area's start, yet it does not fit: not
  // all of the area is room for file data.
  Put("huge.bin", std::string(12 * 1024 * 1024, 'h'));
  CliResult r = On({"import", Local("huge.bin"), "/"});
  EXPECT_EQ(r.code, 1);
  EXPECT_NE(r.err.find("huge.bin"), std::string::npos);
  EXPECT_EQ(On({"ls"}).out, "");
  std::vector<std::string> df = Lines(On({"df"}).out);
  ASSERT_EQ(df.size(), 5u);
  EXPECT_EQ(df[1], "used 0");
  // The failed import must give back its record as well as its bytes, so the counts are those of a
  // new disk.
  EXPECT_EQ(df[3], "records 0 of 12286");
}

}  // namespace
}  // namespace tovek
