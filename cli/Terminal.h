// What the command-line tool asks of the user's terminal: passwords
// without echo, a yes/no confirmation, and the password-file form for
// scripts.
#ifndef TOVEK_CLI_TERMINAL_H_
#define TOVEK_CLI_TERMINAL_H_

#include <string>

namespace tovek {

// Reads the first line of file ("-" for standard input) without its line
// break.  False with *error set.
bool ReadPasswordFile(const std::string& file, std::string* password, std::string* error);
// Asks on /dev/tty with echo off.  False when there is no terminal.
bool AskPassword(const std::string& prompt, std::string* password, std::string* error);
// Asks on /dev/tty; true only for an answer of "yes".
bool AskYes(const std::string& question, std::string* error);
bool StderrIsTerminal();

}  // namespace tovek

#endif  // TOVEK_CLI_TERMINAL_H_
