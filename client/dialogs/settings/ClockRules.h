#pragma once
// The pedometer's clock rules the time page shares with the clock synchronisation: how a
// clock change lies against the device's hour and day records (a pedometer day runs from
// 02:00 to 02:00), which models are of the new generation, and the packet completion
// that makes a serial pedometer close its hour and day records by writing its clock.
#include <cstdint>

#include "GixRecords.h"

class IComOperation;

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

// Makes the pedometer open a new hour packet (mode 1) or a new hour and then a new day
// packet (mode 2) by writing its settings with the clock at HH:59:59 of the current hour
// and at 01:59:59 closing the current pedometer day; mode 0 does nothing. `current` is
// the device's record (its date "y/m/d", time "h:m:s", weight, stride and goal kept).
// 1 when every write was acknowledged; 0 when one failed (the later ones are not made),
// for another mode and for a date or time that is no calendar moment (nothing written).
int AccordingNumSetGix(IComOperation* op, int mode, int port, const CommHosuInitInfo& current);
