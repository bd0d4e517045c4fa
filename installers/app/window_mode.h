#pragma once
// Window mode: the setup window with its page, for a start without arguments.

namespace velmora {

class app;
class pageQueue;
class view;

/// Opens the setup window, serves the page until the window is closed or the
/// page quits, waits for a running job and returns. Returns at once, having
/// written nothing, when no window can be made.
void windowMode();

/// Binds the page's seven functions to w, in order: "velmoraInfo",
/// "velmoraDetect", "velmoraInstall", "velmoraUninstall", "velmoraOpen",
/// "velmoraOpenFolder", "velmoraQuit" (this one stops w's loop).
void bindPage(app& a, view& w);

/// Has a's events go to w's page through q (velmoraEvent in batches evaluated
/// on w's main thread), and a stop signal's close to w (Terminate, through
/// Dispatch). w and q must outlive every job of a.
void attach(app& a, view& w, pageQueue& q);

/// Window mode on a window already made: attach, bindPage, the page, the
/// event loop; then, however it is left, the wait for a running job and
/// w.Destroy(), so no event of the job reaches a destroyed window.
void serve(app& a, view& w);

}  // namespace velmora
