/*
 * Converts between calendar fields, DOS date words, Unix seconds and 64-bit file-time ticks, and
 * reads the clocks. Conversions meet in a tick count: dates become a day number, then seconds,
 * then ticks, and the way back peels these off in reverse. The date conversions check their
 * arguments first, and on failure set ERROR_INVALID_PARAMETER and leave the output untouched. No
 * state is kept here; the current date comes from WallClockNow, while counters and sleeps use the
 * program clock.
 */
#include "platform/win/Time.h"

#include <ctime>
#include <string>

#include "platform/win/Clock.h"
#include "platform/win/Error.h"
#include "platform/win/UiThreadRule.h"
#include "platform/win/WallClock.h"

namespace plat {
namespace {

constexpr LONGLONG kTicksPerSecond = 10'000'000;
constexpr LONGLONG kEpochDifference = 11'644'473'600LL;  // seconds from 1601 to 1970

// Days since 1970-01-01 of a proleptic Gregorian date (Howard Hinnant's algorithm).
LONGLONG DaysFromCivil(LONGLONG y, unsigned m, unsigned d) {
  // Years are counted from March, so January and February belong to the year before and the leap
  // day falls last. 1970-01-01 becomes year 1969, era 4, yoe 369, doy 306 and doe 135080; 4 *
  // 146097 + 135080 - 719468 gives 0.
  y -= m <= 2;
  LONGLONG era = (y >= 0 ? y : y - 399) / 400;
  unsigned yoe = static_cast<unsigned>(y - era * 400);
  unsigned doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
  unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  return era * 146097 + static_cast<LONGLONG>(doe) - 719468;
}

bool IsLeap(unsigned y) { return (y % 4 == 0 && y % 100 != 0) || y % 400 == 0; }

// The month must already be 1 to 12, since it indexes the table.
unsigned DaysInMonth(unsigned y, unsigned m) {
  static const unsigned days[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  return m == 2 && IsLeap(y) ? 29 : days[m - 1];
}

ULONGLONG ToTicks(const FILETIME& t) { return (static_cast<ULONGLONG>(t.dwHighDateTime) << 32) | t.dwLowDateTime; }
FILETIME FromTicks(ULONGLONG ticks) {
  return FILETIME{static_cast<DWORD>(ticks & 0xFFFFFFFFu), static_cast<DWORD>(ticks >> 32)};
}

void FromTm(const std::tm& tm, long nanoseconds, SYSTEMTIME* out) {
  out->wYear = static_cast<WORD>(tm.tm_year + 1900);
  out->wMonth = static_cast<WORD>(tm.tm_mon + 1);
  out->wDayOfWeek = static_cast<WORD>(tm.tm_wday);
  out->wDay = static_cast<WORD>(tm.tm_mday);
  out->wHour = static_cast<WORD>(tm.tm_hour);
  out->wMinute = static_cast<WORD>(tm.tm_min);
  out->wSecond = static_cast<WORD>(tm.tm_sec);
  out->wMilliseconds = static_cast<WORD>(nanoseconds / 1'000'000);
}

// Offset of local time from UTC, in seconds, at the UTC moment `utc`.
LONGLONG LocalOffsetAt(std::time_t utc) {
  std::tm local{};
  localtime_r(&utc, &local);
  return local.tm_gmtoff;
}

}  // namespace

LONGLONG FileTimeToUnixSeconds(const FILETIME& file) {
  // The division comes before the subtraction, while the value is still unsigned, so fractions
  // before 1970 round to the earlier second: half a second before the epoch gives -1, not 0.
  return static_cast<LONGLONG>(ToTicks(file) / kTicksPerSecond) - kEpochDifference;
}

FILETIME UnixSecondsToFileTime(LONGLONG seconds) {
  return FromTicks(static_cast<ULONGLONG>(seconds + kEpochDifference) * kTicksPerSecond);
}

FILETIME UnixTimeToFileTime(LONGLONG seconds, long nanoseconds) {
  return FromTicks(static_cast<ULONGLONG>(seconds + kEpochDifference) * kTicksPerSecond +
                   static_cast<ULONGLONG>(nanoseconds / 100));
}

void CivilFromDays(LONGLONG z, LONGLONG* y, unsigned* m, unsigned* d) {
  z += 719468;
  // Rounds down for negative days too, which keeps doe within 0 to 146096.
  LONGLONG era = (z >= 0 ? z : z - 146096) / 146097;
  unsigned doe = static_cast<unsigned>(z - era * 146097);
  unsigned yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  unsigned doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  // Month counted from March as 0. Day 59 gives doe 135139, yoe 370, doy 0 and mp 0, hence
  // 1970-03-01.
  unsigned mp = (5 * doy + 2) / 153;
  *d = doy - (153 * mp + 2) / 5 + 1;
  *m = mp < 10 ? mp + 3 : mp - 9;
  *y = static_cast<LONGLONG>(yoe) + era * 400 + (*m <= 2);
}


}  // namespace plat

void GetLocalTime(LPSYSTEMTIME time) {
  // One reading supplies both seconds and milliseconds, so they cannot disagree when a second
  // turns.
  const timespec now = plat::WallClockNow();
  std::tm tm{};
  localtime_r(&now.tv_sec, &tm);
  plat::FromTm(tm, now.tv_nsec, time);
}

void GetSystemTime(LPSYSTEMTIME time) {
  const timespec now = plat::WallClockNow();
  std::tm tm{};
  gmtime_r(&now.tv_sec, &tm);
  plat::FromTm(tm, now.tv_nsec, time);
}

void GetSystemTimeAsFileTime(LPFILETIME time) {
  const timespec now = plat::WallClockNow();
  *time = plat::UnixTimeToFileTime(now.tv_sec, now.tv_nsec);
}

BOOL SystemTimeToFileTime(const SYSTEMTIME* system, LPFILETIME file) {
  // The month is tested before DaysInMonth uses it, and the 1601 lower limit keeps the tick count
  // from going negative. wDayOfWeek is ignored.
  if (!system || !file || system->wYear < 1601 || system->wYear > 30827 || system->wMonth < 1 || system->wMonth > 12 ||
      system->wDay < 1 || system->wDay > plat::DaysInMonth(system->wYear, system->wMonth) || system->wHour > 23 ||
      system->wMinute > 59 || system->wSecond > 59 || system->wMilliseconds > 999) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  LONGLONG days = plat::DaysFromCivil(system->wYear, system->wMonth, system->wDay);
  LONGLONG seconds = days * 86400 + system->wHour * 3600 + system->wMinute * 60 + system->wSecond;
  ULONGLONG ticks = static_cast<ULONGLONG>(seconds + plat::kEpochDifference) * plat::kTicksPerSecond +
                    static_cast<ULONGLONG>(system->wMilliseconds) * 10'000;
  *file = plat::FromTicks(ticks);
  return TRUE;
}

BOOL FileTimeToSystemTime(const FILETIME* file, LPSYSTEMTIME system) {
  if (!file || !system || file->dwHighDateTime & 0x80000000u) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  ULONGLONG ticks = plat::ToTicks(*file);
  LONGLONG seconds = static_cast<LONGLONG>(ticks / plat::kTicksPerSecond) - plat::kEpochDifference;
  // Rounds down so that rest stays within 0 to 86399: second -1 gives day -1 and rest 86399, which
  // is 23:59:59 on 1969-12-31.
  LONGLONG days = seconds >= 0 ? seconds / 86400 : -((-seconds + 86399) / 86400);
  LONGLONG rest = seconds - days * 86400;
  LONGLONG year;
  unsigned month, day;
  plat::CivilFromDays(days, &year, &month, &day);
  system->wYear = static_cast<WORD>(year);
  system->wMonth = static_cast<WORD>(month);
  system->wDay = static_cast<WORD>(day);
  // The remainder may be as low as -6; 11 is Thursday's 4 plus 7, which keeps the sum positive.
  // Day -1 gives 10 % 7 = 3, Wednesday.
  system->wDayOfWeek = static_cast<WORD>(((days % 7) + 11) % 7);  // 1970-01-01 was a Thursday
  system->wHour = static_cast<WORD>(rest / 3600);
  system->wMinute = static_cast<WORD>(rest / 60 % 60);
  system->wSecond = static_cast<WORD>(rest % 60);
  system->wMilliseconds = static_cast<WORD>(ticks % plat::kTicksPerSecond / 10'000);
  return TRUE;
}

BOOL FileTimeToLocalFileTime(const FILETIME* file, LPFILETIME local) {
  if (!file || !local) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  auto utc = static_cast<std::time_t>(plat::FileTimeToUnixSeconds(*file));
  // West of UTC the shift is negative; its unsigned cast wraps, and the addition below then
  // subtracts.
  LONGLONG shift = plat::LocalOffsetAt(utc) * plat::kTicksPerSecond;
  *local = plat::FromTicks(plat::ToTicks(*file) + static_cast<ULONGLONG>(shift));
  return TRUE;
}

BOOL LocalFileTimeToFileTime(const FILETIME* local, LPFILETIME file) {
  if (!local || !file) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  // The offset at the moment itself, found from a first guess taken as UTC.
  auto guess = static_cast<std::time_t>(plat::FileTimeToUnixSeconds(*local));
  // The second lookup matters near a clock change. If +1 h becomes +2 h at 01:00 UTC, local 01:30
  // that day first finds +2 h, which leads to 23:30 UTC, where the offset is +1 h; the result is
  // 00:30 UTC.
  LONGLONG offset = plat::LocalOffsetAt(guess - static_cast<std::time_t>(plat::LocalOffsetAt(guess)));
  *file = plat::FromTicks(plat::ToTicks(*local) - static_cast<ULONGLONG>(offset * plat::kTicksPerSecond));
  return TRUE;
}

BOOL DosDateTimeToFileTime(WORD dosDate, WORD dosTime, LPFILETIME file) {
  SYSTEMTIME system{};
  // Seven bits of year from 1980, four of month, five of day: 0x5821 is 2024-01-01. A zero date
  // has month 0, so SystemTimeToFileTime refuses it.
  system.wYear = static_cast<WORD>(1980 + (dosDate >> 9));
  system.wMonth = static_cast<WORD>((dosDate >> 5) & 0x0F);
  system.wDay = static_cast<WORD>(dosDate & 0x1F);
  system.wHour = static_cast<WORD>((dosTime >> 11) & 0x1F);
  system.wMinute = static_cast<WORD>((dosTime >> 5) & 0x3F);
  // Stored in two-second units; 30 and 31 would give 60 and 62, which are refused as well.
  system.wSecond = static_cast<WORD>((dosTime & 0x1F) * 2);
  return SystemTimeToFileTime(&system, file);
}

// Keeps the low 32 bits, so it wraps after about 49.7 days of program time; unsigned differences
// stay right across one wrap.
DWORD GetTickCount() { return static_cast<DWORD>(plat::ProgramMilliseconds()); }
ULONGLONG GetTickCount64() { return plat::ProgramMilliseconds(); }
DWORD timeGetTime() { return GetTickCount(); }

BOOL QueryPerformanceCounter(LARGE_INTEGER* count) {
  if (!count) return FALSE;
  // Counts microseconds to match QueryPerformanceFrequency, but advances in steps of 1000: 2500 ms
  // reads 2,500,000.
  count->QuadPart = static_cast<LONGLONG>(plat::ProgramMilliseconds()) * 1000;
  return TRUE;
}

BOOL QueryPerformanceFrequency(LARGE_INTEGER* frequency) {
  if (!frequency) return FALSE;
  frequency->QuadPart = 1'000'000;
  return TRUE;
}

void Sleep(DWORD milliseconds) {
  // The rule's check is the program clock's sleep's own.
  plat::SleepProgramMs(milliseconds == INFINITE ? -1 : milliseconds);
}
