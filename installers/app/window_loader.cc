#include "window_loader.h"

#include <dlfcn.h>
#include <fcntl.h>
#include <limits.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <vector>

#include "sha256.h"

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

/// Whether a display server is named in the environment. Checked before the
/// toolkit is loaded: starting it without one still creates cache folders
/// below HOME, and window mode without a window must write nothing.
bool displayNamed() {
#ifdef __APPLE__
  return true;
#else
  for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY"}) {
    const char* v = std::getenv(name);
    if (v != nullptr && *v != '\0') return true;
  }
  return false;
#endif
}

/// Closes the descriptor it holds.
struct fileHandle {
  int fd;
  explicit fileHandle(int d) : fd(d) {}
  fileHandle(const fileHandle&) = delete;
  fileHandle& operator=(const fileHandle&) = delete;
  ~fileHandle() {
    if (fd >= 0) close(fd);
  }
};

}  // namespace

bool moduleMatches(int fd, const moduleDigest& want) {
  struct stat st {};
  if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || static_cast<std::uint64_t>(st.st_size) != want.size) {
    return false;
  }
  sha256 digest;
  std::vector<char> buf(1 << 16);
  std::uint64_t total = 0;
  for (off_t at = 0;;) {
    const ssize_t n = pread(fd, buf.data(), buf.size(), at);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return false;
    if (n == 0) break;
    digest.update(buf.data(), static_cast<std::size_t>(n));
    total += static_cast<std::uint64_t>(n);
    at += n;
  }
  return total == want.size && digest.hexDigest() == want.sha256;
}

std::string windowModulePath() {
#ifdef VELMORA_WINDOW_MODULE_DIR
  return std::string(VELMORA_WINDOW_MODULE_DIR) + "/" + VELMORA_WINDOW_MODULE_NAME;
#else
  const std::string exe = executablePath();
  const auto slash = exe.rfind('/');
  if (slash == std::string::npos) return {};
  return exe.substr(0, slash + 1) + VELMORA_WINDOW_MODULE_NAME;
#endif
}

std::unique_ptr<view> newView() {
  if (!displayNamed()) return nullptr;
  const std::string path = windowModulePath();
  if (path.empty()) return nullptr;
  return newViewFrom(path);
}

std::unique_ptr<view> newViewFrom(const std::string& modulePath) {
  // A module that is not the one built (truncated by a failed copy, say) would
  // crash the dynamic loader rather than fail it, so it is never mapped.
  const fileHandle file(open(modulePath.c_str(), O_RDONLY | O_CLOEXEC));
  if (file.fd < 0 || !moduleMatches(file.fd, builtWindowModule)) return nullptr;
#ifdef __APPLE__
  const std::string& loadPath = modulePath;
#else
  // The file just checked, even if the path has been replaced since.
  const std::string loadPath = "/proc/self/fd/" + std::to_string(file.fd);
#endif
  // The handle is never closed: the toolkit registers types and threads that
  // cannot be taken back, so the module stays for the life of the process.
  void* module = dlopen(loadPath.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (module == nullptr) {
    dlerror();  // the reason is not reported: no window simply means none
    return nullptr;
  }
  auto factory = reinterpret_cast<windowFactory>(dlsym(module, windowFactorySymbol));
  if (factory == nullptr) {
    dlerror();
    return nullptr;
  }
  return std::unique_ptr<view>(factory());
}

}  // namespace velmora
