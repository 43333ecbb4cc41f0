/*
 * Fills an RX442 model with made-up records that run up to a given moment. FillRx442 sets the
 * clock, then writes the day, hour and result packets from oldest to newest, so the highest packet
 * number is today or the current hour, and at the end tells the device where each series stops.
 * The map it returns lets a test compare the steps it reads back.
 */
#include "Rx442RecordSets.h"

#include "ChinaClock.h"

namespace sim {

std::map<std::string, int> FillRx442(Rx442Device& device, std::time_t now, int results) {
  std::map<std::string, int> days;
  device.SetClock(now);
  // The device's days and hours begin on China time.
  const std::tm today = ChinaTime(now);
  const std::time_t dayStart =
      static_cast<std::time_t>(Rx442Device::ChinaSeconds(today.tm_year + 1900, today.tm_mon + 1, today.tm_mday));
  // Minutes and seconds are taken off to reach the full hour: 14:37:20 loses 2240 seconds and
  // becomes 14:00:00.
  const std::time_t hourStart = now - today.tm_min * 60 - today.tm_sec;
  constexpr int kDays = Rx442Device::kDayRing, kHours = Rx442Device::kHourRing;
  for (int i = 0; i < kDays; ++i) {
    Rx442Day d;
    d.packet = i;
    d.day = dayStart - static_cast<std::int64_t>(kDays - 1 - i) * 86400;
    d.steps = 4000 + 37 * i, d.distance = 3000 + i, d.minutes = 50 + i, d.calories = 900 + i, d.exercise = 30;
    d.fast = 1000 + i, d.remaining = 200;
    d.morningGoal = 3000, d.morningBegin = 6, d.morningEnd = 8, d.morningSteps = 1000;
    d.eveningGoal = 2000, d.eveningBegin = 18, d.eveningEnd = 20, d.eveningSteps = 800;
    device.PutDay(d);
    const std::tm china = ChinaTime(d.day);
    char date[16];
    std::strftime(date, sizeof date, "%Y%m%d", &china);
    days[date] = d.steps;
  }
  for (int i = 0; i < kHours; ++i) {
    Rx442Hour h;
    h.packet = i;
    h.start = hourStart - static_cast<std::int64_t>(kHours - 1 - i) * 3600;
    h.totalMinutes = 20 + i % 30, h.paceAMinutes = 5, h.paceBMinutes = 3, h.steps = 600 + i % 50;
    device.PutHour(h);
  }
  for (int i = 0; i < results; ++i) {
    Rx442Result r;
    r.packet = i, r.recipe = 3, r.taskBits = 0x05, r.taskCount = 3;
    r.day = dayStart - static_cast<std::int64_t>(results - 1 - i) * 86400;
    device.PutResult(r);
  }
  // Takes the last packet numbers, not the counts: five results give 4, none gives -1.
  device.SetPacketCounts(kDays - 1, kHours - 1, results - 1);
  return days;
}

void WalkRx442UpToNow(Rx442Device& device) { FillRx442(device, std::time(nullptr), 5); }

}  // namespace sim
