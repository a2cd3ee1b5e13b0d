// The whole program behind main(): arguments, the process-wide engine and
// disk library, the application object.  The shipped main passes no start
// hook; a test build passes one that starts its driver once the
// application's event loop machinery is up.
#ifndef TOVEK_APP_PROGRAM_MAIN_H_
#define TOVEK_APP_PROGRAM_MAIN_H_

#include <functional>

namespace tovek {

int RunTovekProgram(int argc, char** argv, const std::function<void()>& start_hook);

}  // namespace tovek

#endif  // TOVEK_APP_PROGRAM_MAIN_H_
