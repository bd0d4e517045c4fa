#include "window_mode.h"

#include <unistd.h>

#include <string>
#include <vector>

#include "app.h"
#include "binding.h"
#include "catalogue.h"
#include "info.h"
#include "page_queue.h"
#include "view.h"
#include "window_loader.h"

namespace velmora {
namespace {

/// Destroys the window on every way out of serve, once no job runs: a running
/// job hands its events to the window until its "end", so the window (and the
/// queue of events on their way to it) may go only after the job has.
class windowCloser {
 public:
  windowCloser(app& a, view& w) : a_(a), w_(w) {}
  windowCloser(const windowCloser&) = delete;
  windowCloser& operator=(const windowCloser&) = delete;
  ~windowCloser() {
    a_.wg.wait();
    w_.Destroy();
    a_.toWindow = nullptr;
    a_.closeWindow = nullptr;
  }

 private:
  app& a_;
  view& w_;
};

}  // namespace

void bindPage(app& a, view& w) {
  // Bind refuses only what is not a function; these seven are, so its result
  // tells nothing.
  w.Bind("velmoraInfo", binding([&a] { return info(a); }));
  w.Bind("velmoraDetect", binding([] { return toJSON(detect()); }));
  w.Bind("velmoraInstall",
         binding([&a](const std::string& mode, const std::vector<std::string>& ids) -> error {
           return install(a, mode, ids);
         }));
  w.Bind("velmoraUninstall",
         binding([&a](const std::vector<std::string>& ids) -> error {
           return uninstall(a, ids);
         }));
  w.Bind("velmoraOpen", binding([](const std::string& target) { openTarget(target); }));
  w.Bind("velmoraOpenFolder", binding([] { openFolder(); }));
  w.Bind("velmoraQuit", binding([&w] { w.Terminate(); }));
}

void attach(app& a, view& w, pageQueue& q) {
  a.toWindow = [&w, &q](std::string eventJSON) { q.push(w, std::move(eventJSON)); };
  a.closeWindow = [&w] { w.Dispatch([&w] { w.Terminate(); }); };
}

void serve(app& a, view& w) {
  pageQueue toPage;  // the events the page has not had yet; outlives every job
  attach(a, w, toPage);
  const windowCloser closer(a, w);
  bindPage(a, w);
  w.SetHtml(page());
  w.Run();
  // The window is gone (or going): the events of a job still running are
  // shown nowhere, so they are not kept either.
  toPage.close();
}

void windowMode() {
  app a;
  std::string why;
  std::unique_ptr<view> w = newView(why);
  if (!w) {
    // No window is no failure of the program, so only debugging says why.
    if (debug && !why.empty()) {
      const std::string line = "velmora-setup: no window: " + why + "\n";
      [[maybe_unused]] const ssize_t n = ::write(STDERR_FILENO, line.data(), line.size());
    }
    return;
  }
  serve(a, *w);
}

}  // namespace velmora
