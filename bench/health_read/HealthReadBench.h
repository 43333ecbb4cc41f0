#pragma once
#include <functional>
#include <vector>

// One full read of a device on one route: `run` reads everything and returns the number
// of readings (-1 on failure); `floorMs` is the sum of the fixed pauses the protocol
// prescribes for it, the least the read can take.
struct ReadLeg {
  const char* name;
  double floorMs;
  int expected;
  std::function<int()> run;
};

// The legs of this program's device, with their simulators started.
std::vector<ReadLeg> MakeLegs();
