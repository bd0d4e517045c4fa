// The system's opener, started and never waited for.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "opener.h"
#include "scratch.h"

namespace velmora {
namespace {

namespace fs = std::filesystem;

using namespace velmora::testkit;  // NOLINT(google-build-using-namespace): test helpers

// The ids of this process's children that still exist (zombies included).
std::vector<int> children() {
  std::vector<int> out;
  for (const auto& e : fs::directory_iterator("/proc")) {
    const std::string name = e.path().filename();
    if (name.find_first_not_of("0123456789") != std::string::npos) continue;
    std::ifstream in(e.path() / "stat");
    std::string line;
    std::getline(in, line);
    const size_t close = line.rfind(')');
    if (close == std::string::npos) continue;
    char state = 0;
    int ppid = 0;
    if (std::sscanf(line.c_str() + close + 1, " %c %d", &state, &ppid) == 2 && ppid == ::getpid())
      out.push_back(std::stoi(name));
  }
  return out;
}

// Waits, with a generous limit, until cond holds; false if it never does.
template <class F>
bool eventually(F cond) {
  const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  while (!cond()) {
    if (std::chrono::steady_clock::now() > end) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return true;
}

// Catches an openURL that waits for the opener, lets it print, passes more or
// other arguments, or leaves it as a zombie.
TEST(OpenURL, ReturnsAtOnceSilentlyAndLeavesNoZombie) {
  if (!fs::exists("/proc/self/stat")) GTEST_SKIP() << "needs /proc";
  scratch s;
  ASSERT_EQ(::mkfifo((s / "gate").c_str(), 0600), 0);
  // The opener blocks on the gate until the test opens it: openURL returning
  // first shows that it does not wait.
  writeExecutable(s / "open",
                  "#!/bin/sh\n"
                  "echo out; echo err >&2\n"
                  "read line < \"$1/gate\"\n"
                  "echo \"$# $1\" > \"$1/seen.part\" && mv \"$1/seen.part\" \"$1/seen\"\n");
  testing::internal::CaptureStdout();
  testing::internal::CaptureStderr();
  openURL(s.path, s / "open");
  {
    std::ofstream gate(s / "gate");
    gate << "go\n";
  }
  const bool ran = eventually([&] { return fs::exists(s / "seen"); });
  const bool reaped = eventually([] { return children().empty(); });
  const std::string out = testing::internal::GetCapturedStdout();
  const std::string err = testing::internal::GetCapturedStderr();
  ASSERT_TRUE(ran);
  EXPECT_TRUE(reaped) << "a child of the test is left";
  EXPECT_EQ(out, "");
  EXPECT_EQ(err, "");
  std::ifstream seen(s / "seen");
  std::string line;
  std::getline(seen, line);
  EXPECT_EQ(line, "1 " + s.path);
}

// Catches a missing opener being reported, printing, or leaving a child.
TEST(OpenURL, MissingOpenerIgnored) {
  if (!fs::exists("/proc/self/stat")) GTEST_SKIP() << "needs /proc";
  scratch s;
  testing::internal::CaptureStdout();
  testing::internal::CaptureStderr();
  openURL("https://example.invalid/", s / "no-opener");
  const bool reaped = eventually([] { return children().empty(); });
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
  EXPECT_TRUE(reaped);
}

}  // namespace
}  // namespace velmora
