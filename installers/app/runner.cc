#include "runner.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstring>
#include <filesystem>
#include <string_view>
#include <system_error>
#include <unordered_set>
#include <utility>

#include "app.h"
#include "lines.h"
#include "paths.h"
#include "signals.h"
#include "source.h"
#include "sys_darwin.h"

extern char** environ;

namespace velmora {
namespace {

constexpr std::size_t firstBuffer = 65536;
constexpr std::size_t maxLine = 1048576;  // a line must be shorter than this

std::string failure(std::string_view call, const std::string& what, int err) {
  std::string m(call);
  if (!what.empty()) m.append(" ").append(what);
  // Not strerror: it may fill one static buffer for every thread (it does on
  // macOS), and the job thread reports while the main thread works.
  return m.append(": ").append(std::generic_category().message(err));
}

// A descriptor with one owner.
class fd {
 public:
  fd() = default;
  explicit fd(int n) : n_(n) {}
  fd(const fd&) = delete;
  fd& operator=(const fd&) = delete;
  ~fd() { reset(); }
  int get() const { return n_; }
  void reset(int n = -1) {
    if (n_ >= 0) ::close(n_);
    n_ = n;
  }
  /// Gives the descriptor up without closing it.
  int release() { return std::exchange(n_, -1); }

 private:
  int n_ = -1;
};

// A folder removed with its content when the owner goes; failures are ignored.
class scratchDir {
 public:
  explicit scratchDir(std::string path) : path_(std::move(path)) {}
  scratchDir(const scratchDir&) = delete;
  scratchDir& operator=(const scratchDir&) = delete;
  ~scratchDir() {
    std::error_code ec;
    std::filesystem::remove_all(path_, ec);
  }
  const std::string& path() const { return path_; }

 private:
  std::string path_;
};

// A started child, waited for exactly once: by wait(), or by the destructor on
// the paths that return early. Never killed.
class child {
 public:
  child() = default;
  child(const child&) = delete;
  child& operator=(const child&) = delete;
  ~child() {
    int status;
    if (pid_ > 0) wait(status);
  }
  pid_t* pid() { return &pid_; }
  /// The wait status, or the failure of waiting.
  error wait(int& status) {
    pid_t r;
    do {
      r = ::waitpid(pid_, &status, 0);
    } while (r < 0 && errno == EINTR);
    pid_ = -1;
    if (r < 0) return failure("wait", "", errno);
    return std::nullopt;
  }

 private:
  pid_t pid_ = -1;
};

error writeScript(const std::string& path, std::string_view text) {
  fd f(::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600));
  if (f.get() < 0) return failure("open", path, errno);
  // Exactly 0600 whatever the creation mask: bash must be able to read it.
  if (::fchmod(f.get(), 0600) != 0) return failure("chmod", path, errno);
  while (!text.empty()) {
    ssize_t n = ::write(f.get(), text.data(), text.size());
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return failure("write", path, errno);
    text.remove_prefix(static_cast<std::size_t>(n));
  }
  // The descriptor is gone whatever close says; its error still counts.
  if (::close(f.release()) != 0) return failure("close", path, errno);
  return std::nullopt;
}

std::string_view nameOf(std::string_view entry) { return entry.substr(0, entry.find('=')); }

// The inherited environment, then extra; a later entry of a name replaces an
// earlier one and takes its place in the order.
std::vector<std::string> environment(const std::vector<std::string>& extra) {
  std::vector<std::string_view> all;
  for (char** e = environ; e != nullptr && *e != nullptr; ++e) all.emplace_back(*e);
  for (const auto& e : extra) all.emplace_back(e);
  std::unordered_set<std::string_view> seen;
  std::vector<std::string> out;
  for (auto it = all.rbegin(); it != all.rend(); ++it) {
    if (seen.insert(nameOf(*it)).second) out.emplace_back(*it);
  }
  return {std::make_move_iterator(out.rbegin()), std::make_move_iterator(out.rend())};
}

// A pipe whose ends are close-on-exec and above the standard descriptors, so
// that the child's dup2 onto 1 and 2 always makes a fresh, inheritable copy.
error makePipe(fd& r, fd& w) {
  int p[2];
#if defined(__APPLE__)
  // macOS has no pipe2; the ends get their flag below, before the script is
  // started from this thread.
  if (::pipe(p) != 0) return failure("pipe", "", errno);
#else
  if (::pipe2(p, O_CLOEXEC) != 0) return failure("pipe", "", errno);
#endif
  r.reset(p[0]);
  w.reset(p[1]);
  for (fd* end : {&r, &w}) {
#if defined(__APPLE__)
    if (::fcntl(end->get(), F_SETFD, FD_CLOEXEC) != 0) return failure("pipe", "", errno);
#endif
    if (end->get() > 2) continue;
    int moved = ::fcntl(end->get(), F_DUPFD_CLOEXEC, 3);
    if (moved < 0) return failure("pipe", "", errno);
    end->reset(moved);
  }
  return std::nullopt;
}

// Starts cmd with the pipe's write end as standard output and error and
// /dev/null as standard input, default dispositions for every signal and
// nothing blocked, whatever this program ignores or blocks. The script leads a
// process group of its own, so that a stop reaches it and everything it
// started exactly once, from this program (see signals.h).
error spawn(child& c, const command& cmd, const std::vector<std::string>& env, int out) {
  posix_spawn_file_actions_t fa;
  posix_spawnattr_t attr;
  if (int e = posix_spawn_file_actions_init(&fa)) return failure("posix_spawn", cmd.program, e);
  if (int e = posix_spawnattr_init(&attr)) {
    posix_spawn_file_actions_destroy(&fa);
    return failure("posix_spawn", cmd.program, e);
  }
  sigset_t defaults, mask;
  sigfillset(&defaults);
  sigdelset(&defaults, SIGKILL);
  sigdelset(&defaults, SIGSTOP);
  sigemptyset(&mask);
  int e = posix_spawn_file_actions_addopen(&fa, 0, "/dev/null", O_RDONLY, 0);
  if (e == 0) e = posix_spawn_file_actions_adddup2(&fa, out, 1);
  if (e == 0) e = posix_spawn_file_actions_adddup2(&fa, out, 2);
  if (e == 0) e = posix_spawnattr_setsigdefault(&attr, &defaults);
  if (e == 0) e = posix_spawnattr_setsigmask(&attr, &mask);
  if (e == 0) e = posix_spawnattr_setpgroup(&attr, 0);
  if (e == 0) {
    e = posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETPGROUP);
  }
  if (e == 0) {
    std::vector<char*> argv, envp;
    for (const auto& a : cmd.argv) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    for (const auto& v : env) envp.push_back(const_cast<char*>(v.c_str()));
    envp.push_back(nullptr);
    e = posix_spawn(c.pid(), cmd.program.c_str(), &fa, &attr, argv.data(), envp.data());
    if (e != 0) *c.pid() = -1;
  }
  posix_spawnattr_destroy(&attr);
  posix_spawn_file_actions_destroy(&fa);
  if (e != 0) return failure("posix_spawn", cmd.program, e);
  return std::nullopt;
}

// What the lines of one run have told so far.
struct runState {
  std::string firstError;
  bool done = false;
};

void handleLine(app& a, std::string_view raw, std::string& scratch, runState& st) {
  lineEvent ev = parseLine(raw, scratch);
  switch (ev.what) {
    case lineEvent::form::none: return;
    case lineEvent::form::log: a.log(std::string(ev.text)); return;
    case lineEvent::form::progress:
      // The job's own "end" comes once, last: a script's "@@end" is log text.
      if (ev.type == "end") {
        a.log(std::string(ev.text));
        return;
      }
      if (ev.type == "error" && st.firstError.empty()) st.firstError = ev.text;
      if (ev.type == "done") st.done = true;
      a.emit(toEvent(ev));
      return;
  }
}

// Reads the stream to its end, a read failure or a line of maxLine bytes or
// more, handling each line as soon as its end has arrived.
void readLines(app& a, int in, runState& st) {
  std::vector<char> buf(firstBuffer);
  std::size_t start = 0;    // first unconsumed byte
  std::size_t end = 0;      // end of the bytes read
  std::size_t checked = 0;  // bytes after start known to hold no line end
  bool eof = false;
  std::string scratch;
  while (true) {
    // Every complete line in the buffer, then the last one at the end.
    while (true) {
      std::string_view rest(buf.data() + start + checked, end - start - checked);
      scanned s = scanLines(rest, eof);
      if (!s.line) {
        checked = end - start;
        break;
      }
      handleLine(a, std::string_view(buf.data() + start, checked + s.line->size()), scratch, st);
      start += checked + s.advance;
      checked = 0;
    }
    if (eof) return;
    if (start > 0) {
      std::memmove(buf.data(), buf.data() + start, end - start);
      end -= start;
      start = 0;
    }
    if (end == buf.size()) {
      if (buf.size() >= maxLine) return;  // a line of maxLine bytes or more
      buf.resize(buf.size() * 2);
    }
    ssize_t n = ::read(in, buf.data() + end, buf.size() - end);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return;
    if (n == 0) {
      eof = true;
      checked = 0;  // the splitter must see the whole rest to hand it out
      continue;
    }
    end += static_cast<std::size_t>(n);
  }
}

}  // namespace

std::string signalDescription(int sig) {
  switch (sig) {
    case SIGHUP: return "hangup";
    case SIGINT: return "interrupt";
    case SIGQUIT: return "quit";
    case SIGILL: return "illegal instruction";
    case SIGTRAP: return "trace/breakpoint trap";
    case SIGABRT: return "aborted";
    case SIGBUS: return "bus error";
    case SIGFPE: return "floating point exception";
    case SIGKILL: return "killed";
    case SIGUSR1: return "user defined signal 1";
    case SIGSEGV: return "segmentation fault";
    case SIGUSR2: return "user defined signal 2";
    case SIGPIPE: return "broken pipe";
    case SIGALRM: return "alarm clock";
    case SIGTERM: return "terminated";
    case SIGCHLD: return "child exited";
    case SIGCONT: return "continued";
    case SIGSTOP: return "stopped (signal)";
    case SIGTSTP: return "stopped";
    case SIGTTIN: return "stopped (tty input)";
    case SIGTTOU: return "stopped (tty output)";
    case SIGURG: return "urgent I/O condition";
    case SIGXCPU: return "CPU time limit exceeded";
    case SIGXFSZ: return "file size limit exceeded";
    case SIGVTALRM: return "virtual timer expired";
    case SIGPROF: return "profiling timer expired";
    case SIGWINCH: return "window changed";
    case SIGIO: return "I/O possible";
    case SIGSYS: return "bad system call";
    default: return "signal " + std::to_string(sig);
  }
}

error waitError(int status) {
  if (WIFEXITED(status)) {
    if (WEXITSTATUS(status) == 0) return std::nullopt;
    return "exit status " + std::to_string(WEXITSTATUS(status));
  }
  if (WIFSIGNALED(status)) {
    std::string m = "signal: " + signalDescription(WTERMSIG(status));
    if (WCOREDUMP(status)) m += " (core dumped)";
    return m;
  }
  return "wait status " + std::to_string(status);
}

namespace {

// The result of a run that a stop signal ended: like that of a script ended by
// the signal, whatever the script made of it (a trap that exits 130, or one
// that carries on and reports "@@done").
error stopped(const runState& st, int sig) {
  if (!st.firstError.empty()) return st.firstError;
  return "signal: " + signalDescription(sig);
}

}  // namespace

error runScript(app& a, const std::string& name, bool online, const std::vector<std::string>& env) {
  if (int sig = stopSignal()) return stopped({}, sig);
  fetched text = script(a, name, online);
  if (text.err) return text.err;

  tempResult made = tempDir();
  if (made.err) return made.err;
  scratchDir dir(made.path);  // declared first: removed after the child is waited for

  const std::string file = join(dir.path(), name);
  if (error e = writeScript(file, text.body)) return e;
  text.body = std::string();  // the file holds it now

  std::vector<std::string> extra;
  extra.reserve(env.size() + 1);
  extra.push_back("VELMORA_SCRIPT=" + file);
  extra.insert(extra.end(), env.begin(), env.end());

  fd readEnd, writeEnd;
  if (error e = makePipe(readEnd, writeEnd)) return e;
  // A stop that came while the script was fetched or written: nothing is run.
  if (int sig = stopSignal()) return stopped({}, sig);
  child proc;
  if (error e = spawn(proc, scriptCommand(file), environment(extra), writeEnd.get())) {
    writeEnd.reset();
    readEnd.reset();
    return e;
  }
  // From here a stop signal is passed on to the script's group.
  watchScript(*proc.pid());
  // Only the script and what it starts hold the write end now, so the end of
  // input means they have all closed it.
  writeEnd.reset();

  runState st;
  readLines(a, readEnd.get(), st);
  readEnd.reset();  // a script still writing finds the pipe closed
  int status = 0;
  error waited = proc.wait(status);
  const int sig = unwatchScript();

  if (sig != 0) return stopped(st, sig);
  if (!st.firstError.empty()) return st.firstError;
  if (waited) return waited;
  if (error e = waitError(status)) return e;
  if (st.done) return std::nullopt;
  return notFinished;
}

}  // namespace velmora
