#pragma once
// What the client's log tells of one road: the device it identified, the control states
// it went through, and how the road ended.
#include <string>
#include <vector>

namespace demo {

struct RoadOutcome {
  bool ended = false;       // the road has ended, one way or the other
  bool success = false;     // with the success notice
  std::string failure;      // else the client's own account of the failure
  std::string device;       // the identity line, as the client logged it
  std::vector<std::string> states;  // "DeviceDistingState 1", ... in order
};

// Reads the log text (GBK) of a client run, from the lines stamped `since`
// ("YYYY-MM-DD HH:MM:SS", local time) on; empty: every line.
RoadOutcome ReadRoadOutcome(const std::string& gbkLog, const std::string& since = {});

}  // namespace demo
