#include <gtest/gtest.h>

#include "platform/win/Clock.h"

TEST(Clock, ScaledDurationFollowsTheScale) {
  double old = plat::TimeScale();
  plat::SetTimeScale(0.01);
  EXPECT_EQ(plat::ScaledDuration(70000), std::chrono::milliseconds(700));
  EXPECT_EQ(plat::ScaledDuration(-5), std::chrono::nanoseconds(0));
  plat::SetTimeScale(old);
}
