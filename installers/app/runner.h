#pragma once
// The script runner: writes the install or uninstall script into a fresh
// temporary folder, runs it with bash, turns its output lines into events and
// decides the job's result.
#include <string>
#include <vector>

#include "error.h"
#include "events.h"

namespace velmora {

/// The message of a run that ended cleanly without "@@done".
inline constexpr const char* notFinished = "o‘rnatuvchi oxirigacha yetmay to‘xtadi";

/// The descriptor numbers that a script is started with beside the standard
/// ones: the lifeline's read end (also named by lifelineName in its
/// environment), the job's lock (/dev/null when there is none), then the locks
/// of the job's temporary folders, its own folder's first.
inline constexpr int lifelineFd = 3;
inline constexpr int lockFd = 4;
inline constexpr int firstFolderFd = 5;
inline constexpr const char* lifelineName = "VELMORA_LIFELINE";

/// The open files that the script holds for as long as anything of its job
/// runs: the job's lock (-1 for none) and the locks of the job's temporary
/// folders (tempResult::lock; -1 entries skipped).
struct handed {
  int jobLock = -1;
  std::vector<int> folders;
};

/// Runs the script name ("mac.sh", "mac-uninstall.sh") got from script(sink, name,
/// online), saved with mode 0600 in a new tempDir folder, as "/bin/bash <file>":
/// standard input /dev/null, standard output and error on one pipe, the
/// program's environment then "VELMORA_SCRIPT=<file>", "VELMORA_LIFELINE=3",
/// then env, the last entry of each name winning;
/// default signal dispositions and an empty signal mask. Descriptor 3 is the
/// read end of a pipe whose only write end this program holds until the run
/// has ended (a killed program closes it too), 4 is held.jobLock, 5 and up the
/// folders' locks: its own folder's, then held.folders.
/// Every line (LF or CR ends one) is cleaned and handed to sink.emit before the
/// next is read; reading ends at the end of the output (also of any background
/// process that holds it), at a read error, or silently at a line of 1 MiB or
/// more. Blocks until the script has ended; whatever of its process group is
/// still running then is killed (SIGKILL), and the folder is removed after
/// that.
/// A script line "@@end" becomes a "log" event with its text: only the job
/// writes "end". The script leads a process group of its own, to which a stop
/// signal caught under a stopGuard is passed on (signals.h).
/// Result, by the first rule that applies: the first non-empty "@@error" text;
/// "signal: <description>" of a stop signal caught before the script was
/// waited for (nothing is started when it came before); "exit status N" or
/// "signal: <description>[ (core dumped)]"; success when "@@done" came;
/// notFinished. Failures to set up come back unchanged.
error runScript(eventSink& sink, const std::string& name, bool online, const std::vector<std::string>& env,
                const handed& held = {});

/// The failure that a wait status stands for: none for exit code 0, "exit status
/// N", or "signal: killed" with " (core dumped)" when the system says so.
error waitError(int status);

/// The lower-case description of a signal ("killed", "terminated", "broken
/// pipe"), "signal N" for one without a name here.
std::string signalDescription(int sig);

}  // namespace velmora
