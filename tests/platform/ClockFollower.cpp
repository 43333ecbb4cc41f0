// A program whose clock follows the one TRELM_CLOCK_FILE names: it prints "start T", sleeps
// 100 ms of program time, prints "slept T", then prints "now T" whenever its program time
// has moved, looking every 20 ms of real time for ten seconds.
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <thread>

#include "platform/win/Clock.h"
#include "platform/win/SharedClock.h"

int main() {
  std::setvbuf(stdout, nullptr, _IOLBF, 0);
  if (!plat::FollowClockFromEnvironment()) {
    std::printf("not following\n");
    return 1;
  }
  std::printf("start %llu\n", static_cast<unsigned long long>(plat::ProgramMilliseconds()));
  plat::SleepProgramMs(100);
  std::uint64_t last = plat::ProgramMilliseconds();
  std::printf("slept %llu\n", static_cast<unsigned long long>(last));
  for (int look = 0; look < 500; ++look) {
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    const std::uint64_t now = plat::ProgramMilliseconds();
    if (now != last) std::printf("now %llu\n", static_cast<unsigned long long>(now));
    last = now;
  }
  return 0;
}
