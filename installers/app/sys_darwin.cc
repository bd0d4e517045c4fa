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
#include <random>
#include <string_view>
#include <system_error>
#include <thread>

#include "catalogue.h"
#include "lang.h"
#include "paths.h"

extern char** environ;

namespace velmora {

namespace {

std::string reason(int err) { return std::generic_category().message(err); }

// One owned descriptor, closed when the owner goes.
class fdOwner {
 public:
  explicit fdOwner(int fd = -1) : fd_(fd) {}
  fdOwner(const fdOwner&) = delete;
  fdOwner& operator=(const fdOwner&) = delete;
  ~fdOwner() { reset(); }
  int get() const { return fd_; }
  void reset(int fd = -1) {
    if (fd_ >= 0) ::close(fd_);
    fd_ = fd;
  }

 private:
  int fd_;
};

// A pipe whose both ends are close-on-exec from the start where the system
// allows it, so that no other thread's child inherits them.
bool cloexecPipe(fdOwner& readEnd, fdOwner& writeEnd) {
  int fds[2];
#if defined(__APPLE__)
  // macOS has no pipe2: a child started by another thread in between may
  // inherit the ends until the flag is set.
  if (::pipe(fds) != 0) return false;
  ::fcntl(fds[0], F_SETFD, FD_CLOEXEC);
  ::fcntl(fds[1], F_SETFD, FD_CLOEXEC);
#else
  if (::pipe2(fds, O_CLOEXEC) != 0) return false;
#endif
  readEnd.reset(fds[0]);
  writeEnd.reset(fds[1]);
  return true;
}

// Waits for the child and collects it, retrying when a signal interrupts.
void reap(pid_t pid) {
  while (::waitpid(pid, nullptr, 0) < 0 && errno == EINTR) {
  }
}

// posix_spawn's file actions and attributes, owned.
struct spawnActions {
  posix_spawn_file_actions_t a;
  spawnActions() { posix_spawn_file_actions_init(&a); }
  ~spawnActions() { posix_spawn_file_actions_destroy(&a); }
  spawnActions(const spawnActions&) = delete;
  spawnActions& operator=(const spawnActions&) = delete;
};
struct spawnAttrs {
  posix_spawnattr_t a;
  // The child starts with no signal blocked and SIGPIPE at its default, whatever
  // the calling thread had.
  spawnAttrs() {
    posix_spawnattr_init(&a);
    sigset_t none, pipe;
    sigemptyset(&none);
    sigemptyset(&pipe);
    sigaddset(&pipe, SIGPIPE);
    posix_spawnattr_setsigmask(&a, &none);
    posix_spawnattr_setsigdefault(&a, &pipe);
    posix_spawnattr_setflags(&a, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);
  }
  ~spawnAttrs() { posix_spawnattr_destroy(&a); }
  spawnAttrs(const spawnAttrs&) = delete;
  spawnAttrs& operator=(const spawnAttrs&) = delete;
};

// Starts program with argv and the program's environment; -1 when it cannot.
pid_t spawn(const std::string& program, const std::vector<std::string>& args,
            const spawnActions& actions) {
  std::vector<char*> argv;
  argv.reserve(args.size() + 1);
  for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  spawnAttrs attrs;
  pid_t pid = -1;
  if (posix_spawn(&pid, program.c_str(), &actions.a, &attrs.a, argv.data(), environ) != 0)
    return -1;
  return pid;
}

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

std::string home() {
  const char* h = std::getenv("HOME");
  return h != nullptr ? h : "";
}

std::string docsDir() { return join(home(), "Documents", "Velmora"); }

tempResult tempDir() {
  const char* env = std::getenv("TMPDIR");
  std::string parent = env != nullptr && *env != '\0' ? env : "/tmp";
  // Another user who may write to the parent could swap the new folder for
  // one of theirs after it is made, unless the sticky bit keeps each entry
  // its owner's. A parent that cannot be looked at is left to mkdir's error.
  struct stat st{};
  if (::stat(parent.c_str(), &st) == 0 && S_ISDIR(st.st_mode) && (st.st_mode & S_IWOTH) != 0 &&
      (st.st_mode & S_ISVTX) == 0) {
    return {"", unsafeTemp + parent};
  }
  if (!parent.ends_with('/')) parent += '/';
  const std::string prefix = parent + "velmora-setup-";
  for (int tries = 0; tries < 10000; ++tries) {
    std::string path = prefix + std::to_string(random32());
    if (::mkdir(path.c_str(), 0700) == 0) return {std::move(path), std::nullopt};
    if (errno != EEXIST) return {"", "mkdir " + path + ": " + reason(errno)};
  }
  return {"", "mkdir " + prefix + "*: no free name after 10000 tries"};
}

command scriptCommand(const std::string& path) { return {"/bin/bash", {"/bin/bash", path}}; }

void openURL(const std::string& target, const std::string& opener) {
  spawnActions actions;
  posix_spawn_file_actions_addopen(&actions.a, 0, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&actions.a, 1, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addopen(&actions.a, 2, "/dev/null", O_WRONLY, 0);
  const pid_t pid = spawn(opener, {opener, target}, actions);
  if (pid < 0) return;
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
  fdOwner readEnd, writeEnd;
  if (cloexecPipe(readEnd, writeEnd)) {
    spawnActions actions;
    posix_spawn_file_actions_addopen(&actions.a, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_adddup2(&actions.a, writeEnd.get(), 1);
    posix_spawn_file_actions_addopen(&actions.a, 2, "/dev/null", O_WRONLY, 0);
    const pid_t pid = spawn(tool, {tool, "read", "-g", "AppleLanguages"}, actions);
    writeEnd.reset();  // the child holds its own copy; EOF comes when it ends
    if (pid >= 0) {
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
