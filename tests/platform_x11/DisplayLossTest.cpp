// A program's display killed while one of its threads repaints a window without pause and
// another pastes from a program that never answers: every thread comes back, the
// connections' own threads end, and the program hears that its display went. Each moment
// of the table is a process of its own (display_loss_probe) with an Xvfb of its own.
#include <gtest/gtest.h>

#include <string>

#include "tests/support/CommandProcess.h"

namespace {

// After both threads are under way: at once, while the first pictures go out, and later.
constexpr int kMomentsMs[] = {0, 15, 120, 700};

TEST(DisplayLoss, EveryThreadComesBackWhenTheServerIsKilled) {
  for (int moment : kMomentsMs) {
    SCOPED_TRACE("killed " + std::to_string(moment) + " ms in");
    testing_support::CommandProcess probe({DISPLAY_LOSS_PROBE, std::to_string(moment)});
    ASSERT_TRUE(probe.Started());
    // The probe bounds each of its own waits; this only ends a probe that hung for good.
    const std::string said = probe.ReadLine(120000);
    EXPECT_EQ(said.rfind("ok", 0), 0u) << said;
    if (said.rfind("ok", 0) == 0) {
      EXPECT_EQ(probe.Wait(), 0);
    } else {
      probe.Signal(SIGKILL);
      probe.Wait();
    }
  }
}

}  // namespace
