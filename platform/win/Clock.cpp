#include "platform/win/Clock.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdlib>
#include <limits>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "platform/win/UiThreadRule.h"

namespace plat {
namespace {

using SteadyClock = std::chrono::steady_clock;

// How often a wait looks at a held clock again when nothing wakes it.
constexpr std::chrono::milliseconds kHeldSlice{20};
// The longest real time a wait sleeps before it looks at its deadline again.
constexpr double kLongestSleepMs = 3.6e6;
constexpr double kLastMs = static_cast<double>(kLastProgramMs);

thread_local std::uint64_t t_wakeTimesAsked = 0;

double ScaleFromEnvironment() {
  if (const char* text = std::getenv("TRELM_TIME_SCALE")) {
    char* end = nullptr;
    double value = std::strtod(text, &end);
    if (end != text && value > 0.0 && value <= 1000.0) return value;
  }
  return 1.0;
}

// Program time is real time divided by the scale, counted from the last change of the
// scale or the end of the last hold, so neither makes program time jump or run backwards.
struct ClockState {
  std::mutex lock;
  std::condition_variable changed;  // the sleepers'
  double scale = ScaleFromEnvironment();
  SteadyClock::time_point anchorReal = SteadyClock::now();
  double anchorProgramMs = 0.0;
  int holds = 0;
  // The earliest time a wait has asked to look at the clock again since waits were last
  // woken: a step short of it wakes nobody, so a paced clock's many small steps cost the
  // waiting threads nothing until one's time comes.
  double nextWaitMs = std::numeric_limits<double>::infinity();

  double ProgramMsLocked(SteadyClock::time_point now) const {
    const double ms = holds > 0 ? anchorProgramMs
                                : anchorProgramMs + std::chrono::duration<double, std::milli>(now - anchorReal).count() / scale;
    return std::clamp(ms, 0.0, kLastMs);
  }
  void Reanchor(SteadyClock::time_point now) {
    anchorProgramMs = ProgramMsLocked(now);
    anchorReal = now;
  }
  std::optional<SteadyClock::time_point> WakeTimeLocked(double at) {
    if (std::isinf(at)) return std::nullopt;
    ++t_wakeTimesAsked;
    nextWaitMs = std::min(nextWaitMs, at);
    const auto now = SteadyClock::now();
    if (holds > 0) return now + kHeldSlice;
    // Counted from now: the anchor of a process that runs for days lies days back. A far
    // deadline is looked at again within the hour rather than overflow the clock.
    const double realMs = std::clamp((at - ProgramMsLocked(now)) * scale, 0.0, kLongestSleepMs);
    return now + std::chrono::ceil<SteadyClock::duration>(std::chrono::duration<double, std::milli>(realMs));
  }
};

std::atomic<std::size_t> g_waiters{0};

ClockState& State() {
  static auto* state = new ClockState;  // read by threads that outlive static destruction
  return *state;
}

struct Listener {
  std::function<void()> call;
  bool everyStep;  // also told of steps that reach no wait's time
};

struct Listeners {
  std::mutex lock;
  std::uint64_t next = 0;
  std::map<std::uint64_t, Listener> all;
};

Listeners& ChangeListeners() {
  static auto* listeners = new Listeners;
  return *listeners;
}

// After a change of the clock: sleepers and every registered wait look at it again, or,
// where no wait's time has come (`wake` false), only the listeners that follow each step.
void Changed(bool wake = true) {
  if (wake) State().changed.notify_all();
  std::vector<std::function<void()>> copy;
  {
    Listeners& listeners = ChangeListeners();
    std::lock_guard guard(listeners.lock);
    for (const auto& entry : listeners.all)
      if (wake || entry.second.everyStep) copy.push_back(entry.second.call);
  }
  for (const auto& listener : copy) listener();
}

std::uint64_t AddListener(std::function<void()> call, bool everyStep) {
  Listeners& listeners = ChangeListeners();
  std::lock_guard guard(listeners.lock);
  listeners.all.emplace(++listeners.next, Listener{std::move(call), everyStep});
  return listeners.next;
}

}  // namespace

double TimeScale() {
  ClockState& state = State();
  std::lock_guard guard(state.lock);
  return state.scale;
}

void SetTimeScale(double scale) {
  if (!(scale > 0.0)) return;
  {
    ClockState& state = State();
    std::lock_guard guard(state.lock);
    state.Reanchor(SteadyClock::now());
    state.scale = scale;
  }
  Changed();
}

std::chrono::nanoseconds ScaledDuration(std::int64_t milliseconds) {
  if (milliseconds <= 0) return std::chrono::nanoseconds(0);
  return std::chrono::nanoseconds(static_cast<std::int64_t>(milliseconds * 1e6 * TimeScale()));
}

std::uint64_t ProgramMilliseconds() {
  ClockState& state = State();
  std::lock_guard guard(state.lock);
  return static_cast<std::uint64_t>(state.ProgramMsLocked(SteadyClock::now()));
}

namespace {
// The calling thread's reason to end its sleeps early (SleepsEndWhen), if any.
thread_local const std::function<bool()>* t_sleepStop = nullptr;
// How often a sleep that may end early looks at its reason (real time).
constexpr auto kSleepStopLook = std::chrono::milliseconds(5);

// Sleeps until program time `at`, or a SleepsEndWhen ends it; `lock` holds the clock's lock.
void SleepUntilLocked(ClockState& state, std::unique_lock<std::mutex>& lock, double at,
                      const std::function<bool()>* stop) {
  ClockWaiter counted;
  while (state.ProgramMsLocked(SteadyClock::now()) < at) {
    if (!stop) {
      state.changed.wait_until(lock, *state.WakeTimeLocked(at));
      continue;
    }
    state.changed.wait_until(lock, std::min(*state.WakeTimeLocked(at), SteadyClock::now() + kSleepStopLook));
    if ((*stop)()) return;
  }
}
}  // namespace

SleepsEndWhen::SleepsEndWhen(std::function<bool()> stop) : stop_(std::move(stop)), outer_(t_sleepStop) {
  t_sleepStop = &stop_;
}

SleepsEndWhen::~SleepsEndWhen() { t_sleepStop = outer_; }

void SleepProgramMs(std::int64_t milliseconds) {
  if (milliseconds != 0 && rules::WaitBreaksRule(milliseconds))
    rules::ReportUiThreadWait("Sleep(" + (milliseconds < 0 ? std::string("INFINITE") : std::to_string(milliseconds)) + ")");
  if (milliseconds < 0) milliseconds = std::int64_t{1} << 40;
  const std::function<bool()>* stop = t_sleepStop;
  if (stop && (*stop)()) return;
  if (milliseconds <= 0) {
    std::this_thread::yield();
    return;
  }
  ClockState& state = State();
  std::unique_lock lock(state.lock);
  SleepUntilLocked(state, lock, state.ProgramMsLocked(SteadyClock::now()) + static_cast<double>(milliseconds), stop);
}

void SleepUntilProgramMs(std::uint64_t programMs) {
  const std::uint64_t now = ProgramMilliseconds();
  if (programMs > now && rules::WaitBreaksRule(static_cast<std::int64_t>(programMs - now)))
    rules::ReportUiThreadWait("a sleep of " + std::to_string(programMs - now) + " ms");
  const std::function<bool()>* stop = t_sleepStop;
  if (stop && (*stop)()) return;
  ClockState& state = State();
  std::unique_lock lock(state.lock);
  SleepUntilLocked(state, lock, static_cast<double>(programMs), stop);
}

void HoldClock() {
  ClockState& state = State();
  std::lock_guard guard(state.lock);
  if (state.holds == 0) state.Reanchor(SteadyClock::now());
  ++state.holds;
}

void ReleaseClock() {
  {
    ClockState& state = State();
    std::lock_guard guard(state.lock);
    if (state.holds == 0) return;
    if (--state.holds == 0) state.anchorReal = SteadyClock::now();
  }
  Changed();
}

namespace {

// Steps unless `holds` is given and differs from the holds that stand; whether it stepped.
bool Step(std::int64_t programMs, std::optional<int> holds) {
  if (programMs <= 0) return false;
  bool wake = false;
  {
    ClockState& state = State();
    std::lock_guard guard(state.lock);
    if (holds && state.holds != *holds) return false;
    state.anchorProgramMs = std::min(state.anchorProgramMs + static_cast<double>(programMs), kLastMs);
    // Woken, the waits ask again for the time they wait for.
    wake = state.ProgramMsLocked(SteadyClock::now()) >= state.nextWaitMs;
    if (wake) state.nextWaitMs = std::numeric_limits<double>::infinity();
  }
  Changed(wake);
  return true;
}

}  // namespace

void StepClock(std::int64_t programMs) { Step(programMs, std::nullopt); }

bool StepClockIfHolds(int holds, std::int64_t programMs) { return Step(programMs, holds); }

std::optional<std::uint64_t> NextWaitProgramMs() {
  ClockState& state = State();
  std::lock_guard guard(state.lock);
  if (std::isinf(state.nextWaitMs)) return std::nullopt;
  return static_cast<std::uint64_t>(std::ceil(state.nextWaitMs));
}

void MoveClockStartBack(std::chrono::steady_clock::duration real) {
  if (real <= SteadyClock::duration::zero()) return;
  ClockState& state = State();
  std::lock_guard guard(state.lock);
  state.anchorReal -= real;
  state.anchorProgramMs -= std::chrono::duration<double, std::milli>(real).count() / state.scale;
}

std::uint64_t WakeTimesAsked() { return t_wakeTimesAsked; }

bool ClockHeld() { return ClockHolds() > 0; }

int ClockHolds() {
  ClockState& state = State();
  std::lock_guard guard(state.lock);
  return state.holds;
}

ProgramDeadline ProgramDeadline::After(std::int64_t milliseconds) {
  if (milliseconds < 0) return Never();
  ClockState& state = State();
  std::lock_guard guard(state.lock);
  return ProgramDeadline(state.ProgramMsLocked(SteadyClock::now()) + static_cast<double>(milliseconds));
}

ProgramDeadline ProgramDeadline::Never() { return ProgramDeadline(std::numeric_limits<double>::infinity()); }

bool ProgramDeadline::Passed() const {
  if (std::isinf(at_)) return false;
  ClockState& state = State();
  std::lock_guard guard(state.lock);
  return state.ProgramMsLocked(SteadyClock::now()) >= at_;
}

std::optional<std::chrono::steady_clock::time_point> ProgramDeadline::WakeTime() const {
  ClockState& state = State();
  std::lock_guard guard(state.lock);
  return state.WakeTimeLocked(at_);
}

int ProgramDeadline::PollMs() const {
  auto at = WakeTime();
  if (!at) return -1;
  auto left = *at - SteadyClock::now();
  if (left <= SteadyClock::duration::zero()) return 0;
  return static_cast<int>(std::min<std::int64_t>(std::chrono::ceil<std::chrono::milliseconds>(left).count(),
                                                 std::numeric_limits<int>::max()));
}

PollWindow::PollWindow(std::int64_t windowMs, std::int64_t tickMs)
    : end_(ProgramMilliseconds() + static_cast<std::uint64_t>(std::max<std::int64_t>(windowMs, 0))),
      tick_(std::max<std::int64_t>(tickMs, 1)) {}

bool PollWindow::Open() const {
  // A thread whose sleeps are to end has no window left: with the clock held, its pauses
  // would return at once and the window never close.
  if (t_sleepStop && (*t_sleepStop)()) return false;
  return ProgramMilliseconds() < end_;
}

void PollWindow::Pause() const {
  const std::uint64_t now = ProgramMilliseconds();
  if (now >= end_) return;
  SleepUntilProgramMs(std::min(end_, now + static_cast<std::uint64_t>(tick_)));
}

Cadence::Cadence(std::int64_t periodMs)
    : next_(ProgramMilliseconds()), period_(std::max<std::int64_t>(periodMs, 1)) {}

void Cadence::Next() {
  const std::uint64_t now = ProgramMilliseconds();
  const std::uint64_t due = next_ + static_cast<std::uint64_t>(period_);
  if (due <= now) {
    // Held up past the moment: it is now, and the later ones count from here.
    next_ = now;
    return;
  }
  next_ = due;
  SleepUntilProgramMs(due);
}

std::size_t ClockWaiters() { return g_waiters.load(); }

ClockWaiter::ClockWaiter() { ++g_waiters; }
ClockWaiter::~ClockWaiter() { --g_waiters; }

std::uint64_t OnClockChange(std::function<void()> listener) { return AddListener(std::move(listener), false); }

std::uint64_t OnEveryClockStep(std::function<void()> listener) { return AddListener(std::move(listener), true); }

void RemoveClockListener(std::uint64_t id) {
  Listeners& listeners = ChangeListeners();
  std::lock_guard guard(listeners.lock);
  listeners.all.erase(id);
}

}  // namespace plat
