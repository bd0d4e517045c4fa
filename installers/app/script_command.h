#pragma once
// The command that runs a script with the shell.
#include <string>
#include <vector>

namespace velmora {

/// A prepared command, not started: the program to run and its whole argv
/// (argv[0] included). Working folder, standard input and environment are the
/// starter's business.
struct command {
  std::string program;
  std::vector<std::string> argv;
};

/// "/bin/bash" with argv {"/bin/bash", path}: no option, no command string.
inline command scriptCommand(const std::string& path) { return {"/bin/bash", {"/bin/bash", path}}; }

}  // namespace velmora
