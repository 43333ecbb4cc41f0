#pragma once
// The rules of the clock step after an upload: how a clock change lies against the
// pedometer day (02:00 to 02:00), which band of the service's tolerances a difference
// falls in, and the clock texts read from and written to the devices. Times are the
// wall clocks of the PC's local zone.
#include <cstdint>
#include <ctime>
#include <string>

// ClassifyClockChange, the pedometer generation and the packet completion are the time
// page's too.
#include "ClockRules.h"

enum class ClockBand {
  Keep,    // below the small threshold: the clock stays
  Middle,  // between the thresholds, both included: asked or silent by the alert flag
  Beyond,  // above the large threshold: adjusted, with the notice
};
ClockBand ClockBandOf(long long span, int smallThreshold, int threshold);

// A clock moved after the notice flag was set is told to the user when it moved more
// than two minutes.
bool TellsClockAdjusted(bool noticeFlag, long long span);

// A pedometer user whose PC zone (a real one: below 13) is not the account's zone is
// offered the time-zone settings.
bool OffersTimeZoneSettings(int pcZone, int accountZone, const char* deviceKind);

// The PC's standard offset from UTC (daylight saving left out) in whole hours,
// truncated toward zero: now, or at the moment given.
int PcTimeZoneHours();
int PcTimeZoneHours(std::time_t at);

// The service's "nowdate" (decimal seconds) as the user's wall clock: the value plus
// eight hours as a UTC calendar time, "%Y-%m-%d %H:%M:%S". False for a text that is not a
// number.
bool ServiceTimeText(const char* seconds, std::string& text);

// How an answer to the time request stands.
enum class TimeAnswer {
  Usable,
  Refused,  // a result code other than 0
  NoTime,   // no "nowdate" that reads as a calendar time
};
// The one rule by which the clock steps (the main window's after an upload, the time
// page's) take the service's answer to the time request: result code 0 and a "nowdate"
// of decimal seconds that makes a calendar time. Anything else is a failure, and no clock
// is set from it. A usable answer's seconds, wall-clock text and local wall clock go to
// the pointers given.
TimeAnswer ReadTimeAnswer(int code, const char* nowdate, long long* seconds = nullptr, std::string* text = nullptr,
                          std::time_t* wall = nullptr);

// A "year/month/day" or "year-month-day" date with its time as a local wall clock; false
// when the texts do not read as one.
bool ReadWallClock(const char* date, const char* time, std::time_t* at);
// "%Y-%m-%d %H:%M:%S" as a local wall clock.
bool ReadServiceClock(const std::string& text, std::time_t* at);

// The texts written to a device, "%Y/%m/%d" and "%H:%M:%S": the service's time ("nowdate"
// seconds) moved on by `elapsed` seconds, the user's wall clock as the service states it,
// whatever zone the PC has meanwhile.
void ServiceClockTexts(long long serviceSeconds, long long elapsed, char* date, std::size_t dateSize, char* time,
                       std::size_t timeSize);
