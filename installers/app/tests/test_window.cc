// The window layer under a real display server (the test runs inside xvfb-run).
// The page tells the test what it saw through a bound function "report"; a GLib
// time-out stops a loop that would otherwise hang.
#include <arpa/inet.h>
#include <elf.h>
#include <fcntl.h>
#include <gtk/gtk.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>
#include <webkit2/webkit2.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "binding.h"
#include "context_menu.h"
#include "module_file.h"
#include "page_queue.h"
#include "scratch.h"
#include "window_loader.h"

// Last: Xlib's macros (None, Bool, Status) would clash with GoogleTest's names.
#include <gdk/gdkx.h>
#undef None
#undef Bool
#undef Status

extern char** environ;

namespace velmora {
namespace {

/// A scratch HOME and TMPDIR for the whole run, with the XDG folders in them,
/// so the web engine's caches and the probe's files stay out of the home.
class scratchHome : public ::testing::Environment {
 public:
  void SetUp() override {
    env_.emplace();
    env_->set("XDG_RUNTIME_DIR", env_->tmp);
    for (const char* name : {"XDG_CACHE_HOME", "XDG_CONFIG_HOME", "XDG_DATA_HOME"}) {
      const std::string sub = env_->home + "/" + name;
      std::filesystem::create_directory(sub);
      env_->set(name, sub);
    }
  }
  void TearDown() override { env_.reset(); }

 private:
  std::optional<testkit::scratchEnv> env_;
};
const auto* const scratch = ::testing::AddGlobalTestEnvironment(new scratchHome);

/// A record whose JSON keys are not in alphabetical order.
struct record {
  std::string zeta;
  bool alpha = false;
};
void to_json(nlohmann::ordered_json& j, const record& r) {
  j = nlohmann::ordered_json{{"zeta", r.zeta}, {"alpha", r.alpha}};
}

std::string readFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream out;
  out << in.rdbuf();
  return out.str();
}

/// The test page with the scenario's script in place of its placeholder.
std::string page(const std::string& scenario) {
  std::string html = readFile(VELMORA_WINDOW_TEST_PAGE);
  const std::string mark = "/*SCENARIO*/";
  html.replace(html.find(mark), mark.size(), scenario);
  return html;
}

/// One window with "report" (collects texts from the page) and "done" (stops
/// the loop) bound, destroyed at the end of the test.
struct window {
  std::string why;
  std::unique_ptr<view> v = newView(why);
  std::vector<std::string> reports;
  bool timedOut = false;

  window() {
    if (!v) return;
    v->Bind("report", binding([this](std::string line) { reports.push_back(line); }));
    v->Bind("done", binding([this] { v->Terminate(); }));
  }
  ~window() {
    if (v) v->Destroy();
  }
  window(const window&) = delete;
  window& operator=(const window&) = delete;

  /// Runs the loop until the page calls done() or a minute has passed.
  void run() {
    const guint watchdog = g_timeout_add_seconds(60, onTimeout, this);
    v->Run();
    if (!timedOut) g_source_remove(watchdog);
    ASSERT_FALSE(timedOut) << "the loop did not stop; reports so far: " << reports.size();
  }

  static gboolean onTimeout(gpointer self) {
    auto* w = static_cast<window*>(self);
    w->timedOut = true;
    w->v->Terminate();
    return G_SOURCE_REMOVE;
  }
};

/// The window's top-level GTK window (the test process shares the toolkit).
GtkWindow* toplevel() {
  GList* all = gtk_window_list_toplevels();
  GtkWindow* found = nullptr;
  for (GList* l = all; l != nullptr; l = l->next) {
    auto* w = GTK_WINDOW(l->data);
    if (gtk_window_get_title(w) != nullptr && std::string(gtk_window_get_title(w)) == "Velmora") found = w;
  }
  g_list_free(all);
  return found;
}

/// The window's web view.
WebKitWebView* webView() {
  GtkWindow* top = toplevel();
  return top == nullptr ? nullptr : WEBKIT_WEB_VIEW(gtk_bin_get_child(GTK_BIN(top)));
}

/// The X id of the window's top-level window.
std::string windowXid() {
  return std::to_string(gdk_x11_window_get_xid(gtk_widget_get_window(GTK_WIDGET(toplevel()))));
}

/// Runs argv without waiting, for input that must reach the window while its
/// loop runs; the test's loop stops before reap() is called.
struct toolInBackground {
  pid_t pid = -1;
  explicit toolInBackground(std::vector<std::string> argv) {
    std::vector<char*> args;
    for (auto& a : argv) args.push_back(a.data());
    args.push_back(nullptr);
    if (posix_spawnp(&pid, args[0], nullptr, nullptr, args.data(), environ) != 0) pid = -1;
  }
  ~toolInBackground() {
    int status = 0;
    if (pid > 0) {
      while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
      }
    }
  }
  toolInBackground(const toolInBackground&) = delete;
  toolInBackground& operator=(const toolInBackground&) = delete;
};

std::vector<WebKitContextMenuAction> actionsOf(WebKitContextMenu* menu) {
  std::vector<WebKitContextMenuAction> actions;
  for (GList* l = webkit_context_menu_get_items(menu); l != nullptr; l = l->next) {
    actions.push_back(webkit_context_menu_item_get_stock_action(WEBKIT_CONTEXT_MENU_ITEM(l->data)));
  }
  return actions;
}

// Catches a window with the wrong title or size, a size hint, or developer tools.
TEST(Window, OpensTitledSizedWithoutDeveloperTools) {
  window w;
  ASSERT_TRUE(w.v);
  GtkWindow* top = toplevel();
  ASSERT_NE(top, nullptr);
  int width = 0, height = 0;
  gtk_window_get_default_size(top, &width, &height);
  EXPECT_EQ(width, 600);
  EXPECT_EQ(height, 780);
  EXPECT_TRUE(gtk_window_get_resizable(top));
  gtk_widget_get_size_request(GTK_WIDGET(top), &width, &height);
  EXPECT_EQ(width, -1);
  EXPECT_EQ(height, -1);
  GtkWindowPosition position = GTK_WIN_POS_NONE;
  g_object_get(top, "window-position", &position, nullptr);
  EXPECT_EQ(position, GTK_WIN_POS_CENTER);
  GtkWidget* web = gtk_bin_get_child(GTK_BIN(top));
  ASSERT_TRUE(WEBKIT_IS_WEB_VIEW(web));
  EXPECT_FALSE(webkit_settings_get_enable_developer_extras(webkit_web_view_get_settings(WEBKIT_WEB_VIEW(web))));
}

// Catches bindings that reach the page only after its inline script has started.
TEST(Window, InlineScriptCallsBoundFunctionFromItsFirstLine) {
  window w;
  ASSERT_TRUE(w.v);
  w.v->SetHtml(page("done();"));
  w.run();
  ASSERT_FALSE(w.reports.empty());
  EXPECT_EQ(w.reports.front(), "first line");
}

// Catches wrong answers: null, values in field order with markup intact,
// plain-string rejections, unparsable replies, and functions run despite bad
// arguments; also a second Bind replacing the first and an unbound call settling.
TEST(Window, PageCallsSettleAsTheNativeSideAnswers) {
  window w;
  ASSERT_TRUE(w.v);
  int installs = 0;
  int nothings = 0;
  EXPECT_FALSE(w.v->Bind("nothing", binding([&] { ++nothings; })));
  EXPECT_FALSE(w.v->Bind("value", binding([] { return record{"<b>Tom & Jerry</b>", true}; })));
  EXPECT_FALSE(w.v->Bind("value", binding([] { return std::string("second"); })));
  EXPECT_FALSE(w.v->Bind("busy", binding([]() -> error { return "busy"; })));
  EXPECT_FALSE(w.v->Bind("started", binding([]() -> error { return std::nullopt; })));
  EXPECT_FALSE(w.v->Bind("garbage", [](const std::string&) { return reply{"not json", std::nullopt}; }));
  EXPECT_FALSE(w.v->Bind("install", binding([&](std::string, std::vector<std::string>) -> error {
    ++installs;
    return std::nullopt;
  })));
  EXPECT_EQ(w.v->Bind("empty", rawBinding{}), "only functions can be bound");
  w.v->SetHtml(page(R"js(
    var ghostSettled = false;
    window._rpc.call("ghost", []).then(function () { ghostSettled = true; },
                                       function () { ghostSettled = true; });
    Promise.all([nothing(), value(), busy(), started(), garbage(),
                 install("online"), install(1, []), install("online", [2]),
                 install("online", ["word"])].map(outcome)).then(function (lines) {
      lines.forEach(function (line) { report(line); });
      // Answers arrive in call order, so an answer to the earlier ghost call
      // would have settled it by now.
      report("ghost settled " + ghostSettled);
      done();
    });
  )js"));
  w.run();
  const std::vector<std::string> want = {
      "first line",
      "resolve null",
      R"(resolve {"zeta":"<b>Tom & Jerry</b>","alpha":true})",
      "reject string busy",
      "resolve null",
      "error Failed to parse binding result as JSON",
      "reject string function arguments mismatch",
      "reject string [json.exception.type_error.302] type must be string, but is number",
      "reject string [json.exception.type_error.302] type must be string, but is number",
      "resolve null",
      "ghost settled false",
  };
  EXPECT_EQ(w.reports, want);
  EXPECT_EQ(installs, 1);
  EXPECT_EQ(nothings, 1);
}

// Catches a Bind that reaches only later page loads, not the page on show.
TEST(Window, BindReachesThePageAlreadyLoaded) {
  window w;
  ASSERT_TRUE(w.v);
  w.v->SetHtml(page("done();"));
  w.run();
  w.v->Bind("late", binding([](std::string s) { return "late " + s; }));
  w.v->Eval(R"js(finish([late("call")]);)js");
  w.run();
  ASSERT_EQ(w.reports.size(), 2u);
  EXPECT_EQ(w.reports[1], R"(resolve "late call")");
}

// Catches events lost, doubled or reordered on their way from a job's thread.
TEST(Window, ThousandDispatchesFromAWorkerArriveInOrder) {
  window w;
  ASSERT_TRUE(w.v);
  w.v->SetHtml(page(R"js(
    var seen = [];
    window.ev = function (n) {
      seen.push(n);
      if (seen.length < 1000) return;
      var inOrder = seen.every(function (v, i) { return v === i; });
      report("events " + seen.length + " in order " + inOrder);
      done();
    };
    done();
  )js"));
  w.run();
  std::vector<int> ran;
  std::thread job([&] {
    for (int i = 0; i < 1000; ++i) {
      w.v->Dispatch([&, i] {
        ran.push_back(i);
        w.v->Eval("ev(" + std::to_string(i) + ");");
      });
    }
  });
  w.run();
  job.join();
  ASSERT_EQ(ran.size(), 1000u);
  for (int i = 0; i < 1000; ++i) ASSERT_EQ(ran[i], i);
  ASSERT_EQ(w.reports.size(), 2u);
  EXPECT_EQ(w.reports[1], "events 1000 in order true");
}

// Catches a native side that evaluates once per event without bound, loses or
// reorders events, or stops at an event whose handler throws: a burst from a
// job's thread reaches velmoraEvent whole and in order.
TEST(Window, BurstOfEventsReachesThePageWholeAndInOrder) {
  constexpr int events = 20000;
  window w;
  ASSERT_TRUE(w.v);
  w.v->SetHtml(page(R"js(
    var next = 0, wrong = 0;
    window.velmoraEvent = function (e) {
      if (e.n !== next || e.text !== 'line "<' + e.n + '>" \\ \u2028') wrong++;
      next = e.n + 1;
      if (e.n === 7) throw new Error("a handler that fails");
      if (e.type === "end") { report("seen " + next + " out of order " + wrong); done(); }
    };
    done();
  )js"));
  w.run();
  pageQueue q;
  std::thread job([&] {
    for (int i = 0; i < events; ++i) {
      const std::string type = i + 1 == events ? "end" : "log";
      // Quotation marks, backslashes and escapes reach the page as they are.
      q.push(*w.v, R"({"n":)" + std::to_string(i) + R"(,"text":"line \"<)" + std::to_string(i) +
                       R"(>\" \\ \u2028","type":")" + type + R"("})");
    }
  });
  w.run();
  job.join();
  ASSERT_EQ(w.reports.size(), 2u);
  EXPECT_EQ(w.reports[1], "seen " + std::to_string(events) + " out of order 0");
}

// Catches a context menu that still offers Back, Forward, Stop, Reload, link
// or frame actions: only copying and selecting stay, with Select All added.
TEST(ContextMenu, KeepsOnlyCopyingAndSelecting) {
  window w;  // the toolkit must be up to make menu items
  ASSERT_TRUE(w.v);
  using actions = std::vector<WebKitContextMenuAction>;
  struct menuCase {
    const char* what;
    actions given;
    actions kept;
  };
  const menuCase cases[] = {
      {"page without selection",
       {WEBKIT_CONTEXT_MENU_ACTION_GO_BACK, WEBKIT_CONTEXT_MENU_ACTION_GO_FORWARD, WEBKIT_CONTEXT_MENU_ACTION_STOP,
        WEBKIT_CONTEXT_MENU_ACTION_RELOAD},
       {WEBKIT_CONTEXT_MENU_ACTION_SELECT_ALL}},
      {"selected text",
       {WEBKIT_CONTEXT_MENU_ACTION_COPY, WEBKIT_CONTEXT_MENU_ACTION_RELOAD, WEBKIT_CONTEXT_MENU_ACTION_OPEN_FRAME_IN_NEW_WINDOW},
       {WEBKIT_CONTEXT_MENU_ACTION_COPY, WEBKIT_CONTEXT_MENU_ACTION_SELECT_ALL}},
      {"link",
       {WEBKIT_CONTEXT_MENU_ACTION_OPEN_LINK, WEBKIT_CONTEXT_MENU_ACTION_OPEN_LINK_IN_NEW_WINDOW,
        WEBKIT_CONTEXT_MENU_ACTION_DOWNLOAD_LINK_TO_DISK, WEBKIT_CONTEXT_MENU_ACTION_COPY_LINK_TO_CLIPBOARD},
       {WEBKIT_CONTEXT_MENU_ACTION_SELECT_ALL}},
      {"editable field",
       {WEBKIT_CONTEXT_MENU_ACTION_SPELLING_GUESS, WEBKIT_CONTEXT_MENU_ACTION_CUT, WEBKIT_CONTEXT_MENU_ACTION_COPY,
        WEBKIT_CONTEXT_MENU_ACTION_PASTE, WEBKIT_CONTEXT_MENU_ACTION_DELETE, WEBKIT_CONTEXT_MENU_ACTION_SELECT_ALL,
        WEBKIT_CONTEXT_MENU_ACTION_INPUT_METHODS},
       {WEBKIT_CONTEXT_MENU_ACTION_CUT, WEBKIT_CONTEXT_MENU_ACTION_COPY, WEBKIT_CONTEXT_MENU_ACTION_PASTE,
        WEBKIT_CONTEXT_MENU_ACTION_DELETE, WEBKIT_CONTEXT_MENU_ACTION_SELECT_ALL}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    WebKitContextMenu* menu = webkit_context_menu_new();
    for (WebKitContextMenuAction a : c.given) {
      webkit_context_menu_append(menu, webkit_context_menu_item_new_from_stock_action(a));
      webkit_context_menu_append(menu, webkit_context_menu_item_new_separator());
    }
    keepTextActions(menu);
    EXPECT_EQ(actionsOf(menu), c.kept);
    g_object_unref(menu);
  }
}

// Catches a right click in the window that gets the web view's own menu
// (Back, Forward, Reload): the menu the window builds is looked at, then not
// shown.
TEST(ContextMenu, RightClickInTheWindowOffersNoNavigation) {
  window w;
  ASSERT_TRUE(w.v);
  w.v->SetHtml(page(R"js(
    document.body.style.margin = "0";
    var log = document.createElement("pre");
    log.style.height = "100vh";
    log.textContent = "line one\nline two\nline three";
    document.body.prepend(log);
    done();
  )js"));
  w.run();
  struct seen {
    window* w;
    std::vector<WebKitContextMenuAction> actions;
    bool shown = false;
  } menu{&w, {}};
  // Connected after the window's own handler, so it sees the menu as filtered.
  const gulong handler = g_signal_connect(
      webView(), "context-menu",
      G_CALLBACK(+[](WebKitWebView*, WebKitContextMenu* m, GdkEvent*, WebKitHitTestResult*, gpointer data) -> gboolean {
        auto* s = static_cast<seen*>(data);
        s->actions = actionsOf(m);
        s->shown = true;
        s->w->v->Terminate();
        return TRUE;  // not shown: a popup would hold the pointer
      }),
      &menu);
  {
    const toolInBackground click({"xdotool", "mousemove", "--window", windowXid(), "120", "200", "click", "3"});
    w.run();
  }
  g_signal_handler_disconnect(webView(), handler);
  ASSERT_TRUE(menu.shown);
  EXPECT_EQ(menu.actions, std::vector<WebKitContextMenuAction>{WEBKIT_CONTEXT_MENU_ACTION_SELECT_ALL});
}

// Catches a page that can be reloaded (left blank for good, with a running job
// shown nowhere) or sent to another document: by the web view, by a script, or
// by the keys browsers use.
TEST(Window, ReloadAttemptsLeaveThePageInPlace) {
  window w;
  ASSERT_TRUE(w.v);
  w.v->SetHtml(page("window.mark = 'kept'; done();"));
  w.run();
  WebKitWebView* web = webView();
  ASSERT_NE(web, nullptr);
  webkit_web_view_reload(web);
  webkit_web_view_reload_bypass_cache(web);
  w.v->Eval("location.reload();");
  w.v->Eval("location.href = 'about:blank';");
  w.v->Eval("location.replace('about:blank');");
  {
    const toolInBackground keys({"xdotool", "mousemove", "--window", windowXid(), "100", "100", "key", "F5",
                                 "ctrl+r", "ctrl+shift+r", "alt+Left"});
    // Time for any reload to have replaced the document; then the page is asked.
    g_timeout_add(1500, +[](gpointer data) -> gboolean {
      static_cast<window*>(data)->v->Eval("report('mark ' + window.mark + ' at ' + location.href); done();");
      return G_SOURCE_REMOVE;
    }, &w);
    w.run();
  }
  const std::vector<std::string> want = {"first line", "mark kept at about:blank"};
  EXPECT_EQ(w.reports, want);
  EXPECT_TRUE(webkit_web_view_get_uri(web) == nullptr || std::string(webkit_web_view_get_uri(web)) == "about:blank");
}

// Catches a window destroyed by another client (an X DestroyWindow, as
// "xdotool windowclose" sends) that ends the program through an X error or
// writes warnings: it ends Run like a close, quietly.
TEST(Window, DestroyedByAnotherClientEndsRunQuietly) {
  window w;
  ASSERT_TRUE(w.v);
  w.v->SetHtml(page("done();"));
  w.run();
  testing::internal::CaptureStderr();
  {
    const toolInBackground close({"xdotool", "windowclose", windowXid()});
    w.run();
  }
  EXPECT_EQ(toplevel(), nullptr);
  int ran = 0;
  w.v->Dispatch([&] {
    ++ran;
    w.v->Eval("report('after close');");
  });
  w.v->Destroy();
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
  EXPECT_EQ(ran, 1);
  EXPECT_EQ(w.reports.size(), 1u);
}

// Catches a loop that ignores Terminate.
TEST(Window, RunReturnsAfterTerminate) {
  window w;
  ASSERT_TRUE(w.v);
  w.v->Dispatch([&] { w.v->Terminate(); });
  w.run();
}

// Catches queued functions dropped (or run against a freed page) by Destroy.
TEST(Window, DestroyRunsQueuedEvaluationsWithoutAPage) {
  window w;
  ASSERT_TRUE(w.v);
  w.v->SetHtml(page("done();"));
  w.run();
  int ran = 0;
  for (int i = 0; i < 100; ++i) {
    w.v->Dispatch([&] {
      ++ran;
      w.v->Eval("report('late event');");
    });
  }
  w.v->Destroy();
  EXPECT_EQ(ran, 100);
  EXPECT_EQ(w.reports.size(), 1u);
  w.v.reset();  // the destructor after Destroy does nothing more
}

// Catches a closed window that keeps Run waiting, or a Destroy that then crashes.
TEST(Window, ClosingTheWindowEndsRunAndDestroyStillWorks) {
  window w;
  ASSERT_TRUE(w.v);
  w.v->SetHtml(page("done();"));
  w.run();
  w.v->Dispatch([] { gtk_window_close(toplevel()); });
  w.run();
  EXPECT_EQ(toplevel(), nullptr);
  int ran = 0;
  w.v->Dispatch([&] {
    ++ran;
    w.v->Eval("report('after close');");
  });
  w.v->Run();  // the window is gone: returns at once
  w.v->Destroy();
  EXPECT_EQ(ran, 1);
  EXPECT_EQ(w.reports.size(), 1u);
}

/// Serves one fixed HTML page on 127.0.0.1 (a free port) until destroyed, and
/// counts the requests it answered.
class pageServer {
 public:
  explicit pageServer(std::string body) : body_(std::move(body)) {
    fd_ = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t len = sizeof addr;
    if (fd_ < 0 || bind(fd_, reinterpret_cast<sockaddr*>(&addr), len) != 0 || listen(fd_, 8) != 0 ||
        getsockname(fd_, reinterpret_cast<sockaddr*>(&addr), &len) != 0) {
      return;
    }
    port_ = ntohs(addr.sin_port);
    thread_ = std::thread([this] { serve(); });
  }
  ~pageServer() {
    if (fd_ >= 0) shutdown(fd_, SHUT_RDWR);  // wakes the accept below
    if (thread_.joinable()) thread_.join();
    if (fd_ >= 0) close(fd_);
  }
  pageServer(const pageServer&) = delete;
  pageServer& operator=(const pageServer&) = delete;

  std::string url() const { return "http://127.0.0.1:" + std::to_string(port_) + "/"; }
  int requests() const { return requests_.load(); }

 private:
  void serve() {
    for (int served = 0; served < 16; ++served) {
      const int c = accept4(fd_, nullptr, nullptr, SOCK_CLOEXEC);
      if (c < 0) {
        if (errno == EINTR) continue;
        return;
      }
      char buf[4096];
      (void)!read(c, buf, sizeof buf);
      ++requests_;
      const std::string response =
          "HTTP/1.0 200 OK\r\nContent-Type: text/html\r\nContent-Length: " +
          std::to_string(body_.size()) + "\r\nConnection: close\r\n\r\n" + body_;
      (void)!write(c, response.data(), response.size());
      close(c);
    }
  }

  std::string body_;
  int fd_ = -1;
  int port_ = 0;
  std::atomic<int> requests_{0};
  std::thread thread_;
};

// Catches a window that follows a link or script away from its page: the new
// document would get the bound functions.
TEST(Window, PageCannotNavigateAwayWithTheBindings) {
  pageServer server("<script>report('navigated ' + location.href); done();</script>");
  window w;
  ASSERT_TRUE(w.v);
  w.v->SetHtml(page(R"js(
    setTimeout(function () { report("still " + location.href); done(); }, 1500);
    location.href = )js" + nlohmann::json(server.url()).dump() + ";"));
  w.run();
  const std::vector<std::string> want = {"first line", "still about:blank"};
  EXPECT_EQ(w.reports, want);
  EXPECT_EQ(server.requests(), 0);
}

struct probeResult {
  int status = -1;
  std::string output;  // standard output and standard error together
};

/// Runs window_probe with env as its whole environment.
probeResult runProbe(std::vector<std::string> env) {
  probeResult result;
  int fds[2];
  if (pipe2(fds, O_CLOEXEC) != 0) return result;
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, fds[1], 1);
  posix_spawn_file_actions_adddup2(&actions, fds[1], 2);
  std::vector<char*> envp;
  for (auto& e : env) envp.push_back(e.data());
  envp.push_back(nullptr);
  std::string probe = VELMORA_WINDOW_PROBE;
  char* argv[] = {probe.data(), nullptr};
  pid_t pid = 0;
  const int rc = posix_spawn(&pid, probe.c_str(), &actions, nullptr, argv, envp.data());
  posix_spawn_file_actions_destroy(&actions);
  close(fds[1]);
  if (rc == 0) {
    char buf[4096];
    for (;;) {
      const ssize_t n = read(fds[0], buf, sizeof buf);
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) break;
      result.output.append(buf, static_cast<std::size_t>(n));
    }
    int status = 0;
    while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    if (WIFEXITED(status)) result.status = WEXITSTATUS(status);
  }
  close(fds[0]);
  return result;
}

// Catches a window layer that fails loudly, crashes, or writes below HOME (the
// toolkit's cache and runtime folders) when there is no display.
TEST(WindowLoader, NoDisplayGivesNoneAndWritesNothing) {
  const std::string home = std::string(std::getenv("TMPDIR")) + "/no-display-home";
  std::vector<std::string> base;
  for (char** e = environ; *e != nullptr; ++e) {
    const std::string entry = *e;
    // Nothing tells the toolkit where its folders are but HOME.
    if (entry.rfind("DISPLAY=", 0) == 0 || entry.rfind("WAYLAND_DISPLAY=", 0) == 0 ||
        entry.rfind("XDG_", 0) == 0 || entry.rfind("HOME=", 0) == 0) {
      continue;
    }
    base.push_back(entry);
  }
  base.push_back("HOME=" + home);
  const std::vector<std::vector<std::string>> extras = {
      {},                   // no display at all
      {"DISPLAY="},         // named empty
      {"DISPLAY=:4242"},    // a display that nobody serves
  };
  for (const auto& extra : extras) {
    SCOPED_TRACE(extra.empty() ? "unset" : extra.front());
    std::filesystem::remove_all(home);
    std::filesystem::create_directory(home);
    auto env = base;
    env.insert(env.end(), extra.begin(), extra.end());
    const probeResult r = runProbe(env);
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.output, "");
    EXPECT_TRUE(std::filesystem::is_empty(home));
  }
}

// Catches a probe that could not make a window even with a display (so the
// test above would pass for the wrong reason).
TEST(WindowLoader, ProbeMakesAWindowWithADisplay) {
  std::vector<std::string> env;
  for (char** e = environ; *e != nullptr; ++e) env.emplace_back(*e);
  EXPECT_EQ(runProbe(env).status, 3);
}

// Catches a loader that prints the dynamic loader's complaint or crashes when
// the module is missing or is not a module, or that keeps quiet about why.
TEST(WindowLoader, MissingOrBrokenModuleGivesNoneWithItsReasonAndWritesNothing) {
  const std::string notAModule = std::string(std::getenv("TMPDIR")) + "/not-a-module.so";
  std::ofstream(notAModule) << "not a shared object\n";
  const struct {
    std::string path, why;
  } cases[] = {
      {"/nonexistent/libvelmora-window.so", "open /nonexistent/libvelmora-window.so: No such file or directory"},
      {notAModule, notAModule + ": header: neither ELF nor a 64-bit Mach-O of this byte order"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.path);
    testing::internal::CaptureStderr();
    testing::internal::CaptureStdout();
    std::string why;
    EXPECT_EQ(newViewFrom(c.path, why), nullptr);
    EXPECT_EQ(why, c.why);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
  }
}

/// A copy of the built module, cut to size bytes; returns the copy's path.
std::string moduleCopy(const std::string& name, std::size_t size) {
  std::string bytes = readFile(windowModulePath());
  bytes.resize(std::min(size, bytes.size()));
  const std::string path = std::string(std::getenv("TMPDIR")) + "/" + name;
  std::ofstream(path, std::ios::binary) << bytes;
  return path;
}

bool fileFits(const std::string& path) {
  const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
  if (fd < 0) return false;
  const bool ok = !moduleFileDamage(fd);
  close(fd);
  return ok;
}

// Catches a loader that maps a module cut short (the dynamic loader then dies
// of SIGBUS) or waits on a FIFO in its place, instead of taking it as no
// window; and one that refuses the module once it is stripped.
TEST(WindowLoader, ModuleCutShortOrNotAFileIsNeverLoaded) {
  // Where the built module's segments end: what lies beyond (symbols, debug
  // data) may go, as strip takes it.
  const std::string built = readFile(windowModulePath());
  Elf64_Ehdr eh{};
  ASSERT_GE(built.size(), sizeof eh);
  std::memcpy(&eh, built.data(), sizeof eh);
  std::size_t end = 0;
  std::vector<std::size_t> loads;
  for (unsigned i = 0; i < eh.e_phnum; ++i) {
    Elf64_Phdr ph{};
    std::memcpy(&ph, built.data() + eh.e_phoff + i * sizeof ph, sizeof ph);
    end = std::max<std::size_t>(end, ph.p_offset + ph.p_filesz);
    if (ph.p_type == PT_LOAD) loads.push_back(ph.p_offset);
  }
  ASSERT_GT(end, 64u);
  EXPECT_TRUE(fileFits(windowModulePath()));
  const std::string dir = std::getenv("TMPDIR");
  const std::string stripped = dir + "/stripped.so";
  ASSERT_EQ(std::system(("strip --strip-all -o '" + stripped + "' '" + windowModulePath() + "'").c_str()), 0);
  EXPECT_TRUE(fileFits(stripped));

  // A copy of the right size whose tail is zeros, as an interrupted copy into a
  // file made at full size leaves it, from each loaded segment but the first on.
  ASSERT_GE(loads.size(), 2u);
  for (std::size_t i = 1; i < loads.size(); ++i) {
    SCOPED_TRACE("zeros from segment start " + std::to_string(loads[i]));
    const std::string tail = dir + "/tail.so";
    std::string bytes = built;
    std::fill(bytes.begin() + static_cast<std::ptrdiff_t>(loads[i]), bytes.end(), '\0');
    std::ofstream(tail, std::ios::binary | std::ios::trunc) << bytes;
    EXPECT_FALSE(fileFits(tail));
  }

  const std::string fifo = dir + "/fifo.so";
  unlink(fifo.c_str());
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  const std::string folder = dir + "/folder.so";
  std::filesystem::create_directories(folder);
  struct damage {
    const char* what;
    std::string path;
    std::string reason;  // what follows the module's path in why
  };
  const damage cases[] = {
      {"cut to half its segments", moduleCopy("half.so", end / 2), "segment "},
      {"the last segment's last byte missing", moduleCopy("short.so", end - 1), "segment "},
      {"header only", moduleCopy("header.so", 64), "program headers: "},
      {"empty", moduleCopy("empty.so", 0), "header: ends at 4, past the end (0)"},
      {"a FIFO", fifo, "not a regular file"},
      {"a folder", folder, "not a regular file"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_FALSE(fileFits(c.path));
    testing::internal::CaptureStderr();
    testing::internal::CaptureStdout();
    std::string why;
    EXPECT_EQ(newViewFrom(c.path, why), nullptr);
    EXPECT_EQ(why.rfind(c.path + ": " + c.reason, 0), 0u) << why;
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
  }
}

// Catches a module looked for anywhere but beside the running executable.
TEST(WindowLoader, ModuleSitsBesideTheExecutable) {
  const auto exe = std::filesystem::read_symlink("/proc/self/exe");
  EXPECT_EQ(std::filesystem::path(windowModulePath()).parent_path(), exe.parent_path());
  EXPECT_TRUE(std::filesystem::exists(windowModulePath()));
}

}  // namespace
}  // namespace velmora
