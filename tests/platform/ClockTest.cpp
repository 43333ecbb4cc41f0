#include <gtest/gtest.h>

#include "platform/win/Clock.h"

TEST(Clock, ScaledDurationFollowsTheScale) {
  double old = plat::TimeScale();
  plat::SetTimeScale(0.01);
  EXPECT_EQ(plat::ScaledDuration(70000), std::chrono::milliseconds(700));
  EXPECT_EQ(plat::ScaledDuration(-5), std::chrono::nanoseconds(0));
  plat::SetTimeScale(old);
}

TEST(Clock, ProgramTimeNeverRunsBackwardsWhenTheScaleChanges) {
  double old = plat::TimeScale();
  plat::SetTimeScale(0.001);
  plat::SleepProgramMs(2000);  // 2 ms of real time
  std::uint64_t fast = plat::ProgramMilliseconds();
  plat::SetTimeScale(1.0);
  EXPECT_GE(plat::ProgramMilliseconds(), fast);
  plat::SetTimeScale(old);
}
