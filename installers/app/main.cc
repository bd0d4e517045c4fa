// The program's entry: with arguments (once macOS's "-psn_" ones are dropped)
// the command line, without any the setup window.
#include "cli.h"
#include "signals.h"
#include "window_mode.h"

int main(int argc, char** argv) {
  // First, before any thread or child: what the parent left (SIGCHLD ignored,
  // stop signals blocked) must not change how a job runs and ends.
  velmora::setSignalDispositions();
  std::vector<std::string> args = velmora::entryArgs(argc, argv);
  if (!args.empty()) return velmora::cliMain(args);
  velmora::windowMode();
  return 0;
}
