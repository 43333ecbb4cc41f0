#pragma once
// The seeds a run plays: the fixed ones CI runs (each chosen for what its world varies and
// what it found), or those named in TRELM_SEED ("1234" or "1234,5678").
#include <cstdint>
#include <vector>

namespace variation {

struct FixedSeed {
  std::uint64_t seed;
  const char* why;
};

extern const FixedSeed kFixedSeeds[];
extern const std::size_t kFixedSeedCount;

std::vector<std::uint64_t> SeedsToRun();

}  // namespace variation
