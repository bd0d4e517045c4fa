#pragma once
// Events on their way to the page in window mode. A job can print lines far
// faster than a page can show them, so the events wait here and are handed over
// in batches: one evaluation runs the page's velmoraEvent for each waiting
// event, in order, and the next batch goes only when the page has finished the
// last one. A burst thus costs the main loop a few evaluations, and an event
// is freed as soon as the page has had it.
#include <cstddef>
#include <deque>
#include <mutex>
#include <string>

#include "view.h"

namespace velmora {

class pageQueue {
 public:
  /// The most event text one evaluation carries (a single larger event still
  /// goes, alone): a batch takes the page a few milliseconds, so a click
  /// between two batches is answered in the next frame.
  static constexpr std::size_t batchBytes = std::size_t{64} * 1024;

  /// Queues the event's JSON text for w's page and makes sure a hand-over is on
  /// its way. Any thread; never waits for the page.
  void push(view& w, std::string eventJSON);

  /// The script of one batch: for each event in order,
  /// "window.velmoraEvent && velmoraEvent(<event>)", an exception in one call
  /// not keeping the page from the next. The events go as one JSON array text
  /// that the page parses; each sits on a line of its own in the script, its
  /// backslashes and quotation marks escaped.
  static std::string batchScript(const std::deque<std::string>& events);

  /// Once the window's loop has ended (the user closed the window), no page
  /// shows anything again: drops what waits, and every event pushed later, so
  /// that a job that outlives its window keeps none of its events. Any thread.
  void close();

  /// How many events wait for the page.
  std::size_t waiting();

 private:
  /// On the main thread: takes the next batch and has the page run it.
  void handOver(view& w);

  std::mutex mu_;
  std::deque<std::string> waiting_;  // guarded by mu_
  bool flowing_ = false;  // a hand-over is queued or a batch is in the page; guarded by mu_
  bool closed_ = false;   // guarded by mu_
};

}  // namespace velmora
