#pragma once
// The signals that stop a job: interrupt, termination and hangup (Ctrl-C, a
// service manager, a closed terminal). While a job runs they are passed on to
// its script, which rolls back its own work, and the job ends as if the script
// had been ended by them; without a job they keep their default action.
#include <sys/types.h>

#include <chrono>

namespace velmora {

/// How long after the first stop signal a SIGINT forces an immediate stop.
inline constexpr std::chrono::milliseconds forceAfter{1000};

/// Every signal disposition that the program sets for its whole life, called
/// first in main, before any thread or child exists:
/// - SIGCHLD back to its default (not ignored, no SA_NOCLDWAIT), whatever the
///   parent left: either would make the system reap the script itself and the
///   wait for it fail;
/// - SIGPIPE ignored: a closed or broken standard output costs a line (the
///   write fails with EPIPE), not the process;
/// - SIGXFSZ ignored: a file-size limit fails a write with its error instead
///   of killing the program half-way through staging the payload;
/// - SIGINT, SIGTERM and SIGHUP unblocked, so that a parent that blocks them
///   cannot make Ctrl-C silently lost; ignored ones stay ignored (nohup).
/// Children get default dispositions and an empty mask back from their starter.
void setSignalDispositions();

/// Catches SIGINT, SIGTERM and SIGHUP for as long as one lives; guards may
/// overlap (window mode: an old job's thread still ending while a new one
/// starts) and share one catch. The first guard clears what an earlier catch
/// recorded; the last one puts the dispositions it found back. A signal ignored
/// when the first guard is made (nohup, a background job) stays ignored.
/// The first caught signal is passed to the script's process group
/// (watchScript). Later ones only repeat it (a closed terminal sends SIGHUP
/// twice, a service manager TERM to the group and then to the program) and
/// are not passed on, so the script's rollback runs to its end; only a SIGINT
/// that comes forceAfter or more after the first signal (a second Ctrl-C
/// after a moment) ends that group at once with SIGKILL. After each caught
/// signal the group is continued (SIGCONT), so that a stopped script takes
/// the signal and a job never waits for a script that cannot run.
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
/// takeStop().
int unwatchScript();

/// Where a stop decides a job's result (the runner, which then ends the job
/// as the signal would): stopSignal(), taken as that result's cause when not 0.
int takeStop();

/// The job's result is decided and about to be written. Returns the signal
/// that takeStop took since the first live guard was made (0 for none), and
/// blocks the stop signals in the calling thread for good: one that comes
/// later stays pending and ends nothing, so that the "end" line and the exit
/// status follow the one result. A signal that came after the script had
/// been waited for changes neither.
int settleStop();

/// Ends the process the way sig itself would: its default action restored,
/// unblocked in the calling thread and raised. Returns at once for 0.
void raiseDefault(int sig);

}  // namespace velmora
