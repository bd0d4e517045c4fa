#pragma once
// The command-line mode: options, the detection report, the version line, the
// usage text and the exit status.
#include <string>
#include <vector>

#include "catalogue.h"

namespace velmora {

/// The process arguments after the program's name, in order, without those that
/// begin with "-psn_" (the process serial number macOS may pass), wherever they
/// stand.
std::vector<std::string> entryArgs(int argc, const char* const* argv);

/// What the walk over the arguments found. Each option text is compared whole,
/// byte for byte; a later action replaces an earlier one, "--install" and
/// "--uninstall" take the next argument whatever it is, "--version" ends the
/// walk, and anything else is a usage error.
struct options {
  std::string action;     ///< "", "detect", "install" or "uninstall"
  std::string selection;  ///< the value after the last "--install"/"--uninstall"
  bool offline = false;   ///< "--offline" seen
  bool version = false;   ///< the walk reached "--version"
  bool bad = false;       ///< usage error: an unknown argument or a missing value
};
options readOptions(const std::vector<std::string>& args);

/// "<version> <built>\n".
std::string versionLine();

/// The six lines of the usage text, each ended by "\n".
std::string usageText();

/// Writes usageText() to standard error and returns 2.
int usage();

/// The detection report: the list as a JSON array indented by two blanks per
/// level, keys in field order, then "\n".
std::string detectionReport(const std::vector<status>& list);

/// Runs the command line on args (the arguments entryArgs kept, at least one)
/// and returns the exit status: 0 done, 1 a failed install or uninstall (its
/// "end" line says why), 2 a usage error (the usage text on standard error,
/// nothing on standard output). An install or uninstall that SIGINT, SIGTERM
/// or SIGHUP stopped (its result the stop's, settleStop) writes its "end" line
/// and then ends the process by that signal (its default action); a stop that
/// came too late to decide the result changes neither.
int cliMain(const std::vector<std::string>& args);

}  // namespace velmora
