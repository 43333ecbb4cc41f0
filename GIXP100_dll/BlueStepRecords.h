#pragma once
#include <vector>

#include "GixRecords.h"

// Rules of the Bluetooth pedometers' step records (RX868, RX862).

// Every field 0, periodStatus and packetNumber -1. Returns -1.
int ClearBaseDataBlue(GixBaseDataBlue& record);
// Same date and time texts, byte for byte.
bool IsSameMoment(const GixBaseDataBlue& a, const GixBaseDataBlue& b);
// The newer firmware of the Bluetooth pedometers: the third two-digit group of the firmware
// text (the number read from its seventh character on) above 3.
bool HasNewerBlueFirmware(const MachineInfo& info);
// Model RX862 or RX852, or the newer firmware.
bool IsNewerBlueFormat(MachineInfo info);
// Counters within 0..500000, a known period status, at most 8 tasks.
bool IsValidHourRecord(GixBaseDataBlue record);

namespace blue_counters {

// The device reports every hour of a device day as the day's running totals up to the
// end of that hour. These are the running totals, and the conversion to per-hour
// records, in one place.

// The six totals that day records and merged hours add up.
void AddDayTotals(GixBaseDataBlue& into, const GixBaseDataBlue& more);
void SubtractDayTotals(GixBaseDataBlue& from, const GixBaseDataBlue& earlier);
// The six plus the morning and evening steps: what an hour adds to the running totals.
void SubtractHourTotals(GixBaseDataBlue& from, const GixBaseDataBlue& earlier);

// later's running totals minus earlier's; the other fields are later's.
GixBaseDataBlue HourIncrease(const GixBaseDataBlue& later, const GixBaseDataBlue& earlier);

// Per-hour records of one device day from its running totals in hour order: the first
// is `first` (the first record itself unless the caller corrected it), every later one
// is the record minus the one before it as received. Hours whose count did not grow are
// left out; the rest are stamped with the hour they start at.
std::vector<GixBaseDataBlue> PerHourRecords(const std::vector<GixBaseDataBlue>& cumulative,
                                            const GixBaseDataBlue* first = nullptr);

}  // namespace blue_counters
