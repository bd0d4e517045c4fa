#include "temp_dir.h"

#include <dirent.h>
#include <sys/stat.h>
#include <sys/types.h>
// After sys/types.h: macOS needs it first.
#include <sys/random.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <filesystem>
#include <random>
#include <string_view>
#include <system_error>
#include <utility>
#include <vector>

#include "paths.h"

namespace velmora {

namespace {

// A fresh random 32-bit number from the system's entropy source.
uint32_t random32() {
  uint32_t n = 0;
  if (::getentropy(&n, sizeof n) == 0) return n;
  // getentropy fails only on a system without the call; draw from the
  // library's generator instead.
  thread_local std::mt19937 gen(std::random_device{}());
  return static_cast<uint32_t>(gen());
}

// TMPDIR, or "/tmp" when it is empty. A relative TMPDIR is taken from the
// working folder and made absolute, so that no path built on it can begin with
// "-" and be read as an option by the shell that runs a script from it.
std::string tempParent() {
  std::string parent = envOr("TMPDIR");
  if (parent.empty()) return "/tmp";
  if (parent.front() != '/') {
    std::error_code ec;
    const auto cwd = std::filesystem::current_path(ec);
    parent = ec ? "./" + parent : join(cwd.string(), parent);
  }
  return parent;
}

// What locking a folder came to.
enum class locked { yes, taken, unsupported };

// Opens the real folder at path (never through a link) and takes its lock
// without waiting. Yes only when the path still names the folder locked
// afterwards: a folder removed or replaced in between counts as taken.
locked lockReal(const std::string& path, fd& out) {
  lockedFolder l = lockFolder(path, true);
  if (!l.folder.valid()) {
    if (!l.openFailed) return l.err == EWOULDBLOCK ? locked::taken : locked::unsupported;
    // Gone, or no folder any more: someone else's now. Any other reason (an
    // unreadable folder) is this run's own to meet.
    return l.err == ENOENT || l.err == ENOTDIR || l.err == ELOOP ? locked::taken : locked::unsupported;
  }
  struct stat held{}, named{};
  if (::fstat(l.folder.get(), &held) != 0 || ::lstat(path.c_str(), &named) != 0 ||
      held.st_dev != named.st_dev || held.st_ino != named.st_ino) {
    return locked::taken;
  }
  out = std::move(l.folder);
  return locked::yes;
}

// The name of every temporary folder: this, then random decimal digits.
constexpr std::string_view tempPrefix = "velmora-setup-";

bool allDigits(std::string_view s) {
  return !s.empty() && s.find_first_not_of("0123456789") == std::string_view::npos;
}

}  // namespace

tempResult tempDir() {
  std::string parent = tempParent();
  // Another user who may write to the parent could swap the new folder for
  // one of theirs after it is made, unless the sticky bit keeps each entry
  // its owner's. A parent that cannot be looked at is left to mkdir's error.
  struct stat st{};
  if (::stat(parent.c_str(), &st) == 0 && S_ISDIR(st.st_mode) && (st.st_mode & S_IWOTH) != 0 &&
      (st.st_mode & S_ISVTX) == 0) {
    return {"", unsafeTemp + parent, fd()};
  }
  if (!parent.ends_with('/')) parent += '/';
  const std::string prefix = parent + std::string(tempPrefix);
  for (int tries = 0; tries < 10000; ++tries) {
    std::string path = prefix + std::to_string(random32());
    if (::mkdir(path.c_str(), 0700) != 0) {
      if (errno == EEXIST) continue;
      return {"", failure("mkdir", path, errno), fd()};
    }
    // Unlocked for a moment: another run's tidy-up may take the new folder as
    // a dead run's. Then it is the tidy-up's to remove, and a new name is drawn.
    fd lock;
    switch (lockReal(path, lock)) {
      case locked::yes: return {std::move(path), std::nullopt, std::move(lock)};
      case locked::unsupported: return {std::move(path), std::nullopt, fd()};
      case locked::taken: continue;
    }
  }
  return {"", "mkdir " + prefix + "*: no free name after 10000 tries", fd()};
}

void removeDeadTemps() {
  std::string parent = tempParent();
  DIR* dir = ::opendir(parent.c_str());
  if (dir == nullptr) return;
  if (!parent.ends_with('/')) parent += '/';
  std::vector<std::string> dead;
  while (const dirent* d = ::readdir(dir)) {
    const std::string_view name = d->d_name;
    if (!name.starts_with(tempPrefix) || !allDigits(name.substr(tempPrefix.size()))) continue;
    dead.push_back(parent + d->d_name);
  }
  ::closedir(dir);
  for (const std::string& path : dead) {
    struct stat st{};
    if (::lstat(path.c_str(), &st) != 0 || !S_ISDIR(st.st_mode) || st.st_uid != ::geteuid()) continue;
    fd lock;
    if (lockReal(path, lock) != locked::yes) continue;
    // Removed under its lock, so that a run making its folder at this moment
    // finds it taken; the lock goes after the folder.
    std::error_code ec;
    std::filesystem::remove_all(path, ec);
  }
}

tempFolder::tempFolder(tempFolder&& other) noexcept
    : path_(std::exchange(other.path_, std::string())), lock_(std::move(other.lock_)) {}

tempFolder& tempFolder::operator=(tempFolder&& other) noexcept {
  if (this != &other) {
    remove();
    path_ = std::exchange(other.path_, std::string());
    lock_ = std::move(other.lock_);
  }
  return *this;
}

void tempFolder::remove() {
  if (path_.empty()) return;
  std::error_code ec;
  std::filesystem::remove_all(std::exchange(path_, std::string()), ec);
  lock_.reset();  // only now may a tidy-up take the folder as a dead run's
}

}  // namespace velmora
