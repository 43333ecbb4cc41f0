#pragma once
// What the devices that the demo plugs in, or a person starts from the simulator commands,
// have behind them, and what the fake service's account knows of them: they were walked
// up to now, and last uploaded kDaysSinceUpload days ago.
namespace sim {

inline constexpr int kDaysSinceUpload = 3;

}  // namespace sim
