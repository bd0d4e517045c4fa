#pragma once
// The signals that stop a job: interrupt, termination and hangup (Ctrl-C, a
// service manager, a closed terminal). While a job runs they are passed on to
// its script, which rolls back its own work, and the job ends as if the script
// had been ended by them; without a job they keep their default action.
#include <sys/types.h>

namespace velmora {

/// Gives SIGCHLD its default disposition back (not ignored, no SA_NOCLDWAIT),
/// whatever the parent left: either would make the system reap the script
/// itself and the wait for it fail. Called once at program start.
void resetChildSignals();

/// Catches SIGINT, SIGTERM and SIGHUP for as long as one lives; guards may
/// overlap (window mode: an old job's thread still ending while a new one
/// starts) and share one catch. The first guard clears what an earlier catch
/// recorded; the last one puts the dispositions it found back. A signal ignored
/// when the first guard is made (nohup, a background job) stays ignored.
/// A caught signal is passed to the script's process group (watchScript); a
/// second one ends that group with SIGKILL.
class stopGuard {
 public:
  stopGuard();
  ~stopGuard();
  stopGuard(const stopGuard&) = delete;
  stopGuard& operator=(const stopGuard&) = delete;
};

/// The first signal caught since the first live guard was made; 0 for none.
/// Stays readable after the guards have gone.
int stopSignal();

/// Names the running script's process group (the pid of its leader, which
/// leads its own group); a signal caught before is passed on at once.
void watchScript(pid_t group);

/// The script has been waited for: nothing is passed on any more. Returns
/// stopSignal().
int unwatchScript();

/// Ends the process the way sig itself would: its default action restored,
/// unblocked in the calling thread and raised. Returns at once for 0.
void raiseDefault(int sig);

}  // namespace velmora
