/*
 * Sorts clock differences into bands, reads the service's time answers and device clock texts, and
 * writes the texts a device is given. ReadTimeAnswer has ServiceTimeText turn the seconds into
 * China's wall clock as text, which ReadServiceClock, ReadWallClock and MakeLocal read back as a
 * local time, so the result shows the same clock face in the PC's zone. ServiceClockTexts leaves
 * the PC's zone out altogether. Nothing is kept between calls.
 */
#include "ClockSyncRules.h"

#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "platform/win/WallClock.h"

namespace {

// The service states its time as seconds; the user's wall clock is China's.
constexpr long long kChinaOffsetSeconds = 28800;

std::tm Local(std::time_t at) {
  std::tm t{};
  localtime_r(&at, &t);
  return t;
}

bool MakeLocal(int year, int month, int day, int hour, int minute, int second, std::time_t* at) {
  // mktime would roll month 13 into the next January instead of failing, so the ranges are checked
  // first.
  if (month < 1 || month > 12 || day < 1 || day > 31 || hour < 0 || hour > 23 || minute < 0 || minute > 59 ||
      second < 0 || second > 60 || year < 1970 || year > 9999)
    return false;
  std::tm t{};
  t.tm_year = year - 1900;
  t.tm_mon = month - 1;
  t.tm_mday = day;
  t.tm_hour = hour;
  t.tm_min = minute;
  t.tm_sec = second;
  // Lets the library decide whether daylight saving holds on that date; a fixed 0 would put summer
  // times an hour off in zones that have it.
  t.tm_isdst = -1;
  const std::time_t made = std::mktime(&t);
  if (made == static_cast<std::time_t>(-1)) return false;
  *at = made;
  return true;
}

}  // namespace

ClockBand ClockBandOf(long long span, int smallThreshold, int threshold) {
  // With thresholds 60 and 300, a span of 59 is Keep, 60 and 300 are Middle, 301 is Beyond. The
  // size of the difference belongs here, not its sign: -500 would be Keep.
  if (span < smallThreshold) return ClockBand::Keep;
  if (span <= threshold) return ClockBand::Middle;
  return ClockBand::Beyond;
}

bool TellsClockAdjusted(bool noticeFlag, long long span) { return noticeFlag && span > 120; }

bool OffersTimeZoneSettings(int pcZone, int accountZone, const char* deviceKind) {
  return pcZone < 13 && pcZone != accountZone && deviceKind && std::strcmp(deviceKind, "PEDO") == 0;
}

int PcTimeZoneHours(std::time_t at) {
  // The zone's standard offset, as the system's bias gives it: daylight saving is left
  // out, or the offer and the skip would flip with the seasons. Some moment within a year
  // keeps standard time, unless the zone has none.
  std::tm t = Local(at);
  for (int month = 1; t.tm_isdst > 0 && month <= 12; ++month) t = Local(at + month * 30LL * 86400);
  if (t.tm_isdst > 0) t = Local(at);
  return static_cast<int>(t.tm_gmtoff / 3600);
}

int PcTimeZoneHours() { return PcTimeZoneHours(plat::WallSeconds()); }

bool ServiceTimeText(const char* seconds, std::string& text) {
  if (!seconds || !std::isdigit(static_cast<unsigned char>(*seconds))) return false;
  // strtoll leaves errno alone on success, so an old error would refuse a good value.
  errno = 0;
  char* end = nullptr;
  const long long value = std::strtoll(seconds, &end, 10);
  // The limit keeps the year at four digits once the eight hours are added; "0" gives 1970-01-01
  // 08:00:00.
  if (errno != 0 || *end != '\0' || value < 0 || value > 253402300799LL - kChinaOffsetSeconds) return false;
  const std::time_t at = static_cast<std::time_t>(value + kChinaOffsetSeconds);
  std::tm utc{};
  gmtime_r(&at, &utc);
  char out[64];
  std::strftime(out, sizeof out, "%Y-%m-%d %H:%M:%S", &utc);
  text = out;
  return true;
}

TimeAnswer ReadTimeAnswer(int code, const char* nowdate, long long* seconds, std::string* text, std::time_t* wall) {
  if (code != 0) return TimeAnswer::Refused;
  std::string clock;
  std::time_t at = 0;
  // The pointers are written only after both readings succeed; a failure leaves them as they were.
  if (!ServiceTimeText(nowdate, clock) || !ReadServiceClock(clock, &at)) return TimeAnswer::NoTime;
  if (seconds) *seconds = std::strtoll(nowdate, nullptr, 10);
  if (text) *text = clock;
  if (wall) *wall = at;
  return TimeAnswer::Usable;
}

bool ReadWallClock(const char* date, const char* time, std::time_t* at) {
  if (!date || !time) return false;
  char joined[160];
  std::snprintf(joined, sizeof joined, "%.63s %.63s", date, time);
  for (char& c : joined)
    if (c == '-') c = '/';
  int y = 0, mo = 0, d = 0, h = 0, mi = 0, s = 0;
  if (std::sscanf(joined, "%d/%d/%d %d:%d:%d", &y, &mo, &d, &h, &mi, &s) != 6) return false;
  return MakeLocal(y, mo, d, h, mi, s, at);
}

bool ReadServiceClock(const std::string& text, std::time_t* at) {
  const std::size_t blank = text.find(' ');
  if (blank == std::string::npos) return false;
  return ReadWallClock(text.substr(0, blank).c_str(), text.substr(blank + 1).c_str(), at);
}

namespace {

void ClockTexts(const std::tm& t, char* date, std::size_t dateSize, char* time, std::size_t timeSize) {
  char full[64];
  std::strftime(full, sizeof full, "%Y/%m/%d %H:%M:%S", &t);
  // The date is the first ten characters and a blank follows, so the time starts at offset 11;
  // this needs a four-digit year.
  std::snprintf(date, dateSize, "%.10s", full);
  std::snprintf(time, timeSize, "%s", full + 11);
}

}  // namespace

void ServiceClockTexts(long long serviceSeconds, long long elapsed, char* date, std::size_t dateSize, char* time,
                       std::size_t timeSize) {
  // As ServiceTimeText reads it: China's wall clock as a UTC calendar time.
  const std::time_t at = static_cast<std::time_t>(serviceSeconds + kChinaOffsetSeconds + elapsed);
  std::tm t{};
  gmtime_r(&at, &t);
  ClockTexts(t, date, dateSize, time, timeSize);
}
