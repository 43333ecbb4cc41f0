#pragma once
#include <algorithm>

#include "GixRecords.h"

// The three pace blocks of an hour record, as every pedometer family fills them: class 0
// for total - class-2 minutes, class 1, class 2, each with the steps the hour's steps per
// minute give it, and the hour's totals in the last block. Counters the protocols allow
// (65,535 minutes, 16,777,215 steps) overflow an int product; it is taken wide and kept
// between no steps and the hour's steps, which every consistent record already is.
inline void FillHourBlocks(CommhosuInfo& r, int packet, int total, int class1, int class2, int steps) {
  const long long perMinute = total != 0 ? steps / total : 0;
  const int minutes[3] = {total - class2, class1, class2};
  for (int k = 0; k < 3; ++k) {
    HosuPaceBlock& b = r.paceBlocks[k];
    b.packetNumber = packet;
    b.paceClass = k;
    b.minutes = minutes[k];
    b.steps = static_cast<int>(std::clamp<long long>(perMinute * minutes[k], 0, std::max(steps, 0)));
  }
  r.paceBlocks[2].totalMinutes = total;
  r.paceBlocks[2].totalSteps = steps;
}
