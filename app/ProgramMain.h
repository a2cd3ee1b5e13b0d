// The whole program behind main(): arguments, the process-wide engine and
// disk library, the application object.  The shipped main passes no start
// hook; a test build passes one that starts its driver once the
// application's event loop machinery is up.
#ifndef TOVEK_APP_PROGRAM_MAIN_H_
#define TOVEK_APP_PROGRAM_MAIN_H_

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace tovek {

class LinuxDiskLibrary;

// The program's disk library: the disks of the user's configuration and
// the --disk paths, in the one order tovek-cli uses too.  Runs a first
// discovery and says on standard error which disks cannot be used.
std::unique_ptr<LinuxDiskLibrary> CreateProgramDiskLibrary(
    const std::vector<std::string>& extra_disks);

int RunTovekProgram(int argc, char** argv, const std::function<void()>& start_hook);

}  // namespace tovek

#endif  // TOVEK_APP_PROGRAM_MAIN_H_
