#include "curl_lib.h"

#include <dlfcn.h>

#include <mutex>
#include <string>

namespace velmora {
namespace {

constexpr const char* cannotLoad = "libcurl cannot be loaded: ";

// The loader's reason for the last failure, or fallback when it gives none.
std::string loaderError(const std::string& fallback) {
  const char* why = dlerror();
  return cannotLoad + (why != nullptr ? std::string(why) : fallback);
}

// Sets fn to the library's function name; false with lib.err set when absent.
template <class F>
bool resolve(void* handle, const char* name, F& fn, curlLib& lib) {
  dlerror();  // a stale reason must not stand for this look-up
  void* p = dlsym(handle, name);
  if (p == nullptr) {
    lib.err = loaderError(std::string("undefined symbol: ") + name);
    return false;
  }
  fn = reinterpret_cast<F>(p);
  return true;
}

}  // namespace

curlLib openCurl(const char* file) {
  curlLib lib;
  // Never closed: libcurl and the TLS library under it register handlers for
  // the process's exit, which must find their code still mapped.
  void* handle = dlopen(file, RTLD_NOW | RTLD_LOCAL);
  if (handle == nullptr) {
    lib.err = loaderError(std::string(file) + ": not found");
    return lib;
  }
  curlAPI& a = lib.api;
  if (resolve(handle, "curl_global_init", a.global_init, lib) &&
      resolve(handle, "curl_easy_init", a.easy_init, lib) &&
      resolve(handle, "curl_easy_cleanup", a.easy_cleanup, lib) &&
      resolve(handle, "curl_easy_setopt", a.easy_setopt, lib) &&
      resolve(handle, "curl_easy_perform", a.easy_perform, lib) &&
      resolve(handle, "curl_easy_getinfo", a.easy_getinfo, lib) &&
      resolve(handle, "curl_easy_strerror", a.easy_strerror, lib)) {
    return lib;
  }
  lib.api = curlAPI{};  // half a table is no table
  return lib;
}

const curlLib& libcurl() {
  static std::once_flag once;
  static curlLib lib;
  std::call_once(once, [] {
    lib = openCurl(libcurlFile);
    // curl_global_init is not safe next to other threads' libcurl calls: here
    // it runs once, before any request. A failure shows in curl_easy_init.
    if (!lib.err) lib.api.global_init(CURL_GLOBAL_DEFAULT);
  });
  return lib;
}

}  // namespace velmora
