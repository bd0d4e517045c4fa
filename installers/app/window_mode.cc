#include "window_mode.h"

#include <string>
#include <vector>

#include "app.h"
#include "binding.h"
#include "catalogue.h"
#include "info.h"
#include "view.h"
#include "window_loader.h"

namespace velmora {
namespace {

/// Destroys the window on every way out of serve, once no job runs: a running
/// job hands its events to the window until its "end", so the window may go
/// only after the job has.
class windowCloser {
 public:
  windowCloser(app& a, view& w) : a_(a), w_(w) {}
  windowCloser(const windowCloser&) = delete;
  windowCloser& operator=(const windowCloser&) = delete;
  ~windowCloser() {
    a_.wg.wait();
    w_.Destroy();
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

void serve(app& a, view& w) {
  a.w = &w;
  const windowCloser closer(a, w);
  bindPage(a, w);
  w.SetHtml(page());
  w.Run();
}

void windowMode() {
  app a;
  std::unique_ptr<view> w = newView();
  if (!w) return;
  serve(a, *w);
}

}  // namespace velmora
