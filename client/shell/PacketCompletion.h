#pragma once
// What closes a pedometer's current packets: initialisation records stamped at the end
// of the current hour and of the current pedometer day (02:00 to 01:59:59).
#include <vector>

#include "GixRecords.h"

class IComOperation;

// The record that ends the hour packet, then (withDay) the one that ends the day packet,
// for a device whose clock reads `current` (weight, stride and goal kept). Throws
// std::invalid_argument for a clock text that is not a valid date and hour.
std::vector<CommHosuInitInfo> PacketClosingRecords(const CommHosuInitInfo& current, bool withDay);

// Makes the pedometer open a new hour packet (mode 1) or a new hour and then a new day
// packet (mode 2) by writing those records through `op`, a second apart; mode 0 does
// nothing. 1 when every write was acknowledged; 0 when one failed (the later ones are not
// made), for another mode and for a clock text that is no calendar moment (nothing
// written; logged). The main window's member of the name writes through its device.
int AccordingNumSetGix(IComOperation* op, int mode, int port, const CommHosuInitInfo& current);
