// DiskCommands: the commands of tovek-cli that work on one open, unlocked
// store.  Kept apart from argument and password handling so the logic can
// be driven directly.
#ifndef TOVEK_CLI_COMMANDS_H_
#define TOVEK_CLI_COMMANDS_H_

#include <optional>
#include <ostream>
#include <set>
#include <string>
#include <vector>

#include "cli/StoreTree.h"
#include "device/DiskLibrary.h"
#include "store/StoreEngine.h"

namespace tovek {

class DiskCommands {
 public:
  // log: the disk library, which keeps the activity log of exports.
  DiskCommands(StoreEngine& engine, DiskLibrary& log, char16_t letter, std::ostream& out,
               std::ostream& err, bool progress);

  // Runs command (a command of cli/CommandTable.h on one store) with the
  // words after it; an exit code.
  int Run(const std::string& command, const std::vector<std::string>& args);

  // The commands; Run finds them through the command table.
  int Ls(const std::vector<std::string>& args);
  int Tree(const std::vector<std::string>& args);
  int Df(const std::vector<std::string>& args);
  int Mkdir(const std::vector<std::string>& args);
  int Import(const std::vector<std::string>& args);
  int Export(const std::vector<std::string>& args);
  int ExportAll(const std::vector<std::string>& args);
  int Rm(const std::vector<std::string>& args);
  int Mv(const std::vector<std::string>& args);
  int Cat(const std::vector<std::string>& args);
  int Fsck(const std::vector<std::string>& args);

 private:
  // The metadata check (and --repair); the contents check of every file
  // (--verify-data) and checksums for those without one (--add-checksums).
  int FsckMetadata(bool repair);
  int FsckContents(bool verify, bool add);

  // Splits flags (from allowed) from operands; false on a bad flag.
  bool Parse(const std::vector<std::string>& args, const std::string& allowed,
             std::set<char>* flags, std::vector<std::string>* operands);
  int Usage(const std::string& text);
  void Error(const std::string& path, const std::string& reason);
  void ListLine(int index, const std::string& name, bool long_form);
  int64_t LargestFreeRun() const;

  // Finds a store path; reports it on stderr when it cannot.
  bool Locate(const std::string& path, int* index);
  // Changing commands refuse to touch a damaged store: changes made on top
  // of damage would be saved with it.
  bool RefuseIfDamaged();
  // Reports a file whose size or place is impossible (negative, or not
  // inside the data area); true when it did.
  bool RefuseImpossibleSize(int index, const std::string& path);
  // existing: what a name the folder shows already gets; none refuses it.
  int ImportOne(int folder, const std::string& local, bool recursive,
                std::optional<ExistingFile> existing);
  // never_replace: an existing local file is skipped and reported.
  int Export(const std::vector<std::string>& paths, const std::string& local_dir,
             bool never_replace);
  // Moves entry index into folder, renamed to name unless it is empty.
  bool MoveOne(const std::string& path, int index, int folder, const std::string& name);
  bool OpenLog();
  // Saves after a change; false (reported) when the save failed.
  bool Save();

  StoreEngine& engine_;
  DiskLibrary& log_;
  char16_t letter_;
  std::ostream& out_;
  std::ostream& err_;
  bool progress_;
  StoreTree tree_;
  std::string command_;
  int failures_ = 0;
};

}  // namespace tovek

#endif  // TOVEK_CLI_COMMANDS_H_
