// The script runner against real bash scripts, supplied through the override
// folder, with TMPDIR pointed at a scratch folder.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cctype>
#include <filesystem>
#include <fstream>
#include <set>
#include <string>
#include <vector>

#include "app.h"
#include "fake_view.h"
#include "runner.h"
#include "scratch.h"
#include "signals.h"

namespace velmora {
namespace {

namespace fs = std::filesystem;

struct outcome {
  error err;
  std::vector<std::string> events;  // JSON texts, in order
};

class Runner : public ::testing::Test {
 protected:
  void SetUp() override {
    fs::create_directory(scripts);
    env.set("VELMORA_SCRIPTS", scripts);
  }

  // Runs text as "mac.sh" in a window-mode app and collects its events; checks
  // that the runner's folder is gone afterwards.
  outcome run(const std::string& text, const std::vector<std::string>& extra = {}) {
    { std::ofstream(scripts + "/mac.sh", std::ios::binary) << text; }
    testing::fakeView view;
    app a;
    testing::attach(a, view);
    outcome out;
    out.err = runScript(a, "mac.sh", true, extra);
    view.runQueued();
    out.events = view.events();
    EXPECT_TRUE(fs::is_empty(tmp)) << "a velmora-setup- folder was left behind";
    return out;
  }

  testkit::scratchEnv env;
  std::string root = env.root.path, scripts = root + "/scripts", tmp = env.tmp;
};

std::string log(const std::string& text) { return R"({"text":")" + text + R"(","type":"log"})"; }
const std::string done = R"({"type":"done"})";

// Catches wrong result rules: done needed, exit status and signals beat done,
// the first non-empty error text beats everything.
TEST_F(Runner, ResultRules) {
  struct {
    std::string script;
    error want;
  } cases[] = {
      {"echo @@done", std::nullopt},
      {"exit 0", notFinished},
      {"", notFinished},
      {"echo @@done; exit 3", "exit status 3"},
      {"echo '@@error A'; echo '@@error B'; echo @@done; exit 0", "A"},
      {"echo '@@error A'; exit 1", "A"},
      {"echo '@@error'; echo '@@error B'; exit 0", "B"},
      {"echo '@@error'; exit 2", "exit status 2"},
      {"echo '@@error'; echo @@done", std::nullopt},
      {"echo @@done; kill -KILL $$", "signal: killed"},
      {"kill -TERM $$; echo @@done", "signal: terminated"},
      {"echo '@@error first'; kill -KILL $$", "first"},
  };
  for (const auto& c : cases) EXPECT_EQ(run(c.script).err, c.want) << c.script;
}

// Catches events lost, merged or reordered on their way through the pipe.
TEST_F(Runner, LinesBecomeEventsInOrder) {
  struct {
    std::string script;
    std::vector<std::string> events;
  } cases[] = {
      {"true", {}},
      {"echo out; echo err >&2; echo out2", {log("out"), log("err"), log("out2")}},
      {R"(printf 'a\r\nb\rc\n\n  \t\nlast')", {log("a"), log("b"), log("c"), log("last")}},
      {R"(printf '\e[1m@@step 2 5 browser\e[0m  \n@@ok  done \n')",
       {R"({"id":"browser","n":2,"total":5,"type":"step"})", R"({"text":" done","type":"ok"})"}},
      {"echo '@@error A'; echo '@@error B'",
       {R"({"text":"A","type":"error"})", R"({"text":"B","type":"error"})"}},
      {"echo @@ok started; kill -KILL $$; echo @@done", {R"({"text":"started","type":"ok"})"}},
  };
  for (const auto& c : cases) EXPECT_EQ(run(c.script).events, c.events) << c.script;
}

// Catches a wrong line limit: one byte short of 1 MiB is read, 1 MiB stops the
// reading for good, and the script is still waited for.
TEST_F(Runner, LineOfOneMebibyte) {
  const std::string line = "head -c 1048575 /dev/zero | tr '\\0' a";
  outcome shorter = run(line + "; echo; echo @@done");
  EXPECT_FALSE(shorter.err);
  ASSERT_EQ(shorter.events.size(), 2u);
  EXPECT_EQ(shorter.events[0], log(std::string(1048575, 'a')));
  EXPECT_EQ(shorter.events[1], done);

  // Done first, then a line too long, then a clean exit: success.
  outcome after = run("echo @@done; head -c 1048576 /dev/zero | tr '\\0' a; exit 0");
  EXPECT_FALSE(after.err);
  EXPECT_EQ(after.events, std::vector<std::string>{done});

  // Nothing after the long line counts; the script's writes then fail.
  outcome lost =
      run("trap '' PIPE; head -c 1048576 /dev/zero | tr '\\0' a; echo; echo @@done; exit 0");
  EXPECT_EQ(lost.err, notFinished);
  EXPECT_TRUE(lost.events.empty());

  // A script that keeps writing into the closed pipe dies of it, and that is
  // its result.
  outcome killed = run(
      "echo @@done; s=$(head -c 65536 /dev/zero | tr '\\0' a); while :; do printf %s \"$s\"; done");
  EXPECT_EQ(killed.err, "signal: broken pipe");
  EXPECT_EQ(killed.events, std::vector<std::string>{done});
}

// Catches a reader that stops when the script exits while a background process
// it started still holds the output: that process's lines still count.
TEST_F(Runner, BackgroundProcessKeepsOutputOpen) {
  outcome o = run("( sleep 0.5; echo @@done ) & echo started");
  EXPECT_FALSE(o.err);
  EXPECT_EQ(o.events, (std::vector<std::string>{log("started"), done}));
}

// Catches a process that the script leaves running in its group, its output
// detached, outliving the job (and its lock): it ends when the script does.
TEST_F(Runner, LeftoversOfTheGroupEndWithTheScript) {
  outcome o = run("sleep 300 >/dev/null 2>&1 & echo \"@@ok $!\"; echo @@done");
  EXPECT_FALSE(o.err);
  ASSERT_EQ(o.events.size(), 2u);
  const pid_t left = std::stoi(o.events[0].substr(9));
  // Killed at once; its new parent collects it soon after. The loop only
  // guards against a hang.
  bool gone = false;
  for (int i = 0; i < 200 && !gone; ++i) {
    std::ifstream stat("/proc/" + std::to_string(left) + "/stat");
    std::string pid, name, state;
    gone = !(stat >> pid >> name >> state) || state == "Z";
    if (!gone) ::usleep(50000);
  }
  EXPECT_TRUE(gone) << "process " << left << " still runs";
}

// Catches wrong environment order or duplicated names reaching the script.
TEST_F(Runner, Environment) {
  env.set("VELMORA_SCRIPT", "/old/script");
  env.set("VELMORA_ONLY", "inherited");
  env.set("VELMORA_SRC", "/user/src");
  outcome o = run(R"sh(
    for v in VELMORA_SCRIPT VELMORA_ONLY VELMORA_SRC VELMORA_UI; do
      echo "@@$v ${!v} $(env | grep -c "^$v=")"
    done
    echo "@@mode $(stat -c %a "$VELMORA_SCRIPT")"
    echo "@@pwd $PWD"
    if read -r x; then echo '@@stdin data'; else echo '@@stdin eof'; fi
    echo @@done)sh",
                  {"VELMORA_UI=1", "VELMORA_ONLY=word", "VELMORA_ONLY=word,browser"});
  EXPECT_FALSE(o.err);
  ASSERT_EQ(o.events.size(), 8u) << ::testing::PrintToString(o.events);
  // The runner's own path, once, in a fresh folder below TMPDIR.
  std::string prefix = R"({"text":")" + tmp + "/velmora-setup-";
  EXPECT_TRUE(o.events[0].starts_with(prefix)) << o.events[0];
  EXPECT_TRUE(o.events[0].ends_with(R"(/mac.sh 1","type":"VELMORA_SCRIPT"})")) << o.events[0];
  EXPECT_EQ(o.events[1], R"({"text":"word,browser 1","type":"VELMORA_ONLY"})");
  EXPECT_EQ(o.events[2], R"({"text":"/user/src 1","type":"VELMORA_SRC"})");
  EXPECT_EQ(o.events[3], R"({"text":"1 1","type":"VELMORA_UI"})");
  EXPECT_EQ(o.events[4], R"({"text":"600","type":"mode"})");
  EXPECT_EQ(o.events[5], R"({"text":")" + fs::current_path().string() + R"(","type":"pwd"})");
  EXPECT_EQ(o.events[6], R"({"text":"eof","type":"stdin"})");
}

// Catches a script that inherits this program's ignored or blocked signals:
// SIGPIPE must kill a writer into a closed pipe, SIGTERM must end the script,
// and a blocked SIGUSR1 must not stay blocked.
TEST_F(Runner, DefaultSignals) {
  struct sigaction ignore {
  }, oldPipe{}, oldTerm{};
  ignore.sa_handler = SIG_IGN;
  sigaction(SIGPIPE, &ignore, &oldPipe);
  sigaction(SIGTERM, &ignore, &oldTerm);
  sigset_t usr1, oldMask;
  sigemptyset(&usr1);
  sigaddset(&usr1, SIGUSR1);
  pthread_sigmask(SIG_BLOCK, &usr1, &oldMask);

  outcome pipe = run(R"(yes | head -n 1 >/dev/null; echo "@@ok ${PIPESTATUS[0]}"; echo @@done)");
  outcome term = run("kill -TERM $$; echo @@done");
  outcome user = run("kill -USR1 $$; echo @@done");

  pthread_sigmask(SIG_SETMASK, &oldMask, nullptr);
  sigaction(SIGPIPE, &oldPipe, nullptr);
  sigaction(SIGTERM, &oldTerm, nullptr);

  EXPECT_FALSE(pipe.err);
  EXPECT_EQ(pipe.events.front(), R"({"text":"141","type":"ok"})");  // 128 + SIGPIPE
  EXPECT_EQ(term.err, "signal: terminated");
  EXPECT_EQ(user.err, "signal: user defined signal 1");
}

// Catches a descriptor of the runner (the pipe's read end above all) leaking
// into the script.
TEST_F(Runner, NoDescriptorLeaks) {
  if (!fs::exists("/proc/self/fd")) GTEST_SKIP() << "needs /proc";
  std::set<int> inherited = {0, 1, 2};  // and whatever this process itself passes on
  for (int n = 3; n < 1024; ++n) {
    int flags = fcntl(n, F_GETFD);
    if (flags >= 0 && !(flags & FD_CLOEXEC)) inherited.insert(n);
  }
  // Beside the inherited ones, exactly what the script is handed: the
  // lifeline (a pipe), no job lock (/dev/null) and its own folder's lock.
  outcome o = run(R"sh(
    for f in /proc/$$/fd/*; do
      # Builtins only: a subshell would add descriptors of its own. The one
      # that listed the folder is closed by now.
      [ -e "$f" ] || continue
      [ "$f" -ef "$VELMORA_SCRIPT" ] && continue
      n=${f##*/}
      case $n in
        3) [ -p "$f" ] && [ "$VELMORA_LIFELINE" = 3 ] && n=lifeline ;;
        4) [ "$f" -ef /dev/null ] && n=nolock ;;
        5) [ "$f" -ef "${VELMORA_SCRIPT%/*}" ] && n=folder ;;
      esac
      echo "@@fd $n"
    done
    echo @@done)sh");
  EXPECT_FALSE(o.err);
  std::set<int> seen;
  std::set<std::string> named;
  for (const auto& e : o.events) {
    if (e == done) continue;
    ASSERT_TRUE(e.starts_with(R"({"text":")")) << e;
    const std::string what = e.substr(9, e.find('"', 9) - 9);
    if (std::isdigit(static_cast<unsigned char>(what[0])) != 0) {
      seen.insert(std::stoi(what));
    } else {
      named.insert(what);
    }
  }
  EXPECT_TRUE(seen.contains(0) && seen.contains(1) && seen.contains(2));
  EXPECT_EQ(named, (std::set<std::string>{"folder", "lifeline", "nolock"}));
  for (int n : seen) EXPECT_TRUE(inherited.contains(n) && (n <= 2 || n > 5)) << "descriptor " << n << " leaked";
}

// Catches set-up failures that are reworded or leave a folder behind.
TEST_F(Runner, SetupFailures) {
  fs::remove(scripts + "/mac.sh");
  testing::fakeView view;
  app a;
  testing::attach(a, view);
  EXPECT_EQ(runScript(a, "mac.sh", false, {}),
            "open " + scripts + "/mac.sh: No such file or directory");
  EXPECT_TRUE(fs::is_empty(tmp));

  { std::ofstream(scripts + "/mac.sh") << "echo @@done"; }
  env.set("TMPDIR", root + "/missing");
  error err = runScript(a, "mac.sh", false, {});
  ASSERT_TRUE(err);
  EXPECT_TRUE(err->starts_with("mkdir " + root + "/missing/velmora-setup-")) << *err;
  view.runQueued();
  EXPECT_TRUE(view.evals().empty());
}

// Catches a command-line run that dies when its standard output is a broken
// pipe: the events are lost, the run goes on to its result.
TEST_F(Runner, BrokenStandardOutput) {
  {
    std::ofstream(scripts + "/mac.sh")
        << "for i in $(seq 1 1000); do echo line $i; done; echo @@done";
  }
  pid_t pid = fork();
  ASSERT_GE(pid, 0);
  if (pid == 0) {
    setSignalDispositions();  // as main does
    int p[2];
    if (pipe(p) != 0) _exit(10);
    close(p[0]);  // nobody will ever read
    dup2(p[1], 1);
    app a(true);
    _exit(runScript(a, "mac.sh", false, {}) ? 11 : 0);
  }
  int status = 0;
  ASSERT_EQ(waitpid(pid, &status, 0), pid);
  EXPECT_TRUE(WIFEXITED(status)) << "ended by signal " << WTERMSIG(status);
  EXPECT_EQ(WEXITSTATUS(status), 0);
}

// Catches a script that forges the job's end: its "@@end" is log text.
TEST_F(Runner, ScriptEndIsLogText) {
  outcome o = run("echo @@end; echo '@@end {\"ok\":true}'; echo @@done");
  EXPECT_FALSE(o.err);
  EXPECT_EQ(o.events, (std::vector<std::string>{log(""), log(R"({\"ok\":true})"), done}));
}

// Catches a stop signal that is not passed to the script's group, a repeated
// one that cuts the rollback short, a late second SIGINT that does not end it
// at once, and a result that is not the signal's own
// (after the first error text) whatever the script made of the signal. The
// scripts signal this process, their parent, as a user would.
TEST_F(Runner, StopSignalsReachTheScript) {
#if defined(__SANITIZE_THREAD__)
#define VELMORA_UNDER_TSAN 1
#elif defined(__has_feature)
#if __has_feature(thread_sanitizer)
#define VELMORA_UNDER_TSAN 1
#endif
#endif
#if defined(VELMORA_UNDER_TSAN)
  // ThreadSanitizer runs a handler only when the thread that took the signal
  // next enters its runtime, which a read restarted by the kernel never does:
  // the handler would wait for the script, and the script for the handler.
  GTEST_SKIP() << "signal handlers are deferred under ThreadSanitizer";
#endif
  // Work that never ends by itself, in short commands: a signal that comes
  // while bash starts one still finds the next.
  const std::string work = "while :; do sleep 0.1; done";
  struct {
    std::string script;
    error want;
  } cases[] = {
      // Rolls back and exits 130.
      {"trap 'echo @@warn back; exit 130' INT; kill -INT $PPID; " + work + "; echo @@done", "signal: interrupt"},
      // Carries on after the signal to "@@done".
      {"trap 'echo @@ok carried on; on=1' HUP; kill -HUP $PPID; until [ -n \"$on\" ]; do sleep 0.1; done; echo @@done",
       "signal: hangup"},
      // Signals that only repeat the first (a closed terminal's second HUP, a
      // service manager's TERM to the group and then to the program, a quick
      // second Ctrl-C) leave the rollback to its end.
      {"trap 'on=1' TERM; kill -TERM $PPID; until [ -n \"$on\" ]; do sleep 0.1; done; "
       "kill -HUP $PPID; kill -TERM $PPID; kill -INT $PPID; sleep 0.5; echo '@@error rolled back'; exit 143",
       "rolled back"},
      // Survives the first signal: a SIGINT a second or more after it ends the
      // whole group with SIGKILL.
      {"trap 'on=1' INT; kill -INT $PPID; until [ -n \"$on\" ]; do sleep 0.1; done; sleep 1.1; kill -INT $PPID; " + work,
       "signal: interrupt"},
      {"echo '@@error own'; kill -TERM $PPID; " + work, "own"},
  };
  for (const auto& c : cases) {
    const stopGuard stops;
    EXPECT_EQ(run(c.script).err, c.want) << c.script;
  }
}

// Catches a script started after a stop: nothing runs, nothing is left.
TEST_F(Runner, StopBeforeTheScript) {
  const stopGuard stops;
  ASSERT_EQ(::raise(SIGTERM), 0);  // caught: the guard holds
  EXPECT_EQ(stopSignal(), SIGTERM);
  outcome o = run("touch \"$TMPDIR/../ran\"; echo @@done");
  EXPECT_EQ(o.err, "signal: terminated");
  EXPECT_TRUE(o.events.empty());
  EXPECT_FALSE(fs::exists(root + "/ran"));
}

// Catches a guard that leaves its handlers behind (then a signal without a job
// would no longer end the program) or overrides a signal the program was
// started with ignored (nohup).
TEST(StopGuard, DispositionsComeBack) {
  struct sigaction ignore {}, old{}, now{};
  ignore.sa_handler = SIG_IGN;
  ASSERT_EQ(sigaction(SIGHUP, &ignore, &old), 0);
  {
    const stopGuard outer;
    {
      const stopGuard inner;  // overlapping guards share one catch
    }
    sigaction(SIGINT, nullptr, &now);
    EXPECT_NE(now.sa_handler, SIG_DFL) << "the inner guard's end took the catch away";
    sigaction(SIGHUP, nullptr, &now);
    EXPECT_EQ(now.sa_handler, SIG_IGN);
  }
  for (int sig : {SIGINT, SIGTERM}) {
    sigaction(sig, nullptr, &now);
    EXPECT_EQ(now.sa_handler, SIG_DFL) << sig;
  }
  sigaction(SIGHUP, nullptr, &now);
  EXPECT_EQ(now.sa_handler, SIG_IGN);
  sigaction(SIGHUP, &old, nullptr);
}

// Catches wrong wording of exit codes and signals.
TEST(WaitError, Table) {
  struct {
    int status;
    error want;
  } cases[] = {
      {W_EXITCODE(0, 0), std::nullopt},
      {W_EXITCODE(3, 0), "exit status 3"},
      {W_EXITCODE(255, 0), "exit status 255"},
      {W_EXITCODE(0, SIGKILL), "signal: killed"},
      {W_EXITCODE(0, SIGTERM), "signal: terminated"},
      {W_EXITCODE(0, SIGPIPE), "signal: broken pipe"},
      {W_EXITCODE(0, SIGSEGV) | WCOREFLAG, "signal: segmentation fault (core dumped)"},
      {W_EXITCODE(0, SIGABRT) | WCOREFLAG, "signal: aborted (core dumped)"},
      {W_EXITCODE(0, SIGRTMIN + 1), "signal: signal " + std::to_string(SIGRTMIN + 1)},
  };
  for (const auto& c : cases) EXPECT_EQ(waitError(c.status), c.want) << c.status;
}

}  // namespace
}  // namespace velmora
