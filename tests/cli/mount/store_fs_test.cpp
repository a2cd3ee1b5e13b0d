// The mount's file system without FUSE: names, the errors a program sees,
// files written in pieces, new files written straight into blocks, contents
// brought in at close, the order of a folder kept when a file is rewritten,
// blocks not handed out again before a save, and when saves fall due.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <linux/fs.h>

#include <condition_variable>
#include <filesystem>
#include <future>
#include <map>
#include <mutex>
#include <sstream>
#include <thread>

#include "CliRunner.h"
#include "cli/Commands.h"
#include "device/LinuxDiskLibrary.h"
#include "cli/mount/StoreFs.h"
#include "platform/TestEnv.h"
#include "store/ContentSum.h"
#include "store/ImportRoom.h"
#include "store/StoreFormatter.h"

namespace tovek {
namespace {

namespace fs = std::filesystem;
constexpr int64_t kMiB = 1024 * 1024;
using Names = std::vector<std::string>;

// The fixture's drive with one fault a test can switch on: every device
// opened after Hold() stops at its first read until Release(), and says so
// (Wait() returns once one has stopped there).
class HeldReadEnv : public Env {
 public:
  explicit HeldReadEnv(Env* inner) : inner_(inner) {}
  int Open(const std::string& path, OpenMode mode, std::unique_ptr<Device>* device) override {
    std::unique_ptr<Device> inner;
    if (int err = inner_->Open(path, mode, &inner); err != 0) return err;
    std::lock_guard lock(mu_);
    if (!hold_) {
      *device = std::move(inner);
      return 0;
    }
    *device = std::make_unique<HeldDevice>(this, std::move(inner));
    return 0;
  }
  void Hold() {
    std::lock_guard lock(mu_);
    hold_ = true;
  }
  // True once a read stopped at the hold (false after 60 s without one).
  bool Wait() {
    std::unique_lock lock(mu_);
    return cv_.wait_for(lock, std::chrono::seconds(60), [this] { return held_ > 0; });
  }
  void Release() {
    {
      std::lock_guard lock(mu_);
      released_ = true;
    }
    cv_.notify_all();
  }

 private:
  class HeldDevice : public Device {
   public:
    HeldDevice(HeldReadEnv* env, std::unique_ptr<Device> inner)
        : env_(env), inner_(std::move(inner)) {}
    int Seek(int64_t offset, SeekFrom from, int64_t* position) override {
      return inner_->Seek(offset, from, position);
    }
    int Read(void* buffer, int64_t length, int64_t* done) override {
      {
        std::unique_lock lock(env_->mu_);
        ++env_->held_;
        env_->cv_.notify_all();
        env_->cv_.wait(lock, [this] { return env_->released_; });
      }
      return inner_->Read(buffer, length, done);
    }
    int Write(const void* buffer, int64_t length, int64_t* done) override {
      return inner_->Write(buffer, length, done);
    }
    int Flush() override { return inner_->Flush(); }
    int64_t SectorSize() const override { return inner_->SectorSize(); }
    int64_t Size() const override { return inner_->Size(); }
    bool IsBlockDevice() const override { return inner_->IsBlockDevice(); }

   private:
    HeldReadEnv* env_;
    std::unique_ptr<Device> inner_;
  };
  Env* inner_;
  std::mutex mu_;
  std::condition_variable cv_;
  bool hold_ = false;
  bool released_ = false;
  int held_ = 0;
};

class StoreFsTest : public ::testing::Test {
 protected:
  void SetUp() override { Start(false); }
  void TearDown() override {
    fs_.reset();
    fs::remove_all(temp_);
  }
  void Start(bool read_only, int64_t drive = 8 * kMiB) {
    fs_.reset();
    if (temp_.empty()) temp_ = MakeTempDir("tovek-storefs");
    env_.AddDrive("/d", drive);
    ASSERT_TRUE(FormatArea(&env_, "/d", FormatOptions{}).ok());
    engine_ = std::make_unique<StoreEngine>(&env_);
    ASSERT_TRUE(engine_->MountStore("/d", 0, 0).ok());
    StoreFsOptions options;
    options.read_only = read_only;
    options.temp_folder = temp_;
    options.mtime = 1700000000;
    options.on_problem = [this](const std::string& m) { problems_.push_back(m); };
    fs_ = std::make_unique<StoreFs>(*engine_, options);
  }
  // Creates path with bytes, written in one piece, and closes it.
  int Put(const std::string& path, const std::string& bytes) {
    uint64_t fh = 0;
    if (int rc = fs_->Create(path, &fh); rc != 0) return rc;
    const int written = fs_->Write(fh, bytes.data(), bytes.size(), 0);
    const int flushed = fs_->Flush(fh);
    fs_->Release(fh);
    if (written < 0) return written;
    return flushed;
  }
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
  Names List(const std::string& path) {
    std::vector<std::pair<std::string, bool>> entries;
    EXPECT_EQ(fs_->ReadDir(path, &entries), 0) << path;
    Names names;
    for (const auto& [name, folder] : entries) names.push_back(name + (folder ? "/" : ""));
    return names;
  }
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
  ASSERT_TRUE(engine_->RenameEntry(b, "a.txt").ok());
  ASSERT_EQ(fs_->SaveNow(), 0);
  StoreFsOptions options;
  options.temp_folder = temp_;
  fs_ = std::make_unique<StoreFs>(*engine_, options);
  EXPECT_EQ(List("/d"), (Names{"a.txt", "a (2).txt"}));
  EXPECT_EQ(Get("/d/a.txt"), "one");
  EXPECT_EQ(Get("/d/a (2).txt"), "two");
  struct stat st {};
  ASSERT_EQ(fs_->GetAttr("/d/a (2).txt", &st), 0);
  EXPECT_EQ(st.st_size, 3);
  // Removing the first makes the second the only a.txt.
  ASSERT_EQ(fs_->Unlink("/d/a.txt"), 0);
  EXPECT_EQ(List("/d"), (Names{"a.txt"}));
  EXPECT_EQ(Get("/d/a.txt"), "two");
}

TEST_F(StoreFsTest, ProgramsGetTheErrnoOfWhatTheStoreCannotDo) {
  ASSERT_EQ(fs_->Mkdir("/A"), 0);
  ASSERT_EQ(fs_->Mkdir("/A/B"), 0);
  ASSERT_EQ(Put("/A/f", "x"), 0);
  uint64_t fh = 0;
  struct Case {
    const char* what;
    std::function<int()> call;
    int rc;
  };
  const Case cases[] = {
      {"name of 100 units", [&] { return fs_->Create("/" + std::string(100, 'n'), &fh); },
       -ENAMETOOLONG},
      {"folder name of 100 units", [&] { return fs_->Mkdir("/" + std::string(100, 'n')); },
       -ENAMETOOLONG},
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

TEST_F(StoreFsTest, ARewriteThatCannotFitIsNoSpaceAtItsFirstWriteAndEveryAcceptedOneIsStored) {
  // 8 MiB drive: 4 MiB of metadata, 128 blocks of contents.  A rewritten
  // file needs a run of its own beside the old one.
  ASSERT_EQ(Put("/big", std::string(3 * kMiB, 'b')), 0);  // 1 MiB left
  uint64_t fh = 0;
  ASSERT_EQ(fs_->Open("/big", O_WRONLY, &fh), 0);
  // A byte that does not grow the file goes in place: it needs no room.
  EXPECT_EQ(fs_->Write(fh, "c", 1, 0), 1);
  // A truncate, or a write that grows the file, rewrites it: 3 MiB beside
  // 3 MiB do not fit.
  EXPECT_EQ(fs_->TruncateOpen(fh, kMiB), -ENOSPC);
  EXPECT_EQ(fs_->Write(fh, "c", 1, 3 * kMiB), -ENOSPC);
  EXPECT_EQ(fs_->Flush(fh), 0);  // what was accepted is stored
  ASSERT_EQ(fs_->Release(fh), 0);
  EXPECT_TRUE(Get("/big") == "c" + std::string(3 * kMiB - 1, 'b'));
  ASSERT_EQ(fs_->Unlink("/big"), 0);
  ASSERT_EQ(fs_->SaveNow(), 0);

  // Two stored files of 24 blocks (80 left), each rewritten to 48 blocks:
  // the first takes its room at its first write, the second is refused
  // there, and the close of each succeeds.
  const std::string small(24 * 32768, 's');
  ASSERT_EQ(Put("/a", small), 0);
  ASSERT_EQ(Put("/b", small), 0);
  uint64_t a = 0, b = 0;
  ASSERT_EQ(fs_->Open("/a", O_RDWR, &a), 0);
  ASSERT_EQ(fs_->Open("/b", O_RDWR, &b), 0);
  ASSERT_EQ(fs_->Write(a, "A", 1, 48 * 32768 - 1), 1);
  EXPECT_EQ(fs_->Write(b, "B", 1, 48 * 32768 - 1), -ENOSPC);
  ASSERT_EQ(fs_->Write(a, "A", 1, 0), 1);  // inside what it holds already
  EXPECT_EQ(fs_->Flush(b), 0);
  EXPECT_EQ(fs_->Flush(a), 0);
  ASSERT_EQ(fs_->Release(a), 0);
  ASSERT_EQ(fs_->Release(b), 0);
  std::string expected = small;
  expected[0] = 'A';
  expected.resize(48 * 32768 - 1, '\0');
  expected += 'A';
  EXPECT_TRUE(Get("/a") == expected);
  EXPECT_TRUE(Get("/b") == small);
  ASSERT_EQ(fs_->SaveNow(), 0);
  EXPECT_EQ(Problems(), "");
}

TEST_F(StoreFsTest, MoreThanTheStoreHoldsIsNoSpace) {
  Start(false, 8 * kMiB);
  for (int i = 0; i < kRecordCount - 2; ++i) {
    ASSERT_TRUE(engine_->AddFolder(kRootIndex, "e" + std::to_string(i)).ok()) << i;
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
  EXPECT_EQ(fs_->Read(fh, part, sizeof part, 59997), 7);
  EXPECT_EQ(std::string(part, 7), expected.substr(59997, 7));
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
  ASSERT_EQ(fs_->Release(fh), 0);
  ASSERT_EQ(fs_->Open("/b", O_RDWR, &fh), 0);  // no O_TRUNC: contents kept
  ASSERT_EQ(fs_->Write(fh, "S", 1, 0), 1);
  ASSERT_EQ(fs_->Release(fh), 0);
  ASSERT_EQ(fs_->Truncate("/c", 2), 0);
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
  ASSERT_EQ(fs_->Write(fh, "w", 1, 0), 1);
  ASSERT_EQ(fs_->Release(fh), 0);
  EXPECT_EQ(List("/"), (Names{"dst/", "closed"}));
  EXPECT_EQ(List("/dst"), (Names{"y", "moved/"}));
  EXPECT_EQ(Get("/dst/y"), "x");
  ASSERT_EQ(fs_->SaveNow(), 0);

  StoreEngine again(&env_);
  ASSERT_TRUE(again.MountStore("/d", 0, 0).ok());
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
  const int64_t old_offset = engine_->Record(engine_->Children(kRootIndex)[0]).DataOffset;
  ASSERT_EQ(fs_->Unlink("/old"), 0);
  ASSERT_EQ(Put("/new", std::string(40000, 'n')), 0);
  // The disk's metadata still lists /old at its blocks: /new goes elsewhere.
  EXPECT_NE(engine_->Record(engine_->Children(kRootIndex)[0]).DataOffset, old_offset);
  ASSERT_EQ(fs_->SaveNow(), 0);
  StoreEngine disk(&env_);
  ASSERT_TRUE(disk.MountStore("/d", 0, 0).ok());
  EXPECT_TRUE(disk.CheckStore().empty());
  ASSERT_EQ(Put("/again", std::string(40000, 'a')), 0);
  EXPECT_EQ(engine_->Record(engine_->Children(kRootIndex)[1]).DataOffset, old_offset);
}

std::string Pattern(int64_t size, int seed);

// A file's stored contents as the disk holds them, read by a new engine
// and file system.
std::string OnDisk(TestEnv* env, const std::string& path) {
  StoreEngine disk(env);
  if (!disk.MountStore("/d", 0, 0).ok()) return "<not mounted>";
  StoreFs view(disk, StoreFsOptions{});
  uint64_t fh = 0;
  if (view.Open(path, O_RDONLY, &fh) != 0) return "<cannot open>";
  std::string out(1 << 20, '\0');
  const int n = view.Read(fh, out.data(), out.size(), 0);
  view.Release(fh);
  out.resize(static_cast<std::size_t>(std::max(n, 0)));
  return out;
}

TEST_F(StoreFsTest, ARewriteWhoseWriteOrFlushFailsKeepsTheOldFileAndSaysEio) {
  struct Case {
    const char* what;
    std::function<void(bool)> fail;
    std::function<int(uint64_t)> end;
  };
  const Case cases[] = {
      {"a failed write, told by close", [&](bool on) { env_.FailWrite(on ? 1 : 0); },
       [&](uint64_t fh) { return fs_->Flush(fh); }},
      {"a failed flush, told by close", [&](bool on) { env_.FailFlush(on); },
       [&](uint64_t fh) { return fs_->Flush(fh); }},
      {"a failed flush, told by fsync", [&](bool on) { env_.FailFlush(on); },
       [&](uint64_t fh) { return fs_->Fsync(fh); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Start(false);
    problems_.clear();
    ASSERT_EQ(Put("/f", "old"), 0);
    ASSERT_EQ(fs_->SaveNow(), 0);
    uint64_t fh = 0;
    ASSERT_EQ(fs_->Open("/f", O_WRONLY | O_TRUNC, &fh), 0);
    const std::string bytes = Pattern(100000, 11);
    ASSERT_EQ(fs_->Write(fh, bytes.data(), bytes.size(), 0), 100000);
    c.fail(true);
    EXPECT_EQ(c.end(fh), -EIO);
    c.fail(false);
    EXPECT_EQ(fs_->Fsync(0), 0);  // a save of what memory holds: the old file
    EXPECT_EQ(OnDisk(&env_, "/f"), "old");
    ASSERT_EQ(engine_->Children(kRootIndex).size(), 1u);
    EXPECT_EQ(engine_->Record(engine_->Children(kRootIndex)[0]).Size, 3);
    EXPECT_EQ(List("/"), (Names{"f"}));
    EXPECT_TRUE(Get("/f") == bytes);  // the open file keeps what was written
    ASSERT_EQ(fs_->Release(fh), 0);   // and its last close stores it
    ASSERT_EQ(fs_->SaveNow(), 0);
    EXPECT_TRUE(OnDisk(&env_, "/f") == bytes);
    EXPECT_EQ(Problems(), "");
  }
}

TEST_F(StoreFsTest, SavesFallDueASecondAfterTheLastWhileChangesKeepComing) {
  const auto t0 = StoreFs::Clock::now();
  EXPECT_FALSE(fs_->SaveDue(t0 + std::chrono::hours(1)));  // nothing changed
  EXPECT_EQ(fs_->NextSave(), StoreFs::Clock::time_point::max());
  const auto before = StoreFs::Clock::now();
  ASSERT_EQ(fs_->SaveNow(), 0);
  const auto after = StoreFs::Clock::now();
  ASSERT_EQ(fs_->Mkdir("/a"), 0);
  EXPECT_GE(fs_->NextSave(), before + StoreFs::kSaveInterval);
  EXPECT_LE(fs_->NextSave(), after + StoreFs::kSaveInterval);
  EXPECT_FALSE(fs_->SaveDue(after));
  EXPECT_TRUE(fs_->SaveDue(fs_->NextSave()));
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
  ASSERT_TRUE(engine_->ImportFile(kRootIndex, local).ok());
  uint64_t fh = 0;
  EXPECT_EQ(fs_->Create("/g", &fh), -EROFS);
  EXPECT_EQ(fs_->Open("/f", O_WRONLY, &fh), -EROFS);
  EXPECT_EQ(fs_->Mkdir("/d"), -EROFS);
  EXPECT_EQ(fs_->Unlink("/f"), -EROFS);
  EXPECT_EQ(fs_->Rename("/f", "/g", 0), -EROFS);
  EXPECT_EQ(fs_->Truncate("/f", 0), -EROFS);
  EXPECT_EQ(Get("/f"), "kept");
  struct stat st {};
  ASSERT_EQ(fs_->GetAttr("/f", &st), 0);
  EXPECT_EQ(st.st_mode, S_IFREG | 0400);
  EXPECT_EQ(st.st_mtime, 1700000000);
}

// Bytes that differ from one position to the next, so a piece written or
// read at the wrong place shows.
std::string Pattern(int64_t size, int seed) {
  std::string bytes(static_cast<std::size_t>(size), '\0');
  for (int64_t i = 0; i < size; ++i)
    bytes[static_cast<std::size_t>(i)] = static_cast<char>((i * 7 + seed + i / 4093) & 0xff);
  return bytes;
}

// Writes bytes from offset 0 on in pieces of piece bytes; the first error.
int WriteInPieces(StoreFs* fs, uint64_t fh, const std::string& bytes, std::size_t piece) {
  for (std::size_t at = 0; at < bytes.size(); at += piece) {
    const std::size_t n = std::min(piece, bytes.size() - at);
    const int rc = fs->Write(fh, bytes.data() + at, n, static_cast<off_t>(at));
    if (rc != static_cast<int>(n)) return rc < 0 ? rc : -EIO;
  }
  return 0;
}

TEST_F(StoreFsTest, ANewFileWrittenFromItsStartGoesStraightIntoBlocks) {
  for (const int64_t sector : {0, 4096}) {  // an image file, a block device
    SCOPED_TRACE(sector);
    Start(false);
    env_.SetSectorSize("/d", sector);
    const std::string bytes = Pattern(5 * kMiB / 2, 1);  // past the 1 MiB buffer twice
    uint64_t fh = 0;
    ASSERT_EQ(fs_->Create("/s", &fh), 0);
    ASSERT_EQ(WriteInPieces(fs_.get(), fh, bytes, 300000), 0);
    EXPECT_TRUE(fs::is_empty(temp_));                    // no temporary file
    EXPECT_TRUE(engine_->Children(kRootIndex).empty());  // not in the store before its close
    // Read while open: the part on the device and the part still buffered.
    EXPECT_TRUE(Get("/s") == bytes);
    struct stat st {};
    ASSERT_EQ(fs_->GetAttrOpen(fh, &st), 0);
    EXPECT_EQ(st.st_size, static_cast<off_t>(bytes.size()));
    EXPECT_EQ(st.st_blksize, 1 << 20);  // written in 1 MiB pieces
    ASSERT_EQ(fs_->Flush(fh), 0);
    ASSERT_EQ(fs_->Release(fh), 0);
    ASSERT_EQ(engine_->Children(kRootIndex).size(), 1u);
    EXPECT_TRUE(Get("/s") == bytes);
    ASSERT_EQ(fs_->GetAttr("/s", &st), 0);
    EXPECT_EQ(st.st_blksize, 128 << 10);  // read in pieces the kernel reads ahead of
    // The blocks taken ahead went back: the file holds just its own.
    struct statvfs sv {};
    ASSERT_EQ(fs_->StatFs(&sv), 0);
    EXPECT_EQ(static_cast<int64_t>(sv.f_blocks - sv.f_bfree),
              (static_cast<int64_t>(bytes.size()) + 32767) / 32768);
    ASSERT_EQ(fs_->SaveNow(), 0);
    // What the disk holds.
    StoreEngine disk(&env_);
    ASSERT_TRUE(disk.MountStore("/d", 0, 0).ok());
    EXPECT_TRUE(disk.CheckStore().empty());
    ASSERT_EQ(disk.Children(kRootIndex).size(), 1u);
    EXPECT_EQ(disk.Record(disk.Children(kRootIndex)[0]).Size, static_cast<int64_t>(bytes.size()));
  }
}

TEST_F(StoreFsTest, ACutAtAnyWriteLeavesEveryListedFileWhole) {
  // New files written straight into blocks, one moved on the way, and a
  // save: the disk as a cut at each of the writes leaves it (the writes
  // since the last flush in any order) lists only whole files.
  Start(false, 16 * kMiB);
  const std::map<std::string, std::string> files = {{"a", Pattern(5 * kMiB / 2, 8)},
                                                    {"b", "small"},
                                                    {"c", Pattern(70000, 9)}};
  env_.RecordWrites("/d");
  uint64_t a = 0;
  ASSERT_EQ(fs_->Create("/a", &a), 0);
  ASSERT_EQ(fs_->Write(a, files.at("a").data(), 2 * kMiB, 0), 2 * kMiB);
  ASSERT_EQ(Put("/b", files.at("b")), 0);  // in the way: /a moves
  ASSERT_EQ(fs_->SaveNow(), 0);
  ASSERT_EQ(Put("/c", files.at("c")), 0);
  ASSERT_EQ(fs_->Write(a, files.at("a").data() + 2 * kMiB, files.at("a").size() - 2 * kMiB,
                       2 * kMiB),
            static_cast<int>(files.at("a").size() - 2 * kMiB));
  ASSERT_EQ(fs_->Release(a), 0);
  ASSERT_EQ(fs_->SaveNow(), 0);
  const std::size_t writes = env_.RecordedWrites("/d");
  ASSERT_GT(writes, 8u);
  for (std::size_t n = 0; n <= writes; ++n) {
    for (const bool reordered : {false, true}) {
      SCOPED_TRACE("cut before write " + std::to_string(n) + (reordered ? ", reordered" : ""));
      TestEnv cut;
      cut.AddDrive("/cut", 16 * kMiB);
      cut.Bytes("/cut") = env_.CutAt("/d", n, 0, reordered);
      StoreEngine disk(&cut);
      ASSERT_TRUE(disk.MountStore("/cut", 0, 0).ok());
      EXPECT_FALSE(HasDamage(disk.CheckStore()));
      StoreFs view(disk, StoreFsOptions{});
      std::vector<std::pair<std::string, bool>> entries;
      ASSERT_EQ(view.ReadDir("/", &entries), 0);
      for (const auto& [name, folder] : entries) {
        uint64_t fh = 0;
        ASSERT_EQ(view.Open("/" + name, O_RDONLY, &fh), 0);
        std::string got(files.at(name).size() + 1, '\0');
        const int n_read = view.Read(fh, got.data(), got.size(), 0);
        got.resize(static_cast<std::size_t>(std::max(n_read, 0)));
        EXPECT_TRUE(got == files.at(name)) << name;
        view.Release(fh);
      }
    }
  }
}

TEST_F(StoreFsTest, ANewFileThatMeetsATakenBlockMovesWithWhatItHolds) {
  Start(false, 16 * kMiB);
  const std::string bytes = Pattern(3 * kMiB + 5, 2);
  uint64_t fh = 0;
  ASSERT_EQ(fs_->Create("/moving", &fh), 0);
  ASSERT_EQ(fs_->Write(fh, bytes.data(), 2 * kMiB, 0), 2 * kMiB);
  // Another file closes meanwhile and takes the block after the run.
  ASSERT_EQ(Put("/small", "in the way"), 0);
  const int small = engine_->Children(kRootIndex)[0];
  ASSERT_EQ(engine_->Record(small).DataOffset, 2 * kMiB);
  ASSERT_EQ(fs_->Write(fh, bytes.data() + 2 * kMiB, bytes.size() - 2 * kMiB, 2 * kMiB),
            static_cast<int>(bytes.size() - 2 * kMiB));
  EXPECT_TRUE(Get("/moving") == bytes);
  ASSERT_EQ(fs_->Release(fh), 0);
  EXPECT_TRUE(Get("/moving") == bytes);
  EXPECT_EQ(Get("/small"), "in the way");
  EXPECT_GT(engine_->Record(engine_->Children(kRootIndex)[1]).DataOffset, 2 * kMiB);
  ASSERT_EQ(fs_->SaveNow(), 0);
  EXPECT_EQ(Problems(), "");
}

TEST_F(StoreFsTest, AWriteElsewhereThanAtTheEndKeepsWhatWasWrittenStraightIntoBlocks) {
  Start(false, 16 * kMiB);
  const std::string head = Pattern(3 * kMiB / 2, 3);
  struct Case {
    const char* what;
    std::function<int(uint64_t)> change;
    std::string expected;
  };
  const Case cases[] = {
      {"a write before the end",
       [&](uint64_t fh) { return fs_->Write(fh, "XY", 2, 1000) == 2 ? 0 : -EIO; },
       head.substr(0, 1000) + "XY" + head.substr(1002)},
      {"a write past the end",
       [&](uint64_t fh) {
         return fs_->Write(fh, "Z", 1, static_cast<off_t>(head.size()) + 3) == 1 ? 0 : -EIO;
       },
       head + std::string(3, '\0') + "Z"},
      {"a truncate", [&](uint64_t fh) { return fs_->TruncateOpen(fh, 5); }, head.substr(0, 5)},
      {"a truncate to nothing", [&](uint64_t fh) { return fs_->TruncateOpen(fh, 0); }, ""},
  };
  int n = 0;
  for (const Case& c : cases) {
    const std::string path = "/f" + std::to_string(n++);
    uint64_t fh = 0;
    ASSERT_EQ(fs_->Create(path, &fh), 0) << c.what;
    ASSERT_EQ(WriteInPieces(fs_.get(), fh, head, kMiB), 0) << c.what;
    ASSERT_EQ(c.change(fh), 0) << c.what;
    EXPECT_FALSE(fs::is_empty(temp_)) << c.what;  // kept in a temporary file from now on
    EXPECT_TRUE(Get(path) == c.expected) << c.what;
    ASSERT_EQ(fs_->Release(fh), 0) << c.what;
    EXPECT_TRUE(Get(path) == c.expected) << c.what;
  }
  EXPECT_TRUE(fs::is_empty(temp_));
  ASSERT_EQ(fs_->SaveNow(), 0);
  EXPECT_EQ(Problems(), "");
}

TEST_F(StoreFsTest, ANewFileThatCannotFitIsNoSpaceAtTheWriteAndKeepsWhatFitted) {
  // 8 MiB drive: 128 blocks of contents.
  struct statvfs before {};
  ASSERT_EQ(fs_->StatFs(&before), 0);
  const int64_t room = static_cast<int64_t>(before.f_bavail) * 32768;
  uint64_t fh = 0;
  ASSERT_EQ(fs_->Create("/full", &fh), 0);
  const std::string bytes = Pattern(room, 4);
  ASSERT_EQ(WriteInPieces(fs_.get(), fh, bytes, kMiB), 0);
  EXPECT_EQ(fs_->Write(fh, "!", 1, static_cast<off_t>(room)), -ENOSPC);
  uint64_t other = 0;
  ASSERT_EQ(fs_->Create("/other", &other), 0);
  EXPECT_EQ(fs_->Write(other, "!", 1, 0), -ENOSPC);
  ASSERT_EQ(fs_->Release(other), 0);  // an empty file takes no block
  ASSERT_EQ(fs_->Release(fh), 0);
  EXPECT_TRUE(Get("/full") == bytes);
  ASSERT_EQ(fs_->SaveNow(), 0);
  EXPECT_EQ(Problems(), "");
}

TEST_F(StoreFsTest, ANewFileWhoseWritesFailIsNotStoredAndIsToldSo) {
  const std::string bytes = Pattern(100000, 5);
  uint64_t fh = 0;
  ASSERT_EQ(fs_->Create("/f", &fh), 0);
  ASSERT_EQ(fs_->Write(fh, bytes.data(), bytes.size(), 0), 100000);  // buffered
  env_.FailWrite(1);
  EXPECT_EQ(fs_->Flush(fh), -EIO);  // the close is told
  EXPECT_TRUE(engine_->Children(kRootIndex).empty());
  EXPECT_EQ(List("/"), (Names{"f"}));  // still open, still readable
  EXPECT_TRUE(Get("/f") == bytes);
  ASSERT_EQ(fs_->Flush(fh), 0);  // the next close writes it
  ASSERT_EQ(fs_->Release(fh), 0);
  ASSERT_EQ(engine_->Children(kRootIndex).size(), 1u);
  ASSERT_EQ(fs_->SaveNow(), 0);
  // A flush of the disk that fails takes a file brought in since the last
  // save out again before the save could list it.
  ASSERT_EQ(Put("/g", bytes), 0);
  env_.FailFlush(true);
  EXPECT_EQ(fs_->Fsync(0), -EIO);
  env_.FailFlush(false);
  EXPECT_FALSE(problems_.empty());
  EXPECT_EQ(List("/"), (Names{"f"}));
  ASSERT_EQ(fs_->SaveNow(), 0);
  EXPECT_TRUE(Get("/f") == bytes);
  EXPECT_EQ(Problems(), "");
}

TEST_F(StoreFsTest, ACutWhileANewFileIsWrittenLeavesAtWorstLeaks) {
  uint64_t fh = 0;
  ASSERT_EQ(fs_->Create("/cut", &fh), 0);
  ASSERT_EQ(WriteInPieces(fs_.get(), fh, Pattern(5 * kMiB / 2, 6), kMiB), 0);
  // Another change is saved while the file is half written.
  ASSERT_EQ(fs_->Mkdir("/saved"), 0);
  ASSERT_EQ(fs_->SaveNow(), 0);
  // The disk as a cut now leaves it: the folder, no file, blocks in use.
  StoreEngine disk(&env_);
  ASSERT_TRUE(disk.MountStore("/d", 0, 0).ok());
  const std::vector<StoreProblem> problems = disk.CheckStore();
  EXPECT_FALSE(HasDamage(problems));
  EXPECT_FALSE(problems.empty());  // the blocks the file had taken
  ASSERT_EQ(disk.Children(kRootIndex).size(), 1u);
  EXPECT_EQ(disk.Record(disk.Children(kRootIndex)[0]).Kind, kKindFolder);
  ASSERT_EQ(fs_->Release(fh), 0);
}

TEST_F(StoreFsTest, RoomFreedButNotYetSavedIsNotOfferedToWrites) {
  const std::string bytes = Pattern(3 * kMiB, 7);
  ASSERT_EQ(Put("/old", bytes), 0);
  ASSERT_EQ(fs_->SaveNow(), 0);
  ASSERT_EQ(fs_->Unlink("/old"), 0);
  struct statvfs st {};
  ASSERT_EQ(fs_->StatFs(&st), 0);
  EXPECT_EQ(st.f_bfree, st.f_blocks);        // free once saved
  EXPECT_EQ(st.f_bavail, st.f_blocks - 96);  // not before
  // 3 MiB more do not fit before the save: refused at the write, not at the close.
  uint64_t fh = 0;
  ASSERT_EQ(fs_->Create("/new", &fh), 0);
  EXPECT_EQ(WriteInPieces(fs_.get(), fh, bytes, kMiB), -ENOSPC);
  ASSERT_EQ(fs_->Release(fh), 0);
  ASSERT_EQ(fs_->Unlink("/new"), 0);
  ASSERT_EQ(fs_->SaveNow(), 0);
  ASSERT_EQ(fs_->StatFs(&st), 0);
  EXPECT_EQ(st.f_bavail, st.f_blocks);
  ASSERT_EQ(Put("/new", bytes), 0);
  EXPECT_TRUE(Get("/new") == bytes);
}

TEST_F(StoreFsTest, AtTheEntryLimitARemovedEntryIsOfferedOnlyOnceASaveRecordsIt) {
  for (int i = 0; i < kRecordCount - 3; ++i) {
    ASSERT_TRUE(engine_->AddFolder(kRootIndex, "e" + std::to_string(i)).ok()) << i;
  }
  ASSERT_EQ(Put("/f", "f"), 0);  // the last entry
  ASSERT_EQ(fs_->SaveNow(), 0);
  struct statvfs st {};
  ASSERT_EQ(fs_->Rmdir("/e0"), 0);
  ASSERT_EQ(fs_->StatFs(&st), 0);
  EXPECT_EQ(st.f_ffree, 0u);
  uint64_t fh = 0;
  EXPECT_EQ(fs_->Create("/new", &fh), -ENOSPC);  // at the open, not at the close
  EXPECT_EQ(fs_->Mkdir("/new"), -ENOSPC);
  // A rewrite takes an entry too: refused at its first write.
  ASSERT_EQ(fs_->Open("/f", O_RDWR, &fh), 0);
  EXPECT_EQ(fs_->Write(fh, "g", 1, 1), -ENOSPC);
  EXPECT_EQ(fs_->Release(fh), 0);
  EXPECT_EQ(fs_->Open("/f", O_WRONLY | O_TRUNC, &fh), -ENOSPC);
  ASSERT_EQ(fs_->SaveNow(), 0);
  ASSERT_EQ(fs_->StatFs(&st), 0);
  EXPECT_EQ(st.f_ffree, 1u);
  ASSERT_EQ(fs_->Create("/new", &fh), 0);
  EXPECT_EQ(fs_->Mkdir("/other"), -ENOSPC);  // counted for the open file
  ASSERT_EQ(fs_->Write(fh, "n", 1, 0), 1);
  EXPECT_EQ(fs_->Release(fh), 0);
  EXPECT_EQ(Get("/new"), "n");
  EXPECT_EQ(Get("/f"), "f");
  ASSERT_EQ(fs_->SaveNow(), 0);
  EXPECT_EQ(Problems(), "");
}

TEST_F(StoreFsTest, LongNamesAreTooLongEverywhereAndSizesPastTheFormatAreTooBig) {
  ASSERT_EQ(fs_->Mkdir("/d"), 0);
  ASSERT_EQ(Put("/f", "f"), 0);
  const std::string long_name = "/d/" + std::string(100, 'n');
  struct stat st {};
  uint64_t fh = 0;
  struct Case {
    const char* what;
    std::function<int()> call;
    int rc;
  };
  const Case cases[] = {
      {"stat", [&] { return fs_->GetAttr(long_name, &st); }, -ENAMETOOLONG},
      {"stat below", [&] { return fs_->GetAttr(long_name + "/x", &st); }, -ENAMETOOLONG},
      {"open", [&] { return fs_->Open(long_name, O_RDONLY, &fh); }, -ENAMETOOLONG},
      {"unlink", [&] { return fs_->Unlink(long_name); }, -ENAMETOOLONG},
      {"rmdir", [&] { return fs_->Rmdir(long_name); }, -ENAMETOOLONG},
      {"rename from", [&] { return fs_->Rename(long_name, "/g", 0); }, -ENAMETOOLONG},
      {"rename to", [&] { return fs_->Rename("/f", long_name, 0); }, -ENAMETOOLONG},
      {"truncate", [&] { return fs_->Truncate(long_name, 0); }, -ENAMETOOLONG},
      {"99 units: not there", [&] { return fs_->GetAttr("/" + std::string(99, 'n'), &st); },
       -ENOENT},
      {"truncate past the format", [&] { return fs_->Truncate("/f", StoreFs::kMaxFileSize + 1); },
       -EFBIG},
  };
  for (const Case& c : cases) EXPECT_EQ(c.call(), c.rc) << c.what;
  for (const bool stored : {false, true}) {
    SCOPED_TRACE(stored ? "stored" : "new");
    if (stored) {
      ASSERT_EQ(fs_->Open("/f", O_RDWR, &fh), 0);
    } else {
      ASSERT_EQ(fs_->Create("/n", &fh), 0);
    }
    EXPECT_EQ(fs_->TruncateOpen(fh, 999999999999999), -EFBIG);
    EXPECT_EQ(fs_->Write(fh, "x", 1, off_t{1} << 40), -EFBIG);
    EXPECT_EQ(fs_->Write(fh, "x", 1, StoreFs::kMaxFileSize), -EFBIG);
    EXPECT_EQ(fs_->Release(fh), 0);
  }
  EXPECT_EQ(Get("/f"), "f");
}

// The hidden name stands for the removed file in its own folder only: a
// stored entry of that name in another folder stays what it is.
TEST_F(StoreFsTest, AHiddenNameShadowsNoEntryOfAnotherFolder) {
  ASSERT_EQ(fs_->Mkdir("/d"), 0);
  const std::string name = ".fuse_hidden0000000400000003";
  ASSERT_EQ(Put("/d/" + name, "a stored file of that name"), 0);
  uint64_t fh = 0;
  ASSERT_EQ(fs_->Create("/open", &fh), 0);
  ASSERT_EQ(fs_->Write(fh, "12345", 5, 0), 5);
  ASSERT_EQ(fs_->Rename("/open", "/" + name, 0), 0);
  struct stat st {};
  ASSERT_EQ(fs_->GetAttr("/d/" + name, &st), 0);
  EXPECT_EQ(st.st_size, 26);
  ASSERT_EQ(fs_->GetAttr("/" + name, &st), 0);
  EXPECT_EQ(st.st_size, 5);
  ASSERT_EQ(fs_->Release(fh), 0);
  EXPECT_EQ(fs_->Unlink("/" + name), 0);
  EXPECT_EQ(Get("/d/" + name), "a stored file of that name");
}

TEST_F(StoreFsTest, AnOpenFileRemovedUnderAHiddenNameIsServedByThatNameAndHandle) {
  ASSERT_EQ(Put("/stored", "stored bytes"), 0);
  uint64_t fresh = 0, stored = 0;
  ASSERT_EQ(fs_->Create("/fresh", &fresh), 0);
  ASSERT_EQ(fs_->Write(fresh, "fresh bytes!", 12, 0), 12);
  ASSERT_EQ(fs_->Open("/stored", O_RDWR, &stored), 0);
  // What the FUSE layer does on unlink of an open file, then at its close.
  const std::string hidden[] = {"/.fuse_hidden0000000200000001", "/.fuse_hidden0000000300000002"};
  ASSERT_EQ(fs_->Rename("/fresh", hidden[0], 0), 0);
  ASSERT_EQ(fs_->Rename("/stored", hidden[1], 0), 0);
  EXPECT_EQ(List("/"), Names{});  // gone from the store
  EXPECT_TRUE(engine_->Children(kRootIndex).empty());
  for (const auto& [fh, path] : {std::pair{fresh, hidden[0]}, std::pair{stored, hidden[1]}}) {
    SCOPED_TRACE(path);
    struct stat st {};
    ASSERT_EQ(fs_->GetAttr(path, &st), 0);
    EXPECT_EQ(st.st_size, 12);
    off_t at = -1;
    EXPECT_EQ(fs_->Seek(fh, 0, SEEK_DATA, &at), 0);
    EXPECT_EQ(at, 0);
    EXPECT_EQ(fs_->Seek(fh, 5, SEEK_HOLE, &at), 0);
    EXPECT_EQ(at, 12);
    EXPECT_EQ(fs_->Seek(fh, 12, SEEK_DATA, &at), -ENXIO);
    ASSERT_EQ(fs_->TruncateOpen(fh, 4), 0);
    ASSERT_EQ(fs_->GetAttrOpen(fh, &st), 0);
    EXPECT_EQ(st.st_size, 4);
    ASSERT_EQ(fs_->Release(fh), 0);
    EXPECT_EQ(fs_->Unlink(path), 0);
    EXPECT_EQ(fs_->GetAttr(path, &st), -ENOENT);
  }
  // A hidden name for a file nobody holds open is an ordinary rename.
  ASSERT_EQ(Put("/closed", "c"), 0);
  ASSERT_EQ(fs_->Rename("/closed", hidden[0], 0), 0);
  EXPECT_EQ(List("/"), (Names{hidden[0].substr(1)}));
  ASSERT_EQ(fs_->SaveNow(), 0);
  EXPECT_EQ(Problems(), "");
}

TEST_F(StoreFsTest, OnlyOpensThatCanReadAreLoggedAndNothingIsCopiedBeforeAWrite) {
  std::vector<std::string> logged;
  StoreFsOptions options;
  options.temp_folder = temp_;
  options.on_read_open = [&](const std::string& path) { logged.push_back(path); };
  fs_ = std::make_unique<StoreFs>(*engine_, options);
  const std::string bytes = Pattern(300000, 12);
  for (const char* name : {"/r", "/rw", "/w"}) ASSERT_EQ(Put(name, bytes), 0);
  EXPECT_TRUE(logged.empty());  // created and written: nothing read
  uint64_t r = 0, rw = 0, w = 0;
  ASSERT_EQ(fs_->Open("/r", O_RDONLY, &r), 0);
  ASSERT_EQ(fs_->Open("/rw", O_RDWR, &rw), 0);
  ASSERT_EQ(fs_->Open("/w", O_WRONLY, &w), 0);
  EXPECT_EQ(logged, (Names{"/r", "/rw"}));
  EXPECT_TRUE(fs::is_empty(temp_));  // no copy at the open
  ASSERT_EQ(fs_->Release(w), 0);     // a touch: nothing copied, nothing written
  EXPECT_TRUE(fs::is_empty(temp_));
  ASSERT_EQ(fs_->Write(rw, "RW", 2, 100), 2);  // in place
  EXPECT_TRUE(fs::is_empty(temp_));
  ASSERT_EQ(fs_->Write(rw, "!", 1, static_cast<off_t>(bytes.size())), 1);  // grown: copied
  EXPECT_FALSE(fs::is_empty(temp_));
  std::string expected = bytes + "!";
  expected.replace(100, 2, "RW");
  std::string got(expected.size(), '\0');
  ASSERT_EQ(fs_->Read(rw, got.data(), got.size(), 0), static_cast<int>(got.size()));
  EXPECT_TRUE(got == expected);
  ASSERT_EQ(fs_->Release(rw), 0);
  ASSERT_EQ(fs_->Release(r), 0);
  EXPECT_TRUE(Get("/rw") == expected);
  EXPECT_TRUE(Get("/w") == bytes);
  ASSERT_EQ(fs_->SaveNow(), 0);
  EXPECT_EQ(Problems(), "");
}

TEST_F(StoreFsTest, AFolderListingItselfOrAnAncestorIsListedWithoutTheLoop) {
  ASSERT_EQ(fs_->Mkdir("/F"), 0);
  ASSERT_EQ(fs_->Mkdir("/F/G"), 0);
  ASSERT_EQ(fs_->Mkdir("/F/G/H"), 0);
  ASSERT_EQ(fs_->Mkdir("/F/K"), 0);
  const int f = engine_->Children(kRootIndex)[0];
  const int g = engine_->Children(f)[0];
  const int h = engine_->Children(g)[0];
  struct stat st {};
  ASSERT_EQ(fs_->GetAttr("/F", &st), 0);
  EXPECT_EQ(st.st_nlink, 4u);  // ".", its entry in /, G and K
  EXPECT_EQ(st.st_ino, static_cast<ino_t>(f));
  // H lists F, an ancestor, as its child.
  EntryRecord r = engine_->Record(h);
  r.FirstChild = static_cast<int16_t>(f);
  ASSERT_TRUE(engine_->PutRecord(h, r).ok());
  fs_ = std::make_unique<StoreFs>(*engine_, StoreFsOptions{});
  EXPECT_EQ(List("/F/G/H"), Names{});
  EXPECT_EQ(fs_->GetAttr("/F/G/H/F", &st), -ENOENT);
  ASSERT_EQ(fs_->GetAttr("/F/G/H", &st), 0);
  EXPECT_EQ(st.st_ino, static_cast<ino_t>(h));
  // F lists itself.
  r = engine_->Record(f);
  r.FirstChild = static_cast<int16_t>(f);
  ASSERT_TRUE(engine_->PutRecord(f, r).ok());
  fs_ = std::make_unique<StoreFs>(*engine_, StoreFsOptions{});
  EXPECT_EQ(List("/"), (Names{"F/"}));
  EXPECT_EQ(List("/F"), Names{});
  EXPECT_EQ(fs_->GetAttr("/F/F", &st), -ENOENT);
}

TEST_F(StoreFsTest, TheNamesKeptPerFolderMatchTheNamesBuiltAnewAfterEachChange) {
  ASSERT_EQ(fs_->Mkdir("/a"), 0);
  ASSERT_EQ(fs_->Mkdir("/b"), 0);
  for (const char* name : {"/a/x", "/a/y", "/a/z", "/b/y"}) ASSERT_EQ(Put(name, name), 0);
  ASSERT_EQ(fs_->Mkdir("/a/sub"), 0);
  ASSERT_EQ(fs_->Mkdir("/c"), 0);
  for (int i = 0; i < 10; ++i) ASSERT_EQ(Put("/c/" + std::to_string(i), "c"), 0);
  // Two entries of /b named alike, as another tool may leave them.
  ASSERT_EQ(Put("/b/q", "q"), 0);
  ASSERT_TRUE(
      engine_->RenameEntry(engine_->Children(engine_->Children(kRootIndex)[1]).back(), "y").ok());
  fs_ = std::make_unique<StoreFs>(*engine_, StoreFsOptions{.temp_folder = temp_});
  struct Step {
    const char* what;
    std::function<int()> change;
  };
  uint64_t fh = 0;
  const Step steps[] = {
      {"unlink in a plain folder", [&] { return fs_->Unlink("/a/y"); }},
      {"rename in place", [&] { return fs_->Rename("/a/x", "/a/w", 0); }},
      {"rename over an entry", [&] { return fs_->Rename("/a/w", "/a/z", 0); }},
      {"move a folder across", [&] { return fs_->Rename("/a/sub", "/b/sub", 0); }},
      {"move a file into a folder of like names",
       [&] { return fs_->Rename("/a/z", "/b/y (3)", 0); }},
      {"unlink the first of two like names", [&] { return fs_->Unlink("/b/y"); }},
      {"rewrite",
       [&] {
         if (int rc = fs_->Open("/b/y", O_WRONLY | O_TRUNC, &fh); rc != 0) return rc;
         fs_->Write(fh, "new", 3, 0);
         return fs_->Release(fh);
       }},
      {"rmdir", [&] { return fs_->Rmdir("/b/sub"); }},
      {"unlink most of a folder",
       [&] {
         for (const char* name : {"/c/0", "/c/2", "/c/4", "/c/6", "/c/8", "/c/1", "/c/9"}) {
           if (int rc = fs_->Unlink(name); rc != 0) return rc;
         }
         return 0;
       }},
      {"add to it again",
       [&] { return Put("/c/new", "n") == 0 ? fs_->Rename("/c/3", "/c/three", 0) : -EIO; }},
  };
  for (const Step& step : steps) {
    SCOPED_TRACE(step.what);
    ASSERT_EQ(step.change(), 0);
    StoreFs fresh(*engine_, StoreFsOptions{});
    for (const char* folder : {"/", "/a", "/b", "/c"}) {
      std::vector<std::pair<std::string, bool>> kept, built;
      std::vector<struct stat> kept_stats, built_stats;
      ASSERT_EQ(fs_->ReadDir(folder, &kept, &kept_stats), 0);
      ASSERT_EQ(fresh.ReadDir(folder, &built, &built_stats), 0);
      EXPECT_EQ(kept, built) << folder;
      for (std::size_t i = 0; i < std::min(kept_stats.size(), built_stats.size()); ++i) {
        EXPECT_EQ(kept_stats[i].st_ino, built_stats[i].st_ino) << folder << " " << kept[i].first;
        EXPECT_EQ(kept_stats[i].st_nlink, built_stats[i].st_nlink)
            << folder << " " << kept[i].first;
      }
    }
  }
  EXPECT_EQ(List("/b"), (Names{"y", "y (3)"}));  // "y (2)" became the first y
  EXPECT_EQ(List("/c"), (Names{"three", "5", "7", "new"}));
  EXPECT_EQ(Get("/b/y"), "new");
}

TEST_F(StoreFsTest, AWriteInsideAStoredFileGoesInPlaceAndFsyncFlushesIt) {
  for (const int64_t sector : {0, 4096}) {  // an image file, a block device
    SCOPED_TRACE(sector);
    Start(false);
    env_.SetSectorSize("/d", sector);
    const std::string bytes = Pattern(200000, 13);
    ASSERT_EQ(Put("/f", bytes), 0);
    ASSERT_EQ(fs_->SaveNow(), 0);
    const int index = engine_->Children(kRootIndex)[0];
    const EntryRecord before = engine_->Record(index);
    ASSERT_TRUE(engine_->HasChecksum(index));
    uint64_t fh = 0;
    ASSERT_EQ(fs_->Open("/f", O_RDWR, &fh), 0);
    std::string expected = bytes;
    // The first write in place takes the checksum away on the disk before
    // it changes a byte there: a cut never leaves new bytes under it.
    env_.RecordWrites("/d");
    // Pieces at odd places, across sectors and blocks, the last byte too.
    for (const auto& [at, piece] :
         std::vector<std::pair<int64_t, std::string>>{{0, "A"},
                                                      {4095, "across a sector"},
                                                      {32760, std::string(5000, 'B')},
                                                      {199999, "Z"}}) {
      ASSERT_EQ(fs_->Write(fh, piece.data(), piece.size(), at), static_cast<int>(piece.size()));
      expected.replace(static_cast<std::size_t>(at), piece.size(), piece);
    }
    EXPECT_TRUE(fs::is_empty(temp_));    // nothing copied
    EXPECT_TRUE(Get("/f") == expected);  // seen at once, by other handles too
    for (std::size_t k = 0; k < env_.RecordedWrites("/d"); ++k) {
      SCOPED_TRACE("cut at write " + std::to_string(k));
      TestEnv cut;
      cut.AddDrive("/d", 0);
      cut.Bytes("/d") = env_.CutAt("/d", k, 0);
      StoreEngine disk(&cut);
      ASSERT_TRUE(disk.MountStore("/d", 0, 0).ok());
      std::vector<ContentResult> found;
      ASSERT_TRUE(disk.CheckContents({index}, false, &found).ok());
      ASSERT_EQ(found.size(), 1u);
      EXPECT_NE(found[0].state, ContentState::kDamaged);
    }
    // The entry is as it was but for the checksum: same record, same
    // blocks, same size.
    EXPECT_EQ(engine_->Children(kRootIndex), std::vector<int>{index});
    EXPECT_FALSE(engine_->HasChecksum(index));
    EXPECT_EQ(std::memcmp(&engine_->Record(index), &before, offsetof(EntryRecord, Extension)), 0);
    env_.FailFlush(true);
    EXPECT_EQ(fs_->Fsync(fh), -EIO);
    env_.FailFlush(false);
    ASSERT_EQ(fs_->Fsync(fh), 0);
    EXPECT_TRUE(OnDisk(&env_, "/f") == expected);
    // A write that grows the file keeps what went in place.
    ASSERT_EQ(fs_->Write(fh, "+", 1, 200000), 1);
    EXPECT_FALSE(fs::is_empty(temp_));
    ASSERT_EQ(fs_->Release(fh), 0);
    EXPECT_TRUE(Get("/f") == expected + "+");
    ASSERT_EQ(fs_->SaveNow(), 0);
    EXPECT_TRUE(OnDisk(&env_, "/f") == expected + "+");
    EXPECT_EQ(Problems(), "");
  }
}

// The save that takes a checksum away before a write in place fails: the
// write fails, nothing is written, and the file keeps its checksum until a
// later write gets that save through.
TEST_F(StoreFsTest, AWriteInPlaceWhoseChecksumCannotBeTakenAwayWritesNothing) {
  const std::string bytes = Pattern(70000, 21);
  ASSERT_EQ(Put("/f", bytes), 0);
  ASSERT_EQ(fs_->SaveNow(), 0);
  const int index = engine_->Children(kRootIndex)[0];
  ASSERT_TRUE(engine_->HasChecksum(index));
  uint64_t fh = 0;
  ASSERT_EQ(fs_->Open("/f", O_RDWR, &fh), 0);
  env_.FailFlush(true);
  EXPECT_EQ(fs_->Write(fh, "X", 1, 100), -EIO);
  env_.FailFlush(false);
  EXPECT_TRUE(engine_->HasChecksum(index));
  EXPECT_TRUE(Get("/f") == bytes);
  ASSERT_EQ(fs_->Write(fh, "X", 1, 100), 1);
  EXPECT_FALSE(engine_->HasChecksum(index));
  ASSERT_EQ(fs_->Release(fh), 0);
  ASSERT_EQ(fs_->SaveNow(), 0);
  std::string expected = bytes;
  expected[100] = 'X';
  EXPECT_TRUE(OnDisk(&env_, "/f") == expected);
}

// A new file whose contents a save run by another request could not flush
// is taken out again; its own fsync and close then say so.
TEST_F(StoreFsTest, AFileTakenOutByAnotherRequestsSaveFailsItsFsync) {
  uint64_t fh = 0;
  ASSERT_EQ(fs_->Create("/n", &fh), 0);
  ASSERT_EQ(fs_->Write(fh, "new bytes", 9, 0), 9);
  ASSERT_EQ(fs_->Flush(fh), 0);
  env_.FailFlush(true);
  EXPECT_EQ(fs_->SaveNow(), -EIO);
  env_.FailFlush(false);
  EXPECT_EQ(fs_->Fsync(fh), -EIO);
  EXPECT_EQ(fs_->Flush(fh), -EIO);
  fs_->Release(fh);
  problems_.clear();
}

// Removing a file that is open needs a copy of it for its handles; when
// that copy cannot be made the file is not removed and the caller is told.
TEST_F(StoreFsTest, AnOpenFileWhoseCopyCannotBeMadeIsNotRemoved) {
  const std::string bytes = Pattern(70000, 23);
  ASSERT_EQ(Put("/f", bytes), 0);
  ASSERT_EQ(fs_->SaveNow(), 0);
  uint64_t fh = 0;
  ASSERT_EQ(fs_->Open("/f", O_RDONLY, &fh), 0);
  env_.FailRead(1);
  EXPECT_EQ(fs_->Unlink("/f"), -EIO);
  env_.FailRead(0);
  EXPECT_TRUE(Get("/f") == bytes);
  std::string got(bytes.size(), '\0');
  EXPECT_EQ(fs_->Read(fh, got.data(), got.size(), 0), static_cast<int>(bytes.size()));
  EXPECT_TRUE(got == bytes);
  fs_->Release(fh);
  EXPECT_EQ(fs_->Unlink("/f"), 0);
  problems_.clear();
}

TEST_F(StoreFsTest, ARewriteThatCannotBeStoredAtItsLastCloseIsToldByName) {
  ASSERT_EQ(fs_->Mkdir("/d"), 0);
  ASSERT_EQ(Put("/d/report.txt", "old"), 0);
  ASSERT_EQ(fs_->SaveNow(), 0);
  uint64_t fh = 0;
  ASSERT_EQ(fs_->Open("/d/report.txt", O_WRONLY | O_TRUNC, &fh), 0);
  ASSERT_EQ(fs_->Write(fh, "new", 3, 0), 3);
  env_.FailFlush(true);
  EXPECT_EQ(fs_->Release(fh), -EIO);
  env_.FailFlush(false);
  ASSERT_EQ(problems_.size(), 1u);
  EXPECT_EQ(problems_[0], "report.txt: not stored: Input/output error");
  EXPECT_EQ(Get("/d/report.txt"), "old");
  ASSERT_EQ(fs_->SaveNow(), 0);
  EXPECT_EQ(OnDisk(&env_, "/d/report.txt"), "old");
  EXPECT_EQ(Problems(), "");
}

TEST_F(StoreFsTest, StatFsGivesCapacityFreeBlocksAndEntries) {
  ASSERT_EQ(Put("/f", std::string(40000, 'f')), 0);  // two blocks
  ASSERT_EQ(fs_->Mkdir("/d"), 0);
  struct statvfs st {};
  ASSERT_EQ(fs_->StatFs(&st), 0);
  EXPECT_EQ(st.f_frsize, 32768u);
  EXPECT_EQ(static_cast<int64_t>(st.f_blocks) * 32768, engine_->Capacity());
  EXPECT_EQ(st.f_bfree, st.f_blocks - 2);
  EXPECT_EQ(st.f_files, static_cast<fsfilcnt_t>(kRecordCount - 2));
  EXPECT_EQ(st.f_ffree, static_cast<fsfilcnt_t>(kRecordCount - 4));
}

// Every way a file reaches the store through the mount records the
// checksum of the bytes it ends with: straight into blocks (in one write
// or many, past the 1 MiB buffer), through a temporary file (a write
// elsewhere than at the end), and a stored file rewritten.
TEST_F(StoreFsTest, EveryFileClosedThroughTheMountGetsItsChecksum) {
  const std::string big = Pattern(kMiB + kMiB / 2 + 7, 1);
  ASSERT_EQ(Put("/one-write", big), 0);
  ASSERT_EQ(Put("/empty", ""), 0);
  uint64_t fh = 0;
  ASSERT_EQ(fs_->Create("/pieces", &fh), 0);
  for (std::size_t at = 0; at < big.size(); at += 100000) {
    const std::size_t n = std::min<std::size_t>(100000, big.size() - at);
    ASSERT_EQ(fs_->Write(fh, big.data() + at, n, static_cast<off_t>(at)), static_cast<int>(n));
  }
  ASSERT_EQ(fs_->Flush(fh), 0);
  fs_->Release(fh);
  ASSERT_EQ(fs_->Create("/patched", &fh), 0);
  ASSERT_EQ(fs_->Write(fh, big.data(), 5000, 0), 5000);
  ASSERT_EQ(fs_->Write(fh, "XY", 2, 10), 2);  // not at the end: a temporary file
  ASSERT_EQ(fs_->Flush(fh), 0);
  fs_->Release(fh);
  ASSERT_EQ(Put("/rewritten", "first"), 0);
  ASSERT_EQ(fs_->Open("/rewritten", O_WRONLY | O_TRUNC, &fh), 0);
  ASSERT_EQ(fs_->Write(fh, "second", 6, 0), 6);
  ASSERT_EQ(fs_->Flush(fh), 0);
  fs_->Release(fh);
  ASSERT_EQ(fs_->SaveNow(), 0);

  const std::vector<int> files = engine_->Children(kRootIndex);
  ASSERT_EQ(files.size(), 5u);
  std::vector<ContentResult> results;
  ASSERT_TRUE(engine_->CheckContents(files, false, &results).ok());
  for (const ContentResult& r : results) {
    EXPECT_EQ(r.state, ContentState::kSound) << engine_->Record(r.index).Size;
  }
}

// A read of a whole stored file from its start that does not match the
// checksum is answered with EIO at its last piece, and told; reads that do
// not make a pass from the start are not checked.
TEST_F(StoreFsTest, AWholeFileReadOfDamagedContentsIsAnIOError) {
  const std::string bytes = Pattern(200000, 3);
  ASSERT_EQ(Put("/f", bytes), 0);
  ASSERT_EQ(fs_->SaveNow(), 0);
  EXPECT_EQ(Get("/f"), bytes) << "sound: read whole";
  EXPECT_TRUE(problems_.empty());
  const int f = engine_->Children(kRootIndex)[0];
  env_.Bytes("/d")[kDataAreaOffset + engine_->Record(f).DataOffset + 150000] ^= 0x04;

  uint64_t fh = 0;
  ASSERT_EQ(fs_->Open("/f", O_RDONLY, &fh), 0);
  char piece[65536];
  // A read in the middle, then one from the start to the end in pieces.
  EXPECT_EQ(fs_->Read(fh, piece, sizeof piece, 100000), 65536);
  int last = 0;
  off_t at = 0;
  while ((last = fs_->Read(fh, piece, sizeof piece, at)) > 0) at += last;
  EXPECT_EQ(last, -EIO);
  EXPECT_EQ(at, 3 * 65536) << "the pieces before the last were given";
  ASSERT_EQ(problems_.size(), 1u);
  EXPECT_NE(problems_[0].find("contents damaged"), std::string::npos) << problems_[0];
  // Pieces out of order are no pass: they read what the disk holds.
  EXPECT_EQ(fs_->Read(fh, piece, sizeof piece, 131072), 65536);
  EXPECT_EQ(fs_->Read(fh, piece, sizeof piece, 0), 65536);
  EXPECT_EQ(fs_->Read(fh, piece, sizeof piece, 131072), 65536);
  fs_->Release(fh);
  EXPECT_EQ(problems_.size(), 1u);
}

// A write that needs a stored file copied out first (it grows the file)
// copies without the mount's lock: while the copy is stopped in its read,
// requests on other entries (and the file's attributes) are answered.
TEST_F(StoreFsTest, OtherRequestsAreAnsweredWhileAFileIsCopiedForAWrite) {
  const std::string bytes = Pattern(kMiB + 1000, 5);
  ASSERT_EQ(Put("/big", bytes), 0);
  ASSERT_EQ(Put("/other", "other bytes"), 0);
  ASSERT_EQ(fs_->Mkdir("/d"), 0);
  ASSERT_EQ(Get("/other"), "other bytes");  // its reader is open before the hold
  HeldReadEnv held(&env_);
  engine_->SetEnv(&held);
  uint64_t fh = 0;
  ASSERT_EQ(fs_->Open("/big", O_RDWR, &fh), 0);
  held.Hold();
  std::future<int> write = std::async(std::launch::async, [&] {
    return fs_->Write(fh, "!", 1, static_cast<off_t>(bytes.size()));  // grows: copied first
  });
  ASSERT_TRUE(held.Wait()) << "the copy never read the stored file";
  // Each answered while the copy waits; were the lock held, none would
  // return before Release() below.
  std::future<std::string> others = std::async(std::launch::async, [&] {
    std::string seen;
    struct stat st {};
    seen += fs_->GetAttr("/other", &st) == 0 ? std::to_string(st.st_size) : "no stat";
    seen += fs_->GetAttr("/big", &st) == 0 ? " " + std::to_string(st.st_size) : " no stat";
    for (const std::string& name : List("/")) seen += " " + name;
    seen += " " + Get("/other");
    seen += fs_->Mkdir("/d/e") == 0 ? " made" : " not made";
    seen += Put("/new", "n") == 0 ? " put" : " not put";
    return seen;
  });
  const bool answered = others.wait_for(std::chrono::seconds(60)) == std::future_status::ready;
  held.Release();
  EXPECT_TRUE(answered) << "requests on other entries waited for the copy";
  EXPECT_EQ(others.get(),
            "11 " + std::to_string(bytes.size()) + " big other d/ other bytes made put");
  EXPECT_EQ(write.get(), 1);
  ASSERT_EQ(fs_->Release(fh), 0);
  const std::string big = Get("/big");
  EXPECT_EQ(big.size(), bytes.size() + 1);
  EXPECT_TRUE(big == bytes + "!") << big.substr(0, 40);
  EXPECT_EQ(List("/"), (Names{"big", "other", "d/", "new"}));
  ASSERT_EQ(fs_->SaveNow(), 0);
  EXPECT_EQ(Problems(), "");
}

// The store's free room is counted once (StoreEngine::Usage) for df, the
// mount's statfs and the import's room check: they agree, also while a
// removed file's blocks and record wait for the save that records the
// removal (free, but not offered before that save).
TEST_F(StoreFsTest, DfStatfsAndTheImportRoomCheckAgreeOnRoomFreedButNotYetSaved) {
  ASSERT_EQ(Put("/a", Pattern(5 * 32768 + 1, 3)), 0);  // 6 blocks
  ASSERT_EQ(Put("/b", Pattern(40000, 4)), 0);          // 2 blocks
  ASSERT_EQ(fs_->SaveNow(), 0);
  ASSERT_EQ(fs_->Unlink("/a"), 0);
  DiskLibraryOptions library_options;
  library_options.config_dir = temp_ + "/config";
  library_options.state_dir = temp_ + "/state";
  library_options.scan_block_devices = false;
  LinuxDiskLibrary library(library_options);
  const auto df = [&] {
    std::ostringstream out, err;
    DiskCommands commands(*engine_, library, u'H', out, err, false);
    EXPECT_EQ(commands.Run("df", {}), 0) << err.str();
    std::map<std::string, int64_t> figures;
    std::istringstream lines(out.str());
    for (std::string word; lines >> word;) lines >> figures[word];
    return figures;
  };
  const struct {
    const char* when;
    int64_t freed_blocks;  // the removed file's, until the save
    int64_t freed_records;
  } cases[] = {{"before the save", 6, 1}, {"after the save", 0, 0}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.when);
    if (c.freed_blocks == 0) {
      ASSERT_EQ(fs_->SaveNow(), 0);
    }
    StoreUsage usage;
    ASSERT_TRUE(engine_->Usage(&usage).ok());
    EXPECT_EQ(usage.blocks_freed, c.freed_blocks);
    EXPECT_EQ(usage.records_freed, c.freed_records);
    EXPECT_EQ(usage.blocks_used, 2);
    EXPECT_EQ(usage.records_used, 1);
    EXPECT_EQ(usage.bytes_used, 40000);
    EXPECT_EQ(usage.blocks_used + usage.blocks_freed + usage.blocks_free, usage.blocks);
    struct statvfs st {};
    ASSERT_EQ(fs_->StatFs(&st), 0);
    EXPECT_EQ(static_cast<int64_t>(st.f_blocks), usage.blocks);
    EXPECT_EQ(static_cast<int64_t>(st.f_bavail), usage.blocks_free);
    EXPECT_EQ(static_cast<int64_t>(st.f_bfree), usage.blocks_free + c.freed_blocks);
    EXPECT_EQ(static_cast<int64_t>(st.f_ffree), usage.records_free);
    const StoreRoom room = FreeRoom(*engine_);
    EXPECT_EQ(room.free_blocks, usage.blocks_free);
    EXPECT_EQ(room.free_records, usage.records_free);
    std::map<std::string, int64_t> figures = df();
    EXPECT_EQ(figures["capacity"], usage.capacity);
    EXPECT_EQ(figures["used"], 40000);
    EXPECT_EQ(figures["free"], usage.blocks_free * 32768);
    EXPECT_EQ(figures["records"], 1);
    // a's 6 blocks lie first, then b's: the largest run is the room after
    // b, of which a's blocks are not part (nor, before the save, free).
    EXPECT_EQ(figures["largest-free-run"], (usage.blocks_free - (6 - c.freed_blocks)) * 32768);
  }
}

}  // namespace
}  // namespace tovek
