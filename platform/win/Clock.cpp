#include "platform/win/Clock.h"

#include <cstdlib>
#include <mutex>
#include <thread>

namespace plat {
namespace {

double ScaleFromEnvironment() {
  if (const char* text = std::getenv("TRELM_TIME_SCALE")) {
    char* end = nullptr;
    double value = std::strtod(text, &end);
    if (end != text && value > 0.0 && value <= 1000.0) return value;
  }
  return 1.0;
}

// Program time is real time divided by the scale, counted from the last change of the
// scale, so changing the scale never makes program time jump or run backwards.
struct ClockState {
  std::mutex lock;
  double scale = ScaleFromEnvironment();
  std::chrono::steady_clock::time_point anchorReal = std::chrono::steady_clock::now();
  double anchorProgramMs = 0.0;

  double ProgramMsLocked(std::chrono::steady_clock::time_point now) const {
    return anchorProgramMs + std::chrono::duration<double, std::milli>(now - anchorReal).count() / scale;
  }
};

ClockState& State() {
  static auto* state = new ClockState;  // read by threads that outlive static destruction
  return *state;
}

}  // namespace

double TimeScale() {
  ClockState& state = State();
  std::lock_guard guard(state.lock);
  return state.scale;
}

void SetTimeScale(double scale) {
  if (!(scale > 0.0)) return;
  ClockState& state = State();
  std::lock_guard guard(state.lock);
  auto now = std::chrono::steady_clock::now();
  state.anchorProgramMs = state.ProgramMsLocked(now);
  state.anchorReal = now;
  state.scale = scale;
}

std::chrono::nanoseconds ScaledDuration(std::int64_t milliseconds) {
  if (milliseconds <= 0) return std::chrono::nanoseconds(0);
  return std::chrono::nanoseconds(static_cast<std::int64_t>(milliseconds * 1e6 * TimeScale()));
}

std::uint64_t ProgramMilliseconds() {
  ClockState& state = State();
  std::lock_guard guard(state.lock);
  return static_cast<std::uint64_t>(state.ProgramMsLocked(std::chrono::steady_clock::now()));
}

void SleepProgramMs(std::int64_t milliseconds) {
  std::this_thread::sleep_for(ScaledDuration(milliseconds));
}

}  // namespace plat
