// Window mode on a stand-in window: the page text with its icon, the start
// data, the openers, the seven page functions and the order of serving, with
// stand-in scripts and openers in a scratch folder.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "app.h"
#include "build_info.h"
#include "fake_view.h"
#include "info.h"
#include "scratch.h"
#include "window_mode.h"

namespace velmora {
namespace {

namespace fs = std::filesystem;
using strings = std::vector<std::string>;

std::string readFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

void writeFile(const std::string& path, const std::string& text, bool executable = false) {
  std::ofstream(path, std::ios::binary) << text;
  if (executable) chmod(path.c_str(), 0755);
}

/// Waits for path to hold at least one line; a hang guard, not a speed check.
std::string awaitLine(const std::string& path) {
  for (int i = 0; i < 3000; ++i) {
    std::string text = readFile(path);
    if (text.find('\n') != std::string::npos) return text;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return readFile(path);
}

/// The JSON texts of the events a view was asked to evaluate, in order.
strings eventsOf(testing::fakeView& v) { return v.events(); }

std::size_t count(const strings& list, const std::string& item) {
  return static_cast<std::size_t>(std::count(list.begin(), list.end(), item));
}

using testkit::envVar;

/// A scratch HOME (with "&" in its path) and TMPDIR, no VELMORA_ setting
/// inherited, and a folder for the stand-in tools.
class WindowMode : public ::testing::Test {
 protected:
  void SetUp() override { fs::create_directory(bin); }

  /// A stand-in opener that appends its one argument as a line to a log.
  std::string opener() {
    std::string path = bin + "/open";
    writeFile(path, "#!/bin/sh\nprintf '%s\\n' \"$1\" >>\"" + bin + "/opened\"\n", true);
    return path;
  }

  testkit::scratchEnv env{"home & co"};
  const std::string root = env.root.path, home = env.home, bin = root + "/bin";
};

// Catches a wrong alphabet, missing "=" padding, or padding where none belongs.
TEST(Base64, EncodesStandardVectors) {
  const std::array<std::pair<std::string_view, std::string_view>, 10> cases{{
      {"", ""},
      {"f", "Zg=="},
      {"fo", "Zm8="},
      {"foo", "Zm9v"},
      {"foob", "Zm9vYg=="},
      {"fooba", "Zm9vYmE="},
      {"foobar", "Zm9vYmFy"},
      {{"\0\0\0", 3}, "AAAA"},
      {"\xfb\xff", "+/8="},
      {"\xff\xff\xff\xfe", "/////g=="},
  }};
  for (const auto& [in, want] : cases) EXPECT_EQ(base64(in), want) << "input size " << in.size();
}

constexpr std::array<embeddedFile, 1> iconFiles{{{"embed/icon.png", "\x89PNG\r\n"}}};
constexpr embeddedFS iconFS{iconFiles};
constexpr embeddedFS noIconFS{};

// Catches replacing every placeholder, none, or dropping the page when the icon
// is missing.
TEST(Page, ReplacesTheFirstPlaceholderOnly) {
  struct tc {
    std::string html;
    const embeddedFS* fs;
    std::string want;
  };
  const std::vector<tc> cases{
      {R"(<img src="{{ICON}}">)", &iconFS, R"(<img src="data:image/png;base64,iVBORw0K">)"},
      {"{{ICON}} {{ICON}}", &iconFS, "data:image/png;base64,iVBORw0K {{ICON}}"},
      {"<p>no icon here</p>", &iconFS, "<p>no icon here</p>"},
      {"{{ICON", &iconFS, "{{ICON"},
      {R"(<img src="{{ICON}}">)", &noIconFS, R"(<img src="data:image/png;base64,">)"},
  };
  for (const auto& c : cases) EXPECT_EQ(page(c.html, *c.fs), c.want) << c.html;
}

/// Big-endian 32-bit number at p.
std::uint32_t be32(const std::string& s, std::size_t p) {
  std::uint32_t n = 0;
  for (std::size_t i = 0; i < 4; ++i) n = n << 8 | static_cast<unsigned char>(s[p + i]);
  return n;
}

// Catches a shipped page that still carries the placeholder, carries the icon
// twice or outside the header image, or an icon that is not the 128 x 128 RGBA
// image the header expects.
TEST(Page, ShippedPageInlinesTheShippedIcon) {
  const embeddedFS::content icon = embedFS.readFile("embed/icon.png");
  ASSERT_FALSE(icon.err) << *icon.err;
  const std::string& png = icon.data;
  ASSERT_GT(png.size(), 33u);
  EXPECT_EQ(png.substr(0, 8), "\x89PNG\r\n\x1a\n");
  EXPECT_EQ(png.substr(12, 4), "IHDR");
  EXPECT_EQ(be32(png, 16), 128u);
  EXPECT_EQ(be32(png, 20), 128u);
  EXPECT_EQ(png[24], 8);  // bits per channel
  EXPECT_EQ(png[25], 6);  // red, green, blue and alpha

  const std::string html = page();
  EXPECT_EQ(html.find("{{ICON}}"), std::string::npos);
  const std::string uri = "data:image/png;base64," + base64(png);
  const auto at = html.find("data:image/png;base64,");
  ASSERT_NE(at, std::string::npos);
  EXPECT_EQ(html.find("data:image/png;base64,", at + 1), std::string::npos);
  EXPECT_NE(html.find("<img src=\"" + uri + "\""), std::string::npos);
  EXPECT_EQ(html.size(), pageHTML.size() - std::string_view("{{ICON}}").size() + uri.size());
}

// Catches keys out of order, a missing key, or a value taken from the wrong
// place, as the page receives them through "velmoraInfo".
TEST_F(WindowMode, InfoReachesThePageWithSevenKeysInOrder) {
  envVar payload("VELMORA_PAYLOAD", root + "/payload");
  envVar lang("VELMORA_LANG", "new");
  testing::fakeView v;
  app a;
  testing::attach(a, v);
  bindPage(a, v);
  const reply r = v.call("velmoraInfo", "[]");
  ASSERT_FALSE(r.err);
  // HOME holds "&", which reaches the page escaped.
  EXPECT_EQ(r.json, std::string(R"({"version":")") + version + R"(","built":")" + built +
                        R"(","lang":"new","os":"mac","offline":true,"docs":")" + root +
                        R"(/home \u0026 co/Documents/Velmora","autorun":""})");
}

// Catches a detection answer in another order or shape than the page expects
// (status objects, keys in field order, "legacy" only when installed).
TEST_F(WindowMode, DetectAnswersTheStatusListInCatalogueOrder) {
  fs::create_directories(home + "/Applications/Microsoft Word.app");
  fs::create_directories(home + "/Documents/Velmora/Batch");
  writeFile(home + "/Documents/Velmora/Batch/velmora-batch.mjs", "");
  testing::fakeView v;
  app a;
  testing::attach(a, v);
  bindPage(a, v);
  const reply r = v.call("velmoraDetect", "[]");
  ASSERT_FALSE(r.err);
  EXPECT_EQ(r.json,
            R"([{"id":"word","found":true,"installed":false,"default":true},)"
            R"({"id":"browser","found":false,"installed":false,"default":false},)"
            R"({"id":"wordpress","found":true,"installed":false,"default":false},)"
            R"({"id":"gdocs","found":true,"installed":false,"default":false},)"
            R"({"id":"adobe","found":false,"installed":false,"default":false},)"
            R"({"id":"batch","found":true,"installed":true,"default":false,"legacy":true}])");
}

// Catches a language query that runs when VELMORA_LANG decides, or that is
// skipped when the variable is empty, and a value that is checked or changed.
TEST_F(WindowMode, InfoLanguageFromTheVariableElseFromTheSystem) {
  const std::string tool = bin + "/defaults";
  const std::string ran = bin + "/ran";
  writeFile(tool, "#!/bin/sh\ntouch '" + ran + "'\nprintf '(\\n    \"ru-RU\",\\n    \"en-US\"\\n)\\n'\n", true);
  struct tc {
    std::optional<std::string> value;
    std::string want;
    bool asked;
  };
  const std::vector<tc> cases{
      {std::nullopt, "cyr", true},
      {"", "cyr", true},
      {"new", "new", false},
      {"lat", "lat", false},
      {"klingon", "klingon", false},
  };
  app a;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.value.value_or("(unset)"));
    fs::remove(ran);
    envVar lang("VELMORA_LANG", c.value);
    EXPECT_EQ(info(a, payloadFS, tool).Lang, c.want);
    EXPECT_EQ(fs::exists(ran), c.asked);
  }
}

constexpr std::array<embeddedFile, 1> manifestFiles{{{"payload/manifest.xml", "<OfficeApp/>"}}};
constexpr embeddedFS manifestFS{manifestFiles};

// Catches an autorun that is altered, an "os" other than "mac", or an offline
// flag that ignores the carried payload or the override.
TEST_F(WindowMode, InfoAutorunOfflineAndOsAsGiven) {
  struct tc {
    std::optional<std::string> autorun;
    std::optional<std::string> payloadVar;
    const embeddedFS* fs;
    std::string wantAutorun;
    bool wantOffline;
  };
  const std::vector<tc> cases{
      {std::nullopt, std::nullopt, &noIconFS, "", false},
      {"", "", &noIconFS, "", false},
      {"offline", std::nullopt, &manifestFS, "offline", true},
      {"Online ", "/nowhere", &noIconFS, "Online ", true},
  };
  app a;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.autorun.value_or("(unset)"));
    envVar autorun("VELMORA_AUTORUN", c.autorun);
    envVar payload("VELMORA_PAYLOAD", c.payloadVar);
    const struct info i = info(a, *c.fs, bin + "/no-such-tool");
    EXPECT_EQ(i.Autorun, c.wantAutorun);
    EXPECT_EQ(i.Offline, c.wantOffline);
    EXPECT_EQ(i.OS, "mac");
    EXPECT_EQ(i.Lang, "lat");  // no answer from the system: the default
  }
}

// Catches a folder opened before it exists, or a path changed on its way.
TEST_F(WindowMode, OpenFolderOpensOnlyAnExistingProductFolder) {
  const std::string open = opener();
  openFolder(open);  // no product folder yet: nothing to open
  const std::string folder = home + "/Documents/Velmora";
  fs::create_directories(folder);
  openFolder(open);
  EXPECT_EQ(awaitLine(bin + "/opened"), folder + "\n");
}

// Catches a target that the opener would read as an option, or a URL altered
// on its way.
TEST_F(WindowMode, OpenTargetRefusesOptionsAndPassesTheRestUnchanged) {
  const std::string open = opener();
  openTarget("-a", open);
  openTarget("--args", open);
  const std::string url = "https://velmora.uz/?a=1&b=-x y";
  openTarget(url, open);
  EXPECT_EQ(awaitLine(bin + "/opened"), url + "\n");
}

/// A stand-in window that also notes the order of what window mode does.
class orderView : public testing::fakeView {
 public:
  strings steps;
  std::atomic<bool> stopped = false;
  app* jobs = nullptr;             // whose job must be over by Destroy
  bool jobOverAtDestroy = false;
  std::size_t endsAtDestroy = 0;  // "end" events the page was given

  error Bind(const std::string& name, rawBinding fn) override {
    steps.push_back("Bind " + name);
    return fakeView::Bind(name, std::move(fn));
  }
  void SetHtml(const std::string& html) override {
    steps.push_back("SetHtml");
    fakeView::SetHtml(html);
  }
  void Run() override {
    steps.push_back("Run");
    fakeView::Run();
  }
  void Terminate() override {
    steps.push_back("Terminate");
    fakeView::Terminate();
    stopped = true;
  }
  void Destroy() override {
    steps.push_back("Destroy");
    if (jobs != nullptr) {
      std::lock_guard lock(jobs->mu);
      jobOverAtDestroy = !jobs->busy;
    }
    fakeView::Destroy();
    endsAtDestroy = count(eventsOf(*this), R"({"ok":true,"type":"end"})");
  }
};

// Catches a function bound after the page is loaded (the page calls
// "velmoraInfo" from its first line), one bound under another name or out of
// order, or a window that is not destroyed after its loop.
TEST_F(WindowMode, BindsSevenFunctionsInOrderThenLoadsThePageAndRuns) {
  orderView v;
  app a;
  v.Dispatch([&v] { v.call("velmoraQuit", "[]"); });
  serve(a, v);
  EXPECT_FALSE(a.toWindow) << "events would still go to the destroyed window";
  EXPECT_EQ(v.steps, (strings{"Bind velmoraInfo", "Bind velmoraDetect", "Bind velmoraInstall",
                              "Bind velmoraUninstall", "Bind velmoraOpen", "Bind velmoraOpenFolder",
                              "Bind velmoraQuit", "SetHtml", "Run", "Terminate", "Destroy"}));
  EXPECT_EQ(v.html(), page());
  EXPECT_TRUE(v.destroyed());
}

/// The stand-in scripts of the job tests: each notes its selection and whether
/// it got the payload folder, waits for the gate file, then reports success.
class WindowModeJobs : public WindowMode {
 protected:
  void SetUp() override {
    WindowMode::SetUp();
    scripts = root + "/scripts";
    gate = root + "/gate";
    log = root + "/jobs.log";
    fs::create_directory(scripts);
    const std::string body = "printf '%s %s\\n' \"$0\" \"$VELMORA_ONLY ${VELMORA_SRC:-no-src}\" >>'" + log +
                             "'\n"
                             "i=0\n"
                             "while [ ! -e '" + gate + "' ] && [ $i -lt 6000 ]; do sleep 0.01; i=$((i+1)); done\n"
                             "echo @@done\n";
    writeFile(scripts + "/mac.sh", body);
    writeFile(scripts + "/mac-uninstall.sh", body);
    env.set("VELMORA_SCRIPTS", scripts);
    env.set("VELMORA_PAYLOAD", root + "/payload");
  }
  void open() { writeFile(gate, ""); }

  /// The lines the scripts noted, with the script folder's path cut off.
  strings ran() {
    strings out;
    std::istringstream in(readFile(log));
    for (std::string line; std::getline(in, line);) {
      const auto slash = line.find("/mac");
      out.push_back(slash == std::string::npos ? line : line.substr(slash + 1));
    }
    return out;
  }

  std::string scripts, gate, log;
};

// Catches a second job admitted beside a running one, a refusal that is not
// the plain "busy", a refusal that sticks after the job's end, or a job that
// is waited for inside the page call.
TEST_F(WindowModeJobs, SecondRequestWhileOneRunsIsBusyThenAcceptedAfterEnd) {
  testing::fakeView v;
  app a;
  testing::attach(a, v);
  bindPage(a, v);

  const reply first = v.call("velmoraInstall", R"(["offline",["word"]])");
  EXPECT_EQ(first.json, "null");
  EXPECT_FALSE(first.err);
  const reply second = v.call("velmoraInstall", R"(["offline",["word"]])");
  EXPECT_EQ(second.err, "busy");
  const reply removal = v.call("velmoraUninstall", R"([["word"]])");
  EXPECT_EQ(removal.err, "busy");

  open();
  a.wg.wait();
  v.runQueued();
  EXPECT_EQ(count(eventsOf(v), R"({"ok":true,"type":"end"})"), 1u);

  const reply again = v.call("velmoraUninstall", R"([["word","batch"]])");
  EXPECT_EQ(again.json, "null");
  EXPECT_FALSE(again.err);
  a.wg.wait();
  v.runQueued();
  EXPECT_EQ(count(eventsOf(v), R"({"ok":true,"type":"end"})"), 2u);
  EXPECT_EQ(ran(), (strings{"mac.sh word " + root + "/payload", "mac-uninstall.sh word,batch no-src"}));
}

// Catches a selection checked in the page call instead of in the job: the call
// resolves and the failure arrives as the job's "end" event.
TEST_F(WindowModeJobs, EmptySelectionResolvesNullAndTheJobEndsWithTheError) {
  testing::fakeView v;
  app a;
  testing::attach(a, v);
  bindPage(a, v);
  const reply r = v.call("velmoraInstall", R"(["offline",[]])");
  EXPECT_EQ(r.json, "null");
  EXPECT_FALSE(r.err);
  a.wg.wait();
  v.runQueued();
  EXPECT_EQ(eventsOf(v), (strings{R"({"error":"hech qaysi qism tanlanmagan","ok":false,"type":"end"})"}));
  EXPECT_TRUE(ran().empty());
}

// Catches page functions bound with the wrong parameters, so that a call of
// another shape starts a job (or the right shape is refused).
TEST_F(WindowModeJobs, CallsOfAnotherShapeAreRefusedAndStartNothing) {
  testing::fakeView v;
  app a;
  testing::attach(a, v);
  bindPage(a, v);
  const std::vector<std::pair<std::string, std::string>> cases{
      {"velmoraInstall", R"(["offline"])"},
      {"velmoraInstall", R"([["word"],"offline"])"},
      {"velmoraInstall", R"(["offline",["word"],1])"},
      {"velmoraUninstall", R"([])"},
      {"velmoraUninstall", R"(["word"])"},
      {"velmoraOpen", R"([])"},
      {"velmoraOpenFolder", R"(["x"])"},
      {"velmoraQuit", R"(["x"])"},
  };
  for (const auto& [name, args] : cases) {
    const reply r = v.call(name, args);
    EXPECT_TRUE(r.err) << name << " " << args;
  }
  a.wg.wait();
  EXPECT_EQ(v.dispatched(), 0u);
  EXPECT_TRUE(ran().empty());
}

// Catches a window destroyed while a job still runs (its later events would
// go to a destroyed window), a loop that waits for the job before stopping,
// and events kept for a window whose loop has ended (a long job would pile up
// its whole output in memory, to be shown nowhere).
TEST_F(WindowModeJobs, WindowGoesOnlyAfterTheRunningJobHasEndedKeepingNoneOfItsLaterEvents) {
  orderView v;
  app a;
  v.jobs = &a;
  reply started;
  v.Dispatch([&] {
    started = v.call("velmoraInstall", R"(["offline",["word"]])");
    v.call("velmoraQuit", "[]");
  });
  // The gate opens once the loop has stopped: the job outlives the window's loop.
  std::thread opener([&] {
    while (!v.stopped) std::this_thread::sleep_for(std::chrono::milliseconds(5));
    open();
  });
  serve(a, v);
  opener.join();
  EXPECT_FALSE(started.err);
  EXPECT_TRUE(v.jobOverAtDestroy);
  EXPECT_EQ(v.endsAtDestroy, 0u);
  EXPECT_EQ(v.steps.back(), "Destroy");
}

}  // namespace
}  // namespace velmora
