#include "platform/win/Clock.h"

#include <atomic>
#include <cstdlib>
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

std::atomic<double>& Scale() {
  static std::atomic<double> scale{ScaleFromEnvironment()};
  return scale;
}

const std::chrono::steady_clock::time_point kStart = std::chrono::steady_clock::now();

}  // namespace

double TimeScale() { return Scale().load(); }

void SetTimeScale(double scale) {
  if (scale > 0.0) Scale().store(scale);
}

std::chrono::nanoseconds ScaledDuration(std::int64_t milliseconds) {
  if (milliseconds <= 0) return std::chrono::nanoseconds(0);
  return std::chrono::nanoseconds(static_cast<std::int64_t>(milliseconds * 1e6 * TimeScale()));
}

std::uint64_t ProgramMilliseconds() {
  auto real = std::chrono::steady_clock::now() - kStart;
  double ms = std::chrono::duration<double, std::milli>(real).count() / TimeScale();
  return static_cast<std::uint64_t>(ms);
}

void SleepProgramMs(std::int64_t milliseconds) {
  std::this_thread::sleep_for(ScaledDuration(milliseconds));
}

}  // namespace plat
