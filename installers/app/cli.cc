#include "cli.h"

#include <unistd.h>

#include <string_view>

#include "app.h"
#include "build_info.h"
#include "jobs.h"
#include "posix.h"
#include "selection.h"
#include "signals.h"

namespace velmora {

// Every writeAll's failure is ignored here: a closed output changes no status.

std::vector<std::string> entryArgs(int argc, const char* const* argv) {
  std::vector<std::string> kept;
  for (int i = 1; i < argc; ++i) {
    std::string_view arg(argv[i]);
    if (arg.starts_with("-psn_")) continue;
    kept.emplace_back(arg);
  }
  return kept;
}

options readOptions(const std::vector<std::string>& args) {
  options o;
  for (std::size_t i = 0; i < args.size(); ++i) {
    const std::string& arg = args[i];
    if (arg == "--detect") {
      o.action = "detect";
    } else if (arg == "--install" || arg == "--uninstall") {
      o.action = arg.substr(2);
      if (i + 1 == args.size()) {
        o.bad = true;
        return o;
      }
      o.selection = args[++i];
    } else if (arg == "--offline") {
      o.offline = true;
    } else if (arg == "--version") {
      o.version = true;
      return o;
    } else {
      o.bad = true;
      return o;
    }
  }
  return o;
}

std::string versionLine() { return std::string(version) + " " + built + "\n"; }

std::string usageText() {
  return std::string("Velmora Setup ") + version + "\n" +
         "  --detect\n"
         "  --install <ids|all> [--offline]\n"
         "  --uninstall <ids|all>\n"
         "  --version\n"
         "  components: " + joinIDs(componentIDs(false)) + "\n";
}

int usage() {
  writeAll(STDERR_FILENO, usageText());
  return 2;
}

std::string detectionReport(const std::vector<status>& list) { return statusJSON(list, 2) + "\n"; }

int cliMain(const std::vector<std::string>& args) {
  app a(true);
  options o = readOptions(args);
  if (o.bad) return usage();
  if (o.version) {
    writeAll(STDOUT_FILENO, versionLine());
    return 0;
  }
  // Read for every action, also where the list goes unused.
  std::vector<std::string> ids = parseIDs(o.selection, o.action == "uninstall");

  if (o.action == "detect") {
    writeAll(STDOUT_FILENO, detectionReport(detect()));
    return 0;
  }
  if (o.action != "install" && o.action != "uninstall") return usage();
  error err;
  int stoppedBy = 0;
  {
    // A stop signal during the job is passed to the script, and the job ends
    // as usual: its folders removed, its "end" line written.
    const stopGuard stops;
    if (o.action == "install") {
      err = doInstall(a, o.offline ? "offline" : "online", ids);
    } else {
      err = doUninstall(a, ids);
    }
    // The job's events are out and its result is decided: a stop that comes
    // from here on changes neither the last line nor the status.
    stoppedBy = settleStop();
    event end{{"type", "end"}, {"ok", !err}};
    if (err) end.emplace("error", *err);
    a.emit(end);
  }
  if (!err) return 0;
  // A job that a stop ended ends the program as the signal would have, so
  // that a calling shell or loop sees the interruption.
  raiseDefault(stoppedBy);
  return 1;
}

}  // namespace velmora
