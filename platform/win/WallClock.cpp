#include "platform/win/Lock.h"
#include "platform/win/WallClock.h"

#include <atomic>
#include <cstdlib>
#include <mutex>

namespace plat {
namespace {

std::atomic<std::int64_t> g_stepMs{0};
// Changes of zone, one at a time. glibc keeps every TZ text it was given (it never frees
// one) and replaces a set TZ in place, and its local-time reads take the zone under its
// own lock, so a read on another thread sees either zone whole.
plat::Lock g_zoneLock;

}  // namespace

timespec WallClockNow() {
  timespec now{};
  clock_gettime(CLOCK_REALTIME, &now);
  const std::int64_t step = g_stepMs.load(std::memory_order_relaxed);
  if (step == 0) return now;
  std::int64_t ns = static_cast<std::int64_t>(now.tv_nsec) + step % 1000 * 1'000'000;
  std::int64_t s = static_cast<std::int64_t>(now.tv_sec) + step / 1000;
  if (ns < 0) ns += 1'000'000'000, --s;
  if (ns >= 1'000'000'000) ns -= 1'000'000'000, ++s;
  now.tv_sec = static_cast<std::time_t>(s);
  now.tv_nsec = static_cast<long>(ns);
  return now;
}

std::time_t WallSeconds() { return WallClockNow().tv_sec; }

void StepWallClock(std::int64_t ms) { g_stepMs.fetch_add(ms, std::memory_order_relaxed); }

std::int64_t WallClockStepMs() { return g_stepMs.load(std::memory_order_relaxed); }

void SetTimeZone(const std::string& zone) {
  const std::lock_guard guard(g_zoneLock);
  if (zone.empty())
    ::unsetenv("TZ");
  else
    ::setenv("TZ", zone.c_str(), 1);
  // localtime_r takes the zone as it was last set up; tzset sets it up afresh.
  ::tzset();
}

std::string TimeZone() {
  const std::lock_guard guard(g_zoneLock);
  const char* zone = std::getenv("TZ");
  return zone ? zone : "";
}

}  // namespace plat
