/*
 * Checks the Win32-style time calls against fixed values and the C library: conversions between
 * calendar fields, FILETIME ticks and DOS dates, local-time shifts, and the program's own
 * adjustable clocks. Dates and ticks are tested as two separate clocks, one moved by steps and
 * zone changes, the other by the time scale. Zone, wall-clock step and scale outlive a single
 * call, so tests set what they rely on first.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>

#include "platform/win/WallClock.h"
#include "platform/win/Windows.h"

namespace {

TEST(Time, SystemTimeAndFileTimeRoundTrip) {
  struct Case {
    // Initialisers run year, month, weekday, day, then the time, so {2000, 2, 2, 29, ...} is
    // Tuesday 29 February.
    SYSTEMTIME time;
    // Units of 100 ns since 1601: 1970 lies 11,644,473,600 s later, times 10,000,000.
    ULONGLONG ticks;
  } cases[] = {
      {{1601, 1, 1, 1, 0, 0, 0, 0}, 0},
      {{1970, 1, 4, 1, 0, 0, 0, 0}, 116444736000000000ULL},
      {{2000, 2, 2, 29, 12, 34, 56, 789}, 125963012967890000ULL},
      {{2026, 12, 1, 14, 23, 59, 59, 999}, 134417663999990000ULL},
  };
  for (const auto& c : cases) {
    FILETIME file{};
    ASSERT_TRUE(SystemTimeToFileTime(&c.time, &file));
    EXPECT_EQ((static_cast<ULONGLONG>(file.dwHighDateTime) << 32) | file.dwLowDateTime, c.ticks);
    SYSTEMTIME back{};
    ASSERT_TRUE(FileTimeToSystemTime(&file, &back));
    EXPECT_EQ(back.wYear, c.time.wYear);
    EXPECT_EQ(back.wMonth, c.time.wMonth);
    EXPECT_EQ(back.wDay, c.time.wDay);
    EXPECT_EQ(back.wDayOfWeek, c.time.wDayOfWeek);
    EXPECT_EQ(back.wHour, c.time.wHour);
    EXPECT_EQ(back.wSecond, c.time.wSecond);
    EXPECT_EQ(back.wMilliseconds, c.time.wMilliseconds);
  }
  // 29 February in a common year, month 13 and hour 24 must be refused, not carried over into the
  // next unit.
  SYSTEMTIME bad[] = {{2023, 2, 0, 29, 0, 0, 0, 0}, {2024, 13, 0, 1, 0, 0, 0, 0}, {2024, 1, 0, 1, 24, 0, 0, 0}};
  for (const auto& b : bad) {
    FILETIME file{};
    EXPECT_FALSE(SystemTimeToFileTime(&b, &file));
  }
}

TEST(Time, LocalFileTimesFollowTheZone) {
  // ctest pins TZ to China time (UTC+8, no daylight saving).
  setenv("TZ", "Asia/Shanghai", 1);
  // localtime_r need not reread TZ by itself, so the new zone is loaded here.
  tzset();
  SYSTEMTIME utc{2024, 3, 0, 10, 20, 0, 0, 0};
  FILETIME file{}, local{}, back{};
  SystemTimeToFileTime(&utc, &file);
  ASSERT_TRUE(FileTimeToLocalFileTime(&file, &local));
  SYSTEMTIME shown{};
  FileTimeToSystemTime(&local, &shown);
  // 20:00 UTC plus 8 hours is 04:00 on the next day.
  EXPECT_EQ(shown.wDay, 11);
  EXPECT_EQ(shown.wHour, 4);
  ASSERT_TRUE(LocalFileTimeToFileTime(&local, &back));
  EXPECT_EQ(back.dwLowDateTime, file.dwLowDateTime);
  EXPECT_EQ(back.dwHighDateTime, file.dwHighDateTime);
  EXPECT_EQ(plat::FileTimeToUnixSeconds(file), 1710100800);

  FILETIME dos{};
  // DOS years count from 1980 and seconds in twos: 44 gives 2024, and 3 gives 6 s.
  ASSERT_TRUE(DosDateTimeToFileTime(static_cast<WORD>((44 << 9) | (3 << 5) | 10), static_cast<WORD>((20 << 11) | (1 << 5) | 3), &dos));
  FileTimeToSystemTime(&dos, &shown);
  EXPECT_EQ(shown.wYear, 2024);
  EXPECT_EQ(shown.wMinute, 1);
  EXPECT_EQ(shown.wSecond, 6);
}

TEST(Time, LocalTimeMatchesTheCLibrary) {
  SYSTEMTIME local{};
  GetLocalTime(&local);
  std::time_t now = std::time(nullptr);
  std::tm tm{};
  localtime_r(&now, &tm);
  EXPECT_EQ(local.wYear, tm.tm_year + 1900);
  EXPECT_EQ(local.wDayOfWeek, tm.tm_wday);
  SYSTEMTIME utc{};
  GetSystemTime(&utc);
  // Adding 24 keeps the difference positive across midnight: 4 - 20 + 24 = 8.
  EXPECT_EQ((local.wHour - utc.wHour + 24) % 24, (tm.tm_gmtoff / 3600 + 24) % 24);
}

// The PC's clock set back or forward moves every date read at once, and only dates: the
// program clock that waits and timers count stays where it was. A change of zone is seen
// by the next local-time read, the C library's included.
TEST(Time, DatesFollowThePcClockAndZoneAndTicksDoNot) {
  // Declared before the hold, so it is destroyed after it, also when an assertion leaves early.
  const plat::WallClockRestore restore;
  plat::SetTimeZone("Asia/Shanghai");
  const plat::ClockHold hold;
  const ULONGLONG ticks = GetTickCount64();
  struct Case {
    std::int64_t stepMs;
    const char* zone;
    long offsetHours;
  } cases[] = {{-86'400'000, "Asia/Shanghai", 8}, {3 * 86'400'000 + 1500, "Asia/Shanghai", 8},
               {-1, "UTC", 0}, {0, "America/Sao_Paulo", -3}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.zone + std::string(" ") + std::to_string(c.stepMs));
    const timespec real = [] {
      timespec t{};
      clock_gettime(CLOCK_REALTIME, &t);
      return t;
    }();
    // Steps add up over the cases, so each is checked against the total before it.
    const std::int64_t before = plat::WallClockStepMs();
    plat::StepWallClock(c.stepMs);
    plat::SetTimeZone(c.zone);
    EXPECT_EQ(plat::WallClockStepMs(), before + c.stepMs);
    FILETIME file{};
    GetSystemTimeAsFileTime(&file);
    const LONGLONG seen = plat::FileTimeToUnixSeconds(file);
    const LONGLONG expected = real.tv_sec + (before + c.stepMs) / 1000;
    // The slack covers the dropped fractions of a second and the time between the two reads.
    EXPECT_GE(seen, expected - 1);
    EXPECT_LE(seen, expected + 2);
    SYSTEMTIME local{}, utc{};
    GetLocalTime(&local);
    GetSystemTime(&utc);
    const std::time_t at = plat::WallSeconds();
    std::tm tm{};
    localtime_r(&at, &tm);
    EXPECT_EQ(tm.tm_gmtoff, c.offsetHours * 3600);
    EXPECT_EQ(local.wDay, tm.tm_mday);
    EXPECT_EQ((local.wHour - utc.wHour + 48) % 24, (c.offsetHours + 48) % 24);
    EXPECT_EQ(GetTickCount64(), ticks) << "program time does not move with the date";
  }
}

TEST(Time, SleepAndTicksRunOnTheScaledClock) {
  double old = plat::TimeScale();
  plat::SetTimeScale(0.001);
  DWORD before = GetTickCount();
  Sleep(5000);  // 5 ms of real time
  // Unsigned subtraction stays right even if the 32-bit tick count wraps during the sleep.
  EXPECT_GE(GetTickCount() - before, 5000u);
  plat::SetTimeScale(old);
}

}  // namespace
