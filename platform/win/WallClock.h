#pragma once
// The PC's date and time, as every date of the system is read: the real-time clock, plus
// what the PC's owner (or a test playing one) has set it by since the start, read in the
// zone TZ names now. Waits, timers and elapsed times never read it: they run on the
// program clock (Clock.h), which a step of the date does not move.
#include <cstdint>
#include <ctime>
#include <string>

namespace plat {

// Now, in seconds and nanoseconds since 1970 (UTC).
timespec WallClockNow();
std::time_t WallSeconds();

// The PC's clock is set `ms` further (back where negative), as a user or a time server
// sets it: the next date read sees it. Steps add up.
void StepWallClock(std::int64_t ms);
// How far the PC's clock stands from the real-time clock now.
std::int64_t WallClockStepMs();

// The PC's time zone becomes `zone` (a TZ text: "Asia/Tokyo", "UTC"), as when its owner
// picks another: the next local-time read, anywhere in the process, sees it. Empty: the
// system's own zone (TZ unset). For tests, which run with TZ set: replacing a TZ that is
// there is safe beside other threads' date reads, adding one to the environment is not.
void SetTimeZone(const std::string& zone);
// The zone set now (TZ), empty when none is.
std::string TimeZone();

// Puts the PC's clock and zone back as they stood when it was made, once it goes: for
// tests that set them.
class WallClockRestore {
 public:
  WallClockRestore() : stepMs_(WallClockStepMs()), zone_(TimeZone()) {}
  ~WallClockRestore() {
    StepWallClock(stepMs_ - WallClockStepMs());
    SetTimeZone(zone_);
  }
  WallClockRestore(const WallClockRestore&) = delete;
  WallClockRestore& operator=(const WallClockRestore&) = delete;

 private:
  std::int64_t stepMs_;
  std::string zone_;
};

}  // namespace plat
