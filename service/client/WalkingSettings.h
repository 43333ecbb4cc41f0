#pragma once
// The walking settings the service keeps for a pedometer (weight, stride, daily goal and
// the morning and evening periods) are written into the device as they come: an answer
// is taken only when every one of them can stand in a pedometer.
#include "GixRecords.h"
#include "ServiceRecords.h"

namespace zolvi {

// True when weight and stride of `settings` are 1 to 255 and its goal 1,000 to 255,999
// (the device keeps whole thousands), each period's hours are decimal numbers 0 to 23 (one
// or two digits) with the begin not after the end, and each period's goal is 1 to 65,535.
bool WalkingSettingsWhole(const GixBindQueryInfo& settings, const DAY3NIGHT4& periods);

// A period hour as the pedometer takes it: one or two decimal digits, 0 to 23.
bool PeriodHour(const char* text, int& hour);

}  // namespace zolvi
