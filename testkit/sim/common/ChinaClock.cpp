/*
 * Shifts the seconds eight hours, then splits them as UTC.
 */
#include "ChinaClock.h"

namespace sim {

std::tm ChinaTime(std::int64_t seconds) {
  const std::time_t at = static_cast<std::time_t>(seconds + 8 * 3600);
  std::tm t{};
  ::gmtime_r(&at, &t);
  return t;
}

}  // namespace sim
