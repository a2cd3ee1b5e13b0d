/*
 * Runs a single command on a store that is already unlocked and open, and returns its exit code.
 * Run picks the handler from the command table; the handler splits its words, turns store paths
 * into record indices through tree_ and works on the entries through engine_. Failures of single
 * items go through Error, which counts them in failures_, so a loop over operands carries on and
 * the count decides the code at the end. Mkdir, import, rm and mv refuse a damaged store first and
 * call Save once after their last operand. Cat and the exports open the activity log before any
 * contents leave the store.
 */
#include "cli/Commands.h"

#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <optional>

#include "cli/CommandTable.h"
#include "cli/ExitCodes.h"
#include "cli/Progress.h"
#include "store/ContentSum.h"
#include "store/LocalFolder.h"
#include "store/LocalName.h"
#include "store/PathNames.h"
#include "store/TransferProgress.h"
#include "store/Utf.h"

namespace tovek {

namespace fs = std::filesystem;

namespace {

// A local path in the form whose last component is the entry's name:
// absolute, without "." and ".." and without a trailing "/".
std::string CleanLocalPath(const std::string& path) {
  // With /home/u as the current folder, "../x/" becomes "/home/x/" and then "/home/x", and "."
  // becomes "/home/u". Without the last step such paths would have no last component to take a
  // name from. Links are not resolved.
  return WithoutTrailingSlashes(fs::absolute(path).lexically_normal().string());
}

}  // namespace

// The engine, the log and the streams are kept by reference, so they must outlive this object.
// progress tells whether transfers show their progress.
DiskCommands::DiskCommands(StoreEngine& engine, DiskLibrary& log, char16_t letter,
                           std::ostream& out, std::ostream& err, bool progress)
    : engine_(engine),
      log_(log),
      letter_(letter),
      out_(out),
      err_(err),
      progress_(progress),
      tree_(engine) {}

int DiskCommands::Run(const std::string& command, const std::vector<std::string>& args) {
  // Set before the handler runs, because the messages and Usage read command_, and the exit codes
  // are computed from failures_, which has to start at 0 for each command.
  command_ = command;
  failures_ = 0;
  const CliCommand* found = FindCliCommand(command);
  // A command that has run instead of on_store, such as mkdisk, is in the table but cannot be run
  // here and counts as unknown.
  if (found == nullptr || found->on_store == nullptr) {
    err_ << "tovek-cli: unknown command \"" << command << "\" (see --help)\n";
    return kExitUsage;
  }
  return (this->*found->on_store)(args);
}

// Splits args into single-letter flags and operands. Letters may be joined, so "-rn" sets both r
// and n if allowed holds them. At the first letter not allowed it prints a message and returns
// false, with flags and operands possibly filled in part.
bool DiskCommands::Parse(const std::vector<std::string>& args, const std::string& allowed,
                         std::set<char>* flags, std::vector<std::string>* operands) {
  bool options_done = false;
  for (const std::string& a : args) {
    // Only the first "--" is dropped; whatever follows it is an operand, including a second "--"
    // and names that start with a dash. A lone "-" is an operand too.
    if (!options_done && a == "--") {
      options_done = true;
    } else if (!options_done && a.size() > 1 && a[0] == '-') {
      for (std::size_t i = 1; i < a.size(); ++i) {
        if (allowed.find(a[i]) == std::string::npos) {
          err_ << "tovek-cli: " << command_ << ": unknown option -" << a[i] << "\n";
          return false;
        }
        flags->insert(a[i]);
      }
    } else {
      operands->push_back(a);
    }
  }
  return true;
}

// text is empty when the reason has been printed already, as after a failed Parse, or when the
// usage line says enough.
int DiskCommands::Usage(const std::string& text) {
  if (!text.empty()) err_ << "tovek-cli: " << command_ << ": " << text << "\n";
  // The lookup cannot give null here: Run has already found command_ in the same table before any
  // handler was called.
  err_ << "usage: tovek-cli -d DISK [--password-file FILE] " << FindCliCommand(command_)->Usage()
       << "\n";
  return kExitUsage;
}

// The one place where the failure of an item is both told and counted. Code that prints to err_
// directly must return a failing exit code itself or leave the result a success.
void DiskCommands::Error(const std::string& path, const std::string& reason) {
  err_ << "tovek-cli: " << command_ << ": " << path << ": " << reason << "\n";
  ++failures_;
}

// On failure the message is out and the failure counted, so a caller only has to return or go on
// with its next operand.
bool DiskCommands::Locate(const std::string& path, int* index) {
  std::string error;
  if (tree_.Resolve(path, index, &error)) return true;
  Error(path, error);
  return false;
}

// True means that the command must stop. It does not count in failures_, so callers return
// kExitSomeFailed themselves. To be called before the first change, as its message says that
// nothing was changed.
bool DiskCommands::RefuseIfDamaged() {
  // Leaks and lost entries are harmless: what no entry reaches stays out
  // of use.
  const std::vector<StoreProblem> problems = engine_.CheckStore();
  if (!HasDamage(problems)) return false;
  std::size_t damage = 0;
  for (const StoreProblem& p : problems) damage += p.leak || p.lost ? 0 : 1;
  err_ << "tovek-cli: " << command_ << ": the store is damaged (" << damage
       << " problem(s), see fsck); nothing was changed\n";
  return true;
}

// A failure is counted as well as returned. Commands that ignore the result still end with
// kExitSomeFailed, because they read failures_ after this call.
bool DiskCommands::Save() {
  if (engine_.SaveStore().ok()) return true;
  err_ << "tovek-cli: " << command_ << ": saving the store's metadata failed; "
       << "the changes may be lost\n";
  ++failures_;
  return false;
}

// Has to come before the first byte of contents goes out, since its message promises that nothing
// was exported.
bool DiskCommands::OpenLog() {
  if (log_.OpenActivityLog(letter_).ok()) return true;
  err_ << "tovek-cli: " << command_ << ": the activity log cannot be opened for appending; "
       << "nothing was exported\n";
  return false;
}

// ---- Listing ----

void DiskCommands::ListLine(int index, const std::string& name, bool long_form) {
  const bool folder = tree_.IsFolder(index);
  if (long_form) {
    // Four fields separated by tabs, for instance "file", 120, 7 and "a.txt"; a folder's size is
    // given as 0.
    out_ << (folder ? "dir" : "file") << '\t' << (folder ? 0 : tree_.Size(index)) << '\t' << index
         << '\t' << name << '\n';
  } else {
    out_ << name << (folder ? "/" : "") << '\n';
  }
}

int DiskCommands::Ls(const std::vector<std::string>& args) {
  std::set<char> flags;
  std::vector<std::string> operands;
  // Parse has already named the bad option, so only the usage line is added.
  if (!Parse(args, "l", &flags, &operands)) return Usage("");
  if (operands.size() > 1) return Usage("one path at most");
  const std::string path = operands.empty() ? "/" : operands[0];
  int index = 0;
  if (!Locate(path, &index)) return kExitSomeFailed;
  // A file is listed as itself, under its entry name and not under the path that was typed.
  if (!tree_.IsFolder(index)) {
    ListLine(index, tree_.Name(index), flags.count('l') != 0);
    return kExitDone;
  }
  for (const auto& [child, name] : tree_.Entries(index)) {
    ListLine(child, name, flags.count('l') != 0);
  }
  return kExitDone;
}

int DiskCommands::Tree(const std::vector<std::string>& args) {
  std::set<char> flags;
  std::vector<std::string> operands;
  if (!Parse(args, "", &flags, &operands) || operands.size() > 1) return Usage("");
  const std::string path = operands.empty() ? "/" : operands[0];
  int index = 0;
  if (!Locate(path, &index)) return kExitSomeFailed;
  out_ << path << '\n';
  tree_.WalkNamed(index, [&](int child, int depth, const std::string& name) {
    // Two spaces for each level, so an entry at depth 2 is indented by four.
    out_ << std::string(static_cast<std::size_t>(depth) * 2, ' ') << name
         << (tree_.IsFolder(child) ? "/" : "") << '\n';
  });
  return kExitDone;
}

int64_t DiskCommands::LargestFreeRun() const {
  // The blocks the allocator hands out now: never the map's last block,
  // blocks past the data area, nor those freed since the last save.
  int64_t best = 0, run = 0;
  for (int64_t i = 0; i < engine_.AllocatableBlocks(); ++i) {
    // Counts the available blocks in a row and starts again at each one that is not. For yes, yes,
    // no, yes the run goes 1, 2, 0, 1 and best stays 2, which is returned as 2 * kBlockSize bytes.
    run = engine_.BlockAvailable(i) ? run + 1 : 0;
    best = std::max(best, run);
  }
  return best * kBlockSize;
}

// True means refused, with the error told and counted. Cat stops on it, while Df ignores the
// result and relies on the count.
bool DiskCommands::RefuseImpossibleSize(int index, const std::string& path) {
  if (engine_.FileContentsInsideArea(index)) return false;
  const EntryRecord& r = engine_.Record(index);
  Error(path, "its stored size (" + std::to_string(r.Size) + " bytes at data offset " +
                  std::to_string(r.DataOffset) +
                  ") is impossible; the store is damaged (see fsck)");
  return true;
}

int DiskCommands::Df(const std::vector<std::string>& args) {
  if (!args.empty()) return Usage("no arguments expected");
  // A file whose size and place are impossible counts nothing and is an
  // error, so the figures are never a sum of damaged values.
  tree_.Walk(kRootIndex, [&](int child, int) {
    // The walk goes on after a bad file, so each one in the tree is named by its record number.
    if (!tree_.IsFolder(child)) RefuseImpossibleSize(child, "record " + std::to_string(child));
  });
  StoreUsage usage;
  if (Status s = engine_.Usage(&usage); !s.ok()) {
    err_ << "tovek-cli: df: " << s.ToString() << '\n';
    return kExitSomeFailed;
  }
  out_ << "capacity " << usage.capacity << '\n'
       << "used " << usage.bytes_used << '\n'
       << "free " << usage.bytes_free << '\n'
       << "records " << usage.records_used << " of " << usage.records << '\n'
       << "largest-free-run " << LargestFreeRun() << '\n';
  // The figures are printed even when files were refused above; only the exit code shows it.
  return failures_ == 0 ? kExitDone : kExitSomeFailed;
}

int DiskCommands::Fsck(const std::vector<std::string>& args) {
  bool repair = false;
  bool verify = false;
  bool add = false;
  // The words are compared here and not by Parse, which knows single letters only. fsck takes no
  // operands, so any other word is a usage error.
  for (const std::string& a : args) {
    if (a == "--repair") {
      repair = true;
    } else if (a == "--verify-data") {
      verify = true;
    } else if (a == "--add-checksums") {
      add = true;
    } else {
      return Usage("unknown argument " + a);
    }
  }
  // The metadata comes first, so that with --repair the pass over the contents already sees the
  // recovered entries.
  const int metadata = FsckMetadata(repair);
  if (!verify && !add) return metadata;
  // The store is checked afresh, as a repair may have changed it since. Damage drops only the
  // adding of checksums; a requested verification still runs, because it writes nothing.
  if (add && HasDamage(engine_.CheckStore())) {
    err_ << "tovek-cli: fsck: the store is damaged; --add-checksums changes nothing on it\n";
    add = false;
    if (!verify) return kExitSomeFailed;
  }
  const int contents = FsckContents(verify, add);
  return metadata == kExitDone && contents == kExitDone ? kExitDone : kExitSomeFailed;
}

int DiskCommands::FsckMetadata(bool repair) {
  const std::vector<StoreProblem> problems = engine_.CheckStore();
  std::size_t lost = 0;
  // The marks are independent, so one line may carry several of them. Index 0 stands for a problem
  // of the store as a whole and not of one record.
  for (const StoreProblem& p : problems) {
    if (p.leak) out_ << "leak: ";
    if (p.lost) {
      out_ << "lost: ";
      ++lost;
    }
    if (p.cut_move) out_ << "move: ";
    if (p.index == 0) {
      out_ << "store: " << p.what << '\n';
    } else {
      out_ << "record " << p.index << ": " << p.what << '\n';
    }
  }
  if (problems.empty()) {
    out_ << "sound\n";
    return kExitDone;
  }
  // Damage ends the command here, with or without --repair, before ReclaimLeaks can change
  // anything.
  if (HasDamage(problems)) {
    if (repair) {
      err_ << "tovek-cli: fsck: the store is damaged; --repair mends only leaks and lost "
           << "entries, nothing was changed\n";
    }
    return kExitSomeFailed;
  }
  // Without --repair this only advises, and the exit code is kExitDone: leaks and lost entries
  // alone do not make the check fail. If there are lost entries, the message is about them and
  // leaves the leaks out.
  if (!repair) {
    if (lost > 0) {
      err_ << "tovek-cli: fsck: " << lost << " lost entr" << (lost == 1 ? "y" : "ies")
           << " (files or folders that no folder reaches, with their contents); "
           << "fsck --repair brings them back in a folder Recovered at the root\n";
    } else {
      err_ << "tovek-cli: fsck: leaks only (space marked in use that no entry reaches) or "
           << "moves cut short; fsck --repair reclaims the space and writes the moves finished\n";
    }
    return kExitDone;
  }
  int records = 0;
  int64_t blocks = 0;
  int recovered = 0;
  // Fills the two counts and the record index of the folder that took the lost entries; the index
  // stays 0 when there was none, which is what the test of recovered below goes by.
  if (Status s = engine_.ReclaimLeaks(&records, &blocks, &recovered); !s.ok()) {
    err_ << "tovek-cli: fsck: " << s.message() << "; nothing was changed\n";
    return kExitSomeFailed;
  }
  // Nothing is reported as recovered or reclaimed until the save has succeeded.
  if (!Save()) return kExitSomeFailed;
  if (recovered != 0) {
    out_ << "recovered " << lost << " entr" << (lost == 1 ? "y" : "ies") << " into /"
         << tree_.Name(recovered) << '\n';
  }
  out_ << "reclaimed " << records << " record(s) and " << blocks << " block(s)\n";
  // The repaired store is checked once more, and any problem still there makes the command fail.
  return engine_.CheckStore().empty() ? kExitDone : kExitSomeFailed;
}

int DiskCommands::FsckContents(bool verify, bool add) {
  // Every file the tree reaches, with its path; those to read are the ones
  // with a checksum (verify) and those without (add).
  std::vector<std::string> paths(kRecordCount);
  std::vector<int> files;
  std::vector<int> without;
  int64_t total = 0;
  // The paths of the folders open at this point of the walk, with the root as "" at the bottom, so
  // that joining with "/" gives "/name" for its entries.
  std::vector<std::string> folders{""};
  tree_.WalkNamed(kRootIndex, [&](int index, int depth, const std::string& name) {
    // Cuts the stack back to the parent of this entry. For /a at depth 1 one element is kept and
    // "/a" is pushed; /a/b at depth 2 keeps both and becomes "/a/b"; a following /c at depth 1
    // drops "/a" again.
    folders.resize(static_cast<std::size_t>(depth));
    const std::string path = folders.back() + "/" + name;
    if (tree_.IsFolder(index)) {
      folders.push_back(path);
      return;
    }
    paths[static_cast<std::size_t>(index)] = path;
    const bool has = engine_.HasChecksum(index);
    if (!has) without.push_back(index);
    // Verify reads the files that have a checksum, add those that have none; with both options
    // every file of the tree is read.
    if ((has && verify) || (!has && add)) {
      files.push_back(index);
      // A negative size counts as 0 and the sum stops at its limit instead of overflowing. The
      // total only feeds the progress display.
      total = SaturatingAdd(total, std::max<int64_t>(0, tree_.Size(index)));
    }
  });
  std::vector<ContentResult> results;
  {
    // Declared before progress, which holds its address, so it is destroyed after it. The inner
    // scope ends the progress display before the results are printed.
    TransferProgress files_progress;
    Progress progress(progress_, add && !verify ? "add-checksums" : "verify-data", total,
                      &files_progress, static_cast<int>(files.size()));
    std::vector<std::string> names;
    for (int index : files) names.push_back(paths[static_cast<std::size_t>(index)]);
    // Nothing asks this pass to stop, and each file's outcome is in results.
    engine_.CheckContents(files, add, &results, &files_progress, &names).IgnoreError();
  }
  int sound = 0, damaged = 0, added = 0;
  for (const ContentResult& r : results) {
    const std::string& path = paths[static_cast<std::size_t>(r.index)];
    // A file that could not be read is an error and counts neither as sound nor as damaged. A
    // damaged file goes to out_ as a finding and is not in failures_, so the last line tests both.
    if (!r.error.empty()) {
      Error(path, r.error);
    } else if (r.state == ContentState::kDamaged) {
      out_ << "damaged: " << path << '\n';
      ++damaged;
    } else if (r.state == ContentState::kSound) {
      ++sound;
    }
    added += r.added ? 1 : 0;
  }
  if (verify) {
    for (int index : without) {
      // Asked again, because files that got their checksum in this very pass are still in without.
      if (!engine_.HasChecksum(index))
        out_ << "no checksum: " << paths[static_cast<std::size_t>(index)] << '\n';
    }
  }
  // The new checksums are lost without this save, so when it fails the command ends before it
  // reports any totals.
  if (added > 0 && !Save()) return kExitSomeFailed;
  if (verify) {
    // Checksums are added only to files from without, so the difference cannot go below zero: 5
    // files without one and 3 added leave 2.
    out_ << "contents: " << sound << " sound, " << damaged << " damaged, "
         << without.size() - static_cast<std::size_t>(added) << " without a checksum\n";
  }
  if (add) out_ << "checksums added: " << added << '\n';
  return damaged == 0 && failures_ == 0 ? kExitDone : kExitSomeFailed;
}

int DiskCommands::Cat(const std::vector<std::string>& args) {
  std::set<char> flags;
  std::vector<std::string> operands;
  if (!Parse(args, "", &flags, &operands) || operands.size() != 1) return Usage("");
  const std::string& path = operands[0];
  int index = 0;
  if (!Locate(path, &index)) return kExitSomeFailed;
  if (tree_.IsFolder(index)) {
    Error(path, "Is a folder");
    return kExitSomeFailed;
  }
  // Tested before the size is used, since the loop below would otherwise read by an impossible
  // size and offset.
  if (RefuseImpossibleSize(index, path)) return kExitSomeFailed;
  if (!OpenLog()) return kExitSomeFailed;
  const int64_t size = tree_.Size(index);
  // Checked on the way, as an export is: the bytes go out all the same.
  uint64_t stored_sum = 0;
  // A file without a stored checksum is written out unhashed, and the comparison after the loop is
  // left out.
  const bool checked = StoredSum(engine_.Record(index), &stored_sum);
  ContentHasher hasher;
  // Pieces below the transfer buffer's size, as ReadFileTail requires.
  constexpr int32_t kPiece = kChunk256K;
  for (int64_t at = 0; at < size; at += kPiece) {
    // The last piece takes only what is left. An empty file never enters the loop and still gets
    // its line in the log.
    const int32_t length = static_cast<int32_t>(std::min<int64_t>(kPiece, size - at));
    if (!engine_.ReadFileTail(index, at, length).ok()) {
      Error(path, "reading the disk failed");
      return kExitSomeFailed;
    }
    // The buffer holds this piece only until the next read, so it has to be hashed and written
    // within the same turn.
    if (checked) hasher.Update(engine_.TransferBuffer(), static_cast<std::size_t>(length));
    out_.write(reinterpret_cast<const char*>(engine_.TransferBuffer()), length);
  }
  // Pushes the bytes out now, so that a write error shows in the state of out_ that the return
  // statement tests.
  out_.flush();
  // Found only after the bytes are out. The error is counted and the command goes on, because the
  // output has to be logged either way.
  if (checked && hasher.Digest() != stored_sum) {
    Error(path, "contents damaged (they do not match the file's checksum)");
  }
  std::u16string logged;
  Utf8ToUtf16("cat:" + path, &logged);
  // Adding the line is not enough: the log must also have reached the disk, otherwise the command
  // fails although the contents were written.
  if (!log_.AddExportLine(logged, engine_.StoreVolumeName()).ok() || !log_.SyncActivityLog().ok()) {
    Error(path, "the activity log could not be written to the disk");
    return kExitSomeFailed;
  }
  return out_ && failures_ == 0 ? kExitDone : kExitSomeFailed;
}

// ---- Changing commands ----

int DiskCommands::Mkdir(const std::vector<std::string>& args) {
  std::set<char> flags;
  std::vector<std::string> operands;
  if (!Parse(args, "", &flags, &operands) || operands.empty()) return Usage("");
  if (RefuseIfDamaged()) return kExitSomeFailed;
  bool changed = false;
  for (const std::string& operand : operands) {
    // "/a/b/" and "/a/b" name the same new folder; without this the last component would be empty.
    const std::string path = WithoutTrailingSlashes(operand);
    if (path.empty() || path[0] != '/' || path == "/") {
      Error(path, path == "/" ? "File exists" : "store paths start with /");
      continue;
    }
    const auto [parent_path, name] = SplitLastPathComponent(path);
    int parent = 0;
    std::string error;
    // The chain runs from the parent to the name and stops at the first problem, so each operand
    // gets one message at most. AddFolder in its last condition is the change itself. Missing
    // parents are not created.
    if (!tree_.Resolve(parent_path, &parent, &error)) {
      Error(path, error);
    } else if (!tree_.IsFolder(parent)) {
      Error(path, "Not a folder");
    } else if (const std::string problem = StoredNameProblem(name); !problem.empty()) {
      Error(path, problem);
    } else if (tree_.FindChild(parent, name) != 0) {
      Error(path, "File exists");
    } else if (Status s = engine_.AddFolder(parent, name); !s.ok()) {
      Error(path, s.message());
    } else {
      changed = true;
    }
  }
  // One save covers all the operands, and it is left out when no folder was made.
  if (changed) Save();
  return failures_ == 0 ? kExitDone : kExitSomeFailed;
}

int DiskCommands::ImportOne(int folder, const std::string& local, bool recursive,
                            std::optional<ExistingFile> existing) {
  const std::string clean = CleanLocalPath(local);
  const std::string name = LastPathComponent(clean);
  struct stat st {};
  // stat follows links, so a link is judged by what it points to, while name is still that of the
  // link.
  if (::stat(clean.c_str(), &st) != 0) {
    Error(local, std::strerror(errno));
    return 0;
  }
  if (const std::string problem = StoredNameProblem(name); !problem.empty()) {
    Error(local, problem);
    return 0;
  }
  // Without --replace or --keep-both a name found by either lookup is refused before anything is
  // copied.
  if (!existing && (tree_.FindChild(folder, name) != 0 || engine_.ChildNamed(folder, name) != 0)) {
    Error(local,
          "an entry of this name exists already in the folder "
          "(--replace or --keep-both import it all the same)");
    return 0;
  }
  if (S_ISDIR(st.st_mode) && !recursive) {
    Error(local, "is a folder (use -r)");
    return 0;
  }
  if (!S_ISDIR(st.st_mode) && !S_ISREG(st.st_mode)) {
    Error(local, "not a regular file or folder");
    return 0;
  }
  TransferReport report;
  ImportedEntry result;
  // The fallback kSkip is used only when neither option was given; the check above has then made
  // sure that the name is free in the target folder itself.
  const Status status =
      engine_.ImportEntry(folder, clean, existing.value_or(ExistingFile::kSkip), &result, &report);
  // Told before the result is looked at, so a folder stored without some of its files returns 1
  // and also counts its failures: what did get in is saved, and the command still ends with
  // kExitSomeFailed.
  for (const TransferFailure& f : report.failures) Error(f.path, f.reason);
  for (const std::string& s : report.skipped) {
    err_ << "tovek-cli: " << command_ << ": " << s << ": skipped (link to a folder)\n";
  }
  if (!status.ok() || result.index == 0) return 0;
  if (result.done == ImportedEntry::Done::kRenamed) {
    // The name it got, for the user to find it.
    err_ << "tovek-cli: " << command_ << ": " << local << ": stored as \"" << result.name << "\""
         << (existing == ExistingFile::kReplace ? " (not whole: nothing replaced)" : "") << "\n";
  }
  return 1;
}

int DiskCommands::Import(const std::vector<std::string>& args) {
  std::set<char> flags;
  std::vector<std::string> operands;
  // The long options come out before the short ones are parsed.
  std::optional<ExistingFile> existing;
  std::vector<std::string> rest;
  bool options_done = false;
  for (const std::string& a : args) {
    // The "--" itself goes on into rest, so that Parse ends its options at the same place.
    options_done |= a == "--";
    if (!options_done && (a == "--replace" || a == "--keep-both")) {
      const ExistingFile choice =
          a == "--replace" ? ExistingFile::kReplace : ExistingFile::kKeepBoth;
      // Giving the same option twice is accepted; only the two different choices contradict each
      // other.
      if (existing && *existing != choice)
        return Usage("--replace and --keep-both exclude each other");
      existing = choice;
    } else if (!options_done && a.rfind("--", 0) == 0 && a != "--") {
      // Caught here, because Parse would read a long word letter by letter and complain about "-"
      // instead of the option.
      return Usage("unknown option " + a);
    } else {
      rest.push_back(a);
    }
  }
  // The last operand is the store folder, so there must be at least one local path before it.
  if (!Parse(rest, "r", &flags, &operands) || operands.size() < 2) return Usage("");
  const std::string folder_path = operands.back();
  operands.pop_back();
  int folder = 0;
  if (!Locate(folder_path, &folder)) return kExitSomeFailed;
  if (!tree_.IsFolder(folder)) {
    Error(folder_path, "Not a folder");
    return kExitSomeFailed;
  }
  if (RefuseIfDamaged()) return kExitSomeFailed;
  int64_t total = 0;
  for (const std::string& local : operands) {
    std::error_code ec;
    // An estimate for the progress display only. A negative size counts as 0 here, and a path that
    // cannot be imported is reported by ImportOne.
    total += fs::is_directory(local, ec)
                 ? LocalFolderSize(engine_.env(), local)
                 : std::max<int64_t>(0, LocalFileSize(engine_.env(), local));
  }
  int added = 0;
  {
    Progress progress(progress_, "import", total);
    for (const std::string& local : operands) {
      // Each call adds 1 if an entry was stored and 0 if not; the sum decides whether there is
      // anything to save.
      added += ImportOne(folder, local, flags.count('r') != 0, existing);
    }
  }
  // Contents are on the disk already; the metadata that points at them
  // goes last, once: a replaced entry's new version is linked and the old
  // one unlinked by the same save.
  if (added > 0) Save();
  return failures_ == 0 ? kExitDone : kExitSomeFailed;
}

int DiskCommands::Rm(const std::vector<std::string>& args) {
  std::set<char> flags;
  std::vector<std::string> operands;
  if (!Parse(args, "r", &flags, &operands) || operands.empty()) return Usage("");
  if (RefuseIfDamaged()) return kExitSomeFailed;
  bool changed = false;
  for (const std::string& path : operands) {
    int index = 0;
    // Told and counted by Locate; the remaining operands are still removed.
    if (!Locate(path, &index)) continue;
    if (index == kRootIndex) {
      Error(path, "the root folder is not removed (remove its entries instead)");
    } else if (tree_.IsFolder(index) && flags.count('r') == 0) {
      Error(path, "is a folder (use -r)");
    } else {
      // A folder gets here only with -r. The deletions of all operands are written by the one Save
      // after the loop.
      if (Status s = engine_.DeleteEntry(index); !s.ok()) {
        Error(path, s.message());
      } else {
        changed = true;
      }
    }
  }
  if (changed) Save();
  return failures_ == 0 ? kExitDone : kExitSomeFailed;
}

int DiskCommands::Mv(const std::vector<std::string>& args) {
  std::set<char> flags;
  std::vector<std::string> operands;
  if (!Parse(args, "", &flags, &operands) || operands.size() < 2) return Usage("");
  if (RefuseIfDamaged()) return kExitSomeFailed;
  const std::string target = WithoutTrailingSlashes(operands.back());
  operands.pop_back();
  int target_index = 0;
  std::string error;
  // A failure is no error yet, since the target may be a new name; the text is kept for the case
  // of several sources below.
  const bool target_exists = tree_.Resolve(target, &target_index, &error);
  const bool into = target_exists && tree_.IsFolder(target_index);
  // Several entries can only go into a folder. Refused before the first move, so that none of them
  // is moved.
  if (operands.size() > 1 && !into) {
    Error(target, target_exists ? "Not a folder" : error);
    return kExitSomeFailed;
  }
  bool changed = false;
  for (const std::string& path : operands) {
    int index = 0;
    if (!Locate(path, &index)) continue;
    if (into) {
      // The empty name tells MoveOne to keep the entry's own name. The |= does not short-circuit,
      // so every operand is moved even after an earlier one succeeded.
      changed |= MoveOne(path, index, target_index, "");
      continue;
    }
    // With several operands and no folder the function has returned above, so from here on there
    // is exactly one source.
    if (target_exists) {
      Error(target, "File exists (mv never replaces an entry)");
      continue;
    }
    // A new path: its folder must exist; its last part is the new name.
    const PathParts parts = SplitLastPathComponent(target);
    int folder = 0;
    // For /docs/new.txt the folder is /docs and the new name new.txt. An empty parent means that
    // the target had no leading slash.
    if (parts.parent.empty() || !tree_.Resolve(parts.parent, &folder, &error)) {
      Error(target, parts.parent.empty() ? "store paths start with /" : error);
    } else if (!tree_.IsFolder(folder)) {
      Error(target, "Not a folder");
    } else {
      changed |= MoveOne(path, index, folder, parts.name);
    }
  }
  if (changed) Save();
  return failures_ == 0 ? kExitDone : kExitSomeFailed;
}

bool DiskCommands::MoveOne(const std::string& path, int index, int folder,
                           const std::string& name) {
  if (index == kRootIndex) {
    Error(path, "the root folder cannot be moved");
    return false;
  }
  // The name it will bear there: the new one, or its own.
  const std::string final_name = name.empty() ? LocalName(engine_.Record(index), index) : name;
  if (!name.empty()) {
    // Checked before the move, so that a name the store cannot take leaves the entry where it was.
    if (const std::string problem = StoredNameProblem(name); !problem.empty()) {
      Error(path, problem);
      return false;
    }
  }
  const int existing = tree_.FindChild(folder, final_name);
  // Finding the entry itself is no conflict: it is already in this folder under this name, as when
  // a path is moved to where it lies.
  if (existing != 0 && existing != index) {
    Error(path, "an entry named \"" + final_name + "\" exists already in the destination");
    return false;
  }
  if (Status s = engine_.MoveEntry(index, folder); !s.ok()) {
    Error(path, s.message());
    return false;
  }
  // The name was checked above, so the rename cannot be refused now.
  if (!name.empty()) {
    if (Status s = engine_.RenameEntry(index, name); !s.ok()) Error(path, s.message());
  }
  // Also true when the rename failed: the move has been made by then and Mv must save it, while
  // the error is already counted.
  return true;
}

// ---- Export ----

int DiskCommands::Export(const std::vector<std::string>& paths, const std::string& local_dir,
                         bool never_replace) {
  std::error_code ec;
  if (!fs::is_directory(local_dir, ec)) {
    Error(local_dir, "not an existing folder");
    return kExitSomeFailed;
  }
  std::vector<int> indices;
  int64_t total = 0;
  for (const std::string& path : paths) {
    int index = 0;
    // A path that is not found is counted and the others are still exported; only when none is
    // left does the command stop early.
    if (!Locate(path, &index)) continue;
    indices.push_back(index);
    // Saturating, because sizes from a damaged store could overflow the sum, which only feeds the
    // progress display.
    total = SaturatingAdd(total, tree_.TotalSize(index));
  }
  if (indices.empty()) return kExitSomeFailed;
  if (!OpenLog()) return kExitSomeFailed;
  // The folder the user named is resolved once (a link of the user's is
  // fine); below it the engine replaces links instead of following them.
  const std::string base = fs::canonical(local_dir, ec).string();
  if (ec) {
    Error(local_dir, ec.message());
    return kExitSomeFailed;
  }
  // One report for the whole command: two entries of one name never
  // replace each other's file, also when named in different operands.
  TransferReport report;
  // With -n the engine is told to skip whenever it asks about an existing local file. Without it
  // the callback stays as the report was initialised.
  if (never_replace) report.existing = [](const std::string&) { return ExistingFile::kSkip; };
  {
    Progress progress(progress_, "export", total);
    for (int index : indices) {
      // The root's contents go straight into the folder.  Each failure is
      // in the report, told below.
      engine_
          .ExportEntry(index, index == kRootIndex ? base : base + "/" + tree_.Name(index),
                       engine_.StoreVolumeName(), &report)
          .IgnoreError();
    }
  }
  // Printed after the scope of progress has ended. Renamed and skipped files are only notes and do
  // not count, so a run with -n that skipped files can still end with kExitDone.
  for (const TransferRename& r : report.renamed) {
    err_ << "tovek-cli: " << command_ << ": " << r.wanted
         << ": another entry of this name went there; written as " << r.written << "\n";
  }
  for (const std::string& s : report.skipped) {
    err_ << "tovek-cli: " << command_ << ": " << s << ": exists; not replaced (-n)\n";
  }
  for (const TransferFailure& f : report.failures) Error(f.path, f.reason);
  return failures_ == 0 ? kExitDone : kExitSomeFailed;
}

int DiskCommands::Export(const std::vector<std::string>& args) {
  std::set<char> flags;
  std::vector<std::string> operands;
  if (!Parse(args, "n", &flags, &operands) || operands.size() < 2) return Usage("");
  // The last operand is the local folder; the ones before it are store paths.
  const std::string local_dir = operands.back();
  operands.pop_back();
  return Export(operands, local_dir, flags.count('n') != 0);
}

int DiskCommands::ExportAll(const std::vector<std::string>& args) {
  std::set<char> flags;
  std::vector<std::string> operands;
  if (!Parse(args, "", &flags, &operands) || operands.size() != 1) return Usage("");
  // Restoring into a new folder is the common case: make it (one level).
  std::error_code ec;
  // The result is not looked at: the folder may exist already, and if it could not be made, Export
  // finds that it is not a folder and reports it.
  fs::create_directory(operands[0], ec);
  // Exporting "/" puts the entries of the root straight into the folder, and existing local files
  // are not protected as they are by -n.
  return Export(std::vector<std::string>{"/"}, operands[0], false);
}

}  // namespace tovek
