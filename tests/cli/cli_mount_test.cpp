// tovek-cli mount end to end: an image served through FUSE and used with
// ordinary tools (cp, diff, rsync, mv, rm, df), then checked with fsck and
// ls; and the mount process killed at random moments during a copy.
// Needs /dev/fuse and fusermount3; skips with a message where they are not.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>
#include <thread>

#include "CliRunner.h"

namespace tovek {
namespace {

namespace fs = std::filesystem;

std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

// Runs a program (no shell) and gives its exit code, -1 when it died.
int Tool(const std::vector<std::string>& argv, std::string* output = nullptr) {
  int pipe_fds[2];
  if (::pipe(pipe_fds) != 0) return -1;
  const pid_t pid = ::fork();
  if (pid == 0) {
    ::dup2(pipe_fds[1], 1);
    ::dup2(pipe_fds[1], 2);
    ::close(pipe_fds[0]);
    std::vector<char*> args;
    for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    ::execvp(args[0], args.data());
    ::_exit(127);
  }
  ::close(pipe_fds[1]);
  std::string text;
  char buffer[4096];
  for (ssize_t n; (n = ::read(pipe_fds[0], buffer, sizeof buffer)) > 0;) text.append(buffer, static_cast<size_t>(n));
  ::close(pipe_fds[0]);
  int status = 0;
  ::waitpid(pid, &status, 0);
  if (output) *output = text;
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

bool IsMounted(const std::string& path) {
  std::ifstream in("/proc/self/mountinfo");
  for (std::string line; std::getline(in, line);) {
    std::istringstream fields(line);
    std::string id, parent, dev, root, point;
    fields >> id >> parent >> dev >> root >> point;
    if (point == path) return true;
  }
  return false;
}

class MountTest : public ::testing::Test {
 protected:
  // Starts `tovek-cli mount -f` as our own child and waits until it is
  // mounted: its pid, or -1 when it ended first.
  pid_t StartForeground() {
    const pid_t pid = ::fork();
    if (pid == 0) {
      ::setsid();
      const int null = ::open("/dev/null", O_RDWR);
      ::dup2(null, 0);
      ::dup2(null, 1);
      ::dup2(null, 2);
      ::setenv("HOME", home_.c_str(), 1);
      ::setenv("XDG_STATE_HOME", (home_ + "/state").c_str(), 1);
      ::setenv("XDG_CONFIG_HOME", (home_ + "/config").c_str(), 1);
      ::execl(TOVEK_CLI_PATH, TOVEK_CLI_PATH, "--password-file", password_file_.c_str(), "mount", "-f",
              image_.c_str(), mnt_.c_str(), static_cast<char*>(nullptr));
      ::_exit(127);
    }
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (!IsMounted(mnt_) && std::chrono::steady_clock::now() < deadline) {
      int status = 0;
      if (::waitpid(pid, &status, WNOHANG) == pid) return -1;
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return pid;
  }

  void SetUp() override {
    if (::access("/dev/fuse", R_OK | W_OK) != 0) GTEST_SKIP() << "no usable /dev/fuse: mount not tested";
    if (Tool({"fusermount3", "-V"}) != 0) GTEST_SKIP() << "fusermount3 missing: mount not tested";
    home_ = MakeTempDir("tovek-mount");
    ASSERT_FALSE(home_.empty());
    runner_ = std::make_unique<CliRunner>(home_);
    image_ = home_ + "/disk.img";
    password_file_ = home_ + "/pw";
    mnt_ = home_ + "/mnt";
    fs::create_directories(mnt_);
    // The mounts keep their records and files being written here (the
    // runners pass the environment on).
    fs::create_directories(home_ + "/run");
    fs::permissions(home_ + "/run", fs::perms::owner_all);
    ::setenv("XDG_RUNTIME_DIR", (home_ + "/run").c_str(), 1);
    WriteFile(password_file_, "Right-Pass\n");
  }
  void TearDown() override {
    if (home_.empty()) return;
    if (IsMounted(mnt_)) Tool({"fusermount3", "-u", "-z", mnt_});
    fs::remove_all(home_);
  }
  void MakeDisk(const std::string& size) {
    ASSERT_EQ(runner_->Run({"--password-file", password_file_, "mkdisk", image_, "--size", size}).code, 0);
  }
  CliResult On(std::vector<std::string> args) {
    args.insert(args.begin(), {"-d", image_, "--password-file", password_file_});
    return runner_->Run(args);
  }
  // Mounts detached; skips the test when the system does not let us mount.
  void Mount() {
    const CliResult r = runner_->Run({"--password-file", password_file_, "mount", image_, mnt_});
    if (r.code != 0 && r.err.find("cannot mount here") != std::string::npos) {
      GTEST_SKIP() << "FUSE mounts are not allowed here: " << r.err;
    }
    ASSERT_EQ(r.code, 0) << r.err;
    ASSERT_TRUE(IsMounted(mnt_));
  }
  void Put(const std::string& rel, const std::string& bytes) {
    fs::create_directories(fs::path(home_ + "/" + rel).parent_path());
    WriteFile(home_ + "/" + rel, bytes);
  }
  std::string home_, image_, password_file_, mnt_;
  std::unique_ptr<CliRunner> runner_;
};

TEST_F(MountTest, OrdinaryToolsWorkInTheMountAndTheStoreHoldsExactlyThat) {
  MakeDisk("64M");
  const std::string spaced = "name with spaces \xC3\x84rger \xE6\x97\xA5\xE6\x9C\xAC.txt";
  Put("src/nested/deeper/deep.txt", "deep\n");
  fs::create_directories(home_ + "/src/nested/empty folder");
  Put("src/empty", "");
  Put("src/exact.bin", Pattern(131072, 1));
  Put("src/big.bin", Pattern(3 * 1048576 + 7, 2));
  Put("src/" + spaced, "spaced\n");
  for (int i = 0; i < 40; ++i) Put("src/many/f" + std::to_string(i), Pattern(4096 + i, 10 + i));
  Mount();
  if (HasFatalFailure() || IsSkipped()) return;

  // The disk is held while mounted: other commands are refused.
  const CliResult busy = On({"ls", "/"});
  EXPECT_EQ(busy.code, 3);
  EXPECT_NE(busy.err.find("in use by another program"), std::string::npos) << busy.err;

  std::string out;
  ASSERT_EQ(Tool({"cp", "-r", home_ + "/src", mnt_ + "/"}, &out), 0) << out;
  EXPECT_EQ(Tool({"diff", "-r", home_ + "/src", mnt_ + "/src"}, &out), 0) << out;
  ASSERT_EQ(Tool({"rsync", "-a", home_ + "/src/", mnt_ + "/copy/"}, &out), 0) << out;
  EXPECT_EQ(Tool({"diff", "-r", home_ + "/src", mnt_ + "/copy"}, &out), 0) << out;
  ASSERT_EQ(Tool({"mv", mnt_ + "/copy/many", mnt_ + "/src/nested/"}, &out), 0) << out;
  ASSERT_EQ(Tool({"mv", mnt_ + "/src/" + spaced, mnt_ + "/renamed.txt"}, &out), 0) << out;
  ASSERT_EQ(Tool({"rm", "-r", mnt_ + "/copy"}, &out), 0) << out;
  // A file written in pieces at random offsets, some of them rewritten.
  const std::string pieces_path = mnt_ + "/src/pieces.bin";
  std::string expected(1 << 20, '\0');
  {
    const int fd = ::open(pieces_path.c_str(), O_CREAT | O_RDWR, 0600);
    ASSERT_GE(fd, 0);
    std::mt19937 random(7);
    for (int i = 0; i < 300; ++i) {
      const std::size_t at = random() % (expected.size() - 5000);
      const std::size_t length = 1 + random() % 5000;
      const std::string piece = Pattern(static_cast<int64_t>(length), static_cast<uint32_t>(i));
      ASSERT_EQ(::pwrite(fd, piece.data(), length, static_cast<off_t>(at)), static_cast<ssize_t>(length));
      expected.replace(at, length, piece);
    }
    const std::size_t end = expected.find_last_not_of('\0') + 1;
    expected.resize(end);
    ASSERT_EQ(::close(fd), 0);
  }
  EXPECT_TRUE(ReadFile(pieces_path) == expected);
  ASSERT_EQ(Tool({"df", "-k", "--output=size", mnt_}, &out), 0) << out;
  const std::vector<std::string> df = Lines(out);
  ASSERT_EQ(df.size(), 2u) << out;

  const CliResult um = runner_->Run({"umount", mnt_});
  ASSERT_EQ(um.code, 0) << um.err;
  EXPECT_FALSE(IsMounted(mnt_));

  EXPECT_EQ(On({"fsck"}).out, "sound\n");
  // df's size is the store's capacity.
  const std::vector<std::string> store_df = Lines(On({"df"}).out);
  ASSERT_FALSE(store_df.empty());
  EXPECT_EQ(std::stoll(df[1]) * 1024, std::stoll(store_df[0].substr(9)));
  CliResult r = On({"ls", "-l", "/"});
  std::vector<std::string> top;
  for (const std::string& line : Lines(r.out)) top.push_back(line.substr(0, line.find('\t')) + " " + line.substr(line.rfind('\t') + 1));
  EXPECT_EQ(top, (std::vector<std::string>{"dir src", "file renamed.txt"}));
  r = On({"ls", "-l", "/src/nested"});
  EXPECT_EQ(Lines(r.out).size(), 3u) << r.out;  // deeper, empty folder, many
  EXPECT_EQ(On({"cat", "/renamed.txt"}).out, "spaced\n");
  const CliResult cat = On({"cat", "/src/pieces.bin"});
  EXPECT_EQ(cat.out.size(), expected.size()) << cat.err;
  EXPECT_TRUE(cat.out == expected);
  ASSERT_EQ(On({"export-all", home_ + "/out"}).code, 0);
  fs::rename(home_ + "/src/" + spaced, home_ + "/out-renamed.txt");
  fs::copy(home_ + "/src/many", home_ + "/src/nested/many", fs::copy_options::recursive);
  WriteFile(home_ + "/src/pieces.bin", expected);
  const std::vector<std::string> diffs = CompareTrees(home_ + "/src", home_ + "/out/src");
  EXPECT_TRUE(diffs.empty()) << diffs.front();
}

TEST_F(MountTest, ReadOnlyRefusesChangesAndASecondMountAtThePlaceIsRefused) {
  MakeDisk("16M");
  Put("f.txt", "kept\n");
  ASSERT_EQ(On({"import", home_ + "/f.txt", "/"}).code, 0);
  const CliResult r = runner_->Run({"--password-file", password_file_, "mount", "--read-only", image_, mnt_});
  if (r.code != 0 && r.err.find("cannot mount here") != std::string::npos) GTEST_SKIP() << r.err;
  ASSERT_EQ(r.code, 0) << r.err;
  EXPECT_EQ(ReadFile(mnt_ + "/f.txt"), "kept\n");
  std::string out;
  EXPECT_NE(Tool({"mkdir", mnt_ + "/new"}, &out), 0);
  EXPECT_NE(out.find("Read-only file system"), std::string::npos) << out;
  // A read-only mount holds the disk shared: others may read, not write.
  EXPECT_EQ(On({"ls", "/"}).out, "f.txt\n");
  EXPECT_EQ(On({"mkdir", "/x"}).code, 3);
  // A second mount at the same place is refused.
  const CliResult again = runner_->Run({"--password-file", password_file_, "mount", image_, mnt_});
  EXPECT_NE(again.code, 0);
  ASSERT_EQ(runner_->Run({"umount", mnt_}).code, 0);
  EXPECT_EQ(On({"fsck"}).out, "sound\n");
}

// A detached mount has no terminal: a problem it meets goes to the system
// log.  The disk is a loop device switched read-only under the mount, so
// the contents of a file copied in cannot be written; the system log is a
// socket of the test's own at /dev/log.
TEST_F(MountTest, ADetachedMountTellsItsProblemsToTheSystemLog) {
  if (::geteuid() != 0 || Tool({"losetup", "--version"}) != 0) {
    GTEST_SKIP() << "loop devices need root and losetup";
  }
  struct stat existing {};
  if (::lstat("/dev/log", &existing) == 0) {
    GTEST_SKIP() << "/dev/log exists: the system's own log would take the messages";
  }
  const std::string backing = home_ + "/loop.img";
  ASSERT_EQ(Tool({"truncate", "-s", "32M", backing}), 0);
  std::string loop;
  if (Tool({"losetup", "-f", "--show", backing}, &loop) != 0) GTEST_SKIP() << "no loop device";
  loop.erase(loop.find_last_not_of('\n') + 1);
  struct Cleanup {
    std::string loop;
    ~Cleanup() {
      ::unlink("/dev/log");
      Tool({"blockdev", "--setrw", loop});
      Tool({"losetup", "-d", loop});
    }
  } cleanup{loop};

  const int log = ::socket(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC, 0);
  ASSERT_GE(log, 0);
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  std::strcpy(address.sun_path, "/dev/log");
  ASSERT_EQ(::bind(log, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);

  image_ = loop;
  ASSERT_EQ(runner_->Run({"--password-file", password_file_, "mkdisk", loop, "--yes"}).code, 0);
  Mount();
  ASSERT_EQ(Tool({"blockdev", "--setro", loop}), 0);
  Put("f.bin", std::string(100000, 'x'));
  std::string out;
  EXPECT_NE(Tool({"cp", home_ + "/f.bin", mnt_ + "/f.bin"}, &out), 0) << "the copy must fail";
  Tool({"fusermount3", "-u", mnt_});

  // What reached the log within a few seconds.
  std::string logged;
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
  while (logged.find("not stored") == std::string::npos &&
         std::chrono::steady_clock::now() < deadline) {
    pollfd ready{log, POLLIN, 0};
    if (::poll(&ready, 1, 200) <= 0) continue;
    char line[2048];
    const ssize_t n = ::recv(log, line, sizeof line, 0);
    if (n > 0) logged.append(line, static_cast<std::size_t>(n)).append("\n");
  }
  ::close(log);
  EXPECT_NE(logged.find("tovek-cli["), std::string::npos) << logged;
  EXPECT_NE(logged.find("mount: f.bin: not stored: Operation not permitted"), std::string::npos)
      << logged;
}

TEST_F(MountTest, ADamagedStoreIsServedReadOnlyWithAMessage) {
  MakeDisk("16M");
  Put("f.txt", "kept\n");
  ASSERT_EQ(On({"import", home_ + "/f.txt", "/"}).code, 0);
  // The file's record also listed as its own next entry: a cycle, damage.
  std::string bytes = ReadFile(image_);
  const std::size_t record = (1 << 20) + 0x100000 + 2 * 256;  // area at 1 MiB, record 2
  bytes[record + 220] = 2;
  bytes[record + 221] = 0;
  WriteFile(image_, bytes);
  ASSERT_EQ(On({"fsck"}).code, 1);
  const CliResult r = runner_->Run({"--password-file", password_file_, "mount", image_, mnt_});
  if (r.code != 0 && r.err.find("cannot mount here") != std::string::npos) GTEST_SKIP() << r.err;
  ASSERT_EQ(r.code, 0) << r.err;
  EXPECT_NE(r.err.find("damaged"), std::string::npos) << r.err;
  EXPECT_NE(r.err.find("served read-only"), std::string::npos) << r.err;
  EXPECT_EQ(ReadFile(mnt_ + "/f.txt"), "kept\n");
  EXPECT_NE(::mkdir((mnt_ + "/new").c_str(), 0700), 0);
  EXPECT_EQ(errno, EROFS);
  ASSERT_EQ(runner_->Run({"umount", mnt_}).code, 0);
  EXPECT_TRUE(ReadFile(image_) == bytes);  // nothing written
}

TEST_F(MountTest, CtrlCEndsAForegroundMountWithASave) {
  MakeDisk("16M");
  const pid_t mount = StartForeground();
  if (mount < 0) GTEST_SKIP() << "the mount did not start here";
  ASSERT_TRUE(IsMounted(mnt_));
  WriteFile(mnt_ + "/note.txt", "written\n");
  ASSERT_EQ(::mkdir((mnt_ + "/folder").c_str(), 0700), 0);
  // What the store cannot hold is refused with the errno a program expects.
  EXPECT_NE(::symlink("note.txt", (mnt_ + "/link").c_str()), 0);
  EXPECT_EQ(::mkdir((mnt_ + "/" + std::string(100, 'n')).c_str(), 0700), -1);
  EXPECT_EQ(errno, ENAMETOOLONG);
  ::kill(mount, SIGINT);
  int status = 0;
  ASSERT_EQ(::waitpid(mount, &status, 0), mount);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
  EXPECT_FALSE(IsMounted(mnt_));
  EXPECT_EQ(On({"fsck"}).out, "sound\n");
  EXPECT_EQ(On({"ls", "/"}).out, "note.txt\nfolder/\n");
  EXPECT_EQ(On({"cat", "/note.txt"}).out, "written\n");
}

// Killed (SIGKILL) at random moments while cp -r writes into it: afterwards
// fsck finds at worst leaked blocks, and every file the store lists holds
// exactly the bytes of its source.
TEST_F(MountTest, AKilledMountLeavesEveryListedFileWholeAndAtWorstLeaks) {
  for (int i = 0; i < 60; ++i) {
    Put("src/d" + std::to_string(i % 6) + "/f" + std::to_string(i), Pattern(1000 + i * 9000, static_cast<uint32_t>(i)));
  }
  std::mt19937 random(static_cast<uint32_t>(::time(nullptr)));
  int listed_total = 0;
  for (int round = 0; round < 4; ++round) {
    fs::remove(image_);
    MakeDisk("64M");
    // Mounted in the foreground as our own child, so it can be killed.
    const pid_t mount = StartForeground();
    if (mount < 0) GTEST_SKIP() << "the mount did not start here";
    ASSERT_TRUE(IsMounted(mnt_));
    const pid_t copy = ::fork();
    if (copy == 0) {
      const int null = ::open("/dev/null", O_RDWR);
      ::dup2(null, 1);
      ::dup2(null, 2);
      ::execlp("cp", "cp", "-r", (home_ + "/src").c_str(), (mnt_ + "/").c_str(), static_cast<char*>(nullptr));
      ::_exit(127);
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(100 + random() % 2500));
    ::kill(mount, SIGKILL);
    int status = 0;
    ::waitpid(mount, &status, 0);
    ::waitpid(copy, &status, 0);
    Tool({"fusermount3", "-u", "-z", mnt_});

    // At worst leaks (or lost entries, which a repair brings back): fsck
    // says so line by line and still exits 0.
    const CliResult check = On({"fsck"});
    EXPECT_EQ(check.code, 0) << "round " << round << ": " << check.out;
    for (const std::string& line : Lines(check.out)) {
      if (line == "sound") continue;
      EXPECT_TRUE(line.rfind("leak: ", 0) == 0 || line.rfind("lost: ", 0) == 0)
          << "round " << round << ": " << line;
    }
    const std::string out = home_ + "/out" + std::to_string(round);
    const CliResult exported = On({"export-all", out});
    EXPECT_EQ(exported.code, 0) << exported.err;
    for (auto it = fs::recursive_directory_iterator(out); it != fs::recursive_directory_iterator(); ++it) {
      if (it->is_directory()) continue;
      const std::string rel = fs::relative(it->path(), out).string();
      ++listed_total;
      EXPECT_TRUE(ReadFile(it->path().string()) == ReadFile(home_ + "/" + rel))
          << "round " << round << ": " << rel << " does not hold its source's bytes";
    }
  }
  std::cout << "files listed after the kills, all checked: " << listed_total << "\n";
  // A later mount removes what the killed ones left in the runtime folder.
  ASSERT_EQ(runner_->Run({"--password-file", password_file_, "mount", "--read-only", image_, mnt_}).code, 0);
  ASSERT_EQ(runner_->Run({"umount", mnt_}).code, 0);
  std::vector<std::string> left;
  for (const auto& entry : fs::directory_iterator(home_ + "/run")) {
    if (entry.path().filename() != "tovek-mounts") left.push_back(entry.path().filename());
  }
  EXPECT_TRUE(left.empty()) << left.front();
}

}  // namespace
}  // namespace tovek
