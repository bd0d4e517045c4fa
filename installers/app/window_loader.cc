#include "window_loader.h"

#include <dlfcn.h>
#include <fcntl.h>
#include <limits.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <vector>

#include "display_probe.h"
#include "module_file.h"
#include "posix.h"

#ifdef __APPLE__
#include <mach-o/dyld.h>
#include <stdlib.h>
#endif

#ifndef VELMORA_WINDOW_MODULE_NAME
#error "VELMORA_WINDOW_MODULE_NAME: the window module's file name, set by the build"
#endif

namespace velmora {

namespace {

/// The running executable's path, or empty.
std::string executablePath() {
#ifdef __APPLE__
  uint32_t size = 0;
  _NSGetExecutablePath(nullptr, &size);
  std::vector<char> buf(size + 1, '\0');
  if (_NSGetExecutablePath(buf.data(), &size) != 0) return {};
  char resolved[PATH_MAX];
  if (realpath(buf.data(), resolved) == nullptr) return buf.data();
  return resolved;
#else
  std::vector<char> buf(PATH_MAX);
  for (;;) {
    const ssize_t n = readlink("/proc/self/exe", buf.data(), buf.size());
    if (n < 0) return {};
    if (static_cast<std::size_t>(n) < buf.size()) return std::string(buf.data(), static_cast<std::size_t>(n));
    buf.resize(buf.size() * 2);  // the target may have been cut: read it again
  }
#endif
}

/// Whether a display server is named in the environment (and, for Wayland,
/// there). Checked before the toolkit is loaded: see display_probe.h.
bool displayNamed() {
#ifdef __APPLE__
  return true;
#else
  return x11Named() || waylandThere();
#endif
}

/// "<call>: " and the dynamic loader's last complaint, or what when it has none.
std::string loaderFailure(const char* call, const std::string& what) {
  const char* reason = dlerror();
  return std::string(call) + ": " + (reason != nullptr ? reason : what);
}

/// text with the descriptor's path, which the dynamic loader names, put back
/// as the module's own.
std::string namedAs(std::string text, const std::string& loadPath, const std::string& modulePath) {
  if (loadPath == modulePath) return text;
  for (auto at = text.find(loadPath); at != std::string::npos; at = text.find(loadPath, at + modulePath.size())) {
    text.replace(at, loadPath.size(), modulePath);
  }
  return text;
}

/// Loads the module in a short-lived child first and looks its factory up
/// there. A module damaged in a way that no check of its headers sees (zeros
/// in its code or relocations, say) crashes the dynamic loader or its own
/// constructors, and that must cost the child, not the program. What the child
/// writes to standard error (its own complaint, or the dynamic loader's on a
/// fatal error) comes back through a pipe. Safe only while the program runs
/// one thread, as window mode does before its window.
error trialLoad(const std::string& loadPath) {
  fd readEnd, writeEnd;
  if (error e = cloexecPipe(readEnd, writeEnd)) return e;
  const pid_t pid = fork();
  if (pid < 0) return failure("fork", "", errno);
  if (pid == 0) {
    // Whatever the module's libraries print is not the program's.
    const int null = open("/dev/null", O_WRONLY | O_CLOEXEC);
    if (null >= 0) dup2(null, STDOUT_FILENO);
    dup2(writeEnd.get(), STDERR_FILENO);
    void* module = dlopen(loadPath.c_str(), RTLD_NOW | RTLD_LOCAL);
    std::string complaint;
    if (module == nullptr) {
      complaint = loaderFailure("dlopen", loadPath);
    } else if (dlsym(module, windowFactorySymbol) == nullptr) {
      complaint = loaderFailure("dlsym", windowFactorySymbol);
    }
    writeAll(STDERR_FILENO, complaint);
    _exit(complaint.empty() ? 0 : 1);
  }
  writeEnd.reset();
  std::string said;
  char buf[512];
  for (;;) {
    const ssize_t n = read(readEnd.get(), buf, sizeof buf);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    said.append(buf, static_cast<std::size_t>(n));
  }
  int status = 0;
  while (waitpid(pid, &status, 0) < 0) {
    if (errno != EINTR) return failure("waitpid", "", errno);
  }
  while (!said.empty() && (said.back() == '\n' || said.back() == ' ')) said.pop_back();
  for (char& c : said) {
    if (c == '\n') c = ' ';
  }
  if (WIFEXITED(status) && WEXITSTATUS(status) == 0) return std::nullopt;
  if (WIFEXITED(status) && WEXITSTATUS(status) == 1 && !said.empty()) return said;
  std::string what = "trial load of " + loadPath + ": ";
  what += WIFSIGNALED(status) ? "killed by signal " + std::to_string(WTERMSIG(status))
                              : "exit status " + std::to_string(WEXITSTATUS(status));
  return said.empty() ? what : what + ": " + said;
}

}  // namespace

std::string windowModulePath() {
  const std::string exe = executablePath();
  const auto slash = exe.rfind('/');
  if (slash == std::string::npos) return {};
  return exe.substr(0, slash + 1) + VELMORA_WINDOW_MODULE_NAME;
}

std::unique_ptr<view> newView(std::string& why) {
  if (!displayNamed()) return nullptr;
  const std::string path = windowModulePath();
  if (path.empty()) return nullptr;
  return newViewFrom(path, why);
}

std::unique_ptr<view> newViewFrom(const std::string& modulePath, std::string& why) {
  // A module cut short (by a failed copy, say) would crash the dynamic loader
  // rather than fail it, so it is mapped only when it is whole. Opened without
  // waiting: a FIFO in its place must not hang the start.
  const fd file(open(modulePath.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK));
  if (!file.valid()) {
    why = failure("open", modulePath, errno);
    return nullptr;
  }
  if (const error damage = moduleFileDamage(file.get())) {
    why = modulePath + ": " + *damage;
    return nullptr;
  }
#ifdef __APPLE__
  const std::string& loadPath = modulePath;
#else
  // The file just checked, even if the path has been replaced since.
  const std::string loadPath = "/proc/self/fd/" + std::to_string(file.get());
#endif
  // A module this process has loaded already (a second window) was tried
  // then; another trial would fork a process that now runs the toolkit's
  // threads, which a child may not follow into the dynamic loader.
  void* loaded = dlopen(loadPath.c_str(), RTLD_NOW | RTLD_NOLOAD | RTLD_LOCAL);
  if (loaded != nullptr) {
    dlclose(loaded);  // only the reference that RTLD_NOLOAD took
  } else if (const error failed = trialLoad(loadPath)) {
    why = namedAs(*failed, loadPath, modulePath);
    return nullptr;
  }
  // The handle is never closed: the toolkit registers types and threads that
  // cannot be taken back, so the module stays for the life of the process.
  void* module = dlopen(loadPath.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (module == nullptr) {
    why = namedAs(loaderFailure("dlopen", modulePath), loadPath, modulePath);
    return nullptr;
  }
  auto factory = reinterpret_cast<windowFactory>(dlsym(module, windowFactorySymbol));
  if (factory == nullptr) {
    why = namedAs(loaderFailure("dlsym", windowFactorySymbol), loadPath, modulePath);
    return nullptr;
  }
  return std::unique_ptr<view>(factory(why));
}

}  // namespace velmora
