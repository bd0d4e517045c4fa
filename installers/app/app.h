#pragma once
// The application object: where events go, and one install or uninstall job at
// a time on a thread of its own.
#include <atomic>
#include <condition_variable>
#include <functional>
#include <list>
#include <mutex>
#include <string>
#include <thread>

#include "error.h"
#include "events.h"

namespace velmora {

/// True when VELMORA_DEBUG held a non-empty value at program start ("0" too).
/// Read once before main runs; never changes. Only window-mode emit uses it.
extern const bool debug;

/// Held while one command-line event line is written to standard output.
extern std::mutex outMu;

/// A counter of running jobs with a wait until it is zero.
class waitGroup {
 public:
  /// Adds n (may be negative; the counter must not drop below zero).
  void add(int n);
  /// Subtracts one; wakes the waiters when the counter reaches zero.
  void done();
  /// Returns once the counter is zero (at once when it is).
  void wait();

 private:
  std::mutex m_;
  std::condition_variable zero_;
  int n_ = 0;
};

/// The engine's object with state; one per process, and the sink of its events.
/// The engine's other operations are free functions: doInstall, doUninstall,
/// info, install and uninstall take it as their first argument; runScript and
/// script take it as the eventSink they report to.
class app final : public eventSink {
 public:
  /// Window mode: takes each event's JSON text, on the emitting thread, and
  /// must not wait for the window. Set by the window front end before any job
  /// starts; empty in command-line mode and when there is no window.
  std::function<void(std::string eventJSON)> toWindow;
  /// Window mode: called on a job's thread once a job stopped by a signal has
  /// emitted its "end", to have the window closed. Set with toWindow.
  std::function<void()> closeWindow;
  /// Command-line mode: events are lines on standard output.
  bool cli = false;
  /// Guards busy only; never held while a job runs or an event is emitted.
  std::mutex mu;
  /// A job has been admitted and has not yet finished its work.
  bool busy = false;
  /// Counts job threads until each has handed over its "end" event.
  waitGroup wg;

  app() = default;
  explicit app(bool commandLine) : cli(commandLine) {}
  app(const app&) = delete;
  app& operator=(const app&) = delete;
  /// Joins every job thread, waiting for the running job to end.
  ~app();

  /// Runs job on a new thread and returns at once: "busy" while another job is
  /// still busy. The thread then clears busy, emits the "end" event ("ok", and
  /// "error" with the job's message on failure) and, last, leaves wg. The job
  /// and its "end" run under a stopGuard (signals.h); when a stop signal came,
  /// the window is then asked to close (closeWindow).
  error start(std::function<error()> job);

  /// Encodes e and delivers it: on the command line one line on standard output
  /// under outMu; in window mode a copy on standard error when debug is set, then
  /// the JSON text handed to toWindow. Never waits for the page; write failures
  /// are ignored.
  void emit(const event& e) override;

 private:
  // A job thread and whether it has left wg (then joining it waits for nothing
  // but the thread's exit). The app owns the threads: start joins the finished
  // ones, the destructor all; none is ever detached.
  struct job {
    std::thread t;
    std::atomic<bool> finished = false;
  };
  std::mutex jobsMu_;  // guards jobs_; taken without mu held
  std::list<job> jobs_;
  void reap();
};

}  // namespace velmora
