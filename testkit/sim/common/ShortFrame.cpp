#include "ShortFrame.h"

#include <algorithm>

namespace sim {

std::vector<std::uint8_t> ShortFrame(int order, const std::vector<std::uint8_t>& payload) {
  unsigned sum = 0;
  for (std::uint8_t b : payload) sum += b;
  // Made at its full size and filled: gcc 12 at -O3 warns falsely about an insert after a
  // braced four-byte start.
  std::vector<std::uint8_t> frame(4 + payload.size());
  frame[0] = 0x10;
  frame[1] = static_cast<std::uint8_t>(order);
  frame[2] = static_cast<std::uint8_t>(payload.size());
  frame[3] = static_cast<std::uint8_t>(sum);
  std::copy(payload.begin(), payload.end(), frame.begin() + 4);
  return frame;
}

}  // namespace sim
