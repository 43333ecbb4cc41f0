#include "DeviceActivity.h"

#include <algorithm>
#include <chrono>
#include <map>
#include <mutex>

#include "platform/win/Clock.h"

namespace sim {
namespace {

std::atomic<int> g_busy{0};  // device threads working now
std::atomic<int> g_pacers{0};  // PacedClocks alive, the first of them pacing
std::atomic<bool> g_pacing{false};  // the pacing one's hold stands
thread_local int t_busy = 0;  // DeviceBusy nesting on this thread
thread_local bool t_taking = false;  // a DeviceTakesTime stands on this thread

// The program time by which each DeviceSleep has ended.
struct Sleeps {
  std::mutex lock;
  std::uint64_t next = 0;
  std::map<std::uint64_t, std::uint64_t> until;
};

Sleeps& AllSleeps() {
  static auto* sleeps = new Sleeps;  // device threads may outlive static destruction
  return *sleeps;
}

struct Watches {
  std::mutex lock;
  std::uint64_t next = 0;
  std::map<std::uint64_t, std::function<bool()>> pending;
};

Watches& AllWatches() {
  static auto* watches = new Watches;
  return *watches;
}

}  // namespace

DeviceBusy::DeviceBusy() {
  if (t_busy++ == 0) ++g_busy;
}

DeviceBusy::~DeviceBusy() {
  if (--t_busy == 0) --g_busy;
}

DeviceTakesTime::DeviceTakesTime() : active_(t_busy > 0 && !t_taking) {
  if (!active_) return;
  t_taking = true;
  --g_busy;
}

DeviceTakesTime::~DeviceTakesTime() {
  if (!active_) return;
  ++g_busy;
  t_taking = false;
}

void DeviceSleep(std::int64_t programMs) {
  Sleeps& s = AllSleeps();
  const std::uint64_t start = plat::ProgramMilliseconds();
  const std::uint64_t end = start + static_cast<std::uint64_t>(std::max<std::int64_t>(programMs, 0));
  std::uint64_t id;
  {
    std::lock_guard guard(s.lock);
    id = ++s.next;
    // One past the end: the clock stops there only once the sleep below has ended.
    s.until[id] = end + 1;
  }
  {
    const DeviceTakesTime sleeping;
    // To the end counted from the same reading: a step the clock takes before the sleep
    // begins shortens it rather than carry it past the mark where the clock stops.
    plat::SleepUntilProgramMs(end);
  }
  std::lock_guard guard(s.lock);
  s.until.erase(id);
}

InputWatch::InputWatch(std::function<bool()> pending) {
  Watches& w = AllWatches();
  std::lock_guard guard(w.lock);
  id_ = ++w.next;
  w.pending[id_] = std::move(pending);
}

InputWatch::~InputWatch() {
  Watches& w = AllWatches();
  std::lock_guard guard(w.lock);
  w.pending.erase(id_);
}

bool DevicesQuiet() {
  {
    // A sleep whose time has come and whose device has not yet woken.
    Sleeps& s = AllSleeps();
    std::lock_guard guard(s.lock);
    const std::uint64_t now = plat::ProgramMilliseconds();
    if (std::any_of(s.until.begin(), s.until.end(), [now](const auto& entry) { return entry.second <= now; }))
      return false;
  }
  {
    Watches& w = AllWatches();
    std::lock_guard guard(w.lock);
    if (std::any_of(w.pending.begin(), w.pending.end(), [](const auto& entry) { return entry.second(); }))
      return false;
  }
  // Last: a device counts itself busy before it takes its input, so input that was gone
  // above is seen here as work.
  return g_busy.load() == 0;
}

PacedClock::PacedClock(std::int64_t tickMs, std::int64_t longestTicks)
    : tickMs_(std::max<std::int64_t>(tickMs, 1)),
      longestMs_(tickMs_ * std::max<std::int64_t>(longestTicks, 1)),
      pacing_(g_pacers.fetch_add(1) == 0) {
  if (!pacing_) return;
  plat::HoldClock();
  g_pacing = true;
  thread_ = std::thread([this] { Run(); });
}

bool PacedClock::Pacing() { return g_pacing; }

PacedClock::~PacedClock() {
  if (pacing_) {
    stop_ = true;
    thread_.join();
    g_pacing = false;
    plat::ReleaseClock();
  }
  --g_pacers;
}

namespace {

// The program time up to which the clock may move on in one step from `now`: the next
// time a wait or a device's sleep is due, at least `tickMs` on, at most `longestMs`.
std::int64_t NextStepMs(std::uint64_t now, std::int64_t tickMs, std::int64_t longestMs) {
  std::uint64_t due = now + static_cast<std::uint64_t>(longestMs);
  if (const auto wait = plat::NextWaitProgramMs()) due = std::min(due, *wait);
  {
    Sleeps& s = AllSleeps();
    std::lock_guard guard(s.lock);
    for (const auto& entry : s.until)
      if (entry.second > now) due = std::min(due, entry.second);
  }
  return std::clamp<std::int64_t>(static_cast<std::int64_t>(due) - static_cast<std::int64_t>(now), tickMs, longestMs);
}

}  // namespace

void PacedClock::Run() {
  using namespace std::chrono_literals;
  // The pace gives the clock a tick of program time for each tick of scaled real time
  // while the devices are quiet, as it always has; but nobody waits for a step short of the
  // next time due, so what it gives is kept and stepped in one when that time comes,
  // instead of waking the process tick by tick. A device at work, or someone else's hold,
  // lets its ticks go by unpaced.
  std::int64_t owed = 0;
  while (!stop_) {
    std::this_thread::sleep_for(std::max<std::chrono::nanoseconds>(plat::ScaledDuration(tickMs_), 100us));
    if (stop_) break;
    if (plat::ClockHolds() != 1 || !DevicesQuiet()) continue;
    owed += tickMs_;
    const std::int64_t next = NextStepMs(plat::ProgramMilliseconds(), tickMs_, longestMs_);
    if (owed < next) continue;
    // Someone else's hold taken since the check keeps the clock where it stands.
    if (!plat::StepClockIfHolds(1, next)) continue;
    owed -= next;
  }
}

}  // namespace sim
