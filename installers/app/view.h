#pragma once
// The setup window as the engine and the front end see it. The real window lives
// in a module of its own that is loaded only in window mode; tests use stand-ins.
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>

#include "error.h"

namespace velmora {

/// What a bound native function answers to one page call: the JSON text that
/// resolves the page's promise, or an error message that rejects it.
struct reply {
  std::string json = "null";
  error err;
};

/// A bound function as the window sees it: it takes the JSON text of the call's
/// argument array and answers. Typed functions are adapted to this by binding.h.
using rawBinding = std::function<reply(const std::string& argsJSON)>;

/// One native window whose whole content is a web page. Every operation except
/// Dispatch runs on the main thread.
class view {
 public:
  virtual ~view() = default;
  /// Makes the page function window[name] call fn. A second Bind of a name keeps
  /// the first function and reports nothing.
  virtual error Bind(const std::string& name, rawBinding fn) = 0;
  /// Runs what is still queued (evaluations then find no page) and releases the window.
  virtual void Destroy() = 0;
  /// Queues fn to run once on the main thread after everything queued before it.
  /// Callable from any thread; never waits.
  virtual void Dispatch(std::function<void()> fn) = 0;
  /// Has the page run the script; its value and errors are ignored.
  virtual void Eval(const std::string& js) = 0;
  /// Eval, then done on the main thread once the page has finished running the
  /// script, or at once when there is no page. Lets a caller hand the page work
  /// no faster than it gets through it. done is always called, exactly once.
  virtual void EvalThen(const std::string& js, std::function<void()> done) {
    Eval(js);
    const std::function<void()> then = std::move(done);
    then();
  }
  /// Runs the event loop until Terminate or until the user closes the window.
  virtual void Run() = 0;
  /// Loads the text as the page, with no base address.
  virtual void SetHtml(const std::string& html) = 0;
  /// Stops the event loop; Run then returns.
  virtual void Terminate() = 0;
};

}  // namespace velmora
