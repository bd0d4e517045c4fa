#pragma once
// A stand-in window for tests: it records what is dispatched, bound, loaded and
// evaluated, and runs the dispatched functions only when the test asks it to,
// on the test's own thread (the "main thread" of the test).
#include <condition_variable>
#include <deque>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "app.h"
#include "view.h"

namespace velmora::testing {

class fakeView : public view {
 public:
  /// Called at the start of every Dispatch, on the dispatching thread, with no
  /// lock held: a test can block a job thread there.
  std::function<void()> onDispatch;

  error Bind(const std::string& name, rawBinding fn) override {
    std::lock_guard lock(m_);
    bindings_.try_emplace(name, std::move(fn));  // the first binding stays
    return std::nullopt;
  }
  void Destroy() override {
    runQueued();
    std::lock_guard lock(m_);
    destroyed_ = true;
  }
  void Dispatch(std::function<void()> fn) override {
    if (onDispatch) onDispatch();
    std::lock_guard lock(m_);
    queue_.push_back(std::move(fn));
    ++dispatched_;
    changed_.notify_all();
  }
  void Eval(const std::string& js) override {
    std::lock_guard lock(m_);
    evals_.push_back(js);
  }
  /// What the engine's event callback hands over (see attach), in order.
  void Event(const std::string& json) {
    std::lock_guard lock(m_);
    handed_.push_back(json);
  }
  /// Runs queued functions until Terminate.
  void Run() override {
    for (;;) {
      std::function<void()> fn;
      {
        std::unique_lock lock(m_);
        changed_.wait(lock, [this] { return stop_ || !queue_.empty(); });
        if (stop_) return;
        fn = std::move(queue_.front());
        queue_.pop_front();
      }
      fn();
    }
  }
  void SetHtml(const std::string& html) override {
    std::lock_guard lock(m_);
    html_ = html;
  }
  void Terminate() override {
    std::lock_guard lock(m_);
    stop_ = true;
    changed_.notify_all();
  }

  /// Runs, in order, the functions queued so far (and any they queue); returns
  /// how many ran.
  std::size_t runQueued() {
    std::size_t ran = 0;
    for (;;) {
      std::function<void()> fn;
      {
        std::lock_guard lock(m_);
        if (queue_.empty()) return ran;
        fn = std::move(queue_.front());
        queue_.pop_front();
      }
      fn();
      ++ran;
    }
  }
  /// The scripts evaluated so far, in order.
  std::vector<std::string> evals() {
    std::lock_guard lock(m_);
    return evals_;
  }
  /// The JSON texts of the events handed to the page, in order: those handed
  /// over directly (attach), then those in the scripts that run velmoraEvent,
  /// which hold one event per line, in a string literal (see
  /// pageQueue::batchScript).
  std::vector<std::string> events() {
    std::vector<std::string> out;
    {
      std::lock_guard lock(m_);
      out = handed_;
    }
    for (const std::string& js : evals()) {
      if (js.find("velmoraEvent(") == std::string::npos) continue;
      std::size_t start = 0;
      for (std::size_t nl; start < js.size(); start = nl + 1) {
        nl = js.find('\n', start);
        if (nl == std::string::npos) nl = js.size();
        const std::string line = js.substr(start, nl - start);
        if (line.empty() || line.front() != '{') continue;
        std::string event;
        for (std::size_t i = 0; i < line.size(); ++i) {
          if (line[i] == '\\' && i + 1 < line.size()) ++i;  // the literal's escape
          else if (line[i] == '\\') break;                  // the line continuation
          event += line[i];
        }
        if (!event.empty() && event.back() == ',') event.pop_back();
        out.push_back(std::move(event));
      }
    }
    return out;
  }
  /// How many functions were dispatched in all.
  std::size_t dispatched() {
    std::lock_guard lock(m_);
    return dispatched_;
  }
  /// Calls the function bound under name as the page would; an unbound name
  /// gives an error reply.
  reply call(const std::string& name, const std::string& argsJSON) {
    rawBinding fn;
    {
      std::lock_guard lock(m_);
      auto it = bindings_.find(name);
      if (it == bindings_.end()) return {"null", "not bound: " + name};
      fn = it->second;
    }
    return fn(argsJSON);
  }
  std::string html() {
    std::lock_guard lock(m_);
    return html_;
  }
  bool destroyed() {
    std::lock_guard lock(m_);
    return destroyed_;
  }
  /// Terminate has been called.
  bool terminated() {
    std::lock_guard lock(m_);
    return stop_;
  }

 private:
  std::mutex m_;
  std::condition_variable changed_;
  std::deque<std::function<void()>> queue_;
  std::vector<std::string> evals_;
  std::vector<std::string> handed_;
  std::map<std::string, rawBinding> bindings_;
  std::string html_;
  std::size_t dispatched_ = 0;
  bool stop_ = false;
  bool destroyed_ = false;
};

/// Makes a a window-mode app whose events reach v the way they reach a window:
/// each through v's queue (Dispatch), so a test sees them after runQueued; a
/// stop signal's close becomes Terminate, also through the queue.
inline void attach(app& a, fakeView& v) {
  a.toWindow = [&v](std::string json) {
    v.Dispatch([&v, json = std::move(json)] { v.Event(json); });
  };
  a.closeWindow = [&v] { v.Dispatch([&v] { v.Terminate(); }); };
}

}  // namespace velmora::testing
