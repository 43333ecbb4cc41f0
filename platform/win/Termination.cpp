#include "platform/win/Termination.h"

#include <pthread.h>
#include <signal.h>
#include <unistd.h>

#include <algorithm>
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
using Clock = std::chrono::steady_clock;

// The thread that waits for the signals, once it runs.
std::atomic<bool> g_waiting{false};
pthread_t g_waiter;
std::atomic<bool> g_displayGone{false};  // the next SIGHUP to the waiter is the display's end
std::atomic<EndCause> g_cause{EndCause::kNone};
std::atomic<int> g_signal{0};
// The end's first ask, whatever it was, and when it came (steady clock's count).
std::atomic<EndCause> g_begunBy{EndCause::kNone};
std::atomic<Clock::rep> g_askedAt{0};

// What the forced end runs, in order. Never freed: a forced end may come while the
// process's statics are being destroyed.
struct Ending {
  plat::Lock lock;
  std::function<void(ForcedBy)> say;
  std::vector<std::function<void()>> waits, steps;
};
Ending& Ends() {
  static auto* ends = new Ending;
  return *ends;
}

void Asked(EndCause cause) {
  const Clock::rep now = Clock::now().time_since_epoch().count();
  EndCause none = EndCause::kNone;
  if (g_begunBy.compare_exchange_strong(none, cause)) g_askedAt = now;
}

// Runs the forced end's parts on a thread of their own and ends the process: the saying
// and the last steps within the bound, the waits for writes under way as long as they
// take. Real time throughout: the program's clock may be held or scaled.
[[noreturn]] void ForcedEnd(ForcedBy by) {
  std::function<void(ForcedBy)> say;
  std::vector<std::function<void()>> waits, steps;
  {
    Ending& ends = Ends();
    std::lock_guard g(ends.lock);
    say = ends.say;
    waits = ends.waits;
    steps = ends.steps;
  }
  struct Run {
    std::mutex lock;
    std::condition_variable cv;
    bool waiting = false;  // in the waits, which the bound does not count
    bool done = false;
  };
  auto* run = new Run;  // left to a part that outlives the bound
  try {
    std::thread([by, say = std::move(say), waits = std::move(waits), steps = std::move(steps), run] {
      const auto mark = [run](bool waiting, bool done) {
        std::lock_guard g(run->lock);
        run->waiting = waiting;
        run->done = done;
        run->cv.notify_all();
      };
      if (say) say(by);
      mark(true, false);
      for (const auto& wait : waits) wait();
      mark(false, false);
      for (const auto& step : steps) step();
      mark(false, true);
    }).detach();
    std::unique_lock g(run->lock);
    auto left = std::chrono::duration_cast<Clock::duration>(kLastStepsBound);
    for (;;) {
      const auto from = Clock::now();
      if (!run->cv.wait_for(g, left, [run] { return run->done || run->waiting; }) || run->done) break;
      left = std::max(Clock::duration::zero(), left - (Clock::now() - from));
      run->cv.wait(g, [run] { return run->done || !run->waiting; });
      if (run->done) break;
    }
  } catch (...) {
    // No thread for the parts: the process ends without them.
  }
  std::_Exit(0);
}

// A request that arrived; whether it is a signal (the display's loss is none).
bool Record(int signal) {
  const bool display = signal == SIGHUP && g_displayGone.exchange(false);
  Asked(display ? EndCause::kDisplayGone : EndCause::kSignal);
  EndCause none = EndCause::kNone;
  if (g_cause.compare_exchange_strong(none, display ? EndCause::kDisplayGone : EndCause::kSignal)) g_signal = signal;
  return !display;
}

sigset_t EndSignals() {
  sigset_t set;
  sigemptyset(&set);
  for (int s : {SIGTERM, SIGINT, SIGHUP}) sigaddset(&set, s);
  return set;
}

}  // namespace

void BlockEndSignals() {
  const sigset_t set = EndSignals();
  pthread_sigmask(SIG_BLOCK, &set, nullptr);
}

bool OnTerminationRequest(std::function<void()> onRequest) {
  const sigset_t set = EndSignals();
  if (pthread_sigmask(SIG_BLOCK, &set, nullptr) != 0) return false;
  try {
    std::thread([set, onRequest = std::move(onRequest)] {
      pthread_setname_np(pthread_self(), "trelm-end");
      g_waiter = pthread_self();
      g_waiting = true;
      int signal = 0;
      while (sigwait(&set, &signal) != 0) {
      }
      int signals = Record(signal) ? 1 : 0;
      if (onRequest) onRequest();
      // The program's own end has its grace; a second signal cuts it short at once. The
      // display's loss beside a signal is the same end (a session's logout), not a hurry.
      const auto deadline = Clock::now() + kEndGrace;
      for (;;) {
        const auto rest = std::chrono::duration_cast<std::chrono::nanoseconds>(deadline - Clock::now()).count();
        if (rest <= 0) break;
        const timespec left{static_cast<time_t>(rest / 1000000000), static_cast<long>(rest % 1000000000)};
        const int got = sigtimedwait(&set, nullptr, &left);
        if (got > 0 && Record(got) && ++signals >= 2) ForcedEnd(ForcedBy::kSecondSignal);
        if (got < 0 && errno == EAGAIN) break;
      }
      ForcedEnd(ForcedBy::kGraceOver);
    }).detach();
  } catch (...) {
    pthread_sigmask(SIG_UNBLOCK, &set, nullptr);
    return false;
  }
  return true;
}

void RequestTermination() {
  // Recorded before the waiter hears of it: the thread that found the display gone may
  // end the program's start at once, its log saying why.
  Asked(EndCause::kDisplayGone);
  EndCause none = EndCause::kNone;
  if (g_cause.compare_exchange_strong(none, EndCause::kDisplayGone)) g_signal = SIGHUP;
  // To the waiting thread itself: a thread started before the signals were blocked would
  // take a signal sent to the process and end it at once.
  g_displayGone = true;
  if (g_waiting) pthread_kill(g_waiter, SIGHUP);
  else kill(getpid(), SIGHUP);
}

EndCause TerminationCause() { return g_cause; }
int TerminationSignal() { return g_signal; }

void NoteEndRequested() { Asked(EndCause::kRequest); }
EndCause EndBegunBy() { return g_begunBy; }

std::chrono::milliseconds SinceEndAsked() {
  const Clock::rep asked = g_askedAt;
  if (g_begunBy == EndCause::kNone || asked == 0) return std::chrono::milliseconds(0);
  const Clock::time_point at{Clock::duration(asked)};
  return std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - at);
}

void OnForcedEnd(std::function<void(ForcedBy)> say) {
  std::lock_guard g(Ends().lock);
  Ends().say = std::move(say);
}

void ForcedEndWaitsFor(std::function<void()> wait) {
  std::lock_guard g(Ends().lock);
  Ends().waits.push_back(std::move(wait));
}

void AtForcedEnd(std::function<void()> step) {
  std::lock_guard g(Ends().lock);
  Ends().steps.push_back(std::move(step));
}

}  // namespace plat
