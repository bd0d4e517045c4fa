// The lock that admits one job per home folder: taken at once or refused at
// once, released with its owner. A scratch folder stands for the home folder;
// two locks in one process conflict just as two processes do.
#include <gtest/gtest.h>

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
}

}  // namespace
}  // namespace velmora
