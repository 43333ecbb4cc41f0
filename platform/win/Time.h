#pragma once
// Wall-clock time, tick counts and sleeps. Tick counts and sleeps run on the scaled
// program clock (Clock.h); dates are real local time (TZ) or UTC.
#include "platform/win/Clock.h"
#include "platform/win/Types.h"

struct SYSTEMTIME {
  WORD wYear;
  WORD wMonth;
  WORD wDayOfWeek;
  WORD wDay;
  WORD wHour;
  WORD wMinute;
  WORD wSecond;
  WORD wMilliseconds;
};
typedef SYSTEMTIME* LPSYSTEMTIME;

// 100-nanosecond intervals since 1601-01-01.
struct FILETIME {
  DWORD dwLowDateTime;
  DWORD dwHighDateTime;
};
typedef FILETIME* LPFILETIME;

union LARGE_INTEGER {
  struct {
    DWORD LowPart;
    LONG HighPart;
  };
  LONGLONG QuadPart;
};

void GetLocalTime(LPSYSTEMTIME time);
void GetSystemTime(LPSYSTEMTIME time);
void GetSystemTimeAsFileTime(LPFILETIME time);
BOOL SystemTimeToFileTime(const SYSTEMTIME* system, LPFILETIME file);
BOOL FileTimeToSystemTime(const FILETIME* file, LPSYSTEMTIME system);
BOOL FileTimeToLocalFileTime(const FILETIME* file, LPFILETIME local);
BOOL LocalFileTimeToFileTime(const FILETIME* local, LPFILETIME file);
BOOL DosDateTimeToFileTime(WORD dosDate, WORD dosTime, LPFILETIME file);

DWORD GetTickCount();
ULONGLONG GetTickCount64();
DWORD timeGetTime();
BOOL QueryPerformanceCounter(LARGE_INTEGER* count);
BOOL QueryPerformanceFrequency(LARGE_INTEGER* frequency);
void Sleep(DWORD milliseconds);

namespace plat {
// Seconds since 1970 (UTC) of a file time, and back.
LONGLONG FileTimeToUnixSeconds(const FILETIME& file);
FILETIME UnixSecondsToFileTime(LONGLONG seconds);
// A file time from seconds and nanoseconds since 1970 (UTC), to the 100 ns.
FILETIME UnixTimeToFileTime(LONGLONG seconds, long nanoseconds);
// The calendar date of a day counted from 1970-01-01 (proleptic Gregorian). Plain
// arithmetic, safe in a signal handler.
void CivilFromDays(LONGLONG days, LONGLONG* year, unsigned* month, unsigned* day);
}  // namespace plat
