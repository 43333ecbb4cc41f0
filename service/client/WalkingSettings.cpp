#include "WalkingSettings.h"

#include <cstring>

namespace zolvi {

namespace {

constexpr int kLastHour = 23;
// What the pedometer's fields hold: weight and stride a byte each, the daily goal a byte
// of thousands, a period's goal two bytes (the narrowest layout, the RX868's older one).
constexpr int kLargestByte = 255;
constexpr int kLargestGoal = kLargestByte * 1000 + 999;
constexpr int kLargestPeriodGoal = 65535;

bool PeriodWhole(const char* begin, const char* end, int goal) {
  int first = 0, last = 0;
  return PeriodHour(begin, first) && PeriodHour(end, last) && first <= last && goal > 0 && goal <= kLargestPeriodGoal;
}

}  // namespace

bool PeriodHour(const char* text, int& hour) {
  const std::size_t length = strnlen(text, 3);
  if (length < 1 || length > 2) return false;
  int value = 0;
  for (std::size_t i = 0; i < length; ++i) {
    if (text[i] < '0' || text[i] > '9') return false;
    value = value * 10 + (text[i] - '0');
  }
  if (value > kLastHour) return false;
  hour = value;
  return true;
}

bool WalkingSettingsWhole(const GixBindQueryInfo& settings, const DAY3NIGHT4& periods) {
  return settings.weight > 0 && settings.weight <= kLargestByte && settings.stepwith > 0 &&
         settings.stepwith <= kLargestByte && settings.goalStepNum >= 1000 && settings.goalStepNum <= kLargestGoal &&
         PeriodWhole(periods.morningBegin, periods.morningEnd, periods.morningStepNum) &&
         PeriodWhole(periods.eveningBegin, periods.eveningEnd, periods.eveningStepNum);
}

}  // namespace zolvi
