/*
 * Prompts go through /dev/tty rather than the standard streams, so they still reach the user when
 * stdin or stdout is redirected. Both prompts and the "-" password form share ReadLineFd, which
 * takes the newline off; StripLineBreak then drops the carriage return of a CRLF ending.
 */
#include "cli/Terminal.h"

#include <fcntl.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <fstream>
#include <iostream>

namespace tovek {

namespace {

void StripLineBreak(std::string* line) {
  if (!line->empty() && line->back() == '\r') line->pop_back();
}

// Reads one line from fd, byte by byte so nothing after it is consumed.
bool ReadLineFd(int fd, std::string* line) {
  line->clear();
  char c;
  for (;;) {
    ssize_t n = ::read(fd, &c, 1);
    if (n < 0 && errno == EINTR) continue;
    // End of input or an error still yields a last line without a newline; it fails only when
    // nothing was read. A bare newline is an empty line and succeeds.
    if (n <= 0) return !line->empty();
    if (c == '\n') return true;
    line->push_back(c);
  }
}

void WriteFd(int fd, const std::string& text) {
  std::size_t put = 0;
  while (put < text.size()) {
    // A write may take only part of the text, so the loop goes on from what was accepted.
    ssize_t n = ::write(fd, text.data() + put, text.size() - put);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return;
    put += static_cast<std::size_t>(n);
  }
}

}  // namespace

bool ReadPasswordFile(const std::string& file, std::string* password, std::string* error) {
  if (file == "-") {
    if (!ReadLineFd(STDIN_FILENO, password)) {
      *error = "no password on standard input";
      return false;
    }
  } else {
    std::ifstream in(file, std::ios::binary);
    if (!in) {
      *error = std::string("cannot read the password file: ") + std::strerror(errno);
      return false;
    }
    if (!std::getline(in, *password)) password->clear();
  }
  StripLineBreak(password);
  return true;
}

bool AskPassword(const std::string& prompt, std::string* password, std::string* error) {
  int fd = ::open("/dev/tty", O_RDWR | O_CLOEXEC | O_NOCTTY);
  if (fd < 0) {
    *error = "no terminal to ask for the password (use --password-file)";
    return false;
  }
  termios saved{};
  const bool has_termios = ::tcgetattr(fd, &saved) == 0;
  if (has_termios) {
    termios quiet = saved;
    quiet.c_lflag &= ~static_cast<tcflag_t>(ECHO);
    // ECHONL still echoes the Enter key, so later output starts on a fresh line.
    quiet.c_lflag |= ECHONL;
    ::tcsetattr(fd, TCSAFLUSH, &quiet);
  }
  WriteFd(fd, prompt);
  const bool got = ReadLineFd(fd, password);
  // Restored before the result is checked, so a failed read does not leave the terminal without
  // echo.
  if (has_termios) ::tcsetattr(fd, TCSAFLUSH, &saved);
  ::close(fd);
  if (!got) {
    *error = "no password given";
    return false;
  }
  StripLineBreak(password);
  return true;
}

bool AskYes(const std::string& question, std::string* error) {
  int fd = ::open("/dev/tty", O_RDWR | O_CLOEXEC | O_NOCTTY);
  if (fd < 0) {
    *error = "no terminal to confirm on (use --yes)";
    return false;
  }
  WriteFd(fd, question);
  std::string answer;
  ReadLineFd(fd, &answer);
  ::close(fd);
  StripLineBreak(&answer);
  // Only the exact word counts: "y", "Yes" or end of input all refuse.
  if (answer != "yes") *error = "not confirmed";
  return answer == "yes";
}

bool StderrIsTerminal() { return ::isatty(STDERR_FILENO) == 1; }

}  // namespace tovek
