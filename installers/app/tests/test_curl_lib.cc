// libcurl loaded on the first request: the table of functions, the error that
// get gives when the library or one of its functions is missing, and a libcurl
// too old for the string forms of the protocol options.
#include <dlfcn.h>
#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <array>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <optional>
#include <string>

#include "curl_lib.h"
#include "http_client.h"
#include "http_server.h"
#include "scratch.h"

namespace velmora {
namespace {

using namespace std::chrono_literals;
using testing::httpServer;

#ifdef __APPLE__
constexpr const char* notCurl = "/usr/lib/libSystem.B.dylib";
#else
constexpr const char* notCurl = "libc.so.6";
#endif

// Catches a table with a function left unresolved, or a first load that does
// not give the same table to every later caller.
TEST(CurlLib, LoadsEveryFunction) {
  const curlLib& lib = libcurl();
  ASSERT_FALSE(lib.err) << *lib.err;
  const curlAPI& c = lib.api;
  for (const void* fn : {reinterpret_cast<const void*>(c.global_init),
                         reinterpret_cast<const void*>(c.easy_init),
                         reinterpret_cast<const void*>(c.easy_cleanup),
                         reinterpret_cast<const void*>(c.easy_setopt),
                         reinterpret_cast<const void*>(c.easy_perform),
                         reinterpret_cast<const void*>(c.easy_getinfo),
                         reinterpret_cast<const void*>(c.easy_strerror)}) {
    EXPECT_NE(fn, nullptr);
  }
  EXPECT_STREQ(c.easy_strerror(CURLE_OK), "No error");
  EXPECT_EQ(&libcurl(), &lib);
}

// Catches a missing library or function taken for a loaded one, or a failure
// that loses the loader's reason.
TEST(CurlLib, ReportsWhatCannotBeLoaded) {
  curlLib missing = openCurl("libvelmora-no-such-library.so.0");
  ASSERT_TRUE(missing.err);
  EXPECT_EQ(missing.err->rfind("libcurl cannot be loaded: ", 0), 0U) << *missing.err;
  EXPECT_NE(missing.err->find("libvelmora-no-such-library.so.0"), std::string::npos) << *missing.err;
  EXPECT_EQ(missing.api.easy_init, nullptr);

  curlLib other = openCurl(notCurl);
  ASSERT_TRUE(other.err);
  EXPECT_EQ(other.err->rfind("libcurl cannot be loaded: ", 0), 0U) << *other.err;
  EXPECT_NE(other.err->find("curl_global_init"), std::string::npos) << *other.err;
  EXPECT_EQ(other.api.global_init, nullptr);
  EXPECT_EQ(other.api.easy_init, nullptr);
}

#ifndef __APPLE__
// Catches a get that fails some other way (or crashes) when the program's
// libcurl cannot be loaded: the loader finds a file of that name that is no
// library, in a child process started with the folder first in its search path.
TEST(CurlLib, GetWithoutLibraryGivesError) {
  // The death test's child runs this body again from the start: it finds the
  // folder that its parent made already in its search path and makes none.
  const char* path = std::getenv("LD_LIBRARY_PATH");
  const std::string inherited = path != nullptr ? path : "";
  const bool child = inherited.find("/velmora-curl-lib-") != std::string::npos;
  std::string dir = inherited;
  // The parent's folder and search path, both gone again at the end.
  std::optional<testkit::scratch> own;
  std::optional<testkit::envVar> searchPath;
  if (!child) {
    own.emplace("velmora-curl-lib");
    dir = own->path;
    std::ofstream(dir + "/" + libcurlFile) << "not a shared library\n";
    searchPath.emplace("LD_LIBRARY_PATH", dir);
  }

  // The "threadsafe" style starts the child afresh, so its loader reads the path.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(
      {
        const std::string url = "http://127.0.0.1:1/mac.sh";
        fetched got = get(url, 2s);
        const std::string want = url + ": libcurl cannot be loaded: " + dir + "/" + libcurlFile;
        const bool ok = got.body.empty() && got.err && got.err->rfind(want, 0) == 0;
        std::fprintf(stderr, "%s\n", got.err ? got.err->c_str() : "(no error)");
        std::_Exit(ok ? 0 : 1);
      },
      ::testing::ExitedWithCode(0), "libcurl cannot be loaded");

}
#endif

// The bitmasks that a stand-in library was given for the schemes and for the
// redirects, -1 for one not given.
std::array<long, 2> bitmasks(const char* standin) {
  std::array<long, 2> out{-2, -2};
  void* h = dlopen(standin, RTLD_NOW | RTLD_NOLOAD);
  if (h == nullptr) return out;
  if (void* fn = dlsym(h, "velmora_standin_protocols"))
    reinterpret_cast<void (*)(long*)>(fn)(out.data());
  dlclose(h);
  return out;
}

constexpr long web = CURLPROTO_HTTP | CURLPROTO_HTTPS;

// Catches a libcurl older than 7.85 (one that refuses the string protocol
// options) failing every download, or downloading without the limits on
// schemes: the bitmask options are set with the same meaning, and every answer,
// the refusals of other schemes included, is the one the system's libcurl gives.
TEST(CurlLib, OlderLibcurlGetsTheBitmaskOptions) {
  curlLib old = openCurl(VELMORA_CURL_REFUSES_STRINGS);
  ASSERT_FALSE(old.err) << *old.err;
  ASSERT_EQ(old.api.global_init(CURL_GLOBAL_DEFAULT), CURLE_OK);
  httpServer srv([](const std::string& target) {
    if (target == "/ftp")
      return httpServer::answer{
          httpServer::response("302 Found", "", "Location: ftp://127.0.0.1:1/x\r\n")};
    if (target == "/file")
      return httpServer::answer{
          httpServer::response("302 Found", "", "Location: file:///etc/hostname\r\n")};
    return httpServer::answer{httpServer::response("200 OK", "hello")};
  });

  fetched got = getWith(old, srv.base() + "x", 5s);
  EXPECT_FALSE(got.err) << *got.err;
  EXPECT_EQ(got.body, "hello");
  EXPECT_EQ(bitmasks(VELMORA_CURL_REFUSES_STRINGS), (std::array<long, 2>{web, web}));

  const struct {
    std::string url;
    bool ok;
  } cases[] = {
      {srv.base() + "x", true},
      {srv.base() + "ftp", false},
      {srv.base() + "file", false},
      {"ftp://127.0.0.1:1/x", false},
      {"file:///etc/hostname", false},
  };
  for (const auto& c : cases) {
    const fetched older = getWith(old, c.url, 5s);
    const fetched system = get(c.url, 5s);
    EXPECT_EQ(older.body, system.body) << c.url;
    EXPECT_EQ(older.err, system.err) << c.url;
    EXPECT_EQ(!older.err, c.ok) << c.url;
  }

  // From https, redirects go to https alone (the request itself fails: nothing
  // listens there).
  EXPECT_TRUE(getWith(old, "https://127.0.0.1:1/x", 5s).err);
  EXPECT_EQ(bitmasks(VELMORA_CURL_REFUSES_STRINGS), (std::array<long, 2>{web, CURLPROTO_HTTPS}));
}

// Catches a libcurl that takes the protocol limits in neither form still
// fetching: no request is made, and the error is the string options'.
TEST(CurlLib, NoProtocolOptionNoRequest) {
  curlLib none = openCurl(VELMORA_CURL_REFUSES_ALL);
  ASSERT_FALSE(none.err) << *none.err;
  ASSERT_EQ(none.api.global_init(CURL_GLOBAL_DEFAULT), CURLE_OK);
  std::atomic<bool> asked{false};
  httpServer srv([&asked](const std::string&) {
    asked = true;
    return httpServer::answer{httpServer::response("200 OK", "hello")};
  });
  const std::string url = srv.base() + "x";
  const fetched got = getWith(none, url, 5s);
  EXPECT_EQ(got.body, "");
  EXPECT_EQ(got.err, url + ": " + none.api.easy_strerror(CURLE_UNKNOWN_OPTION));
  EXPECT_FALSE(asked);
  EXPECT_EQ(bitmasks(VELMORA_CURL_REFUSES_ALL), (std::array<long, 2>{-1, -1}));
}

}  // namespace
}  // namespace velmora
