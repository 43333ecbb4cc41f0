#pragma once
#include <cstdio>
#include <cstdlib>

#include "WireBytes.h"

// The walking periods' settings as every pedometer route carries them: the morning's begin
// hour, end hour and step goal, then the evening's; goals of three bytes (two in the
// RX868's older parameter layout). DAY3NIGHT4 and GixConfigInfo hold them alike, the hours
// as decimal texts.
template <class Periods>
void ReadPeriodSettings(const unsigned char* b, int goalBytes, Periods& p) {
  const auto goal = [&](int at) { return goalBytes == 3 ? gix_wire::Be24(b, at) : gix_wire::Be16(b, at); };
  std::snprintf(p.morningBegin, sizeof p.morningBegin, "%d", b[0]);
  std::snprintf(p.morningEnd, sizeof p.morningEnd, "%d", b[1]);
  p.morningStepNum = goal(2);
  std::snprintf(p.eveningBegin, sizeof p.eveningBegin, "%d", b[2 + goalBytes]);
  std::snprintf(p.eveningEnd, sizeof p.eveningEnd, "%d", b[3 + goalBytes]);
  p.eveningStepNum = goal(4 + goalBytes);
}

// Writes 4 + 2 * goalBytes bytes.
template <class Periods>
void WritePeriodSettings(const Periods& p, int goalBytes, unsigned char* b) {
  const auto goal = [&](int at, int value) {
    if (goalBytes == 3)
      gix_wire::PutBe24(b, at, value);
    else
      gix_wire::PutBe16(b, at, value);
  };
  b[0] = static_cast<unsigned char>(std::atoi(p.morningBegin));
  b[1] = static_cast<unsigned char>(std::atoi(p.morningEnd));
  goal(2, p.morningStepNum);
  b[2 + goalBytes] = static_cast<unsigned char>(std::atoi(p.eveningBegin));
  b[3 + goalBytes] = static_cast<unsigned char>(std::atoi(p.eveningEnd));
  goal(4 + goalBytes, p.eveningStepNum);
}
