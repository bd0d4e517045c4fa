/* A stand-in for libcurl as a test loads it with openCurl: every call goes to
 * the system's libcurl, except that the string forms of the protocol options
 * are refused, as a libcurl older than 7.85 refuses them, and with
 * VELMORA_STANDIN_REFUSES_ALL the bitmask forms too. The bitmasks it was given
 * are kept for the test to read (velmora_standin_protocols). C, like libcurl:
 * its variadic functions take an enum before the "...". */
#define CURL_DISABLE_DEPRECATION /* the bitmask options are the point here */
#define CURL_DISABLE_TYPECHECK   /* these are the functions themselves */
#include <curl/curl.h>
#include <dlfcn.h>
#include <stdarg.h>
#include <stdlib.h>
#include <string.h>

#ifdef __APPLE__
#define SYSTEM_LIBCURL "libcurl.4.dylib"
#else
#define SYSTEM_LIBCURL "libcurl.so.4"
#endif

/* The last bitmasks set, -1 for none. */
static long protocols = -1;
static long redirProtocols = -1;

/* The system's function of that name, found by its file name, which this
 * library does not carry; the process ends when there is none. */
static void* real(const char* name) {
  static void* handle;
  if (handle == NULL) handle = dlopen(SYSTEM_LIBCURL, RTLD_NOW | RTLD_LOCAL);
  void* fn = handle != NULL ? dlsym(handle, name) : NULL;
  if (fn == NULL) abort();
  return fn;
}

#define REAL(var, name)         \
  name##_fn var;                \
  do {                          \
    void* p_ = real(#name);     \
    memcpy(&var, &p_, sizeof var); \
  } while (0)

typedef CURLcode (*curl_global_init_fn)(long);
typedef CURL* (*curl_easy_init_fn)(void);
typedef void (*curl_easy_cleanup_fn)(CURL*);
typedef CURLcode (*curl_easy_perform_fn)(CURL*);
typedef const char* (*curl_easy_strerror_fn)(CURLcode);
typedef CURLcode (*curl_easy_getinfo_fn)(CURL*, CURLINFO, ...);
typedef CURLcode (*curl_easy_setopt_fn)(CURL*, CURLoption, ...);

static int refused(CURLoption option) {
  switch (option) {
    case CURLOPT_PROTOCOLS_STR:
    case CURLOPT_REDIR_PROTOCOLS_STR:
      return 1;
#ifdef VELMORA_STANDIN_REFUSES_ALL
    case CURLOPT_PROTOCOLS:
    case CURLOPT_REDIR_PROTOCOLS:
      return 1;
#endif
    default:
      return 0;
  }
}

void velmora_standin_protocols(long* out) {
  out[0] = protocols;
  out[1] = redirProtocols;
}

CURLcode curl_global_init(long flags) {
  REAL(fn, curl_global_init);
  return fn(flags);
}

CURL* curl_easy_init(void) {
  REAL(fn, curl_easy_init);
  return fn();
}

void curl_easy_cleanup(CURL* h) {
  REAL(fn, curl_easy_cleanup);
  fn(h);
}

CURLcode curl_easy_perform(CURL* h) {
  REAL(fn, curl_easy_perform);
  return fn(h);
}

const char* curl_easy_strerror(CURLcode rc) {
  REAL(fn, curl_easy_strerror);
  return fn(rc);
}

/* Every piece of information is asked for with one pointer. */
CURLcode curl_easy_getinfo(CURL* h, CURLINFO info, ...) {
  REAL(fn, curl_easy_getinfo);
  va_list ap;
  va_start(ap, info);
  void* p = va_arg(ap, void*);
  va_end(ap);
  return fn(h, info, p);
}

/* The option's number tells the type of its one value. */
CURLcode curl_easy_setopt(CURL* h, CURLoption option, ...) {
  if (refused(option)) return CURLE_UNKNOWN_OPTION;
  REAL(fn, curl_easy_setopt);
  va_list ap;
  va_start(ap, option);
  CURLcode rc;
  if (option < CURLOPTTYPE_OBJECTPOINT) {
    long v = va_arg(ap, long);
    if (option == CURLOPT_PROTOCOLS) protocols = v;
    if (option == CURLOPT_REDIR_PROTOCOLS) redirProtocols = v;
    rc = fn(h, option, v);
  } else if (option < CURLOPTTYPE_FUNCTIONPOINT) {
    rc = fn(h, option, va_arg(ap, void*));
  } else if (option < CURLOPTTYPE_OFF_T) {
    rc = fn(h, option, va_arg(ap, void (*)(void)));
  } else if (option < CURLOPTTYPE_BLOB) {
    rc = fn(h, option, va_arg(ap, curl_off_t));
  } else {
    rc = fn(h, option, va_arg(ap, void*));
  }
  va_end(ap);
  return rc;
}
