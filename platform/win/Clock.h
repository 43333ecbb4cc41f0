#pragma once
#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>

// The one clock that every sleep, wait, time-out and timer of the system reads.
//
// Scale: tests run it faster than the wall clock with TRELM_TIME_SCALE or SetTimeScale
// (0.01 makes a 70 s device wait cost 0.7 s).
//
// Hold and step: a test that looks at something transient (a notice that closes itself,
// a reply window, a progress step) holds the clock, so program time stands still however
// slowly a loaded machine runs the test, and steps it to make exactly what is due happen.
// Holds nest; program time goes on from where it stood when the last hold ends.
//
// While the clock is held, everything that counts program time stands still with it:
// Sleep and SleepProgramMs, the time-outs of WaitForSingleObject, WaitForMultipleObjects
// and MsgWaitForMultipleObjects, message-queue timers, SendMessageTimeout, the serial,
// HID and network time-outs (not the time to connect, which the socket layer counts in
// real time), and every loop that polls ProgramMilliseconds. Work that needs no time goes
// on: messages are posted, sent and dispatched, a click closes a dialog, bytes that arrive
// are read. So a test may hold the clock across anything it drives through the window
// model; whatever waits for program time to pass waits for a step or the release. That
// includes the test's own program-time waits: while it holds the clock, a test waits on
// the wall clock (std::this_thread, the automation below).
//
// A step ends every wait whose time it reaches, once: a thread that then starts a new wait
// counts it from the stepped time, so a loop of short sleeps moves on by one sleep a step.
// ClockWaiters tells when a thread has reached its wait.
//
// The automation's waits (plat::ui::automation) are not program time: they are how long
// a test is willing to wait for the program, run on the wall clock, never shorter than
// the program time they name, and go on while the clock is held, so a test that holds the
// clock can still wait for a window to appear, to go, or for its thread to be idle.
namespace plat {

double TimeScale();
void SetTimeScale(double scale);

// Milliseconds of program time scaled to real time, at least 0.
std::chrono::nanoseconds ScaledDuration(std::int64_t milliseconds);

// Milliseconds of program time since an arbitrary start; advances 1/scale times
// faster than the wall clock, and not at all while the clock is held. It counts to
// kLastProgramMs at the most (about 285,000 years), where every millisecond is still one
// apart; a step past it stops there.
inline constexpr std::uint64_t kLastProgramMs = std::uint64_t{1} << 53;
std::uint64_t ProgramMilliseconds();

void SleepProgramMs(std::int64_t milliseconds);
// Until ProgramMilliseconds() reaches `programMs`: the end of a sleep whose length was
// counted from a reading taken earlier, which a step of the clock since may have moved.
void SleepUntilProgramMs(std::uint64_t programMs);

// While an object lives, the calling thread's sleeps (Sleep, SleepProgramMs) end early
// once `stop` answers true: it is asked before each sleep and every few milliseconds of
// real time while one lasts, held clock or not. Scopes nest; the inner one holds.
class SleepsEndWhen {
 public:
  explicit SleepsEndWhen(std::function<bool()> stop);
  ~SleepsEndWhen();
  SleepsEndWhen(const SleepsEndWhen&) = delete;
  SleepsEndWhen& operator=(const SleepsEndWhen&) = delete;

 private:
  std::function<bool()> stop_;
  const std::function<bool()>* outer_;
};

// Stops program time (nested holds count).
void HoldClock();
// Ends one hold; after the last, program time runs on from where it stood, without a jump.
void ReleaseClock();
// Moves program time forward, up to kLastProgramMs; waits and timers whose time has come
// end or fire.
void StepClock(std::int64_t programMs);
// StepClock only while exactly `holds` holds stand, looked at and stepped at once: one that
// steps for a hold of its own leaves alone a clock another holds on purpose meanwhile (a
// test that looks at something transient). Whether it stepped.
bool StepClockIfHolds(int holds, std::int64_t programMs);
bool ClockHeld();
// How many holds there are now.
int ClockHolds();
// Puts a running clock `real` further from the moment it counts from, as if the process
// had run that much longer since its start (or its last change of scale or hold), without
// moving program time; for what shows only hours in. A hold's release counts afresh.
void MoveClockStartBack(std::chrono::steady_clock::duration real);

// How many times the calling thread has asked when a timed wait of its is to look at the
// clock again: once before each sleep, so a wait that loops without sleeping asks on and on.
std::uint64_t WakeTimesAsked();

// Holds the clock for its lifetime.
class ClockHold {
 public:
  ClockHold() { HoldClock(); }
  ~ClockHold() { ReleaseClock(); }
  ClockHold(const ClockHold&) = delete;
  ClockHold& operator=(const ClockHold&) = delete;
};

// The end of a wait on the program clock.
class ProgramDeadline {
 public:
  // `milliseconds` of program time from now; a negative count never passes.
  static ProgramDeadline After(std::int64_t milliseconds);
  static ProgramDeadline Never();

  bool Passed() const;
  // When to look again, in real time: the moment the deadline falls if the clock goes on
  // running as now, or a short while ahead while it is held. Empty without a deadline.
  std::optional<std::chrono::steady_clock::time_point> WakeTime() const;
  // The same as milliseconds for poll(), rounded up; -1 without a deadline.
  int PollMs() const;

 private:
  explicit ProgramDeadline(double at) : at_(at) {}
  double at_;  // program milliseconds; infinite: never
};

// A wait for a deadline made of short pauses, as a poll's is: each Pause sleeps one tick
// of program time, or only what is left of the window, so however late each pause ends,
// the window ends at its deadline (a count of ticks would run on by every late wake-up).
class PollWindow {
 public:
  PollWindow(std::int64_t windowMs, std::int64_t tickMs);
  // The deadline has not passed yet, and the thread's sleeps are not to end (SleepsEndWhen).
  bool Open() const;
  void Pause() const;

 private:
  std::uint64_t end_;
  std::int64_t tick_;
};

// Moments a fixed period apart counted from the first: the k-th Next returns k periods
// after the object was made, so a late wake-up shortens the following wait instead of
// pushing every later moment back. A thread held up past a moment takes it at once and
// counts the later ones from there, rather than running every missed one back to back.
class Cadence {
 public:
  explicit Cadence(std::int64_t periodMs);
  void Next();

 private:
  std::uint64_t next_;
  std::int64_t period_;
};

// How many threads are blocked right now until a moment of program time (a sleep, or a
// wait with a time-out); a test steps the clock once the thread it drives has reached
// its wait, so the step counts from the wait's start.
std::size_t ClockWaiters();

// Counts the calling thread among the clock's waiters for its lifetime.
class ClockWaiter {
 public:
  ClockWaiter();
  ~ClockWaiter();
  ClockWaiter(const ClockWaiter&) = delete;
  ClockWaiter& operator=(const ClockWaiter&) = delete;
};

// Waits on `cv` until it is notified or `deadline` may have passed; the caller checks its
// condition and the deadline again. For waits whose condition variable a clock-change
// listener (OnClockChange) notifies, or that are content to look again a little later.
template <class CV, class Lock>
void WaitFor(CV& cv, Lock& lock, const ProgramDeadline& deadline) {
  if (auto at = deadline.WakeTime()) {
    ClockWaiter counted;
    cv.wait_until(lock, *at);
  } else {
    cv.wait(lock);
  }
}

// Calls `listener` after every release and change of scale, and every step that reaches
// a time some wait asked to look at the clock again for (WakeTime, the sleeps), on the
// thread that made it and without the clock's lock, so the owners of program-time waits
// can wake them to look at the clock again. A listener stays until RemoveClockListener
// gets its number; a change under way may still call it once after that.
std::uint64_t OnClockChange(std::function<void()> listener);
// The same, called after every step as well, for what follows each move of the clock.
std::uint64_t OnEveryClockStep(std::function<void()> listener);
void RemoveClockListener(std::uint64_t id);

// The earliest program time a wait has asked to look at the clock again for since waits
// were last woken, if any: a pacer of a held clock may step straight to it.
std::optional<std::uint64_t> NextWaitProgramMs();

}  // namespace plat
