// The program's entry: with arguments (once macOS's "-psn_" ones are dropped)
// the command line, without any the setup window.
#include <csignal>

#include "cli.h"
#include "signals.h"
#include "window_mode.h"

int main(int argc, char** argv) {
  // Before any child is started: a parent that ignores SIGCHLD would have the
  // system reap the script, and the wait for it would fail.
  velmora::resetChildSignals();
  // A file-size limit must fail a write with its error, not kill the program
  // half-way through staging the payload, leaving the folder behind. The
  // script gets the default disposition back from the runner.
  std::signal(SIGXFSZ, SIG_IGN);
  std::vector<std::string> args = velmora::entryArgs(argc, argv);
  if (!args.empty()) return velmora::cliMain(args);
  velmora::windowMode();
  return 0;
}
