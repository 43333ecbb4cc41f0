#pragma once
// Records and clocks that the tests, the demo and the benchmarks give Bluetooth pedometers.
#include <memory>
#include <vector>

#include "BluePedometers.h"

namespace sim {

// Sets a bound Bluetooth pedometer's clock to now (China time); the HourIndex of its hour.
long long BoundAtNow(BluePedometer& device);

// `days` days of walking up to the hour `nowHour` (an HourIndex of device time), the steps
// of each hour telling its hour of the day.
std::vector<BlueHour> BlueWalk(long long nowHour, int days);

// An RX868 (or RX862) bound, its clock at now, with `days` days of walking behind it.
std::shared_ptr<Rx868Device> Rx868WalkingNow(Rx868Kind kind, int days);

}  // namespace sim
