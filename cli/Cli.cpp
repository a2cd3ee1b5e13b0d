/*
 * Turns a list of words into one command run and an exit code. RunCli reads the options before the
 * command word into a GlobalOptions, looks the word up in the table that CliCommands builds, and
 * either calls the entry's own run function with a CommandCall or goes through RunOnDisk, which
 * hands the word to DiskCommands. RunOnDisk and RunMount share OpenSession, which finds the disk,
 * takes the hold, checks the password and opens the store, in that order. The help text and the
 * dispatch read the same table, so an entry added there shows up in both. Results go to out,
 * messages to err.
 */
#include "cli/Cli.h"

#include <sys/stat.h>

#include <cerrno>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <memory>

#include "cli/CommandTable.h"
#include "cli/Commands.h"
#include "cli/ExitCodes.h"
#include "cli/MakeDisk.h"
#include "cli/Terminal.h"
#include "cli/mount/FuseMount.h"
#include "device/LinuxDiskLibrary.h"
#include "platform/DiskHold.h"
#include "platform/DiskMounts.h"
#include "store/PathNames.h"
#include "store/StoreEngine.h"
#include "store/Utf.h"
#include "TovekVersion.h"

namespace tovek {

// Filled by RunCli from the words before the command. disk holds either drive text such as "H:" or
// a path (see IsDriveText), and an empty password_file means that the password is asked on the
// terminal.
struct GlobalOptions {
  std::string disk;
  std::vector<std::string> extra_disks;
  std::string password_file;
  bool yes = false;
  bool help = false;
  bool version = false;
};

namespace {

// Takes the value of an option given as "--name VALUE" or "--name=VALUE".
bool TakeValue(const std::vector<std::string>& args, std::size_t* i, const std::string& name,
               std::string* value, bool* missing) {
  const std::string& a = args[*i];
  // The separate form moves the caller's index on to the value, so the caller's loop steps past
  // both words. The next word is taken whatever it looks like: "--label --yes" gives the label
  // "--yes".
  if (a == name) {
    // The option is the last word. True is returned all the same, with missing set, so that the
    // caller's if-chain stops at this option and names it instead of falling through to "unknown
    // option".
    if (*i + 1 >= args.size()) {
      *missing = true;
      return true;
    }
    *value = args[++*i];
    return true;
  }
  // The "=" form is for long names only: "-d" has two characters, so "-d=x" is not taken here. For
  // "--size=10" the value starts at 6 + 1 = 7 and is "10"; "--size=" gives an empty value, which
  // does not count as missing.
  if (name.size() > 2 && a.rfind(name + "=", 0) == 0) {
    *value = a.substr(name.size() + 1);
    return true;
  }
  return false;
}

// Returns the exit code so that a caller can report and leave in one statement.
int UsageError(std::ostream& err, const std::string& text) {
  err << "tovek-cli: " << text << "\n"
      << "Try 'tovek-cli --help'.\n";
  return kExitUsage;
}

// One ASCII letter, alone or with a colon: "H" and "h:" are drive text, while "", "1:" and "H:/x"
// are not. A file in the current folder whose name is a single letter must therefore be given as
// "./h" to be taken as a path.
bool IsDriveText(const std::string& s) {
  const bool letter = !s.empty() && ((s[0] >= 'A' && s[0] <= 'Z') || (s[0] >= 'a' && s[0] <= 'z'));
  return letter && (s.size() == 1 || (s.size() == 2 && s[1] == ':'));
}

// The password from --password-file or the terminal, as UTF-16 units.
bool GetPassword(const std::string& file, const std::string& prompt, std::u16string* password,
                 std::string* error) {
  std::string utf8;
  // Either source fills utf8 or sets error; a false result leaves the message for the caller to
  // print with its own context.
  const bool got =
      file.empty() ? AskPassword(prompt, &utf8, error) : ReadPasswordFile(file, &utf8, error);
  if (!got) return false;
  // Bytes that are not UTF-8 are refused rather than replaced, since a changed password would no
  // longer be the one the user gave.
  if (!Utf8ToUtf16(utf8, password)) {
    *error = "the password is not valid UTF-8";
    return false;
  }
  return true;
}

// Gathers a MakeDiskRequest from the words, then gets the password, then lets MakeDisk do the
// work. It never calls call.Library(), so no disk library is made for this command.
int RunMakeDisk(const CommandCall& call) {
  const GlobalOptions& global = call.global;
  const std::vector<std::string>& args = call.args;
  std::ostream& out = call.out;
  std::ostream& err = call.err;
  MakeDiskRequest request;
  // The global --yes and --password-file are the starting values, so both options work before and
  // after the command word; a --password-file given after it wins.
  request.confirmed = global.yes;
  std::string password_file = global.password_file;
  // TakeValue may advance i by one more when it consumes a separate value, which is why the loop
  // works on an index and not on the words themselves.
  for (std::size_t i = 0; i < args.size(); ++i) {
    std::string value;
    bool missing = false;
    if (TakeValue(args, &i, "--size", &value, &missing)) {
      // missing is tested first, so ParseSize never sees the empty string that stands in value
      // when no word followed.
      if (missing || !ParseSize(value, &request.image_size))
        return UsageError(err, "mkdisk: bad --size");
    } else if (TakeValue(args, &i, "--area-offset", &value, &missing)) {
      if (missing || !ParseSize(value, &request.area_offset)) {
        return UsageError(err, "mkdisk: bad --area-offset");
      }
    } else if (TakeValue(args, &i, "--label", &value, &missing)) {
      if (missing) return UsageError(err, "mkdisk: --label needs a text");
      request.label = value;
    } else if (TakeValue(args, &i, "--password-file", &value, &missing)) {
      if (missing) return UsageError(err, "mkdisk: --password-file needs a file");
      password_file = value;
    } else if (args[i] == "--yes") {
      request.confirmed = true;
    } else if (args[i].size() > 1 && args[i][0] == '-') {
      // The size test lets a lone "-" through as an operand; longer words with a leading dash that
      // matched nothing above are refused.
      return UsageError(err, "mkdisk: unknown option " + args[i]);
    } else if (request.path.empty()) {
      // An empty path serves as the mark for "no operand yet"; a second operand then ends in the
      // usage error below.
      request.path = args[i];
    } else {
      return UsageError(err, "mkdisk: one disk at a time");
    }
  }
  // Only the path is required here. Without --size the request goes on to MakeDisk with image_size
  // as it was initialised, which the device form of the command relies on.
  if (request.path.empty()) {
    return UsageError(
        err, "mkdisk: usage: mkdisk IMAGE --size SIZE [--area-offset BYTES] [--label TEXT]");
  }
  std::string error;
  // Asked only after all the words have been accepted, so a usage error never costs the user a
  // password prompt.
  if (!GetPassword(password_file, "Password for the new disk: ", &request.password, &error)) {
    err << "tovek-cli: mkdisk: " << request.path << ": " << error << "\n";
    return kExitSomeFailed;
  }
  // Only a typed password is asked for twice, because a typing mistake would lock the new disk
  // with a password nobody knows. The comparison is on the converted UTF-16 units, the form that
  // goes into the request.
  if (password_file.empty()) {
    std::u16string again;
    if (!GetPassword("", "Repeat the password: ", &again, &error) || again != request.password) {
      err << "tovek-cli: mkdisk: " << request.path << ": the two passwords differ\n";
      return kExitSomeFailed;
    }
  }
  return MakeDisk(Env::Default(), request, out, err);
}

int RunDisks(const CommandCall& call) {
  LinuxDiskLibrary& library = call.Library();
  std::ostream& out = call.out;
  std::ostream& err = call.err;
  // Discover runs first, and Problems is read after it. Problems are printed as warnings only: the
  // exit code is kExitDone even when some are listed.
  for (const DiskInfo& disk : library.Discover()) out << disk.slot_text << "\n";
  for (const std::string& p : library.Problems()) err << "tovek-cli: disks: " << p << "\n";
  return kExitDone;
}

// One unlocked store: the hold on the disk, which lives as long as the
// engine that works through it.
struct Session {
  // Members are destroyed in reverse order of declaration, so the engine goes first and the hold
  // last. Swapping the two would leave the engine working through the env of a hold that is gone.
  std::unique_ptr<DiskHold> hold;
  std::unique_ptr<StoreEngine> engine;
  char16_t letter = 0;
};

// Holds the disk (exclusively when writes is true), unlocks it and opens its
// store for one session (one command, or a whole mount): kExitDone, or the
// exit code after a message on err.
int OpenSession(const GlobalOptions& global, LinuxDiskLibrary& library, const std::string& command,
                bool writes, Session* session, std::ostream& err) {
  // Prints one message with the disk as the user named it and returns the exit code, so every
  // failure below is a single return statement.
  const auto cannot = [&](const std::string& reason) {
    err << "tovek-cli: " << command << ": " << global.disk << ": " << reason << "\n";
    return kExitCannotOpen;
  };
  char16_t letter = 0;
  // Drive text is looked up among the disks that Discover finds, so Discover has to run before
  // FindDisk. Any other text is a path, which AddDisk adds to the library and gives a letter; from
  // here on both cases go by that letter.
  if (IsDriveText(global.disk)) {
    library.Discover();
    const DiskInfo* disk = library.FindDisk(static_cast<char16_t>(global.disk[0]));
    if (disk == nullptr) return cannot("no disk has this letter (see tovek-cli disks)");
    letter = disk->letter;
  } else if (Status added = library.AddDisk(global.disk, &letter); !added.ok()) {
    return cannot(added.message());
  }
  // The drive root without a backslash, for instance the two units "H:". The library and the
  // engine are both addressed with it.
  const std::u16string root{letter, u':'};
  uint32_t number = 0;
  DiskGeometry geometry;
  // The number leads to the device path to hold, the geometry to the place of the private area. A
  // failure of either gets the same message.
  if (!library.DiskNumber(root, &number).ok() ||
      !library.ReadDiskGeometry(letter, &geometry).ok()) {
    return cannot("the disk went away");
  }
  // The disk is held for the whole session, before the password is asked: a
  // disk that another program works on is refused at once.
  const std::string device_path = library.DevicePathForNumber(number);
  // writes comes from CliCommand::Writes or, for a mount, from the absence of --read-only. So
  // "fsck --repair" asks for the exclusive hold and plain "fsck" for the shared one.
  const HoldMode mode = writes ? HoldMode::kExclusive : HoldMode::kShared;
  // Take returns 0 or an errno value. The message is chosen in order: EBUSY has a text of its own,
  // then the text of LastOpenFailure if there is one, then strerror for the bare number.
  if (int e = DiskHold::Take(device_path, mode, &session->hold); e != 0) {
    const std::string why = LastOpenFailure();
    return cannot(e == EBUSY     ? DiskInUseMessage(device_path)
                  : !why.empty() ? why
                                 : std::string("cannot open the disk: ") + std::strerror(e));
  }

  std::u16string password;
  std::string prompt = "Password for " + global.disk + ": ";
  std::string error;
  if (!GetPassword(global.password_file, prompt, &password, &error)) return cannot(error);
  // One attempt per run: a wrong password changes nothing on the disk.
  if (!library.VerifyPassword(letter, password)) return cannot("wrong password");

  // The engine gets its env from the hold, so the hold must be taken before this line and stay in
  // the same Session for as long as the engine is used.
  session->engine = std::make_unique<StoreEngine>(session->hold->env());
  StoreEngine& engine = *session->engine;
  // The library serves the engine both as volume resolver and as activity log, the latter through
  // a plain pointer, so it has to outlive the session.
  engine.SetVolumeResolver(library.MakeVolumeResolver());
  engine.SetActivityLog(&library);
  if (Status s = engine.OpenStore(root, device_path, geometry.area_offset, geometry.area_length);
      !s.ok()) {
    const std::string why = s.message();
    // The reason is added in brackets only when the status carries a text, which avoids an empty
    // "()".
    return cannot("cannot read the private area" + (why.empty() ? "" : " (" + why + ")"));
  }
  // Set last: after any failure letter is still 0, although hold and engine may be filled already.
  // Callers use the session only when kExitDone came back.
  session->letter = letter;
  return kExitDone;
}

int RunOnDisk(const GlobalOptions& global, LinuxDiskLibrary& library, const CliCommand& command,
              const std::vector<std::string>& args, std::ostream& out, std::ostream& err) {
  // Declared before commands, so it is destroyed after it; commands keeps a reference to the
  // engine inside.
  Session session;
  // Whether the command writes is decided from its words before the disk is opened, because the
  // kind of hold cannot wait until the command parses them.
  if (int code = OpenSession(global, library, std::string(command.name), command.Writes(args),
                             &session, err);
      code != kExitDone) {
    return code;
  }
  DiskCommands commands(*session.engine, library, session.letter, out, err, StderrIsTerminal());
  const int code = commands.Run(std::string(command.name), args);
  // Each export made its lines durable already (a failure there was told).
  library.CloseActivityLog().IgnoreError();
  return code;
}

// tovek-cli [-d DISK] mount [-f] [--read-only] [DISK] MOUNTPOINT
int RunMount(const CommandCall& call) {
  // A copy, since the disk may be taken from the operands and made absolute below, while
  // call.global is const.
  GlobalOptions global = call.global;
  LinuxDiskLibrary& library = call.Library();
  const std::vector<std::string>& args = call.args;
  std::ostream& err = call.err;
  MountRequest request;
  std::vector<std::string> operands;
  for (const std::string& a : args) {
    if (a == "-f" || a == "--foreground") {
      request.foreground = true;
    } else if (a == "--read-only" || a == "-r") {
      request.read_only = true;
    } else if (a.size() > 1 && a[0] == '-') {
      return UsageError(err, "mount: unknown option " + a);
    } else {
      operands.push_back(a);
    }
  }
  // The first of two operands is the disk only when no -d was given: "mount a.img /mnt" serves
  // a.img at /mnt. With -d, two operands fail the count in the next test.
  if (global.disk.empty() && operands.size() == 2) {
    global.disk = operands[0];
    operands.erase(operands.begin());
  }
  if (global.disk.empty() || operands.size() != 1) {
    return UsageError(err, "mount: usage: mount [-f] [--read-only] DISK MOUNTPOINT");
  }
  std::error_code ec;
  // canonical needs the path to exist and resolves its links, so ec covers a missing folder and
  // the next test covers a path that is not a folder.
  const std::filesystem::path mountpoint = std::filesystem::canonical(operands[0], ec);
  if (ec || !std::filesystem::is_directory(mountpoint, ec)) {
    err << "tovek-cli: mount: " << operands[0] << ": not an existing folder\n";
    return kExitSomeFailed;
  }
  // A detached mount works from "/": the disk's path must not be relative.
  struct stat disk_st {};
  // Drive text is left as it is; making "H:" absolute would turn it into a file path below the
  // current folder.
  if (!IsDriveText(global.disk)) {
    global.disk = std::filesystem::absolute(global.disk, ec).string();
    // On failure the structure is zeroed again, so the S_ISREG test further down is false and the
    // mount uses the current time. A block device takes the same way out, as it is not a regular
    // file.
    if (::stat(global.disk.c_str(), &disk_st) != 0) disk_st = {};
  }
  Session session;
  if (int code = OpenSession(global, library, "mount", !request.read_only, &session, err);
      code != kExitDone) {
    return code;
  }
  StoreEngine& engine = *session.engine;
  const char16_t letter = session.letter;
  const std::vector<StoreProblem> problems = engine.CheckStore();
  // A damaged store is still served, but only for reading. The hold was taken before this check,
  // so a mount changed to read-only here keeps the exclusive one.
  if (HasDamage(problems) && !request.read_only) {
    err << "tovek-cli: mount: " << global.disk << ": the store is damaged (" << problems.size()
        << " problem(s), see fsck); it is served read-only\n";
    request.read_only = true;
  }
  // Opened before anything is served, since reads through the mount are logged; if the log cannot
  // be opened, the command ends without a mount.
  if (!library.OpenActivityLog(letter).ok()) {
    err << "tovek-cli: mount: the activity log cannot be opened for appending; nothing was "
           "mounted\n";
    return kExitSomeFailed;
  }
  request.disk = global.disk;
  request.mountpoint = mountpoint.string();
  // One time for every entry: when the image was last written, else now.
  request.mtime = S_ISREG(disk_st.st_mode) ? disk_st.st_mtime : ::time(nullptr);
  const std::u16string volume = engine.StoreVolumeName();
  // The volume name is copied into the callback and the library is held by reference. A path that
  // is not valid UTF-8 adds no line.
  request.on_read_open = [&library, volume](const std::string& path) {
    std::u16string logged;
    // A read through the mount is not refused for a line the log did not take.
    if (Utf8ToUtf16("mount:" + path, &logged)) library.AddExportLine(logged, volume).IgnoreError();
  };
  // The lines are made durable once per batch of files opened together
  // (a copy of a folder), not once per file.
  request.sync_read_log = [&library] { library.SyncActivityLog().IgnoreError(); };
  // request's callbacks refer to the library and the engine belongs to session, so both must stay
  // alive until this returns; only then is the log closed.
  const int code = ServeMount(engine, request, err);
  library.CloseActivityLog().IgnoreError();
  return code;
}

// tovek-cli umount MOUNTPOINT
int RunUnmount(const CommandCall& call) {
  const std::vector<std::string>& rest = call.args;
  if (rest.size() != 1) return UsageError(call.err, "umount: usage: umount MOUNTPOINT");
  std::error_code ec;
  // Works on the text alone and does not touch the mount point itself: "/a/b/../m/" becomes
  // "/a/m/", and then "/a/m" once the trailing slash is cut.
  const std::filesystem::path mountpoint =
      std::filesystem::absolute(rest[0], ec).lexically_normal();
  std::string clean = WithoutTrailingSlashes(mountpoint.string());
  // Named as mount names it (resolved), so the wait finds the mount's
  // record also through a link; only the folder it lies in is resolved,
  // since looking at a mount that hangs would hang this command too.
  const std::filesystem::path named(clean);
  const std::filesystem::path folder = std::filesystem::canonical(named.parent_path(), ec);
  // With /link pointing to /data, "/link/m" becomes "/data/m". If the parent cannot be resolved,
  // or there is no last component, the textual form from above is kept.
  if (!ec && named.has_filename()) clean = (folder / named.filename()).string();
  return Unmount(clean, call.err);
}

// The help text's column where summaries start.
constexpr std::size_t kSummaryColumn = 23;

// Appends each form of the command to text: the usage indented by two spaces, the summary from
// column kSummaryColumn on.
void HelpLines(const CliCommand& command, std::string* text) {
  for (const CommandForm& form : command.forms) {
    std::string line = "  " + std::string(form.usage);
    // At least one space must remain before the summary. A usage of 20 characters gives 2 + 20 + 1
    // = 23 and shares its line; one of 21 gives 24, so it gets a line of its own and the summary
    // starts on the next.
    if (line.size() + 1 > kSummaryColumn) {
      *text += line + "\n";
      line.clear();
    }
    line.resize(kSummaryColumn, ' ');
    std::string_view summary = form.summary;
    // One turn per line of the summary. When find returns npos, substr takes the rest and the loop
    // ends, so even an empty summary completes its line.
    for (;;) {
      const std::size_t end = summary.find('\n');
      *text += line + std::string(summary.substr(0, end)) + "\n";
      if (end == std::string_view::npos) break;
      summary.remove_prefix(end + 1);
      line.assign(kSummaryColumn, ' ');
    }
  }
}

}  // namespace

const std::vector<CliCommand>& CliCommands() {
  using G = CommandGroup;
  using D = DiskCommands;
  // Built at the first call and never changed, so the pointers FindCliCommand returns stay valid.
  // An entry needs either on_store or run. mount is listed among the one-disk commands but has
  // run, because it opens its own session; for the same reason its writes is left false, as
  // RunMount decides that from --read-only.
  static const std::vector<CliCommand> kCommands = {
      {.name = "mkdisk",
       .group = G::kDisks,
       .forms = {{"mkdisk IMAGE --size SIZE [--area-offset BYTES] [--label TEXT]",
                  "make a disk image (sparse) with an empty private area"},
                 {"mkdisk DEVICE [--area-offset BYTES] [--label TEXT] [--yes]",
                  "make a block device a Tovek disk (partitions untouched)"}},
       .options = {"--size", "--area-offset", "--label", "--password-file", "--yes"},
       .run = RunMakeDisk},
      {.name = "disks",
       .group = G::kDisks,
       .forms = {{"disks", "list the disks found, one line each"}},
       .run = RunDisks},
      {.name = "umount",
       .group = G::kDisks,
       .forms = {{"umount MOUNTPOINT", "end a mount (fusermount3 -u) and wait until it is saved"}},
       .run = RunUnmount},
      {.name = "ls",
       .group = G::kOneDisk,
       .forms = {{"ls [-l] [PATH]", "list a folder; -l: kind, size, record index, name"}},
       .options = {"-l"},
       .on_store = &D::Ls},
      {.name = "tree",
       .group = G::kOneDisk,
       .forms = {{"tree [PATH]", "the folder tree below PATH"}},
       .on_store = &D::Tree},
      {.name = "df",
       .group = G::kOneDisk,
       .forms = {{"df", "capacity, used, free, records used, largest free run"}},
       .on_store = &D::Df},
      {.name = "mkdir",
       .group = G::kOneDisk,
       .forms = {{"mkdir PATH...", "make folders"}},
       .writes = true,
       .on_store = &D::Mkdir},
      {.name = "import",
       .group = G::kOneDisk,
       .forms = {{"import [-r] [--replace | --keep-both] LOCAL... FOLDER",
                  "copy local files (and with -r folders) into FOLDER;\n"
                  "a name FOLDER holds already is refused, unless\n"
                  "--replace (the old entry goes) or --keep-both\n"
                  "(stored as \"name (2).ext\")"}},
       .options = {"-r", "--replace", "--keep-both"},
       .writes = true,
       .on_store = &D::Import},
      {.name = "export",
       .group = G::kOneDisk,
       .forms = {{"export [-n] PATH... LOCALDIR",
                  "copy entries out into an existing local folder;\n"
                  "-n: never replace a local file (skip it)"}},
       .options = {"-n"},
       .on_store = &D::Export},
      {.name = "export-all",
       .group = G::kOneDisk,
       .forms = {{"export-all LOCALDIR", "copy the whole store out (LOCALDIR is made if missing)"}},
       .on_store = &D::ExportAll},
      {.name = "rm",
       .group = G::kOneDisk,
       .forms = {{"rm [-r] PATH...", "remove files (and with -r folders)"}},
       .options = {"-r"},
       .writes = true,
       .on_store = &D::Rm},
      {.name = "mv",
       .group = G::kOneDisk,
       .forms = {{"mv PATH... FOLDER", "move entries into an existing store folder"},
                 {"mv PATH NEWPATH", "move or rename one entry (never replaces)"}},
       .writes = true,
       .on_store = &D::Mv},
      {.name = "cat",
       .group = G::kOneDisk,
       .forms = {{"cat PATH", "write a file's contents to standard output"}},
       .on_store = &D::Cat},
      {.name = "mount",
       .group = G::kOneDisk,
       .forms = {{"mount [-f] [--read-only] MOUNTPOINT",
                  "serve the store as a folder until unmounted; -f stays\n"
                  "in the foreground (also: tovek-cli mount DISK MOUNTPOINT)"}},
       .options = {"-f", "--read-only"},
       .run = RunMount},
      {.name = "fsck",
       .group = G::kOneDisk,
       .forms = {{"fsck [--repair] [--verify-data] [--add-checksums]",
                  "check the store; lists the problems found (leaks as\n"
                  "\"leak: ...\", lost entries as \"lost: ...\"); --repair\n"
                  "puts lost entries into /Recovered and reclaims leaks,\n"
                  "never touches damage; --verify-data compares every\n"
                  "file with its checksum; --add-checksums gives the\n"
                  "files without one a checksum"}},
       .options = {"--repair", "--verify-data", "--add-checksums"},
       .writing_options = {"--repair", "--add-checksums"},
       .on_store = &D::Fsck},
  };
  return kCommands;
}

// The match is exact and case-sensitive, with no abbreviations. Callers must test for null before
// using the result.
const CliCommand* FindCliCommand(std::string_view name) {
  for (const CliCommand& command : CliCommands()) {
    if (command.name == name) return &command;
  }
  return nullptr;
}

std::string CliCommand::Usage() const {
  std::string usage;
  for (const CommandForm& form : forms) {
    if (!usage.empty()) usage += " | ";
    usage += form.usage;
  }
  return usage;
}

// Compares whole words without parsing them, so for fsck the word "--repair" anywhere in args is
// enough. OpenSession turns the answer into the kind of hold.
bool CliCommand::Writes(const std::vector<std::string>& args) const {
  if (writes) return true;
  for (const std::string& a : args) {
    for (std::string_view option : writing_options) {
      if (a == option) return true;
    }
  }
  return false;
}

// Keeps references and not copies: the options, the words and both streams must outlive the call.
// RunCli holds the first two as locals for that long.
CommandCall::CommandCall(const GlobalOptions& global_options, const std::vector<std::string>& words,
                         std::ostream& out_stream, std::ostream& err_stream)
    : global(global_options), args(words), out(out_stream), err(err_stream) {}

// Defined here and not in the header, where LinuxDiskLibrary is only declared: destroying the
// unique_ptr needs the complete type.
CommandCall::~CommandCall() = default;

LinuxDiskLibrary& CommandCall::Library() const {
  // Later calls return the same library, so disks added or found through it stay known for the
  // whole command. extra_disks is read only at this first call.
  if (!library_) {
    DiskLibraryOptions options;
    options.extra_disks = global.extra_disks;
    library_ = CreateDiskLibrary(options);
  }
  return *library_;
}

std::string CliHelp() {
  std::string disks, one_disk;
  // Each command goes into one of two texts by its group, keeping the order of the table within
  // each.
  for (const CliCommand& command : CliCommands()) {
    HelpLines(command, command.group == CommandGroup::kDisks ? &disks : &one_disk);
  }
  return "usage: tovek-cli [GLOBAL OPTIONS] COMMAND [ARGUMENTS]\n"
         "\n"
         "Preparing and finding disks:\n" +
         disks +
         "\n"
         "Commands on one disk (tovek-cli -d DISK [--password-file FILE] COMMAND ...):\n" +
         one_disk +
         "Store paths are absolute and \"/\"-separated, from the store's root.\n"
         "\n"
         "Global options (before the command):\n"
         "  -d DISK              image path, device path or drive text such as H:\n"
         "  --disk PATH          look at this disk too (repeatable)\n"
         "  --password-file FILE read the password from FILE's first line (- for stdin);\n"
         "                       without it the password is asked on the terminal\n"
         "  --yes                do not ask before writing to a block device\n"
         "  --version            the version\n"
         "  -h, --help           this text\n"
         "\n"
         "Exit codes: 0 done, 1 some item failed (the others were done),\n"
         "            2 usage error, 3 cannot open or unlock the disk, or it is in\n"
         "            use by another program.\n";
}

int RunCli(const std::vector<std::string>& args, std::ostream& out, std::ostream& err) {
  GlobalOptions global;
  std::size_t i = 0;
  for (; i < args.size(); ++i) {
    std::string value;
    bool missing = false;
    // Only noted here, as the loop goes on: an unknown option after --help is still a usage error.
    if (args[i] == "-h" || args[i] == "--help") {
      global.help = true;
    } else if (args[i] == "--version") {
      global.version = true;
    } else if (TakeValue(args, &i, "-d", &value, &missing)) {
      // A repeated -d replaces the earlier one, whereas each --disk below adds to a list.
      if (missing) return UsageError(err, "-d needs a disk");
      global.disk = value;
    } else if (TakeValue(args, &i, "--disk", &value, &missing)) {
      if (missing) return UsageError(err, "--disk needs a path");
      global.extra_disks.push_back(value);
    } else if (TakeValue(args, &i, "--password-file", &value, &missing)) {
      if (missing) return UsageError(err, "--password-file needs a file");
      global.password_file = value;
    } else if (args[i] == "--yes") {
      global.yes = true;
    } else if (args[i].size() > 1 && args[i][0] == '-') {
      return UsageError(err, "unknown option " + args[i]);
    } else {
      break;
    }
  }
  // Tested before --version, so help wins when both are given, and neither needs a command word.
  if (global.help) {
    out << CliHelp();
    return kExitDone;
  }
  if (global.version) {
    out << "tovek-cli " << kTovekVersion << "\n";
    return kExitDone;
  }
  if (i == args.size()) return UsageError(err, "no command given");
  // Everything after the command word belongs to the command. For "-d x.img ls -l" the loop stops
  // at i = 2, so the command is "ls" and rest holds "-l".
  const std::vector<std::string> rest(args.begin() + static_cast<std::ptrdiff_t>(i) + 1,
                                      args.end());
  const CliCommand* command = FindCliCommand(args[i]);
  if (command == nullptr) return UsageError(err, "unknown command \"" + args[i] + "\"");
  CommandCall call(global, rest, out, err);
  // Must come before the test for a disk: these commands find their disk themselves, and mount may
  // have it among its operands.
  if (command->run != nullptr) return command->run(call);
  if (global.disk.empty()) return UsageError(err, args[i] + " needs a disk: -d DISK");
  // The library is made by this call to Library(), hence only once the command and the disk option
  // have been accepted.
  return RunOnDisk(global, call.Library(), *command, rest, out, err);
}

}  // namespace tovek
