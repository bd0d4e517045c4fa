#pragma once
// The POSIX pieces that the engine shares: one owner for each descriptor,
// failures worded as "call path: reason", the environment, whole writes, new
// files, pipes and the start of a child.
#include <signal.h>
#include <spawn.h>
#include <sys/types.h>

#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "error.h"

namespace velmora {

/// "<call> <what>: <reason>", or "<call>: <reason>" when what is empty. Not
/// strerror: it may fill one static buffer for every thread (it does on macOS),
/// and a job thread reports while the main thread works.
std::string failure(std::string_view call, std::string_view what, int err);

/// The variable's value; "" when it is unset. Inline: the window module
/// reads the environment too and links none of the engine.
inline std::string envOr(const char* name) {
  const char* v = std::getenv(name);
  return v != nullptr ? v : "";
}

/// A descriptor with one owner: closed when the owner goes or is reset.
class fd {
 public:
  fd() = default;
  explicit fd(int n) : n_(n) {}
  fd(fd&& other) noexcept;
  fd& operator=(fd&& other) noexcept;
  fd(const fd&) = delete;
  fd& operator=(const fd&) = delete;
  ~fd() { reset(); }
  int get() const { return n_; }
  bool valid() const { return n_ >= 0; }
  /// Closes the descriptor held, if any, and holds n.
  void reset(int n = -1);
  /// Gives the descriptor up without closing it.
  int release();

 private:
  int n_ = -1;
};

/// Takes the exclusive flock of n without waiting, retrying interrupted
/// calls: 0, or the errno (EWOULDBLOCK when another holds it).
int lockNow(int n);

/// A folder opened for reading and locked, or why not: no descriptor, the
/// errno of the open (openFailed) or else of the flock.
struct lockedFolder {
  fd folder;
  bool openFailed = false;
  int err = 0;
};

/// Opens the folder path (close-on-exec; with noFollow never through a link
/// in its last element) and takes its exclusive flock without waiting.
lockedFolder lockFolder(const std::string& path, bool noFollow);

/// Waits for the child pid and collects it, retrying interrupted calls.
void collect(pid_t pid);

/// Whether a process of the process group is still running. A member that has
/// ended and only waits to be collected (a zombie) is not: it holds no
/// descriptor, and an orphan's reaper collects it in its own time. Where the
/// system gives no process list, any member counts.
bool groupRunning(pid_t group);

/// Writes all of s, continuing short writes and interrupted calls: 0, or the
/// errno of the call that failed.
int writeAll(int to, std::string_view s);

/// Makes path, which must not exist and is never followed as a link, with
/// data in it: mode as given with the creation mask applied, or exactly mode
/// when exact. "open <path>: <reason>", "chmod ...", "write ..." or
/// "close ..." on failure, a partial file then left to the caller.
error createFile(const std::string& path, std::string_view data, mode_t mode, bool exact);

/// Makes out a close-on-exec copy of n numbered floor or above (n may be
/// out's own descriptor: it is then moved). 0, or the errno of the failure.
int copyAbove(int n, int floor, fd& out);

/// A pipe whose ends are close-on-exec and numbered floor or above.
error cloexecPipe(fd& readEnd, fd& writeEnd, int floor = 3);

/// How a child starts: posix_spawn's file actions and attributes, owned. The
/// child always starts with no signal blocked. A setup call that fails makes
/// start fail with its reason, nothing started.
class spawner {
 public:
  spawner();
  ~spawner();
  spawner(const spawner&) = delete;
  spawner& operator=(const spawner&) = delete;

  /// Opens path with flags as the child's descriptor target.
  void open(int target, const char* path, int flags);
  /// The child's descriptor to is a copy of this process's from (never
  /// close-on-exec in the child).
  void dup(int from, int to);
  /// The child starts with these signals at their default action.
  void defaults(const sigset_t& set);
  /// The child starts with SIGPIPE at its default, whatever this program
  /// ignores.
  void pipeDefault();
  /// The child leads a process group of its own.
  void newGroup();
  /// Starts program with argv and env (nullptr: this process's environment);
  /// pid is the child's, or -1 with "posix_spawn <program>: <reason>".
  error start(pid_t& pid, const std::string& program, const std::vector<std::string>& argv,
              const std::vector<std::string>* env = nullptr);

 private:
  posix_spawn_file_actions_t actions_;
  posix_spawnattr_t attrs_;
  short flags_ = 0;
  int err_ = 0;  // the first failure of a setup call
  void note(int e) {
    if (err_ == 0) err_ = e;
  }
};

}  // namespace velmora
