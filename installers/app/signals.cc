#include "signals.h"

#include <pthread.h>
#include <signal.h>
#include <time.h>

#include <atomic>
#include <cerrno>
#include <mutex>

namespace velmora {
namespace {

constexpr int stopping[] = {SIGINT, SIGTERM, SIGHUP};
constexpr int count = sizeof stopping / sizeof stopping[0];

// What the handler records and reads: lock-free atomics only, which a signal
// handler may touch.
std::atomic<int> firstCaught{0};  // the first signal caught
std::atomic<int> caught{0};       // how many were caught
std::atomic<pid_t> scriptGroup{0};
std::atomic<int> passed{0};         // 0 nothing sent yet, 1 the first signal, 2 SIGKILL
std::atomic<bool> forced{false};    // a late SIGINT asks for SIGKILL
std::atomic<long long> firstAt{0};  // monotonic nanoseconds of the first signal
std::atomic<int> taken{0};          // the signal that decided a job's result
static_assert(std::atomic<int>::is_always_lock_free && std::atomic<pid_t>::is_always_lock_free &&
              std::atomic<long long>::is_always_lock_free && std::atomic<bool>::is_always_lock_free);

// clock_gettime may be called from a signal handler.
long long nowNanos() {
  struct timespec ts{};
  ::clock_gettime(CLOCK_MONOTONIC, &ts);
  return static_cast<long long>(ts.tv_sec) * 1000000000LL + ts.tv_nsec;
}

// The guards and the dispositions they replaced.
std::mutex guardMu;
int guards = 0;
struct sigaction previous[count];
bool replaced[count];

// Sends the script's group what the signals caught so far ask for, once each:
// the first signal itself, then SIGKILL when forced. The handler and the
// runner may both get here at once; the exchange lets one of them send.
// Then, every time, SIGCONT, as service managers do: a script stopped by a
// debugger or kill -STOP would hold the signal pending, and the job and its
// lock with it, for ever. Continued, it takes the signal; and one stopped
// again during its rollback is continued by the next signal.
void passOn() {
  const pid_t group = scriptGroup.load();
  const int n = caught.load();
  if (group <= 0 || n == 0) return;
  const int want = forced.load() ? 2 : 1;
  int had = passed.load();
  while (had < want) {
    if (passed.compare_exchange_weak(had, want)) {
      ::kill(-group, want == 2 ? SIGKILL : firstCaught.load());
      break;
    }
  }
  ::kill(-group, SIGCONT);
}

extern "C" void onStopSignal(int sig) {
  const int savedErrno = errno;
  const long long now = nowNanos();
  long long never = 0;
  // The time before the signal, the signal before the count: a count seen
  // means a signal to read, and a signal seen a time to compare with.
  firstAt.compare_exchange_strong(never, now);
  int none = 0;
  firstCaught.compare_exchange_strong(none, sig);
  const bool repeat = caught.fetch_add(1) > 0;
  constexpr long long forceNanos = std::chrono::nanoseconds(forceAfter).count();
  if (repeat && sig == SIGINT && now - firstAt.load() >= forceNanos) forced.store(true);
  passOn();
  errno = savedErrno;
}

bool ignored(const struct sigaction& sa) {
  return (sa.sa_flags & SA_SIGINFO) == 0 && sa.sa_handler == SIG_IGN;
}

}  // namespace

void setSignalDispositions() {
  struct sigaction sa{};
  sigemptyset(&sa.sa_mask);
  sa.sa_handler = SIG_DFL;
  ::sigaction(SIGCHLD, &sa, nullptr);
  sa.sa_handler = SIG_IGN;
  ::sigaction(SIGPIPE, &sa, nullptr);
  ::sigaction(SIGXFSZ, &sa, nullptr);
  sigset_t stops;
  sigemptyset(&stops);
  for (int sig : stopping) sigaddset(&stops, sig);
  ::pthread_sigmask(SIG_UNBLOCK, &stops, nullptr);
}

stopGuard::stopGuard() {
  std::lock_guard lock(guardMu);
  if (guards++ > 0) return;
  scriptGroup.store(0);
  passed.store(0);
  forced.store(false);
  caught.store(0);
  firstCaught.store(0);
  firstAt.store(0);
  taken.store(0);
  struct sigaction sa{};
  sa.sa_handler = onStopSignal;
  sigemptyset(&sa.sa_mask);
  for (int sig : stopping) sigaddset(&sa.sa_mask, sig);
  // Restarted calls: the job's reads and waits go on; the script ends them.
  sa.sa_flags = SA_RESTART;
  for (int i = 0; i < count; ++i) {
    replaced[i] = false;
    if (::sigaction(stopping[i], nullptr, &previous[i]) != 0 || ignored(previous[i])) continue;
    replaced[i] = ::sigaction(stopping[i], &sa, nullptr) == 0;
  }
}

stopGuard::~stopGuard() {
  std::lock_guard lock(guardMu);
  if (--guards > 0) return;
  for (int i = 0; i < count; ++i) {
    if (replaced[i]) ::sigaction(stopping[i], &previous[i], nullptr);
  }
}

int stopSignal() { return caught.load() > 0 ? firstCaught.load() : 0; }

void watchScript(pid_t group) {
  scriptGroup.store(group);
  passOn();
}

int unwatchScript() {
  scriptGroup.store(0);
  return takeStop();
}

int takeStop() {
  const int sig = stopSignal();
  if (sig != 0) taken.store(sig);
  return sig;
}

int settleStop() {
  sigset_t stops;
  sigemptyset(&stops);
  for (int sig : stopping) sigaddset(&stops, sig);
  ::pthread_sigmask(SIG_BLOCK, &stops, nullptr);
  return taken.load();
}

void raiseDefault(int sig) {
  if (sig == 0) return;
  struct sigaction sa{};
  sa.sa_handler = SIG_DFL;
  sigemptyset(&sa.sa_mask);
  ::sigaction(sig, &sa, nullptr);
  sigset_t set;
  sigemptyset(&set);
  sigaddset(&set, sig);
  ::pthread_sigmask(SIG_UNBLOCK, &set, nullptr);
  ::raise(sig);
}

}  // namespace velmora
