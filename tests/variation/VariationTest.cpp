// The seeded variation run of the device road: each seed draws a world (devices pulled
// and plugged at any step, service answers failing at any call, clocks that step, a
// signal that comes and goes, a page closed inside a write, the user's 断开设备), the
// real client's road runs through it, and what must always hold is checked. A failing
// seed prints its plan and how to replay it.
#include <gtest/gtest.h>

#include "Seeds.h"
#include "VariationRun.h"

namespace variation {
namespace {

class Seed : public VariationRun, public ::testing::WithParamInterface<std::uint64_t> {};

TEST_P(Seed, WhatMustHoldHolds) { Play(DrawPlan(GetParam())); }

INSTANTIATE_TEST_SUITE_P(Variation, Seed, ::testing::ValuesIn(SeedsToRun()),
                         [](const auto& info) { return std::to_string(info.param); });

}  // namespace
}  // namespace variation
