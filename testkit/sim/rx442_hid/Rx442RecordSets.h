#pragma once
// A day ring full up to today, the hours of the whole hour ring up to the current hour
// and a few prescription results, clock at `now`: what the road tests and the demo put
// on an RX442.
#include <ctime>
#include <map>
#include <string>

#include "testkit/sim/rx442_hid/Rx442Device.h"

namespace sim {

// Fills `device`; the steps of each day by its local date ("YYYYMMDD").
std::map<std::string, int> FillRx442(Rx442Device& device, std::time_t now, int results);

}  // namespace sim
