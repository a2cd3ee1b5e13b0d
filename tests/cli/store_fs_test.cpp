// The mount's file system without FUSE: names, the errors a program sees,
// files written in pieces, contents brought in at close, the order of a
// folder kept when a file is rewritten, blocks not handed out again before
// a save, and when saves fall due.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <linux/fs.h>

#include <filesystem>

#include "CliRunner.h"
#include "cli/mount/StoreFs.h"
#include "platform/TestEnv.h"
#include "store/StoreFormatter.h"

namespace tovek {
namespace {

namespace fs = std::filesystem;
constexpr int64_t kMiB = 1024 * 1024;
using Names = std::vector<std::string>;

// Every test starts with a freshly formatted drive in env_, an engine mounted on it and a StoreFs
// built over that engine. Tests act through fs_ as programs would, look into engine_ to see what
// has reached the store, and mount a second engine on env_ to see what a save has put on the disk.
class StoreFsTest : public ::testing::Test {
 protected:
  void SetUp() override { Start(false); }
  void TearDown() override {
    // The file system goes first, while its temporary folder and problems_, which its callback
    // appends to, still exist.
    fs_.reset();
    fs::remove_all(temp_);
  }
  // A test may call this again for a new, empty drive with other options. The old StoreFs is
  // dropped first because it was built on the engine that is replaced below. The temporary folder
  // is made once and kept across calls, so TearDown has a single folder to remove.
  void Start(bool read_only, int64_t drive = 8 * kMiB) {
    fs_.reset();
    if (temp_.empty()) temp_ = MakeTempDir("tovek-storefs");
    env_.AddDrive("/d", drive);
    ASSERT_EQ(FormatArea(&env_, "/d", FormatOptions{}), 0);
    engine_ = std::make_unique<StoreEngine>(&env_);
    ASSERT_EQ(engine_->MountStore("/d", 0, 0), kDone);
    StoreFsOptions options;
    options.read_only = read_only;
    options.temp_folder = temp_;
    // A fixed time, so that a test can expect exactly this value back from GetAttr.
    options.mtime = 1700000000;
    options.on_problem = [this](const std::string& m) { problems_.push_back(m); };
    fs_ = std::make_unique<StoreFs>(*engine_, options);
  }
  // Creates path with bytes, written in one piece, and closes it.
  int Put(const std::string& path, const std::string& bytes) {
    uint64_t fh = 0;
    if (int rc = fs_->Create(path, &fh); rc != 0) return rc;
    const int written = fs_->Write(fh, bytes.data(), bytes.size(), 0);
    // Flush is where a close reports that the contents could not be brought in, so its result is
    // kept. Release follows whatever happened, so no handle stays open, and a failed write is
    // returned ahead of a failed flush.
    const int flushed = fs_->Flush(fh);
    fs_->Release(fh);
    if (written < 0) return written;
    return flushed;
  }
  // Reads through the mount until a read gives 0 or an error, taking the next offset from what has
  // been gathered so far. A file that cannot be opened gives a marker text, so a comparison with
  // the expected contents fails with a readable message.
  std::string Get(const std::string& path) {
    uint64_t fh = 0;
    if (fs_->Open(path, O_RDONLY, &fh) != 0) return "<cannot open>";
    std::string out;
    char piece[65536];
    for (int n; (n = fs_->Read(fh, piece, sizeof piece, static_cast<off_t>(out.size()))) > 0;) {
      out.append(piece, static_cast<std::size_t>(n));
    }
    fs_->Release(fh);
    return out;
  }
  // Folders get a trailing slash, so one comparison checks names, kinds and order together.
  Names List(const std::string& path) {
    std::vector<std::pair<std::string, bool>> entries;
    EXPECT_EQ(fs_->ReadDir(path, &entries), 0) << path;
    Names names;
    for (const auto& [name, folder] : entries) names.push_back(name + (folder ? "/" : ""));
    return names;
  }
  // Empty when the store is consistent. Comparing the text with "" makes a failing test print what
  // CheckStore found.
  std::string Problems() {
    std::string text;
    for (const StoreProblem& p : engine_->CheckStore()) text += p.what + "\n";
    return text;
  }

  TestEnv env_;
  std::unique_ptr<StoreEngine> engine_;
  std::unique_ptr<StoreFs> fs_;
  std::string temp_;
  std::vector<std::string> problems_;
};

TEST_F(StoreFsTest, SameNamedEntriesAreListedAndReachedAsExportNamesThem) {
  ASSERT_EQ(fs_->Mkdir("/d"), 0);
  ASSERT_EQ(Put("/d/a.txt", "one"), 0);
  ASSERT_EQ(Put("/d/b.txt", "two"), 0);
  // b.txt renamed to a.txt behind the mount's back, as another tool may.
  const int b = engine_->Children(engine_->Children(kRootIndex)[0])[1];
  // The engine now holds two entries called a.txt in one folder, a state the mount has to give
  // distinct paths to.
  ASSERT_EQ(engine_->RenameEntry(b, "a.txt"), kDone);
  ASSERT_EQ(fs_->SaveNow(), 0);
  StoreFsOptions options;
  options.temp_folder = temp_;
  // A new StoreFs over the same engine has to work out its names from the stored entries, not from
  // what the earlier one was told.
  fs_ = std::make_unique<StoreFs>(*engine_, options);
  // The first entry in folder order keeps its plain name and the second gets its number before the
  // extension.
  EXPECT_EQ(List("/d"), (Names{"a.txt", "a (2).txt"}));
  EXPECT_EQ(Get("/d/a.txt"), "one");
  EXPECT_EQ(Get("/d/a (2).txt"), "two");
  struct stat st {};
  ASSERT_EQ(fs_->GetAttr("/d/a (2).txt", &st), 0);
  EXPECT_EQ(st.st_size, 3);
  // Removing the first makes the second the only a.txt.
  ASSERT_EQ(fs_->Unlink("/d/a.txt"), 0);
  // The number belongs to the listing, not to the stored entry: with the clash gone, the remaining
  // file is a.txt again and still holds "two".
  EXPECT_EQ(List("/d"), (Names{"a.txt"}));
  EXPECT_EQ(Get("/d/a.txt"), "two");
}

TEST_F(StoreFsTest, ProgramsGetTheErrnoOfWhatTheStoreCannotDo) {
  ASSERT_EQ(fs_->Mkdir("/A"), 0);
  ASSERT_EQ(fs_->Mkdir("/A/B"), 0);
  ASSERT_EQ(Put("/A/f", "x"), 0);
  uint64_t fh = 0;
  // The calls run in table order on the same small tree, and each is expected to fail. The
  // listings after the loop show that no refused call left anything behind or took anything away.
  struct Case { const char* what; std::function<int()> call; int rc; };
  const Case cases[] = {
      {"name of 100 units", [&] { return fs_->Create("/" + std::string(100, 'n'), &fh); }, -ENAMETOOLONG},
      {"folder name of 100 units", [&] { return fs_->Mkdir("/" + std::string(100, 'n')); }, -ENAMETOOLONG},
      {"a backslash", [&] { return fs_->Create("/a\\b", &fh); }, -EINVAL},
      {"not UTF-8", [&] { return fs_->Mkdir("/\xff"); }, -EINVAL},
      {"no such folder", [&] { return fs_->Create("/none/f", &fh); }, -ENOENT},
      {"below a file", [&] { return fs_->Create("/A/f/g", &fh); }, -ENOTDIR},
      {"existing folder", [&] { return fs_->Mkdir("/A/B"); }, -EEXIST},
      {"existing file", [&] { return fs_->Create("/A/f", &fh); }, -EEXIST},
      {"rmdir of a folder with entries", [&] { return fs_->Rmdir("/A"); }, -ENOTEMPTY},
      {"rmdir of a file", [&] { return fs_->Rmdir("/A/f"); }, -ENOTDIR},
      {"rmdir of the root", [&] { return fs_->Rmdir("/"); }, -EBUSY},
      {"unlink of a folder", [&] { return fs_->Unlink("/A/B"); }, -EISDIR},
      {"unlink of nothing", [&] { return fs_->Unlink("/A/g"); }, -ENOENT},
      {"folder into itself", [&] { return fs_->Rename("/A", "/A/B/A", 0); }, -EINVAL},
      {"folder onto its own subfolder", [&] { return fs_->Rename("/A", "/A/B", 0); }, -EINVAL},
      {"folder over a file", [&] { return fs_->Rename("/A/B", "/A/f", 0); }, -ENOTDIR},
      {"file over a folder", [&] { return fs_->Rename("/A/f", "/A/B", 0); }, -EISDIR},
      {"no replace", [&] { return fs_->Rename("/A/B", "/A", RENAME_NOREPLACE); }, -EEXIST},
      {"exchange", [&] { return fs_->Rename("/A/B", "/A/f", RENAME_EXCHANGE); }, -EINVAL},
      {"open a folder", [&] { return fs_->Open("/A", O_RDONLY, &fh); }, -EISDIR},
  };
  for (const Case& c : cases) EXPECT_EQ(c.call(), c.rc) << c.what;
  EXPECT_EQ(List("/"), (Names{"A/"}));
  EXPECT_EQ(List("/A"), (Names{"B/", "f"}));
  EXPECT_EQ(Problems(), "");
}

TEST_F(StoreFsTest, AWriteThatCannotFitIsNoSpaceAndTheFileStaysAsItWas) {
  // 8 MiB drive: 4 MiB of metadata, 128 blocks of contents.
  ASSERT_EQ(Put("/big", std::string(3 * kMiB, 'b')), 0);
  uint64_t fh = 0;
  ASSERT_EQ(fs_->Open("/big", O_WRONLY, &fh), 0);
  const std::string piece(64 * 1024, 'c');
  // The rewritten file needs a run of its own beside the old one.
  EXPECT_EQ(fs_->Write(fh, piece.data(), piece.size(), 2 * kMiB), static_cast<int>(piece.size()));
  // Blocks are 32 KiB, so the stored 3 MiB take 96 of 128 and leave 32. This piece would end at 3
  // MiB + 64 KiB, 98 blocks, and is refused at the write. The piece before it ended at 2 MiB + 64
  // KiB, within the size the file already had, and was accepted.
  EXPECT_EQ(fs_->Write(fh, piece.data(), piece.size(), 3 * kMiB), -ENOSPC);
  EXPECT_EQ(fs_->TruncateOpen(fh, 3 * kMiB + 1), -ENOSPC);
  EXPECT_EQ(fs_->Flush(fh), -ENOSPC);  // 3 MiB beside 3 MiB does not fit either
  fs_->Release(fh);
  // Compared inside EXPECT_TRUE so that a failure does not print megabytes of text.
  EXPECT_TRUE(Get("/big") == std::string(3 * kMiB, 'b'));
  EXPECT_EQ(Problems(), "");
}

TEST_F(StoreFsTest, MoreThanTheStoreHoldsIsNoSpace) {
  Start(false, 8 * kMiB);
  for (int i = 0; i < kRecordCount - 2; ++i) {
    // Folders take up entries but no content blocks, so here the store runs out of records while
    // its space is still free.
    ASSERT_EQ(engine_->AddEntry(kRootIndex, "e" + std::to_string(i), kKindFolder) > 1, true) << i;
  }
  uint64_t fh = 0;
  EXPECT_EQ(fs_->Create("/one-more", &fh), -ENOSPC);
  EXPECT_EQ(fs_->Mkdir("/one-more"), -ENOSPC);
}

TEST_F(StoreFsTest, PiecesAtAnyOffsetAreReadBackBeforeAndAfterTheClose) {
  std::string expected(200000, '\0');
  uint64_t fh = 0;
  ASSERT_EQ(fs_->Create("/pieces", &fh), 0);
  // Pieces written back to front, with a gap that stays zero.
  for (int64_t at = 190000; at >= 0; at -= 10000) {
    if (at == 50000) continue;
    const std::string piece(10000, static_cast<char>('a' + at / 10000));
    ASSERT_EQ(fs_->Write(fh, piece.data(), piece.size(), at), 10000);
    expected.replace(static_cast<std::size_t>(at), piece.size(), piece);
  }
  // Kept meanwhile in a private temporary file, readable by its owner only.
  std::vector<fs::path> temps;
  for (const auto& entry : fs::directory_iterator(temp_)) temps.push_back(entry.path());
  ASSERT_EQ(temps.size(), 1u);
  struct stat temp_st {};
  ASSERT_EQ(::stat(temps[0].c_str(), &temp_st), 0);
  EXPECT_EQ(temp_st.st_mode & 0777, 0600u);
  EXPECT_EQ(temp_st.st_size, 200000);
  // Another reader sees the new contents while the file is open.
  EXPECT_EQ(Get("/pieces"), expected);
  struct stat st {};
  ASSERT_EQ(fs_->GetAttr("/pieces", &st), 0);
  EXPECT_EQ(st.st_size, 200000);
  // Not in the store before its close.
  EXPECT_TRUE(engine_->Children(kRootIndex).empty());
  ASSERT_EQ(fs_->Flush(fh), 0);
  ASSERT_EQ(fs_->Release(fh), 0);
  EXPECT_TRUE(fs::is_empty(temp_));  // gone with the last close
  ASSERT_EQ(engine_->Children(kRootIndex).size(), 1u);
  EXPECT_EQ(Get("/pieces"), expected);
  // Read at an odd offset straight from the store.
  ASSERT_EQ(fs_->Open("/pieces", O_RDONLY, &fh), 0);
  char part[7];
  // Seven bytes across the end of the gap: 59997 to 59999 are zeros, and the four from 60000 are
  // 'g'.
  EXPECT_EQ(fs_->Read(fh, part, sizeof part, 59997), 7);
  EXPECT_EQ(std::string(part, 7), expected.substr(59997, 7));
  // Two bytes are left before the end at 200000, so the read is short; a read at the end itself
  // gives 0, not an error.
  EXPECT_EQ(fs_->Read(fh, part, sizeof part, 199998), 2);
  EXPECT_EQ(fs_->Read(fh, part, sizeof part, 200000), 0);
  fs_->Release(fh);
  EXPECT_EQ(Problems(), "");
}

TEST_F(StoreFsTest, ARewrittenFileKeepsItsPlaceAndATruncateIsStored) {
  ASSERT_EQ(Put("/a", "first"), 0);
  ASSERT_EQ(Put("/b", "second"), 0);
  ASSERT_EQ(Put("/c", "third"), 0);
  uint64_t fh = 0;
  ASSERT_EQ(fs_->Open("/a", O_WRONLY | O_TRUNC, &fh), 0);
  ASSERT_EQ(fs_->Write(fh, "FIRST!", 6, 0), 6);
  // Released without a Flush before it: the contents must reach the store this way too.
  ASSERT_EQ(fs_->Release(fh), 0);
  ASSERT_EQ(fs_->Open("/b", O_RDWR, &fh), 0);  // no O_TRUNC: contents kept
  ASSERT_EQ(fs_->Write(fh, "S", 1, 0), 1);
  ASSERT_EQ(fs_->Release(fh), 0);
  // Truncation by path, with no handle open, has to store the shortened contents itself.
  ASSERT_EQ(fs_->Truncate("/c", 2), 0);
  // The same order as at creation: a rewritten file is not moved to the end of its folder.
  EXPECT_EQ(List("/"), (Names{"a", "b", "c"}));
  EXPECT_EQ(Get("/a"), "FIRST!");
  EXPECT_EQ(Get("/b"), "Second");
  EXPECT_EQ(Get("/c"), "th");
  ASSERT_EQ(fs_->SaveNow(), 0);
  EXPECT_EQ(Problems(), "");
}

TEST_F(StoreFsTest, RenamesMoveAndReplaceAndReachTheDiskWithASave) {
  ASSERT_EQ(fs_->Mkdir("/src"), 0);
  ASSERT_EQ(fs_->Mkdir("/dst"), 0);
  ASSERT_EQ(Put("/src/x", "x"), 0);
  ASSERT_EQ(Put("/dst/y", "old y"), 0);
  ASSERT_EQ(fs_->Rename("/src/x", "/dst/y", 0), 0);  // replaces, as rename(2) does
  ASSERT_EQ(fs_->Rename("/src", "/dst/moved", 0), 0);
  uint64_t fh = 0;
  ASSERT_EQ(fs_->Create("/dst/open", &fh), 0);  // renamed while being written
  ASSERT_EQ(fs_->Rename("/dst/open", "/closed", 0), 0);
  // The handle follows the file, not the path it was created under, so this byte ends up in
  // /closed.
  ASSERT_EQ(fs_->Write(fh, "w", 1, 0), 1);
  ASSERT_EQ(fs_->Release(fh), 0);
  EXPECT_EQ(List("/"), (Names{"dst/", "closed"}));
  EXPECT_EQ(List("/dst"), (Names{"y", "moved/"}));
  EXPECT_EQ(Get("/dst/y"), "x");
  ASSERT_EQ(fs_->SaveNow(), 0);

  // A second engine reads the drive afresh, so it sees what the save wrote and nothing held in
  // memory by the first.
  StoreEngine again(&env_);
  ASSERT_EQ(again.MountStore("/d", 0, 0), kDone);
  EXPECT_TRUE(again.CheckStore().empty());
  StoreFsOptions options;
  options.temp_folder = temp_;
  StoreFs reopened(again, options);
  std::vector<std::pair<std::string, bool>> entries;
  ASSERT_EQ(reopened.ReadDir("/dst", &entries), 0);
  ASSERT_EQ(entries.size(), 2u);
  EXPECT_EQ(entries[0].first, "y");
  EXPECT_EQ(entries[1].first, "moved");
}

TEST_F(StoreFsTest, BlocksOfARemovedFileAreNotReusedBeforeASaveRecordsTheRemoval) {
  ASSERT_EQ(Put("/old", std::string(40000, 'o')), 0);
  ASSERT_EQ(fs_->SaveNow(), 0);
  // Noted while /old is saved on the disk, to compare with where later files are placed.
  const int64_t old_offset = engine_->Record(engine_->Children(kRootIndex)[0]).DataOffset;
  ASSERT_EQ(fs_->Unlink("/old"), 0);
  ASSERT_EQ(Put("/new", std::string(40000, 'n')), 0);
  // The disk's metadata still lists /old at its blocks: /new goes elsewhere.
  EXPECT_NE(engine_->Record(engine_->Children(kRootIndex)[0]).DataOffset, old_offset);
  ASSERT_EQ(fs_->SaveNow(), 0);
  StoreEngine disk(&env_);
  ASSERT_EQ(disk.MountStore("/d", 0, 0), kDone);
  EXPECT_TRUE(disk.CheckStore().empty());
  ASSERT_EQ(Put("/again", std::string(40000, 'a')), 0);
  // The save after the removal has released the blocks, so a file of the same size now gets them.
  // It is the second child, after /new.
  EXPECT_EQ(engine_->Record(engine_->Children(kRootIndex)[1]).DataOffset, old_offset);
}

TEST_F(StoreFsTest, AFailedDeviceWriteTakesTheFileOutAndFsyncSaysSoAndACloseRetries) {
  uint64_t fh = 0;
  ASSERT_EQ(fs_->Create("/f", &fh), 0);
  const std::string bytes(100000, 'x');
  ASSERT_EQ(fs_->Write(fh, bytes.data(), bytes.size(), 0), 100000);
  env_.FailWrite(1);  // the contents' write to the disk
  ASSERT_EQ(fs_->Flush(fh), 0);  // queued: the failure shows at the save
  // Fsync runs the save, so the failed write comes back here as an error to the program.
  EXPECT_EQ(fs_->Fsync(fh), -EIO);
  EXPECT_FALSE(problems_.empty());
  // Never listed with contents it does not have.
  EXPECT_TRUE(engine_->Children(kRootIndex).empty());
  EXPECT_EQ(List("/"), (Names{"f"}));  // still open, still readable
  EXPECT_TRUE(Get("/f") == bytes);
  // The bytes are still held for the open file, so a second Flush can queue them again without the
  // program writing them anew.
  ASSERT_EQ(fs_->Flush(fh), 0);  // the close brings it in anew
  ASSERT_EQ(fs_->Release(fh), 0);
  EXPECT_EQ(fs_->Fsync(0), 0);
  ASSERT_EQ(engine_->Children(kRootIndex).size(), 1u);
  EXPECT_TRUE(Get("/f") == bytes);
  EXPECT_EQ(Problems(), "");
}

// The time is passed to SaveDue as an argument, so the test can ask about an hour ahead without
// waiting.
TEST_F(StoreFsTest, SavesFallDueASecondAfterTheLastWhileChangesKeepComing) {
  const auto t0 = StoreFs::Clock::now();
  EXPECT_FALSE(fs_->SaveDue(t0 + std::chrono::hours(1)));  // nothing changed
  EXPECT_EQ(fs_->NextSave(), StoreFs::Clock::time_point::max());
  // Taken on both sides of the save, because its exact moment is not known: the next one must fall
  // due between before and after, each plus the interval.
  const auto before = StoreFs::Clock::now();
  ASSERT_EQ(fs_->SaveNow(), 0);
  const auto after = StoreFs::Clock::now();
  ASSERT_EQ(fs_->Mkdir("/a"), 0);
  EXPECT_GE(fs_->NextSave(), before + StoreFs::kSaveInterval);
  EXPECT_LE(fs_->NextSave(), after + StoreFs::kSaveInterval);
  EXPECT_FALSE(fs_->SaveDue(after));
  EXPECT_TRUE(fs_->SaveDue(fs_->NextSave()));
  // A longer log after SaveNow shows that the save really wrote to the drive. With the change
  // saved, nothing is due even an hour later.
  const auto writes = env_.Log().size();
  ASSERT_EQ(fs_->SaveNow(), 0);
  EXPECT_GT(env_.Log().size(), writes);
  EXPECT_FALSE(fs_->SaveDue(StoreFs::Clock::now() + std::chrono::hours(1)));
}

TEST_F(StoreFsTest, ReadOnlyRefusesEveryChangeAndStillReads) {
  ASSERT_EQ(Put("/f", "kept"), 0);
  ASSERT_EQ(fs_->SaveNow(), 0);
  Start(true);
  // Start formatted a new drive: put the file back through the engine.
  const std::string local = temp_ + "/f";
  WriteFile(local, "kept");
  // Added through the engine because the read-only mount would refuse it. The entry takes its name
  // from the last part of the local path, so it appears as /f.
  ASSERT_EQ(engine_->AddEntry(kRootIndex, local, kKindFile), 0);
  uint64_t fh = 0;
  EXPECT_EQ(fs_->Create("/g", &fh), -EROFS);
  // Refused at the open, before a program can write anything.
  EXPECT_EQ(fs_->Open("/f", O_WRONLY, &fh), -EROFS);
  EXPECT_EQ(fs_->Mkdir("/d"), -EROFS);
  EXPECT_EQ(fs_->Unlink("/f"), -EROFS);
  EXPECT_EQ(fs_->Rename("/f", "/g", 0), -EROFS);
  EXPECT_EQ(fs_->Truncate("/f", 0), -EROFS);
  EXPECT_EQ(Get("/f"), "kept");
  struct stat st {};
  ASSERT_EQ(fs_->GetAttr("/f", &st), 0);
  // On a read-only mount a file shows as readable by its owner and writable by nobody.
  EXPECT_EQ(st.st_mode, S_IFREG | 0400);
  EXPECT_EQ(st.st_mtime, 1700000000);
}

TEST_F(StoreFsTest, StatFsGivesCapacityFreeBlocksAndEntries) {
  ASSERT_EQ(Put("/f", std::string(40000, 'f')), 0);  // two blocks
  ASSERT_EQ(fs_->Mkdir("/d"), 0);
  struct statvfs st {};
  ASSERT_EQ(fs_->StatFs(&st), 0);
  EXPECT_EQ(st.f_frsize, 32768u);
  EXPECT_EQ(static_cast<int64_t>(st.f_blocks) * 32768, engine_->Capacity());
  // 40000 bytes need two blocks of 32768, the second partly filled; the folder takes none.
  EXPECT_EQ(st.f_bfree, st.f_blocks - 2);
  EXPECT_EQ(st.f_files, static_cast<fsfilcnt_t>(kRecordCount - 2));
  // Two records are not available for entries at all, and /f and /d use one each, which gives the
  // 4.
  EXPECT_EQ(st.f_ffree, static_cast<fsfilcnt_t>(kRecordCount - 4));
}

}  // namespace
}  // namespace tovek
