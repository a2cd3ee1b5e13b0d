// tovek-cli: the private store of a Tovek disk from the command line.
#include <iostream>
#include <string>
#include <vector>

#include "cli/Cli.h"

int main(int argc, char** argv) {
  std::ios::sync_with_stdio(false);
  std::vector<std::string> args(argv + 1, argv + argc);
  const int code = tovek::RunCli(args, std::cout, std::cerr);
  std::cout.flush();
  return code;
}
