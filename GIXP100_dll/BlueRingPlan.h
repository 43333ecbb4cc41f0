#pragma once

// How many packets a ring download of the adapter pedometers plans, and whether it
// starts over at packet 0: hour rings plan the hours since lastText at fromTime plus 12,
// day rings the days since lastText; a start outside the ring, or a plan longer than
// the ring, reads the whole ring from 0. Throws std::invalid_argument for texts that
// DataConverter::DaysBetween or HoursBetween reject.
struct BlueRingPlan {
  int planned = 0;
  bool fromZero = false;
};

BlueRingPlan PlanRingRead(bool hours, int start, int ring, const char* lastText, const char* fromTime,
                          const char* nowText);
