#pragma once
// libcurl, loaded with the dynamic loader on the first request. Linked into the
// program it would bring its TLS and protocol libraries into every start, the
// command line's "--version" and "--detect" too, which never fetch anything.
// Only libcurl's header is used at build time: its types and constants.
#include <curl/curl.h>

#include "error.h"

namespace velmora {

/// The libcurl functions that get calls, with the signatures of the header.
struct curlAPI {
  decltype(&curl_global_init) global_init = nullptr;
  decltype(&curl_easy_init) easy_init = nullptr;
  decltype(&curl_easy_cleanup) easy_cleanup = nullptr;
  decltype(&curl_easy_setopt) easy_setopt = nullptr;
  decltype(&curl_easy_perform) easy_perform = nullptr;
  decltype(&curl_easy_getinfo) easy_getinfo = nullptr;
  decltype(&curl_easy_strerror) easy_strerror = nullptr;
};

/// A loaded libcurl: every function of api set and err empty, or err
/// "libcurl cannot be loaded: <the dynamic loader's reason>" and api unusable.
struct curlLib {
  curlAPI api;
  error err;
};

/// The shared library's file name that libcurl() opens, found by the dynamic
/// loader's search rules.
#ifdef __APPLE__
inline constexpr const char* libcurlFile = "libcurl.4.dylib";
#else
inline constexpr const char* libcurlFile = "libcurl.so.4";
#endif

/// Opens file with dlopen and resolves every function of curlAPI; no global
/// initialisation. A library that opens stays open for the life of the
/// process, whether or not its functions resolve.
curlLib openCurl(const char* file);

/// The program's libcurl (libcurlFile), opened and globally initialised by the
/// first call, from whichever thread, exactly once; every later call gives the
/// same result, a failure included. It is never unloaded.
const curlLib& libcurl();

}  // namespace velmora
