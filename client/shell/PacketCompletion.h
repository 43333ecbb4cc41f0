#pragma once
// What closes a pedometer's current packets: initialisation records stamped at the end
// of the current hour and of the current pedometer day (02:00 to 01:59:59).
#include <vector>

#include "GixRecords.h"

// The record that ends the hour packet, then (withDay) the one that ends the day packet,
// for a device whose clock reads `current` (weight, stride and goal kept). Throws
// std::invalid_argument for a clock text that is not a valid date and hour.
std::vector<CommHosuInitInfo> PacketClosingRecords(const CommHosuInitInfo& current, bool withDay);
