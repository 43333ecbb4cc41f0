#pragma once
// The pedometer's clock rules the time page shares with the clock synchronisation: how a
// clock change lies against the device's hour and day records (a pedometer day runs from
// 02:00 to 02:00) and which models are of the new generation. The packet completion that
// makes a serial pedometer close its records by writing its clock is in PacketCompletion.h.
#include <cstdint>

#include "GixRecords.h"

// 0: same calendar date and hour; 1: another hour of the same pedometer day; 2: another
// pedometer day (the change crosses 02:00). Both times are read in local time.
int ClassifyClockChange(std::int64_t oldTime, std::int64_t newTime);
// True exactly when the change crosses 02:00 (ClassifyClockChange gives 2).
bool CrossesTwoOClock(std::int64_t oldTime, std::int64_t newTime);

// RX862, RX852, RX988 and RX442; the RX868 from its firmware's third group 5 on.
bool IsNewGenerationPedometer(const MachineInfo& info);
// The firmware text's third group ("%02x.%02x.%02x", from its 7th character) as a
// leading decimal number; 0 when there is none.
int FirmwareNumber(const MachineInfo& info);
