#include "platform/win/Termination.h"

#include <pthread.h>
#include <signal.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <condition_variable>
#include <cstdlib>
#include <mutex>
#include <thread>
#include <vector>

#include "platform/win/Lock.h"

namespace plat {
namespace {
// The thread that waits for the signals, once it runs.
std::atomic<bool> g_waiting{false};
pthread_t g_waiter;
std::atomic<bool> g_displayGone{false};  // the next SIGHUP to the waiter is the display's end
std::atomic<EndCause> g_cause{EndCause::kNone};
std::atomic<int> g_signal{0};

plat::Lock& StepsLock() {
  static auto* m = new plat::Lock;
  return *m;
}
// Never freed: a forced end may come while the process's statics are being destroyed.
std::vector<std::function<void()>>& Steps() {
  static auto* steps = new std::vector<std::function<void()>>;
  return *steps;
}

// Runs the last steps on a thread of their own, waits for them within the bound and
// ends the process. Real time throughout: the program's clock may be held or scaled.
[[noreturn]] void ForcedEnd() {
  std::vector<std::function<void()>> steps;
  {
    std::lock_guard g(StepsLock());
    steps = Steps();
  }
  struct Done {
    std::mutex lock;
    std::condition_variable cv;
    bool done = false;
  };
  auto* done = new Done;  // left to a step that outlives the bound
  try {
    std::thread([steps = std::move(steps), done] {
      for (const auto& step : steps) step();
      std::lock_guard g(done->lock);
      done->done = true;
      done->cv.notify_all();
    }).detach();
    std::unique_lock g(done->lock);
    done->cv.wait_for(g, kLastStepsBound, [done] { return done->done; });
  } catch (...) {
    // No thread for the steps: the process ends without them.
  }
  std::_Exit(0);
}

void Record(int signal) {
  if (g_cause != EndCause::kNone) return;
  g_signal = signal;
  g_cause = g_displayGone.exchange(false) && signal == SIGHUP ? EndCause::kDisplayGone : EndCause::kSignal;
}

}  // namespace

bool OnTerminationRequest(std::function<void()> onRequest) {
  sigset_t set;
  sigemptyset(&set);
  for (int s : {SIGTERM, SIGINT, SIGHUP}) sigaddset(&set, s);
  if (pthread_sigmask(SIG_BLOCK, &set, nullptr) != 0) return false;
  try {
    std::thread([set, onRequest = std::move(onRequest)] {
      pthread_setname_np(pthread_self(), "trelm-end");
      g_waiter = pthread_self();
      g_waiting = true;
      int signal = 0;
      while (sigwait(&set, &signal) != 0) {
      }
      Record(signal);
      if (onRequest) onRequest();
      // The program's own end has its grace; a second request cuts it short at once.
      const auto ns = std::chrono::duration_cast<std::chrono::nanoseconds>(kEndGrace).count();
      const auto deadline = std::chrono::steady_clock::now() + kEndGrace;
      timespec left{static_cast<time_t>(ns / 1000000000), static_cast<long>(ns % 1000000000)};
      for (;;) {
        if (sigtimedwait(&set, nullptr, &left) > 0) break;
        if (errno == EAGAIN) break;
        // Interrupted: the rest of the grace.
        const auto rest = std::chrono::duration_cast<std::chrono::nanoseconds>(deadline - std::chrono::steady_clock::now()).count();
        if (rest <= 0) break;
        left = {static_cast<time_t>(rest / 1000000000), static_cast<long>(rest % 1000000000)};
      }
      ForcedEnd();
    }).detach();
  } catch (...) {
    pthread_sigmask(SIG_UNBLOCK, &set, nullptr);
    return false;
  }
  return true;
}

void RequestTermination() {
  // To the waiting thread itself: a thread started before the signals were blocked would
  // take a signal sent to the process and end it at once.
  g_displayGone = true;
  if (g_waiting) pthread_kill(g_waiter, SIGHUP);
  else kill(getpid(), SIGHUP);
}

EndCause TerminationCause() { return g_cause; }
int TerminationSignal() { return g_signal; }

void AtForcedEnd(std::function<void()> step) {
  std::lock_guard g(StepsLock());
  Steps().push_back(std::move(step));
}

}  // namespace plat
