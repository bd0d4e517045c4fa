/*
 * Wraps the POSIX calls that the engine shares. fd owns one descriptor and closes it when reset or
 * destroyed, failure words an errno as "call what: reason", and the loops around flock, waitpid,
 * write and waitid repeat calls that EINTR interrupted. Pipe ends and descriptor copies are moved
 * to numbers at or above a floor, so that the dup2 actions a spawner gathers do not overwrite one
 * another's sources. spawner keeps only the first failure of its setup calls, and start reports
 * that failure without spawning anything.
 */
#include "posix.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <system_error>
#include <utility>

extern char** environ;

namespace velmora {

std::string failure(std::string_view call, std::string_view what, int err) {
  std::string m(call);
  if (!what.empty()) m.append(" ").append(what);
  // For example, call "open", what "/tmp/x" and ENOENT give "open /tmp/x: " followed by the
  // system's text for ENOENT, and an empty what gives "pipe: ...".
  return m.append(": ").append(std::generic_category().message(err));
}

// The new owner takes other's number and other is left holding -1, so only one of them ever closes
// it.
fd::fd(fd&& other) noexcept : n_(other.release()) {}

fd& fd::operator=(fd&& other) noexcept {
  if (this != &other) reset(other.release());
  return *this;
}

void fd::reset(int n) {
  // Any negative value means none is held, so reset() with no argument only closes.
  if (n_ >= 0) ::close(n_);
  n_ = n;
}

int fd::release() { return std::exchange(n_, -1); }

int lockNow(int n) {
  int r;
  do {
    r = ::flock(n, LOCK_EX | LOCK_NB);
  } while (r != 0 && errno == EINTR);
  // errno is read straight after the failing call, before anything else can change it.
  return r == 0 ? 0 : errno;
}

lockedFolder lockFolder(const std::string& path, bool noFollow) {
  lockedFolder out;
  const int flags = O_RDONLY | O_DIRECTORY | O_CLOEXEC | (noFollow ? O_NOFOLLOW : 0);
  // On every path but success, f closes the descriptor when it goes; on success it is moved into
  // out.folder.
  fd f(::open(path.c_str(), flags));
  if (!f.valid()) {
    out.openFailed = true;
    out.err = errno;
  } else if (int e = lockNow(f.get())) {
    out.err = e;
  } else {
    out.folder = std::move(f);
  }
  return out;
}

void collect(pid_t pid) {
  // Any failure other than EINTR, such as ECHILD for a pid already collected, ends the loop
  // without a report.
  while (::waitpid(pid, nullptr, 0) < 0 && errno == EINTR) {
  }
}

bool groupRunning(pid_t group) {
  // Signal 0 sends nothing and only probes. Only ESRCH proves that no member exists; EPERM still
  // means that one is alive.
  if (::kill(-group, 0) < 0 && errno == ESRCH) return false;
#ifdef __linux__
  // /proc/<pid>/stat: "pid (comm) state ppid pgrp ...", comm may hold
  // anything, so the fields are read after its last ')'.
  std::error_code ec;
  std::filesystem::directory_iterator it("/proc", ec);
  // A /proc that cannot be listed counts as running, as on systems that have none.
  if (ec) return true;
  for (const auto& entry : it) {
    const std::string name = entry.path().filename().string();
    // Only entries whose names are all digits are processes.
    if (name.empty() || name.find_first_not_of("0123456789") != std::string::npos) continue;
    std::ifstream in(entry.path() / "stat");
    std::string stat;
    if (!std::getline(in, stat)) continue;
    const auto close = stat.rfind(')');
    if (close == std::string::npos) continue;
    char state = 0;
    long ppid = 0, pgrp = 0;
    std::istringstream fields(stat.substr(close + 1));
    if (!(fields >> state >> ppid >> pgrp)) continue;
    // Both 'Z' (zombie) and 'X' (dead) are excluded, matching the header's rule that an ended
    // member does not count.
    if (pgrp == group && state != 'Z' && state != 'X') return true;
  }
  return false;
#else
  return true;
#endif
}

int writeAll(int to, std::string_view s) {
  while (!s.empty()) {
    ssize_t n = ::write(to, s.data(), s.size());
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return errno;
    s.remove_prefix(static_cast<std::size_t>(n));
  }
  return 0;
}

error createFile(const std::string& path, std::string_view data, mode_t mode, bool exact) {
  // O_EXCL with O_CREAT fails when anything exists at path, and O_NOFOLLOW refuses a link there.
  fd f(::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, mode));
  if (!f.valid()) return failure("open", path, errno);
  // open applied the creation mask, so fchmod is needed to get exactly mode.
  if (exact && ::fchmod(f.get(), mode) != 0) return failure("chmod", path, errno);
  // One call writes the whole file; the loop only continues a short write,
  // whose next call then reports why it stopped (a full disk, a size limit).
  if (int e = writeAll(f.get(), data)) return failure("write", path, e);
  // The descriptor is gone whatever close says; its error still counts.
  if (::close(f.release()) != 0) return failure("close", path, errno);
  return std::nullopt;
}

int copyAbove(int n, int floor, fd& out) {
  // The copy gets the lowest free number at or above floor, with close-on-exec already set.
  const int copy = ::fcntl(n, F_DUPFD_CLOEXEC, floor);
  if (copy < 0) return errno;
  // reset closes n only when n was out's own descriptor, which moves it to the new number.
  out.reset(copy);
  return 0;
}

error cloexecPipe(fd& readEnd, fd& writeEnd, int floor) {
  int p[2];
#if defined(__APPLE__)
  // macOS has no pipe2: a child started by another thread in between may
  // inherit the ends until the flag is set.
  if (::pipe(p) != 0) return failure("pipe", "", errno);
  ::fcntl(p[0], F_SETFD, FD_CLOEXEC);
  ::fcntl(p[1], F_SETFD, FD_CLOEXEC);
#else
  if (::pipe2(p, O_CLOEXEC) != 0) return failure("pipe", "", errno);
#endif
  readEnd.reset(p[0]);
  writeEnd.reset(p[1]);
  // Above the descriptors that a child gets copies on, so that each copy is a
  // fresh, inheritable one and none overwrites another's source.
  for (fd* end : {&readEnd, &writeEnd}) {
    // An end already at or above floor keeps its number.
    if (end->get() >= floor) continue;
    if (int e = copyAbove(end->get(), floor, *end)) return failure("pipe", "", e);
  }
  return std::nullopt;
}

spawner::spawner() {
  // note keeps the first nonzero result, so a later setup call cannot hide an earlier failure.
  note(posix_spawn_file_actions_init(&actions_));
  note(posix_spawnattr_init(&attrs_));
  sigset_t none;
  sigemptyset(&none);
  note(posix_spawnattr_setsigmask(&attrs_, &none));
  // The flags are only gathered here; defaults and newGroup add theirs, and start applies them all
  // in one call.
  flags_ = POSIX_SPAWN_SETSIGMASK;
}

spawner::~spawner() {
  posix_spawnattr_destroy(&attrs_);
  posix_spawn_file_actions_destroy(&actions_);
}

void spawner::open(int target, const char* path, int flags) {
  note(posix_spawn_file_actions_addopen(&actions_, target, path, flags, 0));
}

void spawner::dup(int from, int to) { note(posix_spawn_file_actions_adddup2(&actions_, from, to)); }

void spawner::defaults(const sigset_t& set) {
  // Each call replaces the set, so defaults and pipeDefault do not add up: the last one called
  // wins.
  note(posix_spawnattr_setsigdefault(&attrs_, &set));
  flags_ |= POSIX_SPAWN_SETSIGDEF;
}

void spawner::pipeDefault() {
  sigset_t pipe;
  sigemptyset(&pipe);
  sigaddset(&pipe, SIGPIPE);
  defaults(pipe);
}

void spawner::newGroup() {
  // Group 0 makes the child's own pid its process group.
  note(posix_spawnattr_setpgroup(&attrs_, 0));
  flags_ |= POSIX_SPAWN_SETPGROUP;
}

error spawner::start(pid_t& pid, const std::string& program, const std::vector<std::string>& argv,
                     const std::vector<std::string>* env) {
  pid = -1;
  int e = err_;
  // The flags are applied only when every setup call succeeded.
  if (e == 0) e = posix_spawnattr_setflags(&attrs_, flags_);
  if (e == 0) {
    std::vector<char*> args, envp;
    for (const auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    if (env != nullptr) {
      for (const auto& v : *env) envp.push_back(const_cast<char*>(v.c_str()));
      envp.push_back(nullptr);
    }
    // The pointers point into argv and *env, which stay unchanged until posix_spawn returns.
    e = posix_spawn(&pid, program.c_str(), &actions_, &attrs_, args.data(),
                    env != nullptr ? envp.data() : environ);
    // pid is reset because a failed posix_spawn may still have written it.
    if (e != 0) pid = -1;
  }
  // posix_spawn returns its error code rather than setting errno, so e is used directly.
  if (e != 0) return failure("posix_spawn", program, e);
  return std::nullopt;
}

}  // namespace velmora
