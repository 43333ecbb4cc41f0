#pragma once
#include <vector>

// Calendar arithmetic of the Bluetooth pedometer downloads. Device days run over the 24
// hours stamped 03:00 of one date to 02:00 of the next: the device stamps an hour with the
// hour at its end, so those are the hours that start at 02:00 ... 01:00.
namespace blue_calendar {

struct HourStamp {
  int year = -1, month = -1, day = -1, hour = -1;
  bool Valid() const { return year >= 0; }
  // YYYYMMDDHH as one number.
  long long Number() const { return ((year * 100LL + month) * 100 + day) * 100 + hour; }
};

// year-month-day hour:00 plus days and hours (either may be negative). With both offsets
// 0 the inputs come back unchanged, unchecked; otherwise an invalid input or result gives
// -1 in every output.
void AddDaysAndHours(int year, int month, int day, int hour, int days, int hours, int& outYear, int& outMonth,
                     int& outDay, int& outHour);
HourStamp Add(const HourStamp& from, int days, int hours);

bool ValidDate(int year, int month, int day);

constexpr int kDeviceDayFirstHour = 3;  // the first end-of-hour stamp of a device day

}  // namespace blue_calendar

struct GixBaseDataBlue;

namespace blue_calendar {

// The 24 end-of-hour stamps (YYYYMMDDHH) of the device day that holds the given stamp:
// 03:00 of its date (the date before when the hour is below 3) and the 23 hours after.
std::vector<long long> BuildDayHourStamps(int year, int month, int day, int hour);

// A record's stamp from its `date` (eight digits) and the hour of its `time`; invalid
// when either text does not read.
HourStamp StampOf(const GixBaseDataBlue& record);

// Moves a record's stamp from the end of its hour to the start: hour 24 becomes 23 of
// the same date, any other hour steps back one (00:00 becomes 23:00 the day before).
void ShiftHourStampBack(GixBaseDataBlue& record);

}  // namespace blue_calendar
