/*
 * Turns four raw bytes into a count of seconds, a count into China time text, and date and time
 * texts back into a count.
 */
#include "DeviceClock.h"

#include <cstdio>
#include <ctime>

#include "DeviceClockCount.h"

namespace health {

long long SecondsAt(const unsigned char* b) {
  // The top byte is widened before its shift, so 80 00 00 00 gives 2147483648 and not a negative
  // number.
  return (static_cast<long long>(b[0]) << 24) | (b[1] << 16) | (b[2] << 8) | b[3];
}

std::string ChinaTimeText(long long seconds, const char* format) {
  const std::time_t shown = static_cast<std::time_t>(seconds + kChinaAheadSeconds);
  std::tm utc{};
  char text[64] = {};
  // strftime also returns 0 when the text needs more than 63 characters, so that gives an empty
  // string too.
  if (!gmtime_r(&shown, &utc) || std::strftime(text, sizeof text, format, &utc) == 0) return {};
  return text;
}

bool ChinaClockSeconds(const char* date, const char* time, long long& seconds) {
  int year = 0, month = 0, day = 0, hour = 0, minute = 0, second = 0;
  if (!date || !time || std::sscanf(date, "%d/%d/%d", &year, &month, &day) != 3 ||
      std::sscanf(time, "%d:%d:%d", &hour, &minute, &second) != 3)
    return false;
  if (year < 2000 || month > 12 || day > 31 || hour > 24 || minute > 60 || second > 60) return false;
  seconds = ChinaClockCount(year, month, day, hour, minute, second);
  return true;
}

}  // namespace health
