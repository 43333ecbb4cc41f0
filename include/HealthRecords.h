#pragma once
#include <cstdint>
#include <type_traits>

// Records that the client and the health-device libraries hand to each other. Fixed
// widths, pinned sizes: the layout is shared by separately built modules.

// The profile of one user of a scale or a blood-pressure monitor (users 1 to 4).
struct PHUserData {
  std::int32_t sex = 0;     // 1 male, 0 female
  std::int32_t height = 0;  // cm
  std::int32_t age = 0;     // years
};
static_assert(sizeof(PHUserData) == 12 && std::is_standard_layout_v<PHUserData>);
