#include "window_loader.h"

#include <dlfcn.h>
#include <limits.h>
#include <unistd.h>

#include <vector>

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

}  // namespace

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
  const std::string path = windowModulePath();
  if (path.empty()) return nullptr;
  return newViewFrom(path);
}

std::unique_ptr<view> newViewFrom(const std::string& modulePath) {
  // The handle is never closed: the toolkit registers types and threads that
  // cannot be taken back, so the module stays for the life of the process.
  void* module = dlopen(modulePath.c_str(), RTLD_NOW | RTLD_LOCAL);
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
