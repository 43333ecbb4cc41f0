#include "WalkingSettings.h"

#include <cstring>

namespace zolvi {

namespace {

constexpr int kLastHour = 23;
constexpr int kByte = 255;
constexpr int kGoalUnit = 1000;       // the daily goal is kept in thousands
constexpr int kPeriodGoalTop = 65535;

bool InByte(int value) { return value >= 1 && value <= kByte; }

bool PeriodWhole(const char* begin, const char* end, int goal) {
  int first = 0, last = 0;
  return PeriodHour(begin, first) && PeriodHour(end, last) && first <= last && goal > 0 && goal <= kPeriodGoalTop;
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
  return InByte(settings.weight) && InByte(settings.stepwith) && settings.goalStepNum > 0 &&
         InByte(settings.goalStepNum / kGoalUnit) &&
         PeriodWhole(periods.morningBegin, periods.morningEnd, periods.morningStepNum) &&
         PeriodWhole(periods.eveningBegin, periods.eveningEnd, periods.eveningStepNum);
}

}  // namespace zolvi
