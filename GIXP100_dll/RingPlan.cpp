/*
 * Plans how many ring packets a download asks for and tests the form of the last-upload date.
 */
#include "RingPlan.h"

#include <cstring>
#include <stdexcept>
#include <string>

#include "DataConverter.h"

std::optional<RingPlan> PlanRing(bool hours, int start, int ring, const char* lastDate, const char* lastTime,
                                 const char* now) {
  // A std::string must not be built from a null pointer, so null becomes an empty text.
  const std::string from = lastDate ? lastDate : "", to = now ? now : "";
  try {
    const int days = DataConverter::DaysBetween(from, to);
    const bool outside = start < 0 || start >= ring;
    if (hours) {
      if (outside) return RingPlan{ring, true};
      const int planned = DataConverter::HoursBetween(from, lastTime ? lastTime : "", to) + 12;
      // A plan as long as the ring keeps its start: with a ring of 744, 732 hours plus 12 still
      // fit, while 733 read everything from 0.
      return planned > ring ? RingPlan{ring, true} : RingPlan{planned, false};
    }
    return outside || days > ring ? RingPlan{ring, true} : RingPlan{days, false};
  } catch (const std::exception&) {
    return std::nullopt;  // a date the calendar rejects
  }
}

bool LastDateHasThreeParts(const char* lastDate, bool leadingSlashPasses) {
  if (!lastDate) return true;
  const char* slash = std::strchr(lastDate, '/');
  if (!slash || (leadingSlashPasses && slash == lastDate)) return true;
  // Not empty: it holds a slash.
  return DataConverter::SplitText(lastDate, "/").size() >= 3;
}
