#include "window_loader.h"

#include <dlfcn.h>
#include <fcntl.h>
#include <limits.h>
#include <unistd.h>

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

/// Closes the descriptor it holds.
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
  if (!file.valid() || moduleFileFits(file.get())) return nullptr;
#ifdef __APPLE__
  const std::string& loadPath = modulePath;
#else
  // The file just checked, even if the path has been replaced since.
  const std::string loadPath = "/proc/self/fd/" + std::to_string(file.get());
#endif
  // The handle is never closed: the toolkit registers types and threads that
  // cannot be taken back, so the module stays for the life of the process.
  void* module = dlopen(loadPath.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (module == nullptr) {
    const char* reason = dlerror();
    why = std::string("dlopen: ") + (reason != nullptr ? reason : "failed");
    return nullptr;
  }
  auto factory = reinterpret_cast<windowFactory>(dlsym(module, windowFactorySymbol));
  if (factory == nullptr) {
    const char* reason = dlerror();
    why = std::string("dlsym: ") + (reason != nullptr ? reason : windowFactorySymbol);
    return nullptr;
  }
  return std::unique_ptr<view>(factory(why));
}

}  // namespace velmora
