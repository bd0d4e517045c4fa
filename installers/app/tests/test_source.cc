// The script source: the override folder, the carried copies and the fetch,
// against servers on 127.0.0.1.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "events.h"
#include "http_server.h"
#include "resources.h"
#include "scratch.h"
#include "source.h"

namespace velmora {
namespace {

using namespace std::chrono_literals;
using namespace velmora::testing;  // NOLINT(google-build-using-namespace): the local server and its answers

const std::string fallbackEvent =
    R"j({"text":"(mac.sh: o‘rnatuvchi ichidagi nusxa)","type":"log"})j";

// Collects every event as its JSON text.
struct recorder : eventSink {
  std::vector<std::string> got;
  void emit(const event& e) override { got.push_back(encode(e)); }
  std::vector<std::string> events() const { return got; }
};

std::string embeddedScript(const std::string& name) {
  auto c = embedFS.readFile("embed/" + name);
  EXPECT_FALSE(c.err) << *c.err;
  return c.data;
}

// Local servers are reached directly, and no override folder is in play.
class Source : public ::testing::Test {
 protected:
  testkit::scratchEnv env;
  std::string scratch = env.root.path;
};

// Catches an override folder that is not read, or that lets other sources in.
TEST_F(Source, OverrideFolder) {
  httpServer srv(fixed("200 OK", "VELMORA_UI net"));
  { std::ofstream(scratch + "/mac.sh") << "VELMORA_UI from the folder"; }
  env.set("VELMORA_SCRIPTS", scratch + "/");
  recorder r;
  fetched got = scriptFrom(r, "mac.sh", true, srv.base(), 5s);
  EXPECT_FALSE(got.err);
  EXPECT_EQ(got.body, "VELMORA_UI from the folder");

  // A missing file is the job's error, not a reason to fall back.
  fetched missing = scriptFrom(r, "mac-uninstall.sh", false, srv.base(), 5s);
  EXPECT_EQ(missing.err, "open " + scratch + "/mac-uninstall.sh: No such file or directory");
  EXPECT_EQ(missing.body, "");
  EXPECT_TRUE(srv.targets().empty());
  EXPECT_TRUE(r.events().empty());

  // Empty counts as unset.
  env.set("VELMORA_SCRIPTS", "");
  fetched embedded = scriptFrom(r, "mac-uninstall.sh", false, srv.base(), 5s);
  EXPECT_FALSE(embedded.err);
  EXPECT_EQ(embedded.body, embeddedScript("mac-uninstall.sh"));
}

// Catches a request, or an event, where the carried copy is asked for.
TEST_F(Source, OfflineUsesEmbeddedCopy) {
  httpServer srv(fixed("200 OK", "VELMORA_UI"));
  recorder r;
  for (const char* name : {"mac.sh", "mac-uninstall.sh"}) {
    fetched got = scriptFrom(r, name, false, srv.base(), 5s);
    EXPECT_FALSE(got.err);
    EXPECT_EQ(got.body, embeddedScript(name));
    EXPECT_FALSE(got.body.empty());
  }
  EXPECT_TRUE(srv.targets().empty());
  EXPECT_TRUE(r.events().empty());
  EXPECT_FALSE(script(r, "mac-uninstall.sh", false).err);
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
    fetched got = scriptFrom(r, "mac.sh", true, srv.base() + c.path, c.timeout);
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
