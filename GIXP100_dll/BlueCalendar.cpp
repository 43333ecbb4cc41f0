/*
 * Converts between calendar dates and day counts, and moves hour stamps across day, month and year
 * borders. Shifts go through one hour count since 1970, so no carry from hour to day to month is
 * coded by hand. On top of that sit the list of a device day's stamps and the change of a record's
 * stamp from end of hour to start. Failure travels as -1 fields, which HourStamp::Valid detects,
 * so callers test the result instead of catching anything.
 */
#include "BlueCalendar.h"

namespace blue_calendar {
namespace {

// Days since 1970-01-01 of a proleptic Gregorian date, and back.
long long DaysFromCivil(long long y, unsigned m, unsigned d) {
  // Counts years from March, so that a leap day is the last day of its year and shifts no later
  // month.
  y -= m <= 2;
  const long long era = (y >= 0 ? y : y - 399) / 400;
  const unsigned yoe = static_cast<unsigned>(y - era * 400);
  // Months count from March as 0, and the 153/5 step yields the days before each one. January is
  // 10, (153 * 10 + 2) / 5 = 306, which is the days of March to December.
  const unsigned doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
  const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  // An era of 400 years has 146097 days, and 719468 is the count from 0000-03-01 to 1970-01-01.
  // For 1970-01-01 the era is 4 and doe is 135080: 584388 + 135080 - 719468 = 0.
  return era * 146097 + static_cast<long long>(doe) - 719468;
}

void CivilFromDays(long long z, int& y, int& m, int& d) {
  z += 719468;
  const long long era = (z >= 0 ? z : z - 146096) / 146097;
  const unsigned doe = static_cast<unsigned>(z - era * 146097);
  // Takes the leap days out before dividing by 365. The last day of an era, 146096, gives (146096
  // - 100 + 4 - 1) / 365 = 399 and not 400.
  const unsigned yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  const unsigned doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  const unsigned mp = (5 * doy + 2) / 153;
  d = static_cast<int>(doy - (153 * mp + 2) / 5 + 1);
  m = static_cast<int>(mp < 10 ? mp + 3 : mp - 9);
  y = static_cast<int>(yoe + era * 400 + (m <= 2));
}

constexpr int kFirstYear = 1900;
constexpr int kLastYear = 9999;

}  // namespace

// The month is range-checked before it indexes kDays. 1900 has no 29 February, 2000 has one.
bool ValidDate(int year, int month, int day) {
  if (year < kFirstYear || year > kLastYear || month < 1 || month > 12 || day < 1) return false;
  static constexpr int kDays[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  const bool leap = (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
  return day <= kDays[month - 1] + (month == 2 && leap);
}

void AddDaysAndHours(int year, int month, int day, int hour, int days, int hours, int& outYear, int& outMonth,
                     int& outDay, int& outHour) {
  if (days == 0 && hours == 0) {
    outYear = year, outMonth = month, outDay = day, outHour = hour;
    return;
  }
  // Set before the checks, so each early return below leaves an invalid stamp. The inputs are
  // copies, so an output may be the same variable as an input.
  outYear = outMonth = outDay = outHour = -1;
  if (!ValidDate(year, month, day) || hour < 0 || hour > 23) return;
  long long total = (DaysFromCivil(year, month, day) + days) * 24 + hour + hours;
  // Rounds down for times before 1970 too. An hour before 1970-01-01 00:00 is total -1, so the day
  // is (-1 - 23) / 24 = -1 and the hour -1 + 24 = 23; plain division would give day 0 and hour -1.
  long long dayNumber = total >= 0 ? total / 24 : (total - 23) / 24;
  int y, m, d;
  CivilFromDays(dayNumber, y, m, d);
  if (!ValidDate(y, m, d)) return;
  outYear = y, outMonth = m, outDay = d, outHour = static_cast<int>(total - dayNumber * 24);
}

HourStamp Add(const HourStamp& from, int days, int hours) {
  HourStamp out;
  AddDaysAndHours(from.year, from.month, from.day, from.hour, days, hours, out.year, out.month, out.day, out.hour);
  return out;
}

}  // namespace blue_calendar

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "GixRecords.h"

namespace blue_calendar {
namespace {

// A terminator is not a digit, so a short text fails there. On failure out holds the digits read
// so far.
bool ReadDigits(const char* text, int count, int& out) {
  out = 0;
  for (int i = 0; i < count; ++i) {
    if (text[i] < '0' || text[i] > '9') return false;
    out = out * 10 + (text[i] - '0');
  }
  return true;
}

}  // namespace

std::vector<long long> BuildDayHourStamps(int year, int month, int day, int hour) {
  HourStamp first{year, month, day, kDeviceDayFirstHour};
  // Hours 0 to 2 belong to the device day begun the date before. 2024-03-01 02:00 starts at
  // 2024022903 and ends at 2024030102.
  if (hour < kDeviceDayFirstHour) first = Add(first, -1, 0);
  std::vector<long long> stamps;
  stamps.reserve(24);
  for (int i = 0; i < 24; ++i) stamps.push_back(Add(first, 0, i).Number());
  return stamps;
}

HourStamp StampOf(const GixBaseDataBlue& record) {
  HourStamp s;
  if (strnlen(record.date, sizeof record.date) < 8 || !ReadDigits(record.date, 4, s.year) ||
      !ReadDigits(record.date + 4, 2, s.month) || !ReadDigits(record.date + 6, 2, s.day))
    return HourStamp{};
  // atoi needs a terminated text, so a time field filled to its last byte is refused.
  if (strnlen(record.time, sizeof record.time) == sizeof record.time) return HourStamp{};
  s.hour = std::atoi(record.time);
  return s;
}

void ShiftHourStampBack(GixBaseDataBlue& record) {
  HourStamp s = StampOf(record);
  if (!s.Valid()) return;
  int minute = 0, second = 0;
  std::sscanf(record.time, "%*d:%d:%d", &minute, &second);
  // Add takes hours 0 to 23, so 24 has its own branch. Minutes and seconds are kept: 20240301
  // 00:15:00 becomes 20240229 23:15:00. A record whose stamp cannot be read or moved stays as it
  // was.
  if (s.hour == 24)
    s.hour = 23;
  else
    s = Add(s, 0, -1);
  if (!s.Valid()) return;
  std::snprintf(record.date, sizeof record.date, "%04d%02d%02d", s.year, s.month, s.day);
  std::snprintf(record.time, sizeof record.time, "%02d:%02d:%02d", s.hour, minute, second);
}

}  // namespace blue_calendar
