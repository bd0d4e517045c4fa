// The program's one network request, against servers on 127.0.0.1.
#include <gtest/gtest.h>
#include <signal.h>
#include <stdlib.h>
#include <unistd.h>

#include <chrono>
#include <string>
#include <utility>
#include <vector>

#include "http_client.h"
#include "http_server.h"
#include "scratch.h"
#include "signals.h"

namespace velmora {
namespace {

using namespace std::chrono_literals;
using namespace velmora::testing;  // NOLINT(google-build-using-namespace): the local server and its answers

// Local servers are reached directly: no proxy variable is set.
class HttpClient : public ::testing::Test {
 protected:
  testkit::scratchEnv env;
};

// Catches a client that accepts other answers than 200 or loses the reason phrase.
TEST_F(HttpClient, GetStatusTable) {
  struct {
    std::string answer;
    std::string body;  // expected body
    std::string err;   // expected error after "<url>: ", "" for none
  } cases[] = {
      {httpServer::response("200 OK", "hello"), "hello", ""},
      {httpServer::response("200 OK", ""), "", ""},
      {httpServer::response("404 Not Found", "missing"), "", "404 Not Found"},
      {httpServer::response("500 Broken Thing", "x"), "", "500 Broken Thing"},
      {httpServer::response("204 No Content", ""), "", "204 No Content"},
      {httpServer::response("203 Non-Authoritative Information", "x"), "",
       "203 Non-Authoritative Information"},
      {"HTTP/1.1 404\r\nContent-Length: 0\r\nConnection: close\r\n\r\n", "", "404 Not Found"},
  };
  for (const auto& c : cases) {
    httpServer srv([&](const std::string&) { return httpServer::answer{c.answer}; });
    std::string url = srv.base() + "x";
    fetched got = get(url, 5s);
    EXPECT_EQ(got.body, c.body) << c.answer;
    if (c.err.empty()) {
      EXPECT_FALSE(got.err) << *got.err;
    } else {
      EXPECT_EQ(got.err, url + ": " + c.err);
    }
  }
}

// Catches a wrong redirect limit: ten are followed, the eleventh fails.
TEST_F(HttpClient, GetFollowsTenRedirects) {
  httpServer srv(redirects(httpServer::response("200 OK", "end")));
  fetched ten = get(srv.base() + "r/10", 5s);
  EXPECT_FALSE(ten.err);
  EXPECT_EQ(ten.body, "end");
  fetched eleven = get(srv.base() + "r/11", 5s);
  EXPECT_TRUE(eleven.err);
  EXPECT_EQ(eleven.body, "");
}

// Catches a redirect to a scheme that is not the web's (a local file).
TEST_F(HttpClient, GetRefusesOtherSchemes) {
  httpServer srv([](const std::string&) {
    return httpServer::answer{
        httpServer::response("302 Found", "", "Location: file:///etc/hostname\r\n")};
  });
  fetched got = get(srv.base() + "x", 5s);
  EXPECT_TRUE(got.err);
  EXPECT_EQ(got.body, "");
  EXPECT_TRUE(get("file:///etc/hostname", 5s).err);
}

// Catches a body limit that is off by one or reports the cut as a failure.
TEST_F(HttpClient, GetCutsBodyAtLimit) {
  struct {
    std::size_t size;
    std::size_t want;
  } cases[] = {{bodyLimit - 1, bodyLimit - 1},
               {bodyLimit, bodyLimit},
               {bodyLimit + 1, bodyLimit},
               {bodyLimit + 3000000, bodyLimit}};
  for (const auto& c : cases) {
    httpServer srv(fixed("200 OK", std::string(c.size, 'a')));
    fetched got = get(srv.base() + "big", 10s);
    EXPECT_FALSE(got.err) << c.size << ": " << *got.err;
    EXPECT_EQ(got.body.size(), c.want) << c.size;
  }
}

// Catches a time-out that does not cover waiting for the answer or the body,
// and a broken body that loses the bytes already read.
TEST_F(HttpClient, GetTimeOut) {
  httpServer quiet(silent());
  fetched none = get(quiet.base() + "x", 300ms);
  EXPECT_TRUE(none.err);
  EXPECT_EQ(none.body, "");

  httpServer stalled(stalling(1000, std::string(100, 'b')));
  fetched part = get(stalled.base() + "x", 500ms);
  EXPECT_TRUE(part.err);
  EXPECT_EQ(part.body, std::string(100, 'b'));
}

// Catches a request that waits for its time-out after a stop signal: a server
// that never answers sends the signal once the request has arrived. A request
// that ran to its time-out would fail with the time-out's reason instead; the
// time-out itself only guards against a hang (tools/bench.sh measures the stop).
TEST_F(HttpClient, StopSignalEndsTheRequest) {
  httpServer quiet([](const std::string&) {
    ::kill(::getpid(), SIGINT);
    return httpServer::answer{"", true};
  });
  const stopGuard stops;
  const std::string url = quiet.base() + "x";
  fetched none = get(url, 60s);
  EXPECT_EQ(none.err, url + ": Callback aborted");
  EXPECT_EQ(none.body, "");
  EXPECT_EQ(stopSignal(), SIGINT);
}

// Catches proxy variables read in the wrong order or from the wrong names.
TEST_F(HttpClient, GetProxyFromEnvironment) {
  struct {
    std::vector<std::pair<const char*, bool>> vars;  // name, set to the proxy (else to "")
    const char* noProxy;
    bool viaProxy;
  } cases[] = {
      {{}, "", false},
      {{{"HTTP_PROXY", true}}, "", true},
      {{{"http_proxy", true}}, "", true},
      {{{"HTTP_PROXY", false}, {"http_proxy", true}}, "", true},  // empty counts as unset
      {{{"HTTP_PROXY", true}}, "127.0.0.1", false},
      {{{"ALL_PROXY", true}}, "", false},
      {{{"HTTPS_PROXY", true}}, "", false},  // only for https addresses
  };
  httpServer proxy(fixed("200 OK", "proxy"));
  httpServer origin(fixed("200 OK", "origin"));
  for (std::size_t i = 0; i < std::size(cases); ++i) {
    const auto& c = cases[i];
    for (const char* v : {"HTTP_PROXY", "http_proxy", "HTTPS_PROXY", "ALL_PROXY", "NO_PROXY"})
      unsetenv(v);
    for (auto [name, toProxy] : c.vars) {
      setenv(name, toProxy ? ("127.0.0.1:" + std::to_string(proxy.port())).c_str() : "", 1);
    }
    setenv("NO_PROXY", c.noProxy, 1);
    fetched got = get(origin.base() + "x", 5s);
    EXPECT_FALSE(got.err) << *got.err;
    EXPECT_EQ(got.body, c.viaProxy ? "proxy" : "origin") << "case " << i;
  }
  // A proxy is asked with the whole address.
  ASSERT_FALSE(proxy.targets().empty());
  EXPECT_EQ(proxy.targets().front(), origin.base() + "x");
}

// Catches https addresses sent through the proxy of plain http, or not
// through their own: the https proxy is asked for a tunnel to the host.
TEST_F(HttpClient, GetHttpsProxyFromEnvironment) {
  httpServer proxy(fixed("403 Forbidden", ""));
  const std::string addr = "127.0.0.1:" + std::to_string(proxy.port());
  for (const char* name : {"HTTPS_PROXY", "https_proxy"}) {
    setenv(name, addr.c_str(), 1);
    EXPECT_TRUE(get("https://velmora.invalid/mac.sh", 5s).err);
    unsetenv(name);
  }
  setenv("HTTP_PROXY", addr.c_str(), 1);
  EXPECT_TRUE(get("https://velmora.invalid/mac.sh", 2s).err);
  EXPECT_EQ(proxy.targets(),
            (std::vector<std::string>{"velmora.invalid:443", "velmora.invalid:443"}));
}

}  // namespace
}  // namespace velmora
