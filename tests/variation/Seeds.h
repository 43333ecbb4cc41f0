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

// A mended fault put back (platform/win/PutBack.h names it), and the fixed seed that
// catches it: with the fault back, the seed breaks what must hold, in a line that says
// `caught`.
struct PutBackSeed {
  const char* fault;
  std::uint64_t seed;
  const char* caught;
};

extern const PutBackSeed kPutBackSeeds[];
extern const std::size_t kPutBackSeedCount;

std::vector<std::uint64_t> SeedsToRun();

}  // namespace variation
