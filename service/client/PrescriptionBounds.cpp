#include "PrescriptionBounds.h"

#include <algorithm>

namespace zolvi {

namespace {

constexpr int kTwoBytes = 65535;
constexpr int kByte = 255;
constexpr int kLongestTaskMinutes = kTwoBytes / 960;  // 960 ticks of 1/16 s a minute
constexpr int kLastHour = 23;
constexpr int kLongestInterval = kTwoBytes / 2;

bool Within(int value, int top) { return value >= 0 && value <= top; }

}  // namespace

bool PrescriptionFits(const PrescriptionInfo& p) {
  if (!Within(p.recipenumber, kTwoBytes) || !Within(p.recipeParamA, kByte) ||
      !Within(p.recipeParamB, kLongestInterval) || !Within(p.taskCount, 8))
    return false;
  // All eight tasks go to the device, used or not.
  return std::all_of(std::begin(p.tasks), std::end(p.tasks), [](const PreTaskInfo& t) {
    return Within(t.executedtime, kLongestTaskMinutes) && Within(t.minstrength, kByte) &&
           Within(t.scopeStart, kLastHour) && Within(t.scopeEnd, kLastHour);
  });
}

}  // namespace zolvi
