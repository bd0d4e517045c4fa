// A stand-in for libcurl as a test loads it with openCurl: every call goes to
// the system's libcurl, except that the string forms of the protocol options
// are refused, as a libcurl older than 7.85 refuses them, and with
// VELMORA_STANDIN_REFUSES_ALL the bitmask forms too. The bitmasks it was given
// are kept for the test to read (velmora_standin_protocols).
#define CURL_DISABLE_DEPRECATION  // the bitmask options are the point here
#include <curl/curl.h>
#include <dlfcn.h>

#include <cstdarg>
#include <cstdlib>

#include "curl_lib.h"

namespace {

void* real() {
  // By its name, which this library does not carry: the loader finds the system's.
  static void* handle = dlopen(velmora::libcurlFile, RTLD_NOW | RTLD_LOCAL);
  if (handle == nullptr) std::abort();
  return handle;
}

template <class F>
F realFn(F, const char* name) {
  void* p = dlsym(real(), name);
  if (p == nullptr) std::abort();
  return reinterpret_cast<F>(p);
}

long protocols = -1;       // the last bitmask set, -1 for none
long redirProtocols = -1;

bool refused(CURLoption option) {
  switch (option) {
    case CURLOPT_PROTOCOLS_STR:
    case CURLOPT_REDIR_PROTOCOLS_STR:
      return true;
#ifdef VELMORA_STANDIN_REFUSES_ALL
    case CURLOPT_PROTOCOLS:
    case CURLOPT_REDIR_PROTOCOLS:
      return true;
#endif
    default:
      return false;
  }
}

}  // namespace

extern "C" {

__attribute__((visibility("default"))) void velmora_standin_protocols(long* out) {
  out[0] = protocols;
  out[1] = redirProtocols;
}

CURLcode curl_global_init(long flags) { return realFn(&curl_global_init, "curl_global_init")(flags); }

CURL* curl_easy_init() { return realFn(&curl_easy_init, "curl_easy_init")(); }

void curl_easy_cleanup(CURL* h) { realFn(&curl_easy_cleanup, "curl_easy_cleanup")(h); }

CURLcode curl_easy_perform(CURL* h) { return realFn(&curl_easy_perform, "curl_easy_perform")(h); }

const char* curl_easy_strerror(CURLcode rc) {
  return realFn(&curl_easy_strerror, "curl_easy_strerror")(rc);
}

// Every piece of information is asked for with one pointer.
CURLcode curl_easy_getinfo(CURL* h, CURLINFO info, ...) {
  va_list ap;
  va_start(ap, info);
  void* p = va_arg(ap, void*);
  va_end(ap);
  return realFn(&curl_easy_getinfo, "curl_easy_getinfo")(h, info, p);
}

// The option's number tells the type of its one value.
CURLcode curl_easy_setopt(CURL* h, CURLoption option, ...) {
  if (refused(option)) return CURLE_UNKNOWN_OPTION;
  const auto set = realFn(&curl_easy_setopt, "curl_easy_setopt");
  va_list ap;
  va_start(ap, option);
  CURLcode rc = CURLE_OK;
  if (option < CURLOPTTYPE_OBJECTPOINT) {
    const long v = va_arg(ap, long);
    if (option == CURLOPT_PROTOCOLS) protocols = v;
    if (option == CURLOPT_REDIR_PROTOCOLS) redirProtocols = v;
    rc = set(h, option, v);
  } else if (option < CURLOPTTYPE_FUNCTIONPOINT) {
    rc = set(h, option, va_arg(ap, void*));
  } else if (option < CURLOPTTYPE_OFF_T) {
    rc = set(h, option, va_arg(ap, void (*)()));
  } else if (option < CURLOPTTYPE_BLOB) {
    rc = set(h, option, va_arg(ap, curl_off_t));
  } else {
    rc = set(h, option, va_arg(ap, void*));
  }
  va_end(ap);
  return rc;
}

}  // extern "C"
