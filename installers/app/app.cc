#include "app.h"

#include <cstdlib>
#include <exception>
#include <system_error>
#include <unistd.h>
#include <utility>

#include "posix.h"
#include "signals.h"

namespace velmora {
namespace {

bool debugFromEnvironment() {
  const char* v = std::getenv("VELMORA_DEBUG");
  return v != nullptr && *v != '\0';
}

}  // namespace

const bool debug = debugFromEnvironment();
std::mutex outMu;

void waitGroup::add(int n) {
  std::lock_guard lock(m_);
  n_ += n;
  if (n_ == 0) zero_.notify_all();
}

void waitGroup::done() { add(-1); }

void waitGroup::wait() {
  std::unique_lock lock(m_);
  zero_.wait(lock, [this] { return n_ == 0; });
}

app::~app() {
  std::lock_guard lock(jobsMu_);
  for (auto& j : jobs_) j.t.join();
}

void app::reap() {
  std::lock_guard lock(jobsMu_);
  for (auto it = jobs_.begin(); it != jobs_.end();) {
    if (it->finished.load(std::memory_order_acquire)) {
      it->t.join();  // the thread has left wg: only its exit remains
      it = jobs_.erase(it);
    } else {
      ++it;
    }
  }
}

error app::start(std::function<error()> work) {
  reap();
  std::lock_guard lock(mu);
  if (busy) return "busy";
  busy = true;
  wg.add(1);
  std::lock_guard jobsLock(jobsMu_);
  job& j = jobs_.emplace_back();
  auto body = [this, &j, work = std::move(work)]() mutable {
    // Leaving wg is the thread's last act on every way out; after it the app
    // may be waited for and go away (its destructor joins this thread).
    struct leave {
      app* a;
      job* j;
      leave(app* owner, job* mine) : a(owner), j(mine) {}
      leave(const leave&) = delete;  // it must leave wg exactly once
      leave& operator=(const leave&) = delete;
      ~leave() {
        j->finished.store(true, std::memory_order_release);
        a->wg.done();
      }
    } last{this, &j};
    // A stop signal during the job is passed to its script; the job ends as
    // usual with its "end" event, and then the window closes.
    const stopGuard stops;
    error err;
    try {
      err = work();
    } catch (const std::exception& e) {
      // A job reports failure as a value; a stray exception must still end the
      // job with its "end" event rather than the whole program.
      err = std::string(e.what());
    } catch (...) {
      err = std::string("unknown exception");
    }
    work = nullptr;  // the job's captures go before completion is signalled
    {
      std::lock_guard busyLock(mu);
      busy = false;
    }
    event end{{"type", "end"}, {"ok", !err}};
    if (err) end.emplace("error", std::move(*err));
    emit(end);
    if (stopSignal() != 0 && closeWindow) closeWindow();
  };
  try {
    j.t = std::thread(std::move(body));
  } catch (const std::system_error& e) {
    jobs_.pop_back();
    wg.done();
    busy = false;
    return std::string("thread: ") + e.what();
  }
  return std::nullopt;
}

void app::emit(const event& e) {
  if (cli) {
    std::string line;
    encodeTo(line, e);
    line += '\n';
    std::lock_guard lock(outMu);
    // A closed or broken output costs the line (SIGPIPE is ignored).
    writeAll(STDOUT_FILENO, line);
    return;
  }
  std::string json;
  encodeTo(json, e);
  if (debug) writeAll(STDERR_FILENO, json + '\n');
  if (toWindow) toWindow(std::move(json));
}

}  // namespace velmora
