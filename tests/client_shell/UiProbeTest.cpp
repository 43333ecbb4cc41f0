// The watch on the client's UI thread (UiProbe) beside a test that holds the program clock
// to look at something transient: a question the UI thread is slow to answer leaves
// program time where the test holds it, so the notice the test looks at does not run on.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <string>
#include <thread>

#include "ShellTestSupport.h"
#include "UiProbe.h"
#include "platform/win/Clock.h"

namespace {

using namespace shelltest;
using namespace std::chrono_literals;

TEST(UiProbe, AQuestionAnsweredLateLeavesAClockTheTestHoldsWhereItStands) {
  Environment env;
  ClientWindows client;
  std::atomic<int> late{0};
  {
    UiProbe probe(client, [&](const std::string&) { ++late; }, {});
    const plat::ClockHold hold;
    const std::uint64_t held = plat::ProgramMilliseconds();
    // The UI thread runs without turning to its messages (a machine that gives it few
    // turns, a window that repaints without pause) until the probe has stopped waiting.
    std::atomic<bool> free{false};
    auto busy = client.PostToUiThread([&] {
      while (!free) std::this_thread::yield();
    });
    while (probe.Overdue() == 0) std::this_thread::sleep_for(10ms);
    EXPECT_EQ(plat::ProgramMilliseconds(), held) << "program time moves only as the test steps it";
    free = true;
    EXPECT_EQ(busy.wait_for(60s), std::future_status::ready);
  }
  EXPECT_EQ(late, 0) << "a UI thread at work answers in the end, and is not late";
  EXPECT_TRUE(client.Exit());
}

}  // namespace
