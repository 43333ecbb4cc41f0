#pragma once
// The seed of a run that draws its moments at random: TRELM_SEED when set (a run
// replayed), else a fresh one, the same for the whole program. A test says it when it
// fails.
#include <cstdint>
#include <cstdlib>
#include <random>

namespace testing_support {

inline std::uint64_t RunSeed() {
  static const std::uint64_t seed = [] {
    if (const char* given = std::getenv("TRELM_SEED"); given && *given)
      return static_cast<std::uint64_t>(std::strtoull(given, nullptr, 10));
    std::random_device fresh;
    return (static_cast<std::uint64_t>(fresh()) << 32) ^ static_cast<std::uint64_t>(fresh());
  }();
  return seed;
}

}  // namespace testing_support
