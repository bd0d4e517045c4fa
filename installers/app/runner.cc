#include "runner.h"

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstring>
#include <string_view>
#include <unordered_set>
#include <utility>

#include "lines.h"
#include "paths.h"
#include "posix.h"
#include "script_command.h"
#include "signals.h"
#include "source.h"
#include "temp_dir.h"

extern char** environ;

namespace velmora {
namespace {

constexpr std::size_t firstBuffer = 65536;
constexpr std::size_t maxLine = 1048576;  // a line must be shorter than this

// A started child that leads a process group of its own, collected exactly
// once: by reap(), or by the destructor on the paths that return early.
class child {
 public:
  child() = default;
  child(const child&) = delete;
  child& operator=(const child&) = delete;
  ~child() {
    int status;
    if (pid_ > 0) reap(status);
  }
  pid_t& pid() { return pid_; }
  /// Waits until the leader has ended without collecting it: while it is a
  /// zombie its pid, and so its group's id, cannot be given to anybody else.
  error awaitExit() {
    siginfo_t info{};
    int r;
    do {
      r = ::waitid(P_PID, static_cast<id_t>(pid_), &info, WEXITED | WNOWAIT);
    } while (r < 0 && errno == EINTR);
    if (r < 0) return failure("wait", "", errno);
    return std::nullopt;
  }
  /// Ends whatever is left of the leader's group: what the script started
  /// and left running ends with the job. Only after awaitExit.
  void endGroup() const { ::kill(-pid_, SIGKILL); }
  /// After reap: waits, a few seconds at most, until nothing of the group
  /// runs, so that the job (and with it the lock that the group's members
  /// hold too) ends only with the last of them. Killed members that an
  /// orphan's reaper has not yet collected hold nothing and are not waited
  /// for. Their group's id cannot be given to anybody else while one of them
  /// lives; the bound covers the unlikely reuse of the id once they have gone.
  static void awaitGroupGone(pid_t group) {
    for (int i = 0; i < 2500; ++i) {
      if (!groupRunning(group)) return;
      ::usleep(2000);
    }
  }
  /// The wait status, or the failure of waiting.
  error reap(int& status) {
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
  // Exactly 0600 whatever the creation mask: bash must be able to read it.
  return createFile(path, text, 0600, true);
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

// The descriptors the script is started with: standard input /dev/null,
// output and error the pipe's write end, lifelineFd the lifeline's read end,
// lockFd the job's lock (or /dev/null), then the folders' locks from
// firstFolderFd on. Each source is numbered above every target, so no copy
// overwrites another's source. Default dispositions for every signal and
// nothing blocked, whatever this program ignores or blocks. The script leads
// a process group of its own, so that a stop reaches it and everything it
// started exactly once, from this program (see signals.h).
error spawn(child& c, const command& cmd, const std::vector<std::string>& env, int out, int lifeline,
            int lock, const std::vector<int>& folders) {
  spawner s;
  sigset_t defaults;
  sigfillset(&defaults);
  sigdelset(&defaults, SIGKILL);
  sigdelset(&defaults, SIGSTOP);
  s.defaults(defaults);
  s.newGroup();
  s.open(0, "/dev/null", O_RDONLY);
  s.dup(out, 1);
  s.dup(out, 2);
  s.dup(lifeline, lifelineFd);
  if (lock >= 0) {
    s.dup(lock, lockFd);
  } else {
    s.open(lockFd, "/dev/null", O_RDONLY);
  }
  int next = firstFolderFd;
  for (int f : folders) s.dup(f, next++);
  return s.start(c.pid(), cmd.program, cmd.argv, &env);
}

// What the lines of one run have told so far.
struct runState {
  std::string firstError;
  bool done = false;
};

void handleLine(eventSink& sink, std::string_view raw, std::string& scratch, runState& st) {
  lineEvent ev = parseLine(raw, scratch);
  switch (ev.what) {
    case lineEvent::form::none: return;
    case lineEvent::form::log: sink.log(std::string(ev.text)); return;
    case lineEvent::form::progress:
      // The job's own "end" comes once, last: a script's "@@end" is log text.
      if (ev.type == "end") {
        sink.log(std::string(ev.text));
        return;
      }
      if (ev.type == "error" && st.firstError.empty()) st.firstError = ev.text;
      if (ev.type == "done") st.done = true;
      sink.emit(toEvent(ev));
      return;
  }
}

// Reads the stream to its end, a read failure or a line of maxLine bytes or
// more, handling each line as soon as its end has arrived.
void readLines(eventSink& sink, int in, runState& st) {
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
      handleLine(sink, std::string_view(buf.data() + start, checked + s.line->size()), scratch, st);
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

error runScript(eventSink& sink, const std::string& name, bool online, const std::vector<std::string>& env,
                const handed& held) {
  if (int sig = takeStop()) return stopped({}, sig);
  fetched text = script(sink, name, online);
  if (text.err) return text.err;

  tempResult made = tempDir();
  if (made.err) return made.err;
  // Declared first: removed after the child is collected.
  tempFolder dir(std::move(made.path), std::move(made.lock));

  const std::string file = join(dir.path(), name);
  if (error e = writeScript(file, text.body)) return e;
  text.body = std::string();  // the file holds it now

  std::vector<std::string> extra;
  extra.reserve(env.size() + 2);
  extra.push_back("VELMORA_SCRIPT=" + file);
  extra.push_back(std::string(lifelineName) + "=" + std::to_string(lifelineFd));
  extra.insert(extra.end(), env.begin(), env.end());

  // The locks the script holds beside this program: copies numbered above
  // every descriptor it is started with, gone once it has started.
  std::vector<int> folders;
  folders.reserve(held.folders.size() + 1);
  if (dir.lock() >= 0) folders.push_back(dir.lock());
  for (int f : held.folders) {
    if (f >= 0) folders.push_back(f);
  }
  const int floor = firstFolderFd + static_cast<int>(folders.size());
  // The job's lock first, then the folders'; -1 stays -1.
  std::vector<fd> copies;
  copies.reserve(folders.size() + 1);
  copies.emplace_back();
  if (held.jobLock >= 0) {
    if (int e = copyAbove(held.jobLock, floor, copies.back())) return failure("fcntl", "", e);
  }
  std::vector<int> folderCopies;
  folderCopies.reserve(folders.size());
  for (int f : folders) {
    copies.emplace_back();
    if (int e = copyAbove(f, floor, copies.back())) return failure("fcntl", "", e);
    folderCopies.push_back(copies.back().get());
  }
  const int lockCopy = copies.front().get();

  fd readEnd, writeEnd;
  if (error e = cloexecPipe(readEnd, writeEnd, floor)) return e;
  // The lifeline: only this program holds its write end, and closes it when
  // the job has ended, or the system does when the program is killed. The
  // script sees its end then, and stops as on a stop signal.
  fd lifeRead, lifeWrite;
  if (error e = cloexecPipe(lifeRead, lifeWrite, floor)) return e;
  // A stop that came while the script was fetched or written: nothing is run.
  if (int sig = takeStop()) return stopped({}, sig);
  child proc;
  if (error e = spawn(proc, scriptCommand(file), environment(extra), writeEnd.get(), lifeRead.get(),
                      lockCopy, folderCopies)) {
    return e;
  }
  // From here a stop signal is passed on to the script's group.
  watchScript(proc.pid());
  // Only the script and what it starts hold the write end now, so the end of
  // input means they have all closed it.
  writeEnd.reset();
  lifeRead.reset();
  copies.clear();

  runState st;
  readLines(sink, readEnd.get(), st);
  readEnd.reset();  // a script still writing finds the pipe closed
  error waited = proc.awaitExit();
  // Nothing is passed on once the leader has ended; its group is ended here.
  const int sig = unwatchScript();
  int status = 0;
  if (!waited) {
    const pid_t group = proc.pid();
    proc.endGroup();
    waited = proc.reap(status);
    child::awaitGroupGone(group);
  }

  if (sig != 0) return stopped(st, sig);
  if (!st.firstError.empty()) return st.firstError;
  if (waited) return waited;
  if (error e = waitError(status)) return e;
  if (st.done) return std::nullopt;
  return notFinished;
}

}  // namespace velmora
