// Faults that must lose nothing: the install script killed half-way through a
// real install, and the program's standard output closed, full, broken or not
// read for a while.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "app.h"
#include "jobs.h"
#include "scratch.h"

extern char** environ;

namespace velmora {
namespace {

namespace fs = std::filesystem;
// Durations are spelt out: cppcheck 2.10 cannot read the chrono literals.
using std::chrono::milliseconds;

const std::vector<std::string> allIDs = {"word", "browser", "wordpress", "gdocs", "adobe"};

std::string readFile(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

// Every regular file below root, by its path relative to root, with its bytes.
std::map<std::string, std::string> snapshot(const fs::path& root) {
  std::map<std::string, std::string> files;
  for (const auto& e : fs::recursive_directory_iterator(root)) {
    if (e.is_regular_file()) files[fs::relative(e.path(), root).string()] = readFile(e.path());
  }
  return files;
}

// The program's own temporary folders left in dir.
std::vector<std::string> leftBehind(const fs::path& dir) {
  std::vector<std::string> left;
  for (const auto& e : fs::directory_iterator(dir)) {
    if (e.path().filename().string().starts_with("velmora-setup-")) left.push_back(e.path());
  }
  return left;
}

// The children of this process that run bash.
std::vector<pid_t> bashChildren() {
  std::vector<pid_t> found;
  for (const auto& e : fs::directory_iterator("/proc")) {
    const std::string name = e.path().filename();
    if (name.find_first_not_of("0123456789") != std::string::npos) continue;
    std::string stat = readFile(e.path() / "stat");
    // "pid (comm) state ppid ...": comm may hold blanks, so read after ")".
    std::size_t close = stat.rfind(')');
    if (close == std::string::npos) continue;
    std::istringstream rest(stat.substr(close + 1));
    std::string state;
    pid_t ppid = 0;
    rest >> state >> ppid;
    if (ppid == getpid() && stat.find("(bash)") != std::string::npos) found.push_back(std::stoi(name));
  }
  return found;
}

// A "cp" put first on PATH: it counts its calls in $VELMORA_CP_COUNT and, at
// call number $VELMORA_CP_BLOCK, writes the first bytes of the copy, leaves
// its pid in $VELMORA_CP_BLOCKED and waits to be killed: a script stopped in
// the middle of a copy, at a point the test chooses.
constexpr const char* blockingCp = R"sh(#!/bin/bash
n=$(($(cat "$VELMORA_CP_COUNT" 2>/dev/null || echo 0) + 1))
echo "$n" >"$VELMORA_CP_COUNT"
if [ "$n" = "${VELMORA_CP_BLOCK:-}" ]; then
  src=${*: -2:1} dst=${*: -1}
  if [ -f "$src" ] && [ ! -d "$dst" ]; then head -c 100 "$src" >"$dst"; fi
  echo "$$" >"$VELMORA_CP_BLOCKED.new" && mv "$VELMORA_CP_BLOCKED.new" "$VELMORA_CP_BLOCKED"
  exec sleep 600
fi
exec /bin/cp "$@"
)sh";

// A scratch HOME and TMPDIR, no display, no debug copies of the events, and the
// scripts in test mode.
class Faults : public ::testing::Test {
 protected:
  void SetUp() override {
    for (const char* v : {"VELMORA_DEBUG", "DISPLAY", "WAYLAND_DISPLAY"}) env.set(v, std::nullopt);
    env.set("VELMORA_TEST", "1");
  }

  testkit::scratchEnv env;
  const fs::path root = env.root.path, home = env.home, tmp = env.tmp;
};

// The kill points of KilledScript in rows that ctest runs side by side, each
// a test of its own: row r stops the install at copies r + 1, r + 1 + killRows,
// and so on. Each row pays for one earlier install of its own.
constexpr int killRows = 4;

class KilledScript : public Faults, public ::testing::WithParamInterface<int> {};

// Catches a killed script that is not reported as such, a temporary folder
// left behind, and an install that damages what an earlier one put in place
// when its script dies: ended in the middle of each of its copies in turn, by
// SIGKILL or SIGTERM, every file of the earlier install stays as it was.
TEST_P(KilledScript, KeepsTheEarlierInstall) {
  const fs::path bin = root / "bin", count = root / "cp-count", blocked = root / "cp-blocked";
  fs::create_directories(bin);
  std::ofstream(bin / "cp") << blockingCp;
  fs::permissions(bin / "cp", fs::perms::owner_all);
  const char* path = getenv("PATH");
  env.set("PATH", bin.string() + ":" + (path != nullptr ? path : "/usr/bin:/bin"));
  env.set("VELMORA_CP_COUNT", count.string());
  env.set("VELMORA_CP_BLOCKED", blocked.string());

  {
    app a;
    ASSERT_EQ(doInstall(a, "offline", allIDs), std::nullopt);
  }
  const auto before = snapshot(home);
  ASSERT_FALSE(before.empty());
  const int copies = std::stoi(readFile(count));
  ASSERT_GT(copies, 5);

  for (int k = GetParam() + 1; k <= copies; k += killRows) {
    fs::remove(count);
    fs::remove(blocked);
    env.set("VELMORA_CP_BLOCK", std::to_string(k));
    // Signals the script, then kills the stopped copy, once it has stopped.
    // SIGTERM lets the script's own clean-up run; SIGKILL lets nothing run.
    const int sig = k % 2 == 1 ? SIGKILL : SIGTERM;
    std::atomic<bool> over = false, killed = false;
    std::thread killer([&] {
      while (!over) {
        if (fs::exists(blocked)) {
          const pid_t copy = std::stoi(readFile(blocked));
          for (pid_t p : bashChildren()) ::kill(p, sig);
          ::kill(copy, SIGKILL);
          killed = true;
          return;
        }
        std::this_thread::sleep_for(milliseconds(2));
      }
    });
    app a;
    a.toWindow = [](const std::string& /*event*/) {};  // window mode, its events shown nowhere
    error err = doInstall(a, "offline", allIDs);
    over = true;
    killer.join();
    EXPECT_TRUE(killed) << "copy " << k;
    EXPECT_EQ(err, sig == SIGKILL ? "signal: killed" : "signal: terminated") << "copy " << k;
    EXPECT_EQ(leftBehind(tmp), std::vector<std::string>{}) << "copy " << k;
    if (sig == SIGTERM) {
      EXPECT_TRUE(fs::is_empty(tmp)) << "copy " << k << ": the script's work folder stayed";
    }
    // After SIGKILL the script's own work folder stays: nothing of it can run.
    for (const auto& e : fs::directory_iterator(tmp)) fs::remove_all(e.path());

    // Every file of the earlier install is there with its bytes; all a kill may
    // add is the copy it stopped, not yet moved into place.
    const auto after = snapshot(home);
    for (const auto& [file, bytes] : before) {
      auto it = after.find(file);
      if (it == after.end()) {
        ADD_FAILURE() << "copy " << k << ": " << file << " is gone";
      } else {
        EXPECT_TRUE(it->second == bytes) << "copy " << k << ": " << file << " changed";
      }
    }
    for (const auto& [file, bytes] : after) {
      EXPECT_TRUE(before.contains(file) || file.ends_with(".part")) << "copy " << k << ": new " << file;
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Faults, KilledScript, ::testing::Range(0, killRows),
                         [](const ::testing::TestParamInfo<int>& row) {
                           return "FromCopy" + std::to_string(row.param + 1);
                         });

// The program run with its standard output on a descriptor the caller chose.
struct programRun {
  int status = -1;
  bool ended = false;
  std::string output;
};

// Runs velmora-setup with args and stdoutFd as its standard output (closed when
// -1; this end is closed here); after delay reads readFrom (when >= 0) to its
// end, then waits for the program; gives up after a minute and kills it.
programRun runProgram(const std::vector<std::string>& args, int stdoutFd, int readFrom,
                      milliseconds delay = milliseconds(0)) {
  posix_spawn_file_actions_t fa;
  posix_spawn_file_actions_init(&fa);
  if (stdoutFd < 0) posix_spawn_file_actions_addclose(&fa, 1);
  else posix_spawn_file_actions_adddup2(&fa, stdoutFd, 1);
  posix_spawn_file_actions_addopen(&fa, 0, "/dev/null", O_RDONLY, 0);
  std::vector<std::string> argv{VELMORA_SETUP};
  argv.insert(argv.end(), args.begin(), args.end());
  std::vector<char*> cargv;
  for (auto& a : argv) cargv.push_back(a.data());
  cargv.push_back(nullptr);
  pid_t pid = -1;
  int e = posix_spawn(&pid, VELMORA_SETUP, &fa, nullptr, cargv.data(), environ);
  posix_spawn_file_actions_destroy(&fa);
  programRun r;
  if (e != 0) return r;
  if (stdoutFd >= 0) ::close(stdoutFd);

  std::this_thread::sleep_for(delay);
  auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  if (readFrom >= 0) {
    ::fcntl(readFrom, F_SETFL, O_NONBLOCK);
    char buf[65536];
    while (std::chrono::steady_clock::now() < deadline) {
      ssize_t n = ::read(readFrom, buf, sizeof buf);
      if (n > 0) r.output.append(buf, static_cast<std::size_t>(n));
      else if (n == 0) break;
      else std::this_thread::sleep_for(milliseconds(5));
    }
    ::close(readFrom);
  }
  while (std::chrono::steady_clock::now() < deadline) {
    pid_t w = ::waitpid(pid, &r.status, WNOHANG);
    if (w == pid) {
      r.ended = true;
      return r;
    }
    std::this_thread::sleep_for(milliseconds(10));
  }
  ::kill(pid, SIGKILL);
  ::waitpid(pid, &r.status, 0);
  return r;
}

int exitCode(const programRun& r) { return WIFEXITED(r.status) ? WEXITSTATUS(r.status) : 128 + WTERMSIG(r.status); }

// Catches a program that dies of SIGPIPE, hangs or changes its exit status when
// nobody can take its output: standard output closed, the full device, a pipe
// whose reader is gone. The job's result still decides the status.
TEST_F(Faults, OutputThatCannotBeWritten) {
  struct {
    std::vector<std::string> args;
    int want;
  } jobs[] = {{{"--install", "all", "--offline"}, 0}, {{"--install", "nothing"}, 1}, {{"--uninstall", "all"}, 0}};
  for (const auto& job : jobs) {
    const std::string what = job.args[0] + " " + job.args[1];
    programRun closed = runProgram(job.args, -1, -1);
    EXPECT_TRUE(closed.ended) << what;
    EXPECT_EQ(exitCode(closed), job.want) << "standard output closed: " << what;

    int full = ::open("/dev/full", O_WRONLY | O_CLOEXEC);
    ASSERT_GE(full, 0);
    programRun onFull = runProgram(job.args, full, -1);
    EXPECT_TRUE(onFull.ended) << what;
    EXPECT_EQ(exitCode(onFull), job.want) << "standard output full: " << what;

    int p[2];
    ASSERT_EQ(::pipe2(p, O_CLOEXEC), 0);
    ::close(p[0]);  // the reader is gone before the first line
    programRun broken = runProgram(job.args, p[1], -1);
    EXPECT_TRUE(broken.ended) << what;
    EXPECT_EQ(exitCode(broken), job.want) << "standard output broken: " << what;

    EXPECT_EQ(leftBehind(tmp), std::vector<std::string>{}) << what;
  }
}

// Catches lines lost, cut or mixed, or a program stuck, when its reader is
// slow: far more output than a pipe holds, read only after a pause.
TEST_F(Faults, SlowReaderGetsEveryLine) {
  fs::path scripts = root / "scripts";
  fs::create_directories(scripts);
  std::ofstream(scripts / "mac.sh") << "for i in $(seq 1 20000); do echo \"line $i\"; done; echo @@done\n";
  env.set("VELMORA_SCRIPTS", scripts.string());

  int p[2];
  ASSERT_EQ(::pipe2(p, O_CLOEXEC), 0);
  programRun r = runProgram({"--install", "word", "--offline"}, p[1], p[0], milliseconds(500));
  ASSERT_TRUE(r.ended);
  EXPECT_EQ(exitCode(r), 0);

  std::vector<std::string> lines;
  std::istringstream in(r.output);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  ASSERT_EQ(lines.size(), 20002u);
  for (int i = 1; i <= 20000; ++i) {
    ASSERT_EQ(lines[i - 1], "{\"text\":\"line " + std::to_string(i) + "\",\"type\":\"log\"}");
  }
  EXPECT_EQ(lines[20000], "{\"type\":\"done\"}");
  EXPECT_EQ(lines[20001], "{\"ok\":true,\"type\":\"end\"}");
  EXPECT_EQ(r.output.back(), '\n');
  EXPECT_EQ(leftBehind(tmp), std::vector<std::string>{});
}

}  // namespace
}  // namespace velmora
