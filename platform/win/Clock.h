#pragma once
#include <chrono>
#include <cstdint>

// The one clock that every sleep, wait, time-out and timer of the system reads.
// Tests scale it with TRELM_TIME_SCALE (0.01 makes a 70 s device wait cost 0.7 s).
namespace plat {

double TimeScale();
void SetTimeScale(double scale);

// Milliseconds of program time scaled to real time, at least 0.
std::chrono::nanoseconds ScaledDuration(std::int64_t milliseconds);

// Milliseconds of program time since an arbitrary start; advances 1/scale times
// faster than the wall clock.
std::uint64_t ProgramMilliseconds();

void SleepProgramMs(std::int64_t milliseconds);

}  // namespace plat
