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
#include <map>
#include <memory>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <random>
#include <set>
#include <sstream>
#include <thread>

#include "CliRunner.h"

namespace tovek {
namespace {

namespace fs = std::filesystem;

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
  for (ssize_t n; (n = ::read(pipe_fds[0], buffer, sizeof buffer)) > 0;)
    text.append(buffer, static_cast<size_t>(n));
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

// A 32 MiB loop device over a file, detached (and made writable again,
// with any mount at mnt ended) when it goes.  Attach gives nullptr and the
// reason where loop devices cannot be had (not root, no losetup, none free).
struct LoopDevice {
  std::string path, mnt;
  static std::unique_ptr<LoopDevice> Attach(const std::string& backing, const std::string& mnt,
                                            std::string* why) {
    if (::geteuid() != 0 || Tool({"losetup", "--version"}) != 0) {
      *why = "loop devices need root and losetup";
      return nullptr;
    }
    std::string loop;
    if (Tool({"truncate", "-s", "32M", backing}) != 0 ||
        Tool({"losetup", "-f", "--show", backing}, &loop) != 0) {
      *why = "no loop device";
      return nullptr;
    }
    loop.erase(loop.find_last_not_of('\n') + 1);
    auto device = std::make_unique<LoopDevice>();
    device->path = loop;
    device->mnt = mnt;
    return device;
  }
  ~LoopDevice() {
    Tool({"blockdev", "--setrw", path});
    if (IsMounted(mnt)) Tool({"fusermount3", "-u", "-z", mnt});
    Tool({"losetup", "-d", path});
  }
};

class MountTest : public ::testing::Test {
 protected:
  // Starts `tovek-cli mount -f` as our own child and waits until it is
  // mounted: its pid, or -1 when it ended first.
  // Its standard error goes to err_path.
  pid_t StartForeground(const std::string& err_path = "/dev/null") {
    const pid_t pid = ::fork();
    if (pid == 0) {
      ::setsid();
      const int null = ::open("/dev/null", O_RDWR);
      const int err = ::open(err_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
      ::dup2(null, 0);
      ::dup2(null, 1);
      ::dup2(err >= 0 ? err : null, 2);
      ::setenv("HOME", home_.c_str(), 1);
      ::setenv("XDG_STATE_HOME", (home_ + "/state").c_str(), 1);
      ::setenv("XDG_CONFIG_HOME", (home_ + "/config").c_str(), 1);
      ::execl(TOVEK_CLI_PATH, TOVEK_CLI_PATH, "--password-file", password_file_.c_str(), "mount",
              "-f", image_.c_str(), mnt_.c_str(), static_cast<char*>(nullptr));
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
    if (::access("/dev/fuse", R_OK | W_OK) != 0)
      GTEST_SKIP() << "no usable /dev/fuse: mount not tested";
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
    // Files being written are kept below here.
    ::setenv("XDG_CACHE_HOME", (home_ + "/cache").c_str(), 1);
    WriteFile(password_file_, "Right-Pass\n");
  }
  void TearDown() override {
    if (home_.empty()) return;
    if (IsMounted(mnt_)) Tool({"fusermount3", "-u", "-z", mnt_});
    fs::remove_all(home_);
  }
  void MakeDisk(const std::string& size) {
    ASSERT_EQ(runner_->Run({"--password-file", password_file_, "mkdisk", image_, "--size", size})
                  .code,
              0);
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
      ASSERT_EQ(::pwrite(fd, piece.data(), length, static_cast<off_t>(at)),
                static_cast<ssize_t>(length));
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
  for (const std::string& line : Lines(r.out))
    top.push_back(line.substr(0, line.find('\t')) + " " + line.substr(line.rfind('\t') + 1));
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
  const CliResult r =
      runner_->Run({"--password-file", password_file_, "mount", "--read-only", image_, mnt_});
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

// The mount's exit code says whether its last save reached the disk: with
// the loop device switched read-only under it, the changes since the last
// save cannot be written at the end, and the mount exits non-zero with a
// message; what an earlier save stored stays.  The same steps on a
// writable device exit 0 with everything stored.
TEST_F(MountTest, AMountWhoseLastSaveFailsExitsNonZero) {
  std::string why;
  std::unique_ptr<LoopDevice> loop_device = LoopDevice::Attach(home_ + "/loop.img", mnt_, &why);
  if (!loop_device) GTEST_SKIP() << why;
  const std::string loop = loop_device->path;
  image_ = loop;
  const struct {
    bool fail;
    bool exits_zero;
    const char* listed;
  } cases[] = {{false, true, "kept/\nlate/\n"}, {true, false, "kept/\n"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.fail ? "read-only device" : "writable device");
    ASSERT_EQ(runner_->Run({"--password-file", password_file_, "mkdisk", loop, "--yes"}).code, 0);
    const std::string err_path = home_ + "/mount.err";
    const pid_t mount = StartForeground(err_path);
    if (mount < 0) GTEST_SKIP() << "the mount did not start here";
    ASSERT_EQ(::mkdir((mnt_ + "/kept").c_str(), 0700), 0);
    const int dir = ::open(mnt_.c_str(), O_RDONLY | O_DIRECTORY);
    ASSERT_GE(dir, 0);
    ASSERT_EQ(::fsync(dir), 0);  // saved
    ::close(dir);
    if (c.fail) ASSERT_EQ(Tool({"blockdev", "--setro", loop}), 0);
    ASSERT_EQ(::mkdir((mnt_ + "/late").c_str(), 0700), 0);  // in memory: not saved yet
    ASSERT_EQ(Tool({"fusermount3", "-u", mnt_}), 0);
    int status = 0;
    ASSERT_EQ(::waitpid(mount, &status, 0), mount);
    ASSERT_TRUE(WIFEXITED(status)) << status;
    EXPECT_EQ(WEXITSTATUS(status) == 0, c.exits_zero) << WEXITSTATUS(status);
    const std::string err = ReadFile(err_path);
    EXPECT_EQ(err.find("saving the store's metadata failed") != std::string::npos, c.fail) << err;
    ASSERT_EQ(Tool({"blockdev", "--setrw", loop}), 0);
    EXPECT_EQ(On({"fsck"}).out, "sound\n");
    EXPECT_EQ(On({"ls", "/"}).out, c.listed);
  }
}

// Killed (SIGKILL) at random moments while cp -r writes into it: afterwards
// fsck finds at worst leaked blocks, and every file the store lists holds
// exactly the bytes of its source.
TEST_F(MountTest, AKilledMountLeavesEveryListedFileWholeAndAtWorstLeaks) {
  for (int i = 0; i < 60; ++i) {
    Put("src/d" + std::to_string(i % 6) + "/f" + std::to_string(i),
        Pattern(1000 + i * 9000, static_cast<uint32_t>(i)));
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
      ::execlp("cp", "cp", "-r", (home_ + "/src").c_str(), (mnt_ + "/").c_str(),
               static_cast<char*>(nullptr));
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
    for (auto it = fs::recursive_directory_iterator(out); it != fs::recursive_directory_iterator();
         ++it) {
      if (it->is_directory()) continue;
      const std::string rel = fs::relative(it->path(), out).string();
      ++listed_total;
      EXPECT_TRUE(ReadFile(it->path().string()) == ReadFile(home_ + "/" + rel))
          << "round " << round << ": " << rel << " does not hold its source's bytes";
    }
  }
  std::cout << "files listed after the kills, all checked: " << listed_total << "\n";
  // A later mount removes what the killed ones left in the cache folder.
  ASSERT_EQ(runner_->Run({"--password-file", password_file_, "mount", "--read-only", image_, mnt_})
                .code,
            0);
  ASSERT_EQ(runner_->Run({"umount", mnt_}).code, 0);
  std::vector<std::string> left;
  for (const auto& entry : fs::directory_iterator(home_ + "/cache/tovek"))
    left.push_back(entry.path().filename());
  EXPECT_TRUE(left.empty()) << left.front();
}

// Killed (SIGKILL) while a program writes inside stored files in place,
// with an fsync of them after every 8 writes: afterwards every place
// written holds its bytes from before or after the write (those up to the
// last fsync: after), and nothing else in the files changed.
TEST_F(MountTest, AKilledMountLeavesEachPlaceWrittenInPlaceOldOrNewAndNothingElseChanged) {
  constexpr int kFiles = 4, kSlot = 4096, kSlots = 256, kWrites = kFiles * kSlots;
  // Write k: file k % kFiles, slot k / kFiles, 4000 bytes from byte 7 of it.
  const auto piece = [](int k) { return Pattern(4000, static_cast<uint32_t>(1000 + k)); };
  const auto at = [&](int k) { return static_cast<std::size_t>((k / kFiles) * kSlot + 7); };
  std::vector<std::string> old(kFiles);
  for (int f = 0; f < kFiles; ++f) {
    old[f] = Pattern(kSlot * kSlots, static_cast<uint32_t>(f));
    Put("in/f" + std::to_string(f), old[f]);
  }
  std::mt19937 random(static_cast<uint32_t>(::time(nullptr)));
  int killed_before_the_end = 0;
  for (int round = 0; round < 3; ++round) {
    SCOPED_TRACE("round " + std::to_string(round));
    fs::remove(image_);
    MakeDisk("32M");
    for (int f = 0; f < kFiles; ++f) {
      ASSERT_EQ(On({"import", home_ + "/in/f" + std::to_string(f), "/"}).code, 0);
    }
    const pid_t mount = StartForeground();
    if (mount < 0) GTEST_SKIP() << "the mount did not start here";
    const std::string progress = home_ + "/synced";
    WriteFile(progress, "0");
    const pid_t writer = ::fork();
    if (writer == 0) {
      int fds[kFiles];
      for (int f = 0; f < kFiles; ++f) {
        fds[f] = ::open((mnt_ + "/f" + std::to_string(f)).c_str(), O_RDWR);
        if (fds[f] < 0) ::_exit(2);
      }
      for (int k = 0; k < kWrites; ++k) {
        const std::string bytes = piece(k);
        if (::pwrite(fds[k % kFiles], bytes.data(), bytes.size(), static_cast<off_t>(at(k))) !=
            static_cast<ssize_t>(bytes.size())) {
          ::_exit(3);
        }
        if ((k + 1) % 8 == 0) {
          for (int f = 0; f < kFiles; ++f) {
            if (::fsync(fds[f]) != 0) ::_exit(4);
          }
          const std::string count = std::to_string(k + 1);
          const int p = ::open(progress.c_str(), O_WRONLY | O_TRUNC);
          if (p < 0 || ::write(p, count.data(), count.size()) < 0 || ::fsync(p) != 0) ::_exit(5);
          ::close(p);
        }
        ::usleep(2000);  // the writes last longer than the wait before the kill
      }
      ::_exit(0);
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(200 + random() % 1500));
    ::kill(mount, SIGKILL);
    int status = 0;
    ::waitpid(mount, &status, 0);
    ::waitpid(writer, &status, 0);
    Tool({"fusermount3", "-u", "-z", mnt_});
    const int synced = std::stoi(ReadFile(progress));

    const CliResult check = On({"fsck"});
    EXPECT_EQ(check.code, 0) << check.out;
    for (const std::string& line : Lines(check.out)) {
      if (line != "sound") EXPECT_EQ(line.rfind("leak: ", 0), 0u) << line;
    }
    int landed = 0;
    for (int f = 0; f < kFiles; ++f) {
      const std::string now = On({"cat", "/f" + std::to_string(f)}).out;
      ASSERT_EQ(now.size(), old[f].size()) << "f" << f;
      std::string outside = now;  // the file with every place written put back to old
      for (int k = f; k < kWrites; k += kFiles) {
        const std::string got = now.substr(at(k), 4000);
        const bool is_new = got == piece(k);
        const bool is_old = got == old[f].substr(at(k), 4000);
        EXPECT_TRUE(is_new || (is_old && k >= synced))
            << "f" << f << " write " << k << ", synced " << synced;
        landed += is_new ? 1 : 0;
        outside.replace(at(k), 4000, old[f].substr(at(k), 4000));
      }
      EXPECT_TRUE(outside == old[f]) << "f" << f << ": bytes outside the places written changed";
    }
    if (synced < kWrites) ++killed_before_the_end;
    std::cout << "round " << round << ": " << synced << " writes synced, " << landed << " landed\n";
  }
  EXPECT_GT(killed_before_the_end, 0) << "every round ended its writes before the kill";
}

// A folder of thousands of entries is listed whole, "." and ".." included,
// in every form the kernel asks for it, and emptied by rm -r.
TEST_F(MountTest, ALargeFolderIsListedWholeAndEmptiedByRm) {
  MakeDisk("32M");
  Mount();
  if (HasFatalFailure() || IsSkipped()) return;
  std::string out;
  ASSERT_EQ(Tool({"python3", "-c",
                  "import os, sys\n"
                  "os.mkdir(sys.argv[1] + '/many')\n"
                  "for i in range(3000): os.close(os.open(f'{sys.argv[1]}/many/f{i}', os.O_CREAT | "
                  "os.O_WRONLY))\n",
                  mnt_},
                 &out),
            0)
      << out;
  for (int pass = 0; pass < 2; ++pass) {  // the second after the kernel has looked each up
    ASSERT_EQ(Tool({"ls", "-a", mnt_ + "/many"}, &out), 0) << out;
    EXPECT_EQ(Lines(out).size(), 3002u) << "pass " << pass;
    ASSERT_EQ(Tool({"ls", "-l", mnt_ + "/many"}, &out), 0) << out;
  }
  ASSERT_EQ(Tool({"rm", "-r", mnt_ + "/many"}, &out), 0) << out;
  ASSERT_EQ(runner_->Run({"umount", mnt_}).code, 0);
  EXPECT_EQ(On({"fsck"}).out, "sound\n");
  EXPECT_EQ(On({"ls", "/"}).out, "");
}

// The kernel keeps names a minute and attributes a second: a change made
// through the mount is still seen at once by a stat and an open of every
// name it touched, though a listing and a stat of each had brought them
// into the kernel's cache just before.
TEST_F(MountTest, AChangeIsSeenAtOnceThoughTheKernelKeepsNames) {
  MakeDisk("16M");
  Mount();
  if (HasFatalFailure() || IsSkipped()) return;
  // What a name holds after the change: kAbsent, kFolder, or these bytes,
  // in the file that bore the name `from` before (its inode number).
  const std::string kAbsent = "\x01-", kFolder = "\x01/";
  struct Expect {
    std::string name, holds, from;
  };
  struct Case {
    const char* what;
    std::vector<std::pair<std::string, std::string>> before;  // name, bytes (kFolder: a folder)
    std::function<bool(const std::string& dir)> change;       // true when every call worked
    std::vector<Expect> after;
  };
  const auto make = [](const std::string& path, const char* bytes) {
    const int fd =
        ::open(path.c_str(), O_WRONLY | O_CREAT, 0600);  // no O_EXCL: the name is looked up
    const bool ok = fd >= 0 && ::write(fd, bytes, std::strlen(bytes)) ==
                                   static_cast<ssize_t>(std::strlen(bytes));
    return fd >= 0 && ::close(fd) == 0 && ok;
  };
  const std::vector<Case> cases = {
      {"unlink",
       {{"a", "aaa"}},
       [](const std::string& d) { return ::unlink((d + "/a").c_str()) == 0; },
       {{"a", kAbsent, ""}}},
      {"unlink, then a new file of that name",
       {{"a", "aaa"}},
       [&](const std::string& d) {
         return ::unlink((d + "/a").c_str()) == 0 && make(d + "/a", "new");
       },
       {{"a", "new", ""}}},
      {"rename to a free name",
       {{"a", "aaa"}},
       [](const std::string& d) { return ::rename((d + "/a").c_str(), (d + "/b").c_str()) == 0; },
       {{"a", kAbsent, ""}, {"b", "aaa", "a"}}},
      {"rename over a file",
       {{"a", "aaa"}, {"b", "bb"}},
       [](const std::string& d) { return ::rename((d + "/a").c_str(), (d + "/b").c_str()) == 0; },
       {{"a", kAbsent, ""}, {"b", "aaa", "a"}}},
      {"rename of a folder",
       {{"f", kFolder}, {"f/x", "xx"}},
       [](const std::string& d) { return ::rename((d + "/f").c_str(), (d + "/g").c_str()) == 0; },
       {{"f", kAbsent, ""}, {"f/x", kAbsent, ""}, {"g", kFolder, "f"}, {"g/x", "xx", "f/x"}}},
      {"rmdir, then a file of that name",
       {{"f", kFolder}},
       [&](const std::string& d) {
         return ::rmdir((d + "/f").c_str()) == 0 && make(d + "/f", "file");
       },
       {{"f", "file", ""}}},
  };
  for (std::size_t i = 0; i < cases.size(); ++i) {
    const Case& c = cases[i];
    SCOPED_TRACE(c.what);
    const std::string dir = mnt_ + "/case" + std::to_string(i);
    ASSERT_EQ(::mkdir(dir.c_str(), 0700), 0) << std::strerror(errno);
    for (const auto& [name, bytes] : c.before) {
      if (bytes == kFolder) {
        ASSERT_EQ(::mkdir((dir + "/" + name).c_str(), 0700), 0) << name;
      } else {
        WriteFile(dir + "/" + name, bytes);
      }
    }
    // Into the kernel's cache: the listings and each entry's attributes.
    std::string out;
    ASSERT_EQ(Tool({"ls", "-lR", dir}, &out), 0) << out;
    std::map<std::string, ino_t> inos;
    for (const auto& [name, bytes] : c.before) {
      struct stat st {};
      ASSERT_EQ(::stat((dir + "/" + name).c_str(), &st), 0) << name;
      inos[name] = st.st_ino;
    }
    ASSERT_TRUE(c.change(dir)) << std::strerror(errno);
    for (const Expect& e : c.after) {
      SCOPED_TRACE(e.name);
      const std::string path = dir + "/" + e.name;
      struct stat st {};
      const int rc = ::stat(path.c_str(), &st);
      if (e.holds == kAbsent) {
        EXPECT_EQ(rc, -1);
        EXPECT_EQ(errno, ENOENT);
        EXPECT_EQ(::open(path.c_str(), O_RDONLY), -1);
        continue;
      }
      ASSERT_EQ(rc, 0) << std::strerror(errno);
      if (!e.from.empty()) EXPECT_EQ(st.st_ino, inos.at(e.from));
      if (e.holds == kFolder) {
        EXPECT_TRUE(S_ISDIR(st.st_mode));
      } else {
        EXPECT_TRUE(S_ISREG(st.st_mode));
        EXPECT_EQ(st.st_size, static_cast<off_t>(e.holds.size()));
        EXPECT_EQ(ReadFile(path), e.holds);
      }
    }
  }
  ASSERT_EQ(runner_->Run({"umount", mnt_}).code, 0);
  EXPECT_EQ(On({"fsck"}).out, "sound\n");
}

// A stored file too large to fit twice: a write inside it is taken (in
// place) and its close succeeds; a write that grows it is refused at the
// write; nothing is refused at a close.
TEST_F(MountTest, ARewriteOfAFileTooLargeToFitTwiceIsRefusedAtTheWriteNeverAtTheClose) {
  MakeDisk("64M");
  Mount();
  if (HasFatalFailure() || IsSkipped()) return;
  const std::string big = Pattern(40 << 20, 5);
  WriteFile(mnt_ + "/big", big);
  const std::string path = mnt_ + "/big";
  int fd = ::open(path.c_str(), O_WRONLY);
  ASSERT_GE(fd, 0);
  EXPECT_EQ(::pwrite(fd, "X", 1, 0), 1);
  EXPECT_EQ(::close(fd), 0) << std::strerror(errno);
  fd = ::open(path.c_str(), O_WRONLY | O_APPEND);
  ASSERT_GE(fd, 0);
  errno = 0;
  EXPECT_EQ(::write(fd, "Y", 1), -1);
  EXPECT_EQ(errno, ENOSPC) << std::strerror(errno);
  EXPECT_EQ(::close(fd), 0) << std::strerror(errno);
  std::string expected = big;
  expected[0] = 'X';
  EXPECT_TRUE(ReadFile(path) == expected);
  ASSERT_EQ(runner_->Run({"umount", mnt_}).code, 0);
  EXPECT_EQ(On({"fsck"}).out, "sound\n");
  EXPECT_TRUE(On({"cat", "/big"}).out == expected);
}

// A rewrite whose contents cannot be written (the loop device switched
// read-only under the mount) fails at its close with EIO and leaves the
// old file as it was, on the disk too.
TEST_F(MountTest, ARewriteThatCannotBeWrittenFailsAtItsCloseAndKeepsTheOldFile) {
  std::string why;
  std::unique_ptr<LoopDevice> loop_device = LoopDevice::Attach(home_ + "/loop.img", mnt_, &why);
  if (!loop_device) GTEST_SKIP() << why;
  const std::string loop = loop_device->path;
  image_ = loop;
  ASSERT_EQ(runner_->Run({"--password-file", password_file_, "mkdisk", loop, "--yes"}).code, 0);
  Mount();
  if (HasFatalFailure() || IsSkipped()) return;
  const std::string path = mnt_ + "/f";
  WriteFile(path, "old contents\n");
  int fd = ::open(path.c_str(), O_RDONLY);
  ASSERT_GE(fd, 0);
  ASSERT_EQ(::fsync(fd), 0);  // stored and saved
  ::close(fd);
  ASSERT_EQ(Tool({"blockdev", "--setro", loop}), 0);
  fd = ::open(path.c_str(), O_WRONLY | O_TRUNC);
  ASSERT_GE(fd, 0);
  const std::string fresh(100000, 'n');
  ASSERT_EQ(::write(fd, fresh.data(), fresh.size()), static_cast<ssize_t>(fresh.size()));
  errno = 0;
  EXPECT_EQ(::close(fd), -1);
  EXPECT_EQ(errno, EIO) << std::strerror(errno);
  ASSERT_EQ(Tool({"blockdev", "--setrw", loop}), 0);
  ASSERT_EQ(runner_->Run({"umount", mnt_}).code, 0);
  EXPECT_EQ(On({"fsck"}).out, "sound\n");
  EXPECT_EQ(On({"cat", "/f"}).out, "old contents\n");
}

// An open file whose name was removed is served by its handle: what
// temporary files and stress tools do (create, unlink, then fstat).
TEST_F(MountTest, AnOpenFileWhoseNameWasRemovedIsServedByItsHandle) {
  MakeDisk("16M");
  Mount();
  if (HasFatalFailure() || IsSkipped()) return;
  std::string out;
  EXPECT_EQ(Tool({"python3", "-c",
                  "import os, sys, tempfile\n"
                  "f = tempfile.TemporaryFile(dir=sys.argv[1])\n"
                  "f.write(b'x' * 5000); f.flush()\n"
                  "print(os.fstat(f.fileno()).st_size)\n",
                  mnt_},
                 &out),
            0)
      << out;
  EXPECT_EQ(out, "5000\n");
  WriteFile(mnt_ + "/stored", "stored bytes");
  for (const bool stored : {false, true}) {
    SCOPED_TRACE(stored ? "a stored file" : "a new file");
    const std::string path = mnt_ + (stored ? "/stored" : "/new");
    const int fd = ::open(path.c_str(), O_RDWR | O_CREAT, 0600);
    ASSERT_GE(fd, 0);
    if (!stored) ASSERT_EQ(::write(fd, "stored bytes", 12), 12);
    ASSERT_EQ(::unlink(path.c_str()), 0);
    struct stat st {};
    ASSERT_EQ(::fstat(fd, &st), 0) << std::strerror(errno);
    EXPECT_EQ(st.st_size, 12);
    EXPECT_EQ(::lseek(fd, 0, SEEK_DATA), 0) << std::strerror(errno);
    EXPECT_EQ(::lseek(fd, 3, SEEK_HOLE), 12) << std::strerror(errno);
    ASSERT_EQ(::ftruncate(fd, 4), 0) << std::strerror(errno);
    ASSERT_EQ(::fstat(fd, &st), 0);
    EXPECT_EQ(st.st_size, 4);
    char bytes[16] = {};
    EXPECT_EQ(::pread(fd, bytes, sizeof bytes, 0), 4);
    EXPECT_EQ(std::string(bytes), "stor");
    EXPECT_EQ(::close(fd), 0);
    EXPECT_NE(::access(path.c_str(), F_OK), 0);
  }
  ASSERT_EQ(runner_->Run({"umount", mnt_}).code, 0);
  EXPECT_EQ(On({"fsck"}).out, "sound\n");
  EXPECT_EQ(On({"ls", "/"}).out, "");
}

TEST_F(MountTest, NamesTooLongAndSizesTooLargeGetTheirOwnErrno) {
  MakeDisk("16M");
  Mount();
  if (HasFatalFailure() || IsSkipped()) return;
  ASSERT_EQ(::mkdir((mnt_ + "/d").c_str(), 0700), 0);
  WriteFile(mnt_ + "/f", "f");
  const std::string long_name = mnt_ + "/d/" + std::string(100, 'n');
  struct Case {
    const char* what;
    std::function<int()> call;
  };
  struct stat st {};
  const Case cases[] = {
      {"stat", [&] { return ::stat(long_name.c_str(), &st); }},
      {"unlink", [&] { return ::unlink(long_name.c_str()); }},
      {"rmdir", [&] { return ::rmdir(long_name.c_str()); }},
      {"rename from", [&] { return ::rename(long_name.c_str(), (mnt_ + "/g").c_str()); }},
      {"rename to", [&] { return ::rename((mnt_ + "/f").c_str(), long_name.c_str()); }},
      {"truncate", [&] { return ::truncate(long_name.c_str(), 0); }},
      {"open", [&] { return ::open(long_name.c_str(), O_RDONLY); }},
      {"create", [&] { return ::open(long_name.c_str(), O_CREAT | O_WRONLY, 0600); }},
      {"mkdir", [&] { return ::mkdir(long_name.c_str(), 0700); }},
  };
  for (const Case& c : cases) {
    errno = 0;
    EXPECT_EQ(c.call(), -1) << c.what;
    EXPECT_EQ(errno, ENAMETOOLONG) << c.what << ": " << std::strerror(errno);
  }
  // Beyond the largest file the format holds.
  for (const bool stored : {false, true}) {
    SCOPED_TRACE(stored ? "a stored file" : "a new file");
    const int fd = ::open((mnt_ + "/f").c_str(), stored ? O_RDWR : (O_RDWR | O_TRUNC));
    ASSERT_GE(fd, 0);
    errno = 0;
    EXPECT_EQ(::ftruncate(fd, 999999999999999), -1);
    EXPECT_EQ(errno, EFBIG) << std::strerror(errno);
    errno = 0;
    EXPECT_EQ(::pwrite(fd, "x", 1, off_t{1} << 40), -1);
    EXPECT_EQ(errno, EFBIG) << std::strerror(errno);
    EXPECT_EQ(::close(fd), 0);
  }
  errno = 0;
  EXPECT_EQ(::truncate((mnt_ + "/f").c_str(), 999999999999999), -1);
  EXPECT_EQ(errno, EFBIG) << std::strerror(errno);
  ASSERT_EQ(runner_->Run({"umount", mnt_}).code, 0);
  EXPECT_EQ(On({"fsck"}).out, "sound\n");
}

// With every entry in use, an unlink frees nothing a new file can take
// before the next save: the open says so, not the close.
TEST_F(MountTest, AtTheEntryLimitACreateAfterAnUnlinkIsRefusedAtTheOpen) {
  MakeDisk("16M");
  Mount();
  if (HasFatalFailure() || IsSkipped()) return;
  std::string out;
  ASSERT_EQ(Tool({"python3", "-c",
                  "import errno, os, sys\n"
                  "m = sys.argv[1]\n"
                  "for i in range(12286): os.mkdir(f'{m}/d{i}')\n"
                  "os.rmdir(f'{m}/d0')\n"
                  "print('free', os.statvfs(m).f_ffree)\n"
                  "try:\n"
                  "    os.close(os.open(f'{m}/new', os.O_CREAT | os.O_WRONLY))\n"
                  "    print('created')\n"
                  "except OSError as e:\n"
                  "    print(errno.errorcode[e.errno])\n"
                  "d = os.open(m, os.O_RDONLY); os.fsync(d); os.close(d)\n"
                  "print('free', os.statvfs(m).f_ffree)\n"
                  "fd = os.open(f'{m}/new', os.O_CREAT | os.O_WRONLY)\n"
                  "os.write(fd, b'new'); os.close(fd)\n"
                  "print('stored')\n",
                  mnt_},
                 &out),
            0)
      << out;
  EXPECT_EQ(out, "free 0\nENOSPC\nfree 1\nstored\n");
  ASSERT_EQ(runner_->Run({"umount", mnt_}).code, 0);
  EXPECT_EQ(On({"fsck"}).out, "sound\n");
  EXPECT_EQ(On({"cat", "/new"}).out, "new");
}

TEST_F(MountTest, EveryOpenThroughWhichAFileCanBeReadIsLogged) {
  MakeDisk("16M");
  Mount();
  if (HasFatalFailure() || IsSkipped()) return;
  struct Case {
    const char* name;
    int flags;
    bool logged;
  };
  const Case cases[] = {{"r", O_RDONLY, true}, {"rw", O_RDWR, true}, {"w", O_WRONLY, false}};
  for (const Case& c : cases) WriteFile(mnt_ + "/" + c.name, "bytes");  // written: not logged
  for (const Case& c : cases) {
    const int fd = ::open((mnt_ + "/" + c.name).c_str(), c.flags);
    ASSERT_GE(fd, 0) << c.name;
    EXPECT_EQ(::close(fd), 0) << c.name;
  }
  ASSERT_EQ(runner_->Run({"umount", mnt_}).code, 0);
  const std::string log = ReadFile(home_ + "/state/tovek/activity.log");
  for (const Case& c : cases) {
    const bool found = log.find("\tmount:/" + std::string(c.name) + "\n") != std::string::npos;
    EXPECT_EQ(found, c.logged) << c.name << " in:\n" << log;
  }
}

// touch and an append on a stored file larger than the runtime folder's
// room (a RAM file system of 1 MiB here): nothing is copied for the touch,
// and the append's copy goes to the cache folder on the disk.
TEST_F(MountTest, ATouchOfAFileLargerThanTheRuntimeFolderCopiesNothingThere) {
  if (::geteuid() != 0) GTEST_SKIP() << "a small RAM file system needs root";
  const std::string run = home_ + "/run";
  if (Tool({"mount", "-t", "tmpfs", "-o", "size=1m,mode=0700", "tmpfs", run}) != 0) {
    GTEST_SKIP() << "tmpfs cannot be mounted here";
  }
  struct Unmount {
    std::string path;
    ~Unmount() { Tool({"umount", path}); }
  } unmount{run};
  MakeDisk("32M");
  const std::string big = Pattern(4 << 20, 3);
  Put("big", big);
  ASSERT_EQ(On({"import", home_ + "/big", "/"}).code, 0);
  Mount();
  if (HasFatalFailure() || IsSkipped()) return;
  std::string out;
  EXPECT_EQ(Tool({"touch", mnt_ + "/big"}, &out), 0) << out;
  EXPECT_EQ(Tool({"sh", "-c", "printf tail >> \"$0\"", mnt_ + "/big"}, &out), 0) << out;
  EXPECT_TRUE(ReadFile(mnt_ + "/big") == big + "tail");
  ASSERT_EQ(runner_->Run({"umount", mnt_}).code, 0);
  EXPECT_EQ(On({"fsck"}).out, "sound\n");
  EXPECT_TRUE(On({"cat", "/big"}).out == big + "tail");
  EXPECT_TRUE(fs::is_empty(home_ + "/cache/tovek"));
}

// Two mount points whose paths share their first 120 bytes and more.
TEST_F(MountTest, TwoLongMountPointsWithTheSameStartAreServedApart) {
  const std::string stem = home_ + "/" + std::string(150, 'm');
  const std::string first = stem + "1", second = stem + "2";
  fs::create_directories(first);
  fs::create_directories(second);
  MakeDisk("16M");
  const std::string other = home_ + "/other.img";
  ASSERT_EQ(runner_->Run({"--password-file", password_file_, "mkdisk", other, "--size", "16M"})
                .code,
            0);
  mnt_ = first;
  Mount();
  if (HasFatalFailure() || IsSkipped()) return;
  const CliResult r = runner_->Run({"--password-file", password_file_, "mount", other, second});
  ASSERT_EQ(r.code, 0) << r.err;
  struct Unmount {
    std::string path;
    ~Unmount() {
      if (IsMounted(path)) Tool({"fusermount3", "-u", "-z", path});
    }
  } unmount{second};
  ASSERT_TRUE(IsMounted(second));
  WriteFile(first + "/one", "1");
  WriteFile(second + "/two", "2");
  EXPECT_EQ(runner_->Run({"umount", second}).code, 0);
  EXPECT_FALSE(IsMounted(second));
  EXPECT_TRUE(IsMounted(first));
  EXPECT_EQ(runner_->Run({"umount", first}).code, 0);
  EXPECT_EQ(On({"ls", "/"}).out, "one\n");
  EXPECT_EQ(runner_->Run({"-d", other, "--password-file", password_file_, "ls", "/"}).out, "two\n");
}

// A hostile store whose folder lists itself, or lists one of its
// ancestors, as a child: find and du end, each entry shown once.
TEST_F(MountTest, AStoreWhoseFolderListsItselfOrAnAncestorIsWalkedOnce) {
  struct Case {
    const char* what;
    std::vector<std::string> folders;
    int record;
    int lists;
    std::vector<std::string> found;
  };
  const Case cases[] = {
      {"a folder lists itself", {"/F"}, 2, 2, {"", "/F"}},
      {"a folder lists its parent", {"/F", "/F/G"}, 3, 2, {"", "/F", "/F/G"}},
      {"a folder lists the folder above its parent",
       {"/F", "/F/G", "/F/G/H"},
       4,
       2,
       {"", "/F", "/F/G", "/F/G/H"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    fs::remove(image_);
    MakeDisk("16M");
    for (const std::string& folder : c.folders) ASSERT_EQ(On({"mkdir", folder}).code, 0);
    // The record's first child: area at 1 MiB, records 1 MiB into it.
    std::string bytes = ReadFile(image_);
    const std::size_t record = (1 << 20) + 0x100000 + static_cast<std::size_t>(c.record) * 256;
    bytes[record + 218] = static_cast<char>(c.lists);
    bytes[record + 219] = 0;
    WriteFile(image_, bytes);
    Mount();
    if (HasFatalFailure() || IsSkipped()) return;
    std::string out;
    EXPECT_EQ(Tool({"timeout", "30", "find", mnt_}, &out), 0) << out;
    std::vector<std::string> expected;
    for (const std::string& f : c.found) expected.push_back(mnt_ + f);
    EXPECT_EQ(Lines(out), expected);
    EXPECT_EQ(Tool({"timeout", "30", "du", "-a", mnt_}, &out), 0) << out;
    EXPECT_EQ(Lines(out).size(), c.found.size()) << out;
    // Inode numbers are the records': one per entry.
    std::set<std::string> inodes;
    for (const std::string& f : expected) {
      ASSERT_EQ(Tool({"stat", "-c", "%i", f}, &out), 0) << out;
      inodes.insert(out);
    }
    EXPECT_EQ(inodes.size(), expected.size());
    ASSERT_EQ(runner_->Run({"umount", mnt_}).code, 0);
  }
}

}  // namespace
}  // namespace tovek
