// The commands of tovek-cli, listed once: name, the forms of its usage with
// what each does, the options the bash completion offers, whether it may
// change the store, and what runs it.  Dispatch (RunCli and
// DiskCommands::Run), the help text, the usage line of a usage error and
// the check of dist/tovek-cli.bash-completion all read this table.
#ifndef TOVEK_CLI_COMMAND_TABLE_H_
#define TOVEK_CLI_COMMAND_TABLE_H_

#include <memory>
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

namespace tovek {

class DiskCommands;
class LinuxDiskLibrary;
struct GlobalOptions;

// Where the help text lists a command.
enum class CommandGroup {
  kDisks,    // preparing and finding disks
  kOneDisk,  // commands on one disk (-d DISK)
};

// One way to call a command: its words after the program's options, and
// what it does (lines after the first start with '\n').
struct CommandForm {
  std::string_view usage;
  std::string_view summary;
};

// What a command that does not run on an open store gets.
class CommandCall {
 public:
  CommandCall(const GlobalOptions& global, const std::vector<std::string>& args, std::ostream& out,
              std::ostream& err);
  ~CommandCall();
  CommandCall(const CommandCall&) = delete;
  CommandCall& operator=(const CommandCall&) = delete;

  // The disk library, made at the first call (mkdisk needs none).
  LinuxDiskLibrary& Library() const;

  const GlobalOptions& global;
  const std::vector<std::string>& args;
  std::ostream& out;
  std::ostream& err;

 private:
  mutable std::unique_ptr<LinuxDiskLibrary> library_;
};

struct CliCommand {
  std::string_view name;
  CommandGroup group;
  std::vector<CommandForm> forms = {};
  // What the completion offers after "-".
  std::vector<std::string_view> options = {};
  // The store is changed: always, or when one of these words is given.
  bool writes = false;
  std::vector<std::string_view> writing_options = {};
  // One of the two is set: a command on one open, unlocked store (run by
  // DiskCommands), or a command that finds or opens its disk itself.
  int (DiskCommands::*on_store)(const std::vector<std::string>& args) = nullptr;
  int (*run)(const CommandCall& call) = nullptr;

  // The usage forms joined by " | ".
  std::string Usage() const;
  // True when the command, given args, may change the store.
  bool Writes(const std::vector<std::string>& args) const;
};

// Every command, in the order of the help text.
const std::vector<CliCommand>& CliCommands();
// The command of that name; null for none.
const CliCommand* FindCliCommand(std::string_view name);

}  // namespace tovek

#endif  // TOVEK_CLI_COMMAND_TABLE_H_
