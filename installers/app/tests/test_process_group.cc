// Whether anything of a process group still runs.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>

#include "posix.h"

namespace velmora {
namespace {

// A child leading a group of its own; it sleeps until killed, or ends at once.
pid_t groupLeader(bool sleeps) {
  const pid_t pid = fork();
  if (pid == 0) {
    setpgid(0, 0);
    if (sleeps) pause();
    _exit(0);
  }
  setpgid(pid, pid);  // either side may get there first
  return pid;
}

// The child's state letter from /proc/<pid>/stat, once it has left 'R'/'S'
// for the wanted one; a hang guard only.
bool reaches(pid_t pid, char state) {
  for (int i = 0; i < 5000; ++i) {
    FILE* f = std::fopen(("/proc/" + std::to_string(pid) + "/stat").c_str(), "r");
    if (f == nullptr) return false;
    char buf[512] = {};
    const std::size_t n = std::fread(buf, 1, sizeof buf - 1, f);
    std::fclose(f);
    const std::string stat(buf, n);
    const auto close = stat.rfind(')');
    if (close != std::string::npos && close + 2 < stat.size() && stat[close + 2] == state) return true;
    usleep(1000);
  }
  return false;
}

// A killed member that nobody has collected yet holds nothing: waiting for it
// only delays the job's end until an orphan's reaper gets round to it.
TEST(GroupRunning, ZombiesAreNotRunning) {
  const pid_t live = groupLeader(true);
  const pid_t ended = groupLeader(false);
  ASSERT_TRUE(reaches(ended, 'Z'));
  EXPECT_TRUE(groupRunning(live));
  EXPECT_FALSE(groupRunning(ended));

  kill(live, SIGKILL);
  ASSERT_TRUE(reaches(live, 'Z'));
  EXPECT_FALSE(groupRunning(live));

  collect(live);
  collect(ended);
  EXPECT_FALSE(groupRunning(live));
  EXPECT_FALSE(groupRunning(ended));
}

// A stopped member still runs as far as the job is concerned: it holds its
// descriptors and the job's lock.
TEST(GroupRunning, StoppedMemberRuns) {
  const pid_t pid = groupLeader(true);
  kill(pid, SIGSTOP);
  ASSERT_TRUE(reaches(pid, 'T'));
  EXPECT_TRUE(groupRunning(pid));
  kill(pid, SIGKILL);
  collect(pid);
}

}  // namespace
}  // namespace velmora
