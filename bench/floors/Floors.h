#pragma once
// What the device benchmarks measure against: a floor no run can beat, and a goal above it.
// A device exchange takes at least the fixed pause the protocol prescribes after its
// request or, when that is longer, the time its bytes need on the line: the two overlap,
// as the reply crosses the line while the program waits. Exchanges follow one another, so a
// read's floor is the sum over its exchanges, plus any pause before a request, which
// nothing overlaps. A run below its floor shows the floor is wrong and fails the
// benchmark, as a run above its goal does.
#include <algorithm>

namespace bench {

// Ten bits a byte (start, eight data, stop) at the devices' 57,600 baud.
constexpr double kLineMsPerByte = 10.0 * 1000.0 / 57600.0;

inline double ExchangeFloorMs(double pauseMs, double lineMs) { return std::max(pauseMs, lineMs); }

enum class Verdict { kMet, kMissed, kBelowFloor };

inline Verdict Judge(double ms, double floorMs, double goal) {
  if (ms < floorMs) return Verdict::kBelowFloor;
  return ms <= goal * floorMs ? Verdict::kMet : Verdict::kMissed;
}

inline const char* VerdictText(Verdict verdict) {
  switch (verdict) {
    case Verdict::kMet: return "met";
    case Verdict::kMissed: return "MISSED";
    case Verdict::kBelowFloor: break;
  }
  return "BELOW THE FLOOR";
}

}  // namespace bench
