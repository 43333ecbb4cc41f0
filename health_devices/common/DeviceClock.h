#pragma once
#include <string>

// The health devices' clocks. They count seconds in China time: a count of seconds since
// 1970 plus eight hours, read as UTC.
namespace health {

constexpr long long kChinaAheadSeconds = 28800;

// Four bytes of a device count of seconds, most significant first.
long long SecondsAt(const unsigned char* bytes);

// A device count of seconds as China time in a strftime `format`; empty when the count
// has no calendar time.
std::string ChinaTimeText(long long seconds, const char* format);

// The device count of seconds that ChinaTimeText shows as the date "y/m/d" and time "h:m:s"
// (ChinaClockCount). False for texts that do not read as three numbers each and for
// a year before 2000, a month above 12, a day above 31, an hour above 24, a minute or second
// above 60.
bool ChinaClockSeconds(const char* date, const char* time, long long& seconds);

}  // namespace health
