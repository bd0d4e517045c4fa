#include "sys_darwin.h"

#include <dirent.h>
#include <fcntl.h>
#include <fnmatch.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/types.h>
// After sys/types.h: macOS needs it first.
#include <sys/random.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <random>
#include <string_view>
#include <system_error>
#include <thread>

#include "catalogue.h"
#include "lang.h"
#include "paths.h"
#include "posix.h"

namespace velmora {

namespace {

// Waits for the child and collects it, retrying when a signal interrupts.
void reap(pid_t pid) {
  while (::waitpid(pid, nullptr, 0) < 0 && errno == EINTR) {
  }
}

// A child starter whose child gets SIGPIPE at its default, whatever this
// program ignores.
struct pipeDefault : spawner {
  pipeDefault() {
    sigset_t pipe;
    sigemptyset(&pipe);
    sigaddset(&pipe, SIGPIPE);
    defaults(pipe);
  }
};

// A fresh random 32-bit number from the system's entropy source.
uint32_t random32() {
  uint32_t n = 0;
  if (::getentropy(&n, sizeof n) == 0) return n;
  // getentropy fails only on a system without the call; draw from the
  // library's generator instead.
  thread_local std::mt19937 gen(std::random_device{}());
  return static_cast<uint32_t>(gen());
}

bool hasWildcard(std::string_view s) { return s.find_first_of("*?[\\") != std::string_view::npos; }

// Whether the wildcard pattern names an entry below folder. The folder's path is
// taken as it is, whatever characters it holds (a home folder may be called
// "[x]" or "a*b"); only the pattern's elements are wildcards. Element by
// element: a wildcard element is compared with the listing of each folder
// found so far, a plain one appended; at the end only what lstat finds counts
// (a dangling link too).
bool expandsToSomething(const std::string& folder, std::string_view pattern) {
  std::vector<std::string> found{folder};
  std::string_view rest = pattern;
  while (!rest.empty() && !found.empty()) {
    const size_t slash = rest.find('/');
    const std::string elem(rest.substr(0, slash));
    rest = slash == std::string_view::npos ? std::string_view() : rest.substr(slash + 1);
    if (elem.empty()) continue;
    std::vector<std::string> next;
    for (const std::string& base : found) {
      const std::string prefix = base.empty() || base.ends_with('/') ? base : base + "/";
      if (!hasWildcard(elem)) {
        next.push_back(prefix + elem);
        continue;
      }
      DIR* dir = ::opendir(base.empty() ? "." : base.c_str());
      if (dir == nullptr) continue;  // missing, unreadable or not a folder: no match
      while (const dirent* d = ::readdir(dir)) {
        const std::string_view name = d->d_name;
        if (name == "." || name == "..") continue;
        if (::fnmatch(elem.c_str(), d->d_name, 0) == 0) next.push_back(prefix + d->d_name);
      }
      ::closedir(dir);
    }
    found = std::move(next);
  }
  struct stat st;
  for (const std::string& p : found)
    if (!p.empty() && ::lstat(p.c_str(), &st) == 0) return true;
  return false;
}

const std::vector<std::string>& wordApps() {
  static const std::vector<std::string> list{"Microsoft Word.app"};
  return list;
}
const std::vector<std::string>& browserApps() {
  static const std::vector<std::string> list{
      "Google Chrome.app", "Microsoft Edge.app", "Firefox.app", "Chromium.app",
      "Brave Browser.app", "Opera.app",          "Yandex.app",  "Arc.app"};
  return list;
}
const std::vector<std::string>& adobeApps() {
  static const std::vector<std::string> list{
      "Adobe InDesign*/*.app", "Adobe Photoshop*/*.app", "Adobe Illustrator*/*.app",
      "Adobe InCopy*/*.app"};
  return list;
}

constexpr const char* wordManifest =
    "Library/Containers/com.microsoft.Word/Data/Documents/wef/uz-tovra-gondel.xml";

}  // namespace

std::string home() { return envOr("HOME"); }

std::string docsDir() { return join(home(), "Documents", "Velmora"); }

namespace {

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
locked lockFolder(const std::string& path, fd& out) {
  fd f(::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
  if (!f.valid()) {
    // Gone, or no folder any more: someone else's now. Any other reason (an
    // unreadable folder) is this run's own to meet.
    return errno == ENOENT || errno == ENOTDIR || errno == ELOOP ? locked::taken : locked::unsupported;
  }
  if (int e = lockNow(f.get())) return e == EWOULDBLOCK ? locked::taken : locked::unsupported;
  struct stat held{}, named{};
  if (::fstat(f.get(), &held) != 0 || ::lstat(path.c_str(), &named) != 0 ||
      held.st_dev != named.st_dev || held.st_ino != named.st_ino) {
    return locked::taken;
  }
  out = std::move(f);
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
    switch (lockFolder(path, lock)) {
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
    if (lockFolder(path, lock) != locked::yes) continue;
    // Removed under its lock, so that a run making its folder at this moment
    // finds it taken; the lock goes after the folder.
    std::error_code ec;
    std::filesystem::remove_all(path, ec);
  }
}

command scriptCommand(const std::string& path) { return {"/bin/bash", {"/bin/bash", path}}; }

void openURL(const std::string& target, const std::string& opener) {
  pipeDefault s;
  s.open(0, "/dev/null", O_RDONLY);
  s.open(1, "/dev/null", O_WRONLY);
  s.open(2, "/dev/null", O_WRONLY);
  pid_t pid = -1;
  if (s.start(pid, opener, {opener, target})) return;
  // A detached thread collects the opener when it ends, so the caller never
  // waits and no zombie stays behind.
  try {
    std::thread([pid] { reap(pid); }).detach();
  } catch (const std::system_error&) {
    // No thread to be had: the opener stays a zombie until the program ends.
  }
}

std::string uiLang(const std::string& tool) {
  std::string out;
  fd readEnd, writeEnd;
  if (!cloexecPipe(readEnd, writeEnd)) {
    pipeDefault s;
    s.open(0, "/dev/null", O_RDONLY);
    s.dup(writeEnd.get(), 1);
    s.open(2, "/dev/null", O_WRONLY);
    pid_t pid = -1;
    const error started = s.start(pid, tool, {tool, "read", "-g", "AppleLanguages"});
    writeEnd.reset();  // the child holds its own copy; EOF comes when it ends
    if (!started) {
      char buf[4096];
      for (;;) {
        const ssize_t n = ::read(readEnd.get(), buf, sizeof buf);
        if (n > 0) {
          out.append(buf, static_cast<size_t>(n));
        } else if (n < 0 && errno == EINTR) {
          continue;
        } else {
          break;
        }
      }
      reap(pid);
    }
  }
  return uiLangOf(languageTags(out));
}

bool anyApp(const std::vector<std::string>& patterns, const std::string& apps) {
  for (const std::string& pattern : patterns) {
    const std::string userApps = join(home(), "Applications");
    for (const std::string& folder : {apps, userApps})
      // The folder's path cleaned as a join cleans it; the pattern's elements
      // are clean already.
      if (expandsToSomething(join(folder), pattern)) return true;
  }
  return false;
}

bool wordFound(const std::string& apps) { return anyApp(wordApps(), apps); }
bool browsersFound(const std::string& apps) { return anyApp(browserApps(), apps); }
bool adobeFound(const std::string& apps) { return anyApp(adobeApps(), apps); }

status detectWord(const std::string& apps) {
  status s;
  struct stat st;
  s.Installed = ::stat(join(home(), wordManifest).c_str(), &st) == 0;
  s.Found = wordFound(apps);
  return s;
}

}  // namespace velmora
