#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <latch>
#include <spawn.h>
#include <stdexcept>
#include <string>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

#include <gtest/gtest.h>

#include "app.h"
#include "fake_view.h"
#include "signals.h"

extern char** environ;

namespace velmora {
namespace {

using testing::fakeView;

using strings = std::vector<std::string>;

std::vector<std::string> splitLines(const std::string& s) {
  std::vector<std::string> lines;
  std::size_t start = 0;
  for (std::size_t nl; (nl = s.find('\n', start)) != std::string::npos; start = nl + 1)
    lines.push_back(s.substr(start, nl - start));
  if (start < s.size()) lines.push_back(s.substr(start));  // an unfinished line shows up too
  return lines;
}

std::string readAll(int fd) {
  std::string out;
  char buf[65536];
  for (off_t at = 0;;) {
    ssize_t n = ::pread(fd, buf, sizeof buf, at);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return out;
    out.append(buf, static_cast<std::size_t>(n));
    at += n;
  }
}

// Points a standard descriptor at an anonymous scratch file until finish().
class capture {
 public:
  explicit capture(int fd) : fd_(fd), file_(std::tmpfile()) {
    std::fflush(nullptr);
    saved_ = ::dup(fd_);
    ::dup2(::fileno(file_), fd_);
  }
  std::string finish() {
    if (file_ == nullptr) return {};
    std::fflush(nullptr);
    ::dup2(saved_, fd_);
    ::close(saved_);
    std::string out = readAll(::fileno(file_));
    std::fclose(file_);
    file_ = nullptr;
    return out;
  }
  ~capture() { finish(); }

 private:
  int fd_;
  int saved_ = -1;
  std::FILE* file_;
};

struct endCase {
  const char* what;
  std::function<error()> job;
  const char* json;
};

// The "end" event carries "ok" and, only on failure, the job's message; a job
// that throws still ends with its "end" event instead of ending the program.
TEST(AppStart, EndEventOfEachOutcome) {
  const endCase cases[] = {
      {"success", [] { return error(); }, R"({"ok":true,"type":"end"})"},
      {"failure", [] { return error("X <y>"); }, R"({"error":"X \u003cy\u003e","ok":false,"type":"end"})"},
      {"empty selection", [] { return error("hech qaysi qism tanlanmagan"); },
       R"({"error":"hech qaysi qism tanlanmagan","ok":false,"type":"end"})"},
      {"exception", []() -> error { throw std::runtime_error("boom"); }, R"({"error":"boom","ok":false,"type":"end"})"},
  };
  for (const auto& c : cases) {
    fakeView v;
    app a;
    testing::attach(a, v);
    ASSERT_EQ(a.start(c.job), std::nullopt) << c.what;
    a.wg.wait();
    v.runQueued();
    EXPECT_EQ(v.events(), strings{c.json}) << c.what;
  }
}

// A stop signal during a job in window mode: the job still ends with its "end"
// event, then the window is asked to close; a job without one leaves it open,
// and after the job the signal's default action is back.
TEST(AppStart, StopSignalClosesTheWindow) {
  for (bool stop : {false, true}) {
    fakeView v;
    app a;
    testing::attach(a, v);
    ASSERT_EQ(a.start([stop]() -> error {
      if (!stop) return error();
      if (::kill(::getpid(), SIGTERM) != 0) return "kill failed";
      // The signal may be handled on another thread: the job goes on once it
      // has been, as a job goes on until its script ends.
      while (stopSignal() == 0) std::this_thread::yield();
      return "signal: terminated";
    }), std::nullopt);
    a.wg.wait();
    v.runQueued();
    const std::string end = stop ? R"({"error":"signal: terminated","ok":false,"type":"end"})" : R"({"ok":true,"type":"end"})";
    EXPECT_EQ(v.events(), strings{end}) << stop;
    EXPECT_EQ(v.terminated(), stop);
    EXPECT_EQ(stopSignal(), stop ? SIGTERM : 0);
  }
  struct sigaction now {};
  sigaction(SIGTERM, nullptr, &now);
  EXPECT_EQ(now.sa_handler, SIG_DFL);
}

// One job at a time: a second start while the first runs is refused with "busy",
// never runs, and the first job still ends exactly once.
TEST(AppStart, BusyWhileRunning) {
  fakeView v;
  app a;
  testing::attach(a, v);
  std::latch release(1);
  std::atomic<bool> secondRan = false;
  ASSERT_EQ(a.start([&] {
    release.wait();
    return error();
  }), std::nullopt);
  EXPECT_EQ(a.start([&] {
    secondRan = true;
    return error();
  }), "busy");
  release.count_down();
  a.wg.wait();
  v.runQueued();
  EXPECT_FALSE(secondRan);
  EXPECT_EQ(v.events(), strings{R"({"ok":true,"type":"end"})"});
  // Once the job has ended a new one is admitted.
  EXPECT_EQ(a.start([] { return error(); }), std::nullopt);
  a.wg.wait();
}

// The job's events arrive in order with "end" last, and the wait on wg returns
// only after "end" has been handed to the window (the front end destroys the
// window right after that wait). A burst waiting for the page is one hand-over
// and one evaluation, not one per event.
TEST(AppStart, EndIsLastAndWaitFollowsIt) {
  fakeView v;
  app a;
  testing::attach(a, v);
  ASSERT_EQ(a.start([&] {
    a.log("one");
    a.emit({{"type", "step"}, {"n", 1}, {"total", 2}, {"id", "word"}});
    a.log("two");
    return error();
  }), std::nullopt);
  a.wg.wait();
  EXPECT_EQ(v.dispatched(), 4u);  // all handed over before anything ran on the "main thread"
  {
    std::lock_guard lock(a.mu);
    EXPECT_FALSE(a.busy);
  }
  v.runQueued();
  EXPECT_EQ(v.events(), (strings{
                            R"({"text":"one","type":"log"})",
                            R"({"id":"word","n":1,"total":2,"type":"step"})",
                            R"({"text":"two","type":"log"})",
                            R"({"ok":true,"type":"end"})",
                        }));
}

// A start that comes after the old job cleared busy but before its "end" was
// handed over is admitted, and wg then counts both threads: the wait returns
// only after both "end" events are out.
TEST(AppStart, AdmittedWhileOldThreadEnds) {
  fakeView v;
  app a;
  testing::attach(a, v);
  std::latch oldEnding(1), releaseOld(1), releaseNew(1);
  std::atomic<int> dispatches = 0;
  v.onDispatch = [&] {
    if (dispatches.fetch_add(1) == 0) {  // the old job's "end"
      oldEnding.count_down();
      releaseOld.wait();
    }
  };
  ASSERT_EQ(a.start([] { return error("old"); }), std::nullopt);
  oldEnding.wait();
  ASSERT_EQ(a.start([&] {
    releaseNew.wait();
    a.log("new");
    return error();
  }), std::nullopt);
  EXPECT_EQ(a.start([] { return error(); }), "busy");

  // What the page gets once the wait has returned: the waiter plays the main
  // thread, since the test's own is busy releasing the jobs.
  strings seenAtWait;
  std::thread waiter([&] {
    a.wg.wait();
    v.runQueued();
    seenAtWait = v.events();
  });
  releaseOld.count_down();
  releaseNew.count_down();
  waiter.join();
  // The two threads' events are not ordered against each other; each thread's are.
  auto oldEnd = std::find(seenAtWait.begin(), seenAtWait.end(), R"({"error":"old","ok":false,"type":"end"})");
  ASSERT_NE(oldEnd, seenAtWait.end());
  seenAtWait.erase(oldEnd);
  EXPECT_EQ(seenAtWait, (strings{
                            R"({"text":"new","type":"log"})",
                            R"({"ok":true,"type":"end"})",
                        }));
}

// Command-line events from several threads each stay one whole line: the lock
// and the single write keep long lines from interleaving.
TEST(AppEmit, CommandLineLinesNeverMix) {
  constexpr int threads = 8, perThread = 100;
  app a(true);
  auto textOf = [](int t, int i) { return std::string(4000 + 37 * t, static_cast<char>('a' + t)) + std::to_string(i); };
  capture out(STDOUT_FILENO);
  std::vector<std::thread> workers;
  for (int t = 0; t < threads; ++t)
    workers.emplace_back([&, t] {
      for (int i = 0; i < perThread; ++i) a.emit({{"type", "log"}, {"text", textOf(t, i)}});
    });
  for (auto& w : workers) w.join();
  std::vector<std::string> lines = splitLines(out.finish());

  ASSERT_EQ(lines.size(), static_cast<std::size_t>(threads * perThread));
  std::vector<int> next(threads, 0);  // each thread's lines come in its own order
  for (const auto& line : lines) {
    ASSERT_GT(line.size(), 10u);
    int t = line[9] - 'a';  // {"text":"<letter>
    ASSERT_TRUE(t >= 0 && t < threads) << line.substr(0, 20);
    EXPECT_EQ(line, encode({{"type", "log"}, {"text", textOf(t, next[t]++)}}));
  }
}

// A closed standard output costs the line, not the process (no SIGPIPE death),
// and emit returns normally.
TEST(AppEmit, BrokenStdoutIsIgnored) {
  setSignalDispositions();  // as main does: SIGPIPE ignored
  int p[2];
  ASSERT_EQ(::pipe2(p, O_CLOEXEC), 0);
  ::close(p[0]);
  std::fflush(nullptr);
  int saved = ::dup(STDOUT_FILENO);
  ::dup2(p[1], STDOUT_FILENO);
  app a(true);
  a.log("lost");
  a.emit({{"type", "end"}, {"ok", true}});
  ::dup2(saved, STDOUT_FILENO);
  ::close(saved);
  ::close(p[1]);
  SUCCEED();
}

// Catches window mode without a window writing its events anywhere: nothing
// on standard output, and on standard error only what debug copies there.
TEST(AppEmit, WindowModeWithoutWindow) {
  capture out(STDOUT_FILENO);
  capture err(STDERR_FILENO);
  app a;
  a.log("nowhere");
  a.emit({{"type", "done"}});
  const std::string copied = debug ? "{\"text\":\"nowhere\",\"type\":\"log\"}\n{\"type\":\"done\"}\n" : "";
  EXPECT_EQ(out.finish(), "");
  EXPECT_EQ(err.finish(), copied);
}

// --- debug: read once at start-up, so it is tested in a fresh process ---

// The child halves: run only when the parent asks for them by name.
TEST(AppChild, DISABLED_WindowEmits) {
  fakeView v;
  app a;
  testing::attach(a, v);
  a.log("one");
  a.emit({{"type", "wait"}, {"id", "word"}});
  app noWindow;
  noWindow.log("three");
  v.runQueued();
  EXPECT_EQ(v.events().size(), 2u);
}

TEST(AppChild, DISABLED_CliEmits) {
  app a(true);
  a.log("one");
  a.emit({{"type", "wait"}, {"id", "word"}});
}

struct childOutput {
  std::string out, err;
  int status = -1;
};

// Runs this test program's child test with VELMORA_DEBUG set to debugValue (or
// removed when null), capturing its standard output and standard error.
childOutput runChild(const char* test, const char* debugValue) {
  std::vector<std::string> env;
  for (char** e = environ; *e != nullptr; ++e)
    if (std::strncmp(*e, "VELMORA_DEBUG=", 14) != 0) env.emplace_back(*e);
  if (debugValue != nullptr) env.push_back(std::string("VELMORA_DEBUG=") + debugValue);
  std::vector<char*> envp;
  for (auto& e : env) envp.push_back(e.data());
  envp.push_back(nullptr);
  // The path itself, not the /proc link: tools like valgrind answer readlink
  // with the program but would exec themselves through the link.
  char self[4096];
  ssize_t len = ::readlink("/proc/self/exe", self, sizeof self - 1);
  if (len <= 0) return {};
  std::string exe(self, static_cast<std::size_t>(len)), filter = std::string("--gtest_filter=AppChild.") + test;
  std::string disabled = "--gtest_also_run_disabled_tests";
  char* argv[] = {exe.data(), filter.data(), disabled.data(), nullptr};

  std::FILE* out = std::tmpfile();
  std::FILE* err = std::tmpfile();
  posix_spawn_file_actions_t fa;
  posix_spawn_file_actions_init(&fa);
  posix_spawn_file_actions_adddup2(&fa, ::fileno(out), STDOUT_FILENO);
  posix_spawn_file_actions_adddup2(&fa, ::fileno(err), STDERR_FILENO);
  pid_t pid = -1;
  childOutput r;
  if (posix_spawn(&pid, exe.c_str(), &fa, nullptr, argv, envp.data()) == 0) {
    while (::waitpid(pid, &r.status, 0) < 0 && errno == EINTR) {
    }
  }
  posix_spawn_file_actions_destroy(&fa);
  r.out = readAll(::fileno(out));
  r.err = readAll(::fileno(err));
  std::fclose(out);
  std::fclose(err);
  return r;
}

std::vector<std::string> jsonLines(const std::string& s) {
  std::vector<std::string> lines;
  for (auto& l : splitLines(s))
    if (!l.empty() && l.front() == '{') lines.push_back(l);
  return lines;
}

struct debugCase {
  const char* what;
  const char* value;  // null: unset
  bool copies;
};

// Any non-empty VELMORA_DEBUG, "0" included, copies every window-mode event to
// standard error as one line, also when there is no window; empty or unset
// copies nothing.
TEST(AppDebug, WindowModeCopiesToStderr) {
  const debugCase cases[] = {
      {"1", "1", true}, {"0", "0", true}, {"empty", "", false}, {"unset", nullptr, false}};
  const std::vector<std::string> events = {R"({"text":"one","type":"log"})", R"({"id":"word","type":"wait"})",
                                           R"({"text":"three","type":"log"})"};
  for (const auto& c : cases) {
    childOutput r = runChild("DISABLED_WindowEmits", c.value);
    ASSERT_TRUE(WIFEXITED(r.status) && WEXITSTATUS(r.status) == 0) << c.what << "\n" << r.out;
    EXPECT_EQ(r.err, c.copies ? events[0] + "\n" + events[1] + "\n" + events[2] + "\n" : "") << c.what;
  }
}

// On the command line the events go to standard output only, debug or not.
TEST(AppDebug, CommandLineIgnoresDebug) {
  childOutput r = runChild("DISABLED_CliEmits", "1");
  ASSERT_TRUE(WIFEXITED(r.status) && WEXITSTATUS(r.status) == 0) << r.out;
  EXPECT_EQ(r.err, "");
  EXPECT_EQ(jsonLines(r.out),
            (std::vector<std::string>{R"({"text":"one","type":"log"})", R"({"id":"word","type":"wait"})"}));
}

}  // namespace
}  // namespace velmora
