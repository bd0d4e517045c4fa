// The script source and the one network request, against servers on 127.0.0.1.
#include <gtest/gtest.h>
#include <signal.h>
#include <stdlib.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "app.h"
#include "fake_view.h"
#include "http_server.h"
#include "resources.h"
#include "signals.h"
#include "source.h"

namespace velmora {
namespace {

using namespace std::chrono_literals;
using testing::httpServer;

const std::string fallbackEvent =
    R"j({"text":"(mac.sh: o‘rnatuvchi ichidagi nusxa)","type":"log"})j";

// A window-mode app whose events are collected as their JSON texts.
struct recorder {
  testing::fakeView view;
  app a;
  recorder() { testing::attach(a, view); }
  std::vector<std::string> events() {
    view.runQueued();
    return view.events();
  }
};

std::string embeddedScript(const std::string& name) {
  auto c = embedFS.readFile("embed/" + name);
  EXPECT_FALSE(c.err) << *c.err;
  return c.data;
}

// Answers /r/<n> with a redirect to /r/<n-1> and /r/0 with final.
httpServer::handler redirects(std::string final) {
  return [final](const std::string& target) -> httpServer::answer {
    if (target.starts_with("/r/")) {
      int n = std::stoi(target.substr(3));
      if (n > 0)
        return {httpServer::response("302 Found", "",
                                     "Location: /r/" + std::to_string(n - 1) + "\r\n")};
    }
    return {final};
  };
}

// Answers every request with status and body.
httpServer::handler fixed(std::string status, std::string body) {
  return [=](const std::string&) { return httpServer::answer{httpServer::response(status, body)}; };
}

// Accepts and never answers.
httpServer::handler silent() {
  return [](const std::string&) { return httpServer::answer{"", true}; };
}

// Starts a 200 answer of declared length and stalls after these body bytes.
httpServer::handler stalling(std::size_t length, std::string sent) {
  return [=](const std::string&) {
    return httpServer::answer{
        "HTTP/1.1 200 OK\r\nContent-Length: " + std::to_string(length) + "\r\n\r\n" + sent, true};
  };
}

class Source : public ::testing::Test {
 protected:
  void SetUp() override {
    // Local servers are reached directly, and no override folder is in play.
    for (const char* v : {"HTTP_PROXY", "http_proxy", "HTTPS_PROXY", "https_proxy", "NO_PROXY",
                          "no_proxy", "ALL_PROXY", "all_proxy", "VELMORA_SCRIPTS"}) {
      unsetenv(v);
    }
    char tmpl[] = "/tmp/velmora-source-test-XXXXXX";
    ASSERT_NE(mkdtemp(tmpl), nullptr);
    scratch = tmpl;
  }
  void TearDown() override {
    std::error_code ec;
    std::filesystem::remove_all(scratch, ec);
    for (const char* v : {"HTTP_PROXY", "http_proxy", "HTTPS_PROXY", "https_proxy", "NO_PROXY",
                          "ALL_PROXY", "VELMORA_SCRIPTS"}) {
      unsetenv(v);
    }
  }
  std::string scratch;
};

// Catches a client that accepts other answers than 200 or loses the reason phrase.
TEST_F(Source, GetStatusTable) {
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
TEST_F(Source, GetFollowsTenRedirects) {
  httpServer srv(redirects(httpServer::response("200 OK", "end")));
  fetched ten = get(srv.base() + "r/10", 5s);
  EXPECT_FALSE(ten.err);
  EXPECT_EQ(ten.body, "end");
  fetched eleven = get(srv.base() + "r/11", 5s);
  EXPECT_TRUE(eleven.err);
  EXPECT_EQ(eleven.body, "");
}

// Catches a redirect to a scheme that is not the web's (a local file).
TEST_F(Source, GetRefusesOtherSchemes) {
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
TEST_F(Source, GetCutsBodyAtLimit) {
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
TEST_F(Source, GetTimeOut) {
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
TEST_F(Source, StopSignalEndsTheRequest) {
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
TEST_F(Source, GetProxyFromEnvironment) {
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
TEST_F(Source, GetHttpsProxyFromEnvironment) {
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

// Catches an override folder that is not read, or that lets other sources in.
TEST_F(Source, OverrideFolder) {
  httpServer srv(fixed("200 OK", "VELMORA_UI net"));
  { std::ofstream(scratch + "/mac.sh") << "VELMORA_UI from the folder"; }
  setenv("VELMORA_SCRIPTS", (scratch + "/").c_str(), 1);
  recorder r;
  fetched got = scriptFrom(r.a, "mac.sh", true, srv.base(), 5s);
  EXPECT_FALSE(got.err);
  EXPECT_EQ(got.body, "VELMORA_UI from the folder");

  // A missing file is the job's error, not a reason to fall back.
  fetched missing = scriptFrom(r.a, "mac-uninstall.sh", false, srv.base(), 5s);
  EXPECT_EQ(missing.err, "open " + scratch + "/mac-uninstall.sh: No such file or directory");
  EXPECT_EQ(missing.body, "");
  EXPECT_TRUE(srv.targets().empty());
  EXPECT_TRUE(r.events().empty());

  // Empty counts as unset.
  setenv("VELMORA_SCRIPTS", "", 1);
  fetched embedded = scriptFrom(r.a, "mac-uninstall.sh", false, srv.base(), 5s);
  EXPECT_FALSE(embedded.err);
  EXPECT_EQ(embedded.body, embeddedScript("mac-uninstall.sh"));
}

// Catches a request, or an event, where the carried copy is asked for.
TEST_F(Source, OfflineUsesEmbeddedCopy) {
  httpServer srv(fixed("200 OK", "VELMORA_UI"));
  recorder r;
  for (const char* name : {"mac.sh", "mac-uninstall.sh"}) {
    fetched got = scriptFrom(r.a, name, false, srv.base(), 5s);
    EXPECT_FALSE(got.err);
    EXPECT_EQ(got.body, embeddedScript(name));
    EXPECT_FALSE(got.body.empty());
  }
  EXPECT_TRUE(srv.targets().empty());
  EXPECT_TRUE(r.events().empty());
  EXPECT_FALSE(script(r.a, "mac-uninstall.sh", false).err);
}

// Catches a download accepted without the marker or after a failure, and a
// fallback without its one log event.
TEST_F(Source, OnlineAcceptsOnlyMarkedScripts) {
  const std::string big = std::string(bodyLimit - 10, '#') + "VELMORA_UI";  // exactly the limit
  const std::string ok = httpServer::response("200 OK", "VELMORA_UI");
  struct {
    const char* what;
    httpServer::handler serve;
    std::string path;  // requested below the base; "" for the script itself
    bool accepted;
    std::size_t size;  // of the accepted body
    std::chrono::milliseconds timeout = 5s;
  } cases[] = {
      {"marked", fixed("200 OK", "#!/bin/bash\nVELMORA_UI=1\n"), "", true, 25},
      {"unmarked page", fixed("200 OK", "<html>oops</html>"), "", false, 0},
      {"other letter case", fixed("200 OK", "velmora_ui Velmora_UI"), "", false, 0},
      {"404 with marker", fixed("404 Not Found", "VELMORA_UI"), "", false, 0},
      {"500", fixed("500 Internal Server Error", "VELMORA_UI"), "", false, 0},
      {"redirects to marked", redirects(ok), "r/3/", true, 10},
      {"eleven redirects", redirects(ok), "r/11/", false, 0},
      {"exactly the limit", fixed("200 OK", big), "", true, bodyLimit},
      {"longer, marker inside the limit", fixed("200 OK", big + "x"), "", true, bodyLimit},
      {"marker cut off", fixed("200 OK", std::string(bodyLimit - 5, '#') + "VELMORA_UI"), "", false,
       0},
      {"no answer", silent(), "", false, 0, 300ms},
      {"stalls in the body", stalling(100, "VELMORA_UI"), "", false, 0, 500ms},
  };
  for (auto& c : cases) {
    httpServer srv(c.serve);
    recorder r;
    fetched got = scriptFrom(r.a, "mac.sh", true, srv.base() + c.path, c.timeout);
    const auto now = std::chrono::duration_cast<std::chrono::seconds>(
        std::chrono::system_clock::now().time_since_epoch());
    EXPECT_FALSE(got.err) << c.what;
    if (c.accepted) {
      EXPECT_EQ(got.body.size(), c.size) << c.what;
      EXPECT_NE(got.body.find("VELMORA_UI"), std::string::npos) << c.what;
      EXPECT_TRUE(r.events().empty()) << c.what;
    } else {
      EXPECT_EQ(got.body, embeddedScript("mac.sh")) << c.what;
      EXPECT_EQ(r.events(), std::vector<std::string>{fallbackEvent}) << c.what;
    }
    // The script is asked for by name, with the time in whole seconds.
    ASSERT_FALSE(srv.targets().empty()) << c.what;
    std::string first = srv.targets().front();
    std::string prefix = "/" + c.path + "mac.sh?t=";
    ASSERT_TRUE(first.starts_with(prefix)) << first;
    std::string t = first.substr(prefix.size());
    ASSERT_FALSE(t.empty());
    EXPECT_EQ(t.find_first_not_of("0123456789"), std::string::npos) << t;
    EXPECT_NE(t[0], '0');
    // Unix seconds: a day apart from the clock at most, which neither
    // milliseconds nor a count from another epoch would be.
    EXPECT_LT(std::llabs(std::stoll(t) - now.count()), 86400) << t;
  }
}

}  // namespace
}  // namespace velmora
