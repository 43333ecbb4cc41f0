/*
 * Gives pedometers a bound state, a clock at the present China time and made-up walking that ends
 * at that hour.
 */
#include "BlueWalks.h"

#include <ctime>

#include "ChinaClock.h"

namespace sim {

long long BoundAtNow(BluePedometer& device) {
  const std::tm now = ChinaTime(std::time(nullptr));
  BlueCommon c = device.Common();
  c.year = now.tm_year + 1900, c.month = now.tm_mon + 1, c.day = now.tm_mday;
  c.hour = now.tm_hour, c.minute = now.tm_min, c.second = now.tm_sec;
  c.bound = true;
  device.SetCommon(c);
  return HourIndex(c.year, c.month, c.day, c.hour);
}

std::vector<BlueHour> BlueWalk(long long nowHour, int days) {
  std::vector<BlueHour> hours;
  // Both ends count, so one day gives 25 records, the last for the unfinished hour.
  for (long long h = nowHour - 24LL * days; h <= nowHour; ++h) {
    BlueHour hour;
    hour.start = h;
    // Indexes count from a midnight, so h % 24 is the hour of day: 14:00 gives 240 steps.
    hour.steps = 100 + static_cast<int>(h % 24) * 10;
    hour.calories10 = 30;
    hour.ticks = 5;
    hours.push_back(hour);
  }
  return hours;
}

std::shared_ptr<Rx868Device> Rx868WalkingNow(Rx868Kind kind, int days) {
  auto device = std::make_shared<Rx868Device>(kind);
  const std::vector<BlueHour> hours = BlueWalk(BoundAtNow(*device), days);
  device->SetHours(hours, hours.front().start, 100);
  return device;
}

}  // namespace sim
