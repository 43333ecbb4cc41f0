#pragma once
// The devices' clocks count seconds since 1970 that read as China time once eight hours
// are added and the sum is taken as UTC.
#include <ctime>

// The count a device's clock holds when it shows the given date and time: the PC's zone
// and its daylight saving play no part, or a clock set on a PC abroad reads back hours off.
inline long long ChinaClockCount(int year, int month, int day, int hour, int minute, int second) {
  std::tm shown{};
  shown.tm_year = year - 1900;
  shown.tm_mon = month - 1;
  shown.tm_mday = day;
  shown.tm_hour = hour;
  shown.tm_min = minute;
  shown.tm_sec = second;
  return static_cast<long long>(timegm(&shown)) - 8 * 3600;
}
