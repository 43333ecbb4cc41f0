// The seeded variation run of the device road: each seed draws a world (devices pulled
// and plugged at any step, service answers failing or late at any call, clocks that step,
// a signal that comes and goes, a page closed inside a write, the user's 断开设备), the
// real client's road runs through it, and what must always hold is checked. A failing
// seed prints its plan and how to replay it. Mended faults put back one at a time show
// that the checks catch them, each with its own fixed seed.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "ForcedEnd.h"
#include "Seeds.h"
#include "VariationRun.h"
#include "platform/win/PutBack.h"

namespace variation {
namespace {

#ifdef TRELM_PUT_BACK_SWITCHES
const plat::putback::Fault* FaultNamed(const char* name) {
  return std::find_if(std::begin(plat::putback::kFaults), std::end(plat::putback::kFaults),
                      [&](plat::putback::Fault f) { return std::strcmp(plat::putback::Name(f), name) == 0; });
}
#endif

class Seed : public VariationRun, public ::testing::WithParamInterface<std::uint64_t> {};

TEST_P(Seed, WhatMustHoldHolds) {
#ifdef TRELM_PUT_BACK_SWITCHES
  // TRELM_PUT_BACK=<fault> plays the seeds with that mended fault put back: how a seed
  // that catches it is found.
  const char* named = std::getenv("TRELM_PUT_BACK");
  if (named && *named) {
    const auto* fault = FaultNamed(named);
    ASSERT_NE(fault, std::end(plat::putback::kFaults)) << "no fault " << named;
    const plat::putback::Scope back({*fault});
    Play(DrawPlan(GetParam()));
    return;
  }
#endif
  Play(DrawPlan(GetParam()));
}

INSTANTIATE_TEST_SUITE_P(Variation, Seed, ::testing::ValuesIn(SeedsToRun()),
                         [](const auto& info) { return std::to_string(info.param); });

class FaultPutBack : public VariationRun, public ::testing::WithParamInterface<PutBackSeed> {};

TEST_P(FaultPutBack, IsCaughtByItsSeed) {
#ifndef TRELM_PUT_BACK_SWITCHES
  GTEST_SKIP() << "a build without the switches that put mended faults back";
#else
  const PutBackSeed& row = GetParam();
  const auto* fault = FaultNamed(row.fault);
  ASSERT_NE(fault, std::end(plat::putback::kFaults)) << "no fault " << row.fault;
  std::vector<std::string> broken;
  {
    const plat::putback::Scope back({*fault});
    broken = PlayAndCheck(DrawPlan(row.seed));
  }
  EXPECT_TRUE(std::any_of(broken.begin(), broken.end(),
                          [&](const std::string& line) { return line.find(row.caught) != std::string::npos; }))
      << "with " << row.fault << " put back, seed " << row.seed << " did not break \"" << row.caught << "\"";
#endif
}

// Only where no seeds are named: a replay runs the seeds it names.
std::vector<PutBackSeed> PutBackRows() {
  const char* named = std::getenv("TRELM_SEED");
  if (named && *named) return {};
  return {kPutBackSeeds, kPutBackSeeds + kPutBackSeedCount};
}

INSTANTIATE_TEST_SUITE_P(Variation, FaultPutBack, ::testing::ValuesIn(PutBackRows()), [](const auto& info) {
  return std::string(info.param.fault) + "_" + std::to_string(info.param.seed);
});
GTEST_ALLOW_UNINSTANTIATED_PARAMETERIZED_TEST(FaultPutBack);

// The client's forced end shares the run's process: it fails the seed, where its status 0
// would read as a pass.
TEST(ForcedEnd, FailsTheSeedItEnds) {
  OnForcedEnd("seed 7 broke what must hold:", "replay: TRELM_SEED=7");
  EXPECT_EXIT(std::_Exit(0), ::testing::ExitedWithCode(1),
              "seed 7 broke what must hold:\n  - the client ended the process by force .*\nreplay: TRELM_SEED=7");
}

}  // namespace
}  // namespace variation
