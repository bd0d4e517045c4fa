// libcurl loaded on the first request: the table of functions, and the error
// that get gives when the library or one of its functions is missing.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "curl_lib.h"
#include "source.h"

namespace velmora {
namespace {

using namespace std::chrono_literals;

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
  if (!child) {
    const char* base = std::getenv("TMPDIR");
    dir = std::string(base != nullptr && *base != '\0' ? base : "/tmp") + "/velmora-curl-lib-XXXXXX";
    ASSERT_NE(mkdtemp(dir.data()), nullptr);
    std::ofstream(dir + "/" + libcurlFile) << "not a shared library\n";
    setenv("LD_LIBRARY_PATH", dir.c_str(), 1);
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
      testing::ExitedWithCode(0), "libcurl cannot be loaded");

  if (!child) {
    if (path != nullptr) {
      setenv("LD_LIBRARY_PATH", inherited.c_str(), 1);
    } else {
      unsetenv("LD_LIBRARY_PATH");
    }
    std::filesystem::remove_all(dir);
  }
}
#endif

}  // namespace
}  // namespace velmora
