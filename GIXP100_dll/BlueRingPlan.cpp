/*
 * Sizes a ring download from the time since the last one, and falls back to the whole ring when
 * the start or the size does not fit.
 */
#include "BlueRingPlan.h"

#include "DataConverter.h"

BlueRingPlan PlanRingRead(bool hours, int start, int ring, const char* lastText, const char* fromTime,
                          const char* nowText) {
  const std::string last = lastText ? lastText : "", now = nowText ? nowText : "";
  const bool outside = start < 0 || start >= ring;
  if (hours) {
    if (outside) return {ring, true};
    const int planned = DataConverter::HoursBetween(last, fromTime ? fromTime : "", now) + 12;
    return planned > ring ? BlueRingPlan{ring, true} : BlueRingPlan{planned, false};
  }
  // Runs before the start is judged, so bad texts throw even for a start outside the ring; the
  // hour branch returns first in that case. A plan equal to the ring size still continues from the
  // start.
  const int days = DataConverter::DaysBetween(last, now);
  return outside || days > ring ? BlueRingPlan{ring, true} : BlueRingPlan{days, false};
}
