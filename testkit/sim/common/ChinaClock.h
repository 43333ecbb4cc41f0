#pragma once
// The simulated devices keep China time (UTC+8) whatever the PC's zone, as the real ones do
// and as the client reads the service's time.
#include <cstdint>
#include <ctime>

namespace sim {

// The China wall clock at `seconds` since 1970.
std::tm ChinaTime(std::int64_t seconds);

}  // namespace sim
