// The setup window on WebKitGTK (GTK 3): one top-level window whose whole
// content is a web view. Built as a loadable module, so only window mode ever
// brings in the toolkit. Every call except Dispatch runs on the main thread.
#include <gtk/gtk.h>
#include <webkit2/webkit2.h>
#ifdef GDK_WINDOWING_X11
#include <gdk/gdkx.h>
#endif

#include <algorithm>
#include <atomic>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

#include "context_menu.h"
#include "display_probe.h"
#include "view.h"
#include "window_loader.h"

namespace velmora {
namespace {

/// The page's channel to the native side: window.webkit.messageHandlers.<name>.
constexpr const char* channel = "velmora";

/// Installs window._rpc once per page: the call counter (first call 1), the
/// pending promises by sequence number, the call that posts one message, and
/// the answer that settles a promise from the JSON text the native side sends.
constexpr const char* rpcScript = R"js(
if (!window._rpc) {
  window._rpc = {
    seq: 0,
    pending: {},
    call: function (name, args) {
      var rpc = window._rpc;
      var id = ++rpc.seq;
      var promise = new Promise(function (resolve, reject) {
        rpc.pending[id] = { resolve: resolve, reject: reject };
      });
      window.webkit.messageHandlers.velmora.postMessage(
        JSON.stringify({ id: id, name: name, args: JSON.stringify(args) }));
      return promise;
    },
    answer: function (id, ok, text) {
      var rpc = window._rpc;
      var waiting = rpc.pending[id];
      if (!waiting) return;
      delete rpc.pending[id];
      var value;
      try {
        value = JSON.parse(text);
      } catch (e) {
        waiting.reject(new Error("Failed to parse binding result as JSON"));
        return;
      }
      if (ok) waiting.resolve(value); else waiting.reject(value);
    }
  };
}
)js";

/// Text as a script string literal: JSON-encoded, ASCII only, so the page gets
/// exactly these bytes back whatever they hold.
std::string scriptString(const std::string& text) {
  return nlohmann::json(text).dump(-1, ' ', true, nlohmann::json::error_handler_t::replace);
}

/// The script that defines window[name] as a page function calling the binding.
std::string bindScript(const std::string& name) {
  const std::string literal = scriptString(name);
  return std::string(rpcScript) + "window[" + literal +
         "] = function () { return window._rpc.call(" + literal +
         ", Array.prototype.slice.call(arguments)); };\n";
}

struct gobjectUnref {
  void operator()(gpointer p) const { g_object_unref(p); }
};
template <typename T>
using gobjectPtr = std::unique_ptr<T, gobjectUnref>;

struct loopUnref {
  void operator()(GMainLoop* loop) const { g_main_loop_unref(loop); }
};

struct userScriptUnref {
  void operator()(WebKitUserScript* script) const { webkit_user_script_unref(script); }
};

/// One queued function. The destroy notify frees it whether or not it ran,
/// and counts it off the owning window's queue.
struct task {
  std::function<void()> fn;
  std::shared_ptr<std::atomic<long>> queued;
};

gboolean runTask(gpointer data) noexcept {
  static_cast<task*>(data)->fn();
  return G_SOURCE_REMOVE;
}

void dropTask(gpointer data) noexcept {
  auto* t = static_cast<task*>(data);
  t->queued->fetch_sub(1);
  delete t;  // NOLINT(cppcoreguidelines-owning-memory): GLib hands back the task it owned as a gpointer
}

/// Whether the X connection of this process has been lost (the server went,
/// or another client killed ours: xkill). Set on the main thread, inside Xlib.
bool xLost = false;

#ifdef GDK_WINDOWING_X11
/// The X ids of the windows made here, and GDK's handler of X errors.
std::vector<XID>& ourWindows() {
  static std::vector<XID> ids;
  return ids;
}
XErrorHandler gdkXError = nullptr;
/// A window of ours has been destroyed by another client and not yet released.
bool xWindowGone = false;

/// Whether id lies in the range of ids that the server gave this connection
/// for the resources it makes. Xlib's public display structure names the
/// range's base and mask private3 and private4 (its own headers call them
/// resource_base and resource_mask).
bool ownResource(Display* display, XID id) noexcept {
  const auto* d = reinterpret_cast<_XPrivDisplay>(display);  // NOLINT(cppcoreguidelines-pro-type-reinterpret-cast): Xlib's own view of its display
  return (id & ~d->private4) == d->private3;
}

/// Another client may destroy our window (xdotool windowclose, a desktop's
/// "force close"); the requests already on their way to it then fail, and so
/// do those on what was made from it (a pixmap, a picture), before the news of
/// its end has been read; GDK's answer to an error it did not expect is to end
/// the process. From the first error about a window of ours that no longer
/// exists (or the news of its end) until the window is released, X errors are
/// ignored; before and after, every error goes to GDK as before.
///
/// A window or drawable of this connection's own making that is invalid can
/// only be one that another client destroyed (a subwindow goes with its
/// toplevel): requests about it may fail before the toplevel's news is read,
/// or after a window destroyed elsewhere has been released. Those errors are
/// ignored too, one by one.
int onXError(Display* display, XErrorEvent* e) noexcept {
  const bool gone = e->error_code == BadWindow || e->error_code == BadDrawable;
  const auto& ids = ourWindows();
  if (gone && std::find(ids.begin(), ids.end(), e->resourceid) != ids.end()) xWindowGone = true;
  if (xWindowGone) return 0;
  if (gone && ownResource(display, e->resourceid)) return 0;
  return gdkXError != nullptr ? gdkXError(display, e) : 0;
}
#endif

/// Every window made and not yet destroyed; a lost X connection closes them.
class webkitView;
std::vector<webkitView*>& liveViews() {
  static std::vector<webkitView*> views;
  return views;
}

void closeAllLost();

#ifdef GDK_WINDOWING_X11
/// Xlib's answer to a lost connection is GDK's handler, which ends the process
/// at once (status 1, the job's script orphaned, its folders left). Here the
/// loss is noted and the windows are closed as if by the user: window mode
/// then waits for the job as after any close.
int onXConnectionLost(Display* /*display*/) noexcept { return 0; }

void onXConnectionExit(Display* /*display*/, void* /*unused*/) noexcept {
  // Returning leaves the display unusable: every later Xlib call on it
  // returns at once.
  if (xLost) return;
  xLost = true;
  closeAllLost();
}
#endif

/// GTK starts once per process; without a display it fails, and stays failed,
/// with the reason.
struct toolkitStart {
  bool ready = false;
  std::string why;
};

const toolkitStart& toolkit() {
  static const toolkitStart state = [] {
    toolkitStart out;
    // The toolkit must not change the process's C locale behind the program.
    gtk_disable_setlocale();
    // A Wayland server that is not there is not probed (see display_probe.h).
    if (!waylandThere()) gdk_set_allowed_backends("x11");
    if (gtk_init_check(nullptr, nullptr) != TRUE) {
      const std::string name = waylandThere() ? "WAYLAND_DISPLAY=" + envOr("WAYLAND_DISPLAY")
                                              : "DISPLAY=" + envOr("DISPLAY");
      out.why = "gtk_init_check: cannot open the display (" + name + ")";
      return out;
    }
#ifdef GDK_WINDOWING_X11
    GdkDisplay* display = gdk_display_get_default();
    if (GDK_IS_X11_DISPLAY(display)) {
      gdkXError = XSetErrorHandler(onXError);
      XSetIOErrorHandler(onXConnectionLost);
      XSetIOErrorExitHandler(gdk_x11_display_get_xdisplay(display), onXConnectionExit, nullptr);
    }
#endif
    out.ready = true;
    return out;
  }();
  return state;
}

/// An evaluation's continuation: done runs when the page has finished the
/// script, unless the window has been destroyed since.
struct evalDone {
  std::function<void()> done;
  std::shared_ptr<std::atomic<bool>> alive;
};

void onEvaluated(GObject* web, GAsyncResult* result, gpointer data) noexcept {
  std::unique_ptr<evalDone> d(static_cast<evalDone*>(data));
  // The script's value and errors are not looked at.
  if (JSCValue* value = webkit_web_view_evaluate_javascript_finish(WEBKIT_WEB_VIEW(web), result, nullptr)) {
    g_object_unref(value);
  }
  if (d->alive->load()) d->done();
}

class webkitView final : public view {
 public:
  /// The window, shown; null with the reason when the toolkit cannot start
  /// (no display).
  static webkitView* create(std::string& why) {
    if (!toolkit().ready) {
      why = toolkit().why;
      return nullptr;
    }
    if (xLost) {
      why = "the X connection is lost";
      return nullptr;
    }
    // The C factory's caller (the loader) takes ownership at once.
    return new webkitView();  // NOLINT(cppcoreguidelines-owning-memory)
  }

  ~webkitView() override { Destroy(); }

  /// The display is gone: the window is taken as closed, without a request to
  /// the dead connection; the event loop stops.
  void lost() {
    window_ = nullptr;  // its widgets stay unreleased: releasing them would talk to the display
    web_ = nullptr;
    if (g_main_loop_is_running(loop_.get())) g_main_loop_quit(loop_.get());
  }

  webkitView(const webkitView&) = delete;
  webkitView& operator=(const webkitView&) = delete;

  error Bind(const std::string& name, rawBinding fn) override {
    if (!fn) return "only functions can be bound";
    if (!bindings_.emplace(name, std::move(fn)).second) return std::nullopt;
    const std::string script = bindScript(name);
    if (content_) {
      std::unique_ptr<WebKitUserScript, userScriptUnref> user(webkit_user_script_new(
          script.c_str(), WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
          WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, nullptr, nullptr));
      webkit_user_content_manager_add_script(content_.get(), user.get());
    }
    Eval(script);  // the page that is loaded now gets it too
    return std::nullopt;
  }

  void Destroy() override {
    if (destroyed_.exchange(true)) return;
    alive_->store(false);  // late answers to evaluations find nobody
    auto& views = liveViews();
    views.erase(std::remove(views.begin(), views.end(), this), views.end());
    if (content_) {
      g_signal_handler_disconnect(content_.get(), messageHandler_);
      webkit_user_content_manager_unregister_script_message_handler(content_.get(), channel);
    }
    if (window_ != nullptr) gtk_widget_destroy(window_);  // onClosed clears the pointers
    // Run what is still queued; with the web view gone their evaluations do nothing.
    while (queued_->load() > 0) g_main_context_iteration(nullptr, TRUE);
    content_.reset();
#ifdef GDK_WINDOWING_X11
    // The last requests about a window destroyed elsewhere have their answers.
    if (xWindowGone && !xLost) {
      if (GdkDisplay* d = gdk_display_get_default()) gdk_display_sync(d);
      xWindowGone = false;
    }
#endif
  }

  void Dispatch(std::function<void()> fn) override {
    queued_->fetch_add(1);
    if (destroyed_.load()) {
      // Nothing runs the queue after Destroy; the function is dropped unrun.
      queued_->fetch_sub(1);
      return;
    }
    // Below the toolkit's redraw, so a burst of events cannot freeze the window.
    // GLib owns the task from here; dropTask frees it whether or not it ran.
    g_idle_add_full(G_PRIORITY_DEFAULT_IDLE, runTask,
                    new task{std::move(fn), queued_},  // NOLINT(cppcoreguidelines-owning-memory)
                    dropTask);
  }

  void Eval(const std::string& js) override {
    if (web_ == nullptr) return;
    webkit_web_view_evaluate_javascript(web_, js.data(), static_cast<gssize>(js.size()), nullptr,
                                        nullptr, nullptr, nullptr, nullptr);
  }

  void EvalThen(const std::string& js, std::function<void()> done) override {
    if (web_ == nullptr) {
      done();
      return;
    }
    // GLib owns the continuation until onEvaluated takes it back.
    webkit_web_view_evaluate_javascript(web_, js.data(), static_cast<gssize>(js.size()), nullptr, nullptr,
                                        nullptr, onEvaluated,
                                        new evalDone{std::move(done), alive_});  // NOLINT(cppcoreguidelines-owning-memory)
  }

  void Run() override {
    if (stopAsked_ || window_ == nullptr) {
      stopAsked_ = false;
      return;
    }
    g_main_loop_run(loop_.get());
    // A close inside the loop destroyed the window, but its removal is still
    // unsent; the caller may block next (waiting for a running job), so send it now.
    GdkDisplay* d = gdk_display_get_default();
    if (d != nullptr && !xLost) gdk_display_flush(d);
  }

  void SetHtml(const std::string& html) override {
    if (web_ == nullptr) return;
    loadAsked_ = true;
    webkit_web_view_load_html(web_, html.c_str(), nullptr);
  }

  void Terminate() override {
    if (g_main_loop_is_running(loop_.get())) {
      g_main_loop_quit(loop_.get());
    } else {
      stopAsked_ = true;  // a Run that has not started yet returns at once
    }
  }

 private:
  webkitView() : loop_(g_main_loop_new(nullptr, FALSE)) {
    content_.reset(webkit_user_content_manager_new());
    gobjectPtr<WebKitSettings> settings(webkit_settings_new());
    webkit_settings_set_enable_developer_extras(settings.get(), FALSE);
    // One page of text and a log: drawn without GPU layers, the web process
    // needs half the memory, and a flood of lines does not grow it by the
    // layers' textures.
    webkit_settings_set_hardware_acceleration_policy(settings.get(), WEBKIT_HARDWARE_ACCELERATION_POLICY_NEVER);

    window_ = gtk_window_new(GTK_WINDOW_TOPLEVEL);
    gtk_window_set_title(GTK_WINDOW(window_), "Velmora");
    gtk_window_set_default_size(GTK_WINDOW(window_), 600, 780);
    gtk_window_set_resizable(GTK_WINDOW(window_), TRUE);
    gtk_window_set_position(GTK_WINDOW(window_), GTK_WIN_POS_CENTER);

    // Nothing of a session is kept: no cache, storage or HSTS list below HOME.
    gobjectPtr<WebKitWebContext> context(webkit_web_context_new_ephemeral());

    // The window owns the web view; the web view holds its own references to
    // the context, the settings and the content manager.
    GtkWidget* web = GTK_WIDGET(g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", context.get(),
                                             "user-content-manager", content_.get(), "settings",
                                             settings.get(), nullptr));
    gtk_container_add(GTK_CONTAINER(window_), web);
    web_ = WEBKIT_WEB_VIEW(web);

    const std::string signal = std::string("script-message-received::") + channel;
    messageHandler_ = g_signal_connect(content_.get(), signal.c_str(), G_CALLBACK(onMessage), this);
    webkit_user_content_manager_register_script_message_handler(content_.get(), channel);
    g_signal_connect(web, "decide-policy", G_CALLBACK(onDecidePolicy), this);
    g_signal_connect(web, "context-menu", G_CALLBACK(onContextMenu), nullptr);
    g_signal_connect(web, "web-process-terminated", G_CALLBACK(onWebProcessGone), this);
    g_signal_connect(window_, "destroy", G_CALLBACK(onClosed), this);
    liveViews().push_back(this);
    gtk_widget_show_all(window_);
#ifdef GDK_WINDOWING_X11
    GdkWindow* native = gtk_widget_get_window(window_);
    if (native != nullptr && GDK_IS_X11_WINDOW(native)) {
      ourWindows().push_back(GDK_WINDOW_XID(native));
      gdk_window_add_filter(native, onXEvent, this);
    }
#endif
  }

#ifdef GDK_WINDOWING_X11
  /// The X window destroyed by another client: GDK would warn and GTK then
  /// trips over the dead window, so the event is taken here and the window is
  /// closed as if by the user (onClosed); the X errors of closing a window that
  /// is already gone are ignored.
  static GdkFilterReturn onXEvent(GdkXEvent* xevent, GdkEvent* /*event*/, gpointer self) noexcept {
    auto* v = static_cast<webkitView*>(self);
    const auto* x = static_cast<const XEvent*>(xevent);
    if (x->type != DestroyNotify || v->window_ == nullptr) return GDK_FILTER_CONTINUE;
    GdkWindow* native = gtk_widget_get_window(v->window_);
    if (native == nullptr || x->xdestroywindow.window != GDK_WINDOW_XID(native)) return GDK_FILTER_CONTINUE;
    xWindowGone = true;
    v->Dispatch([v] {
      if (v->window_ == nullptr) return;
      // Closing a window that is gone fails on the server; those errors, and
      // only those, are ignored.
      GdkDisplay* display = gtk_widget_get_display(v->window_);
      gdk_x11_display_error_trap_push(display);
      gtk_widget_destroy(v->window_);
      gdk_x11_display_error_trap_pop_ignored(display);
    });
    return GDK_FILTER_REMOVE;
  }
#endif

  /// The web process ended (a crash, the system's out-of-memory killer): the
  /// page is gone and the window would show its last picture for ever, so it
  /// is closed as if by the user.
  static void onWebProcessGone(WebKitWebView* /*web*/, WebKitWebProcessTerminationReason /*reason*/,
                               gpointer self) noexcept {
    auto* v = static_cast<webkitView*>(self);
    v->Dispatch([v] {
      if (v->window_ != nullptr) gtk_widget_destroy(v->window_);
    });
  }

  /// The window is gone: closed by the user (the default delete-event handler
  /// destroys it) or by Destroy. The event loop stops; the process goes on.
  static void onClosed(GtkWidget* /*window*/, gpointer self) noexcept {
    auto* v = static_cast<webkitView*>(self);
    v->window_ = nullptr;
    v->web_ = nullptr;
    if (g_main_loop_is_running(v->loop_.get())) g_main_loop_quit(v->loop_.get());
  }

  /// Keeps the window on the page given to SetHtml, loaded once: a navigation
  /// elsewhere (a stray link, a script) would hand the bound functions to that
  /// document, and a reload would leave the window blank, with no job shown.
  static gboolean onDecidePolicy(WebKitWebView* /*web*/, WebKitPolicyDecision* decision,
                                 WebKitPolicyDecisionType type, gpointer self) noexcept {
    if (type == WEBKIT_POLICY_DECISION_TYPE_RESPONSE) return FALSE;
    if (type == WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION) {
      auto* v = static_cast<webkitView*>(self);
      WebKitNavigationAction* action =
          webkit_navigation_policy_decision_get_navigation_action(WEBKIT_NAVIGATION_POLICY_DECISION(decision));
      const gchar* uri = webkit_uri_request_get_uri(webkit_navigation_action_get_request(action));
      const std::string target = uri != nullptr ? uri : "";
      const bool reload = webkit_navigation_action_get_navigation_type(action) == WEBKIT_NAVIGATION_TYPE_RELOAD;
      // The page has no base address, so its own address is about:blank; a
      // jump to an anchor stays in the document.
      if (!reload && target.rfind("about:blank#", 0) == 0) return FALSE;
      if (!reload && target == "about:blank" && v->loadAsked_) {
        v->loadAsked_ = false;  // this is the load SetHtml asked for
        return FALSE;
      }
    }
    // Other navigations, reloads and new windows.
    webkit_policy_decision_ignore(decision);
    return TRUE;
  }

  /// Only copying and selecting: nothing in the menu navigates or reloads.
  static gboolean onContextMenu(WebKitWebView* /*web*/, WebKitContextMenu* menu, GdkEvent* /*event*/,
                                WebKitHitTestResult* /*hit*/, gpointer /*unused*/) noexcept {
    keepTextActions(menu);
    return FALSE;
  }

  /// One page call: {"id": sequence number, "name": bound name, "args": JSON
  /// text of the argument array}. The binding runs now; its answer is queued.
  // noexcept on purpose: GLib's C frames cannot be unwound, so an exception out
  // of a binding ends the program rather than corrupting the loop.
  // NOLINTNEXTLINE(bugprone-exception-escape)
  static void onMessage(WebKitUserContentManager* /*content*/, WebKitJavascriptResult* result,
                        gpointer self) noexcept {
    auto* v = static_cast<webkitView*>(self);
    char* raw = jsc_value_to_string(webkit_javascript_result_get_js_value(result));
    if (raw == nullptr) return;
    const auto message = nlohmann::json::parse(raw, nullptr, false);
    g_free(raw);
    if (!message.is_object()) return;
    const auto id = message.find("id");
    const auto name = message.find("name");
    const auto args = message.find("args");
    if (id == message.end() || !id->is_number_unsigned() || name == message.end() ||
        !name->is_string() || args == message.end() || !args->is_string()) {
      return;
    }
    const auto bound = v->bindings_.find(name->get<std::string>());
    if (bound == v->bindings_.end()) return;  // unbound: the promise stays pending

    const reply answer = bound->second(args->get<std::string>());
    const bool ok = !answer.err.has_value();
    const std::string text = ok ? answer.json : nlohmann::json(*answer.err).dump(
                                                    -1, ' ', false, nlohmann::json::error_handler_t::replace);
    const std::string js = "window._rpc && window._rpc.answer(" +
                           std::to_string(id->get<std::uint64_t>()) + ", " +
                           (ok ? "true" : "false") + ", " + scriptString(text) + ");";
    v->Dispatch([v, js] { v->Eval(js); });
  }

  std::unique_ptr<GMainLoop, loopUnref> loop_;
  gobjectPtr<WebKitUserContentManager> content_;  // ours; the web view holds another reference
  GtkWidget* window_ = nullptr;                   // owned until destroyed (by Destroy or the user)
  WebKitWebView* web_ = nullptr;                  // the window's child; gone with it
  gulong messageHandler_ = 0;
  std::map<std::string, rawBinding> bindings_;
  std::shared_ptr<std::atomic<long>> queued_ = std::make_shared<std::atomic<long>>(0);
  std::atomic<bool> destroyed_{false};
  std::shared_ptr<std::atomic<bool>> alive_ = std::make_shared<std::atomic<bool>>(true);
  bool stopAsked_ = false;
  bool loadAsked_ = false;  // SetHtml's load has not reached the policy check yet
};

void closeAllLost() {
  for (webkitView* v : liveViews()) v->lost();
}

}  // namespace
}  // namespace velmora

extern "C" __attribute__((visibility("default"))) velmora::view* velmora_window_new(std::string& why) {
  static_assert(std::is_same_v<decltype(&velmora_window_new), velmora::windowFactory>);
  return velmora::webkitView::create(why);
}
