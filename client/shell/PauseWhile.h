#pragma once
// A worker's pause that ends as soon as it is no longer wanted, so a stop never waits a
// pause out: it sleeps in short steps and looks again after each.
#include <algorithm>

#include "platform/win/Time.h"

inline constexpr DWORD kPauseStep = 50;

// Sleeps up to `ms` while `wanted()` holds; returns whether it still holds.
template <class Wanted>
bool PauseWhile(DWORD ms, Wanted wanted) {
  for (DWORD slept = 0; slept < ms && wanted(); slept += kPauseStep) Sleep(std::min(kPauseStep, ms - slept));
  return wanted();
}
