// The tovek-cli program without its main(): argument handling, opening and
// unlocking the disk, and dispatch to mkdisk, disks or DiskCommands.
#ifndef TOVEK_CLI_CLI_H_
#define TOVEK_CLI_CLI_H_

#include <ostream>
#include <string>
#include <vector>

namespace tovek {

// args: the words after the program name.  An exit code (cli/ExitCodes.h).
int RunCli(const std::vector<std::string>& args, std::ostream& out, std::ostream& err);
std::string CliHelp();

}  // namespace tovek

#endif  // TOVEK_CLI_CLI_H_
