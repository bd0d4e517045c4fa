// The lock that admits one job per home folder: taken at once or refused at
// once, released with its owner. A scratch folder stands for the home folder;
// two locks in one process conflict just as two processes do.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>
#include <utility>

#include "job_lock.h"
#include "scratch.h"

namespace velmora {
namespace {

using testkit::scratch;

// Catches a second job admitted while the first holds the lock, a lock that
// outlives its owner, and a refusal that waits.
TEST(JobLock, OneHolderAtATime) {
  scratch home;
  jobLock first;
  ASSERT_EQ(first.take(home.path), std::nullopt);
  jobLock second;
  EXPECT_EQ(second.take(home.path), jobRunning);
  {
    jobLock moved = std::move(first);  // the lock goes with the move
    EXPECT_EQ(second.take(home.path), jobRunning);
  }
  EXPECT_EQ(second.take(home.path), std::nullopt);
  // Another folder has a lock of its own.
  scratch other;
  jobLock third;
  EXPECT_EQ(third.take(other.path), std::nullopt);
}

// Catches a missing home folder taken as lockable, and a message other than
// the platform's.
TEST(JobLock, MissingFolder) {
  scratch root;
  jobLock lock;
  EXPECT_EQ(lock.take(root / "missing"), "open " + (root / "missing") + ": No such file or directory");
  EXPECT_EQ(lock.take(root / "missing"), "open " + (root / "missing") + ": No such file or directory");
  EXPECT_EQ(lock.descriptor(), -1);
}

// Catches a job refused because its home folder cannot be opened for reading
// (mode 0311: written and searched, never listed): it goes on unlocked. Root
// reads any folder, so the case needs another user.
TEST(JobLock, UnreadableFolderGoesUnlocked) {
  if (::geteuid() == 0) GTEST_SKIP() << "root reads any folder (e2e_faults runs it as another user)";
  scratch root;
  const std::string home = root / "home";
  ASSERT_EQ(::mkdir(home.c_str(), 0311), 0);
  ASSERT_EQ(::chmod(home.c_str(), 0311), 0);
  jobLock lock;
  EXPECT_EQ(lock.take(home), std::nullopt);
  EXPECT_EQ(lock.descriptor(), -1);
  ::chmod(home.c_str(), 0755);
}

}  // namespace
}  // namespace velmora
