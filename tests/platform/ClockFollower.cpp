// A program whose clock follows the one TRELM_CLOCK_FILE names. It prints "start T"; given
// a length MS, a thread of it sleeps until T + MS of program time and then prints
// "slept T". It prints "now T" whenever its program time has moved (looking every few
// milliseconds of real time) and "free T" once its clock is no longer held, until it is
// ended.
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <thread>

#include "platform/win/Clock.h"
#include "platform/win/SharedClock.h"

namespace {
unsigned long long Shown(std::uint64_t ms) { return static_cast<unsigned long long>(ms); }
}  // namespace

int main(int argc, char** argv) {
  std::setvbuf(stdout, nullptr, _IOLBF, 0);
  if (!plat::FollowClockFromEnvironment()) {
    std::printf("not following\n");
    return 1;
  }
  const std::uint64_t start = plat::ProgramMilliseconds();
  std::printf("start %llu\n", Shown(start));
  if (argc > 1) {
    // Its end counted from the start line, however late the thread comes to sleep.
    const std::uint64_t end = start + std::strtoull(argv[1], nullptr, 10);
    std::thread([end] {
      plat::SleepUntilProgramMs(end);
      std::printf("slept %llu\n", Shown(plat::ProgramMilliseconds()));
    }).detach();
  }
  std::uint64_t last = start;
  bool held = true;
  for (;;) {
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
    const std::uint64_t now = plat::ProgramMilliseconds();
    if (now != last) std::printf("now %llu\n", Shown(now));
    last = now;
    if (held && plat::ClockHolds() == 0) {
      held = false;
      std::printf("free %llu\n", Shown(now));
    }
  }
}
