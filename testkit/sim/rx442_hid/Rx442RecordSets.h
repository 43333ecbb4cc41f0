#pragma once
// A day ring full up to today, the hours of the whole hour ring up to the current hour
// and a few prescription results, clock at `now`: what the road tests, the demo and the
// RX442 commands put on an RX442.
#include <ctime>
#include <map>
#include <string>

#include "testkit/sim/rx442_hid/Rx442Device.h"

namespace sim {

// Fills `device`; the steps of each day by its China date ("YYYYMMDD").
std::map<std::string, int> FillRx442(Rx442Device& device, std::time_t now, int results);
// The device as a person plugs it in: filled at now, five results.
void WalkRx442UpToNow(Rx442Device& device);

}  // namespace sim
