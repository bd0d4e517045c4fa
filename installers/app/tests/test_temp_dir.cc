// Temporary folders: their making, their lock, their owner and the tidy-up.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "scratch.h"
#include "temp_dir.h"

namespace velmora {
namespace {

namespace fs = std::filesystem;

using namespace velmora::testkit;  // NOLINT(google-build-using-namespace): test helpers

// Checks the name "velmora-setup-<decimal uint32>" directly in parent.
void expectTempName(const std::string& path, const std::string& parent) {
  const std::string prefix = parent + "/velmora-setup-";
  ASSERT_TRUE(path.starts_with(prefix)) << path;
  const std::string digits = path.substr(prefix.size());
  ASSERT_FALSE(digits.empty());
  EXPECT_EQ(digits.find_first_not_of("0123456789"), std::string::npos) << path;
  EXPECT_TRUE(digits == "0" || digits[0] != '0') << path;
  EXPECT_LE(std::stoull(digits), 0xFFFFFFFFull) << path;
}

// Catches a reused name, a folder that is not empty or not private, and a
// doubled "/" after a TMPDIR that ends with one.
TEST(TempDir, TwoFreshPrivateEmptyFolders) {
  scratch s;
  const mode_t oldMask = ::umask(022);
  for (const std::string& tmp : {s.path, s.path + "/"}) {
    envVar t("TMPDIR", tmp);
    const tempResult a = tempDir(), b = tempDir();
    ASSERT_FALSE(a.err) << *a.err;
    ASSERT_FALSE(b.err) << *b.err;
    EXPECT_NE(a.path, b.path);
    for (const tempResult* r : {&a, &b}) {
      expectTempName(r->path, s.path);
      struct stat st;
      ASSERT_EQ(::stat(r->path.c_str(), &st), 0);
      EXPECT_TRUE(S_ISDIR(st.st_mode));
      EXPECT_EQ(st.st_mode & 07777, 0700u) << r->path;
      EXPECT_TRUE(fs::is_empty(r->path));
      fs::remove(r->path);
    }
  }
  ::umask(oldMask);
}

// Catches an empty TMPDIR used as a relative parent instead of "/tmp".
TEST(TempDir, EmptyTmpdirMeansTmp) {
  for (const std::optional<std::string>& v : {std::optional<std::string>(""), std::optional<std::string>()}) {
    envVar t("TMPDIR", v);
    const tempResult r = tempDir();
    ASSERT_FALSE(r.err) << *r.err;
    expectTempName(r.path, "/tmp");
    EXPECT_TRUE(fs::is_directory(r.path));
    fs::remove(r.path);
  }
}

// Catches a failure that retries, succeeds elsewhere or does not name the path.
TEST(TempDir, BadParentFailsNamingThePath) {
  scratch s;
  build(s.path, {"file"});
  struct tc {
    std::string parent, reason;
  };
  std::vector<tc> cases = {
      {s / "missing", "No such file or directory"},
      {s / "file", "Not a directory"},
  };
  if (::geteuid() != 0) {  // root writes through any permission
    build(s.path, {"locked/"});
    fs::permissions(s / "locked", fs::perms::owner_read | fs::perms::owner_exec);
    cases.push_back({s / "locked", "Permission denied"});
  }
  for (const tc& c : cases) {
    envVar t("TMPDIR", c.parent);
    const tempResult r = tempDir();
    EXPECT_EQ(r.path, "");
    ASSERT_TRUE(r.err) << c.parent;
    const std::string want = "mkdir " + c.parent + "/velmora-setup-";
    EXPECT_TRUE(r.err->starts_with(want)) << *r.err;
    EXPECT_TRUE(r.err->ends_with(": " + c.reason)) << *r.err;
  }
}

// Whether another open file of path could take its lock now.
bool lockable(const std::string& path) {
  const int f = ::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (f < 0) return false;
  const bool free = ::flock(f, LOCK_EX | LOCK_NB) == 0;
  ::close(f);
  return free;
}

// Catches a folder made without its lock, a lock that ends before its owner,
// and a tidy-up that removes a live run's folder or keeps a dead one's.
TEST(TempDir, LockedUntilItsRunEnds) {
  scratch s;
  envVar t("TMPDIR", s.path);
  tempResult live = tempDir();
  ASSERT_FALSE(live.err) << *live.err;
  ASSERT_TRUE(live.lock.valid());
  EXPECT_FALSE(lockable(live.path));
  std::string deadPath;
  {
    tempResult dead = tempDir();
    ASSERT_FALSE(dead.err) << *dead.err;
    deadPath = dead.path;
    build(deadPath, {"sub/", "sub/file"});
  }  // its run is over: the lock went, the folder stayed
  removeDeadTemps();
  EXPECT_TRUE(fs::is_directory(live.path));
  EXPECT_FALSE(fs::exists(deadPath));
  live.lock.reset();
  removeDeadTemps();
  EXPECT_FALSE(fs::exists(live.path));
}

// Catches a folder removed twice, by a moved-from owner, or never, and a lock
// released before its folder is gone.
TEST(TempFolder, OwnerRemovesOnceThenUnlocks) {
  scratch s;
  envVar t("TMPDIR", s.path);
  tempResult made = tempDir();
  ASSERT_FALSE(made.err) << *made.err;
  const std::string dir = made.path;
  tempFolder moved;
  {
    tempFolder owner(std::move(made.path), std::move(made.lock));
    build(dir, {"sub/file"});
    moved = std::move(owner);
  }
  EXPECT_TRUE(fs::exists(dir)) << "the moved-from owner removed the folder";
  EXPECT_EQ(moved.path(), dir);
  EXPECT_FALSE(lockable(dir));
  moved.remove();
  EXPECT_FALSE(fs::exists(dir));
  EXPECT_EQ(moved.lock(), -1);
  fs::create_directory(dir);  // a later folder of the same name is not the owner's
  moved.remove();
  EXPECT_TRUE(fs::exists(dir));
}

}  // namespace
}  // namespace velmora
