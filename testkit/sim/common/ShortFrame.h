#pragma once
// 10 order len sum payload: the frame of the health devices' orders and answers (on HID,
// behind the Bluetooth adapter, and the serial monitors' short orders) and of the
// Bluetooth adapter's own orders. Length and sum go out as their low bytes, as the
// devices send them for long answers too.
#include <cstdint>
#include <vector>

namespace sim {

std::vector<std::uint8_t> ShortFrame(int order, const std::vector<std::uint8_t>& payload);

}  // namespace sim
