#pragma once
// A worker's pause that ends as soon as it is no longer wanted, so a stop never waits a
// pause out: one sleep to its end on the program clock, which looks at `wanted` every few
// milliseconds meanwhile (plat::SleepsEndWhen).
#include <functional>

#include "platform/win/Clock.h"
#include "platform/win/Time.h"

// Sleeps up to `ms` while `wanted()` holds; returns whether it still holds.
template <class Wanted>
bool PauseWhile(DWORD ms, Wanted wanted) {
  if (!wanted()) return false;
  {
    const plat::SleepsEndWhen ended([&wanted] { return !wanted(); });
    Sleep(ms);
  }
  return wanted();
}
