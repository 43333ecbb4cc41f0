// Timed waits of a process that has run for hours (its clock's start moved back, program
// time where it stood): each sleeps until its deadline instead of looping up to it.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <functional>

#include "DevTestFolders.h"
#include "PtyDevice.h"
#include "platform/dev/SerialLine.h"
#include "platform/win/Clock.h"
#include "platform/win/Windows.h"
#include "tests/platform_ui/UiTestSupport.h"

namespace {

using namespace std::chrono_literals;

// Program time; a fifth of a second of real time at the scale below.
constexpr DWORD kWaitMs = 2000;
// A wait that sleeps to its deadline asks when to wake once, or a few times after a
// spurious wake-up; one that loops without sleeping asks thousands of times.
constexpr std::uint64_t kFewAsks = 10;

class WaitsHoursIn : public ::testing::Test {
 protected:
  void SetUp() override {
    DevTestFolder();
    scale_ = plat::TimeScale();
    plat::SetTimeScale(0.1);
    plat::MoveClockStartBack(2h);
  }
  void TearDown() override { plat::SetTimeScale(scale_); }

 private:
  double scale_ = 1.0;
};

TEST_F(WaitsHoursIn, AFarDeadlineIsLookedAtAgainWithinTheHourFromNow) {
  const plat::ProgramDeadline far = plat::ProgramDeadline::After(100LL * 3'600'000);  // 10 real hours
  const auto wake = far.WakeTime();
  ASSERT_TRUE(wake.has_value());
  const auto ahead = std::chrono::duration_cast<std::chrono::milliseconds>(*wake - std::chrono::steady_clock::now());
  EXPECT_GT(ahead, 59min) << "a wait would wake at once and loop";
  EXPECT_LE(ahead, 60min);
  EXPECT_GT(far.PollMs(), 59 * 60'000);
}

// Every kind of timed wait on the calling thread: true when it ended by its time-out.
struct TimedWait {
  const char* name;
  std::function<bool()> wait;
};

TEST_F(WaitsHoursIn, EveryTimedWaitSleepsToItsDeadline) {
  HANDLE never = CreateEventW(nullptr, TRUE, FALSE, nullptr);
  HANDLE alsoNever = CreateEventW(nullptr, TRUE, FALSE, nullptr);
  HWND window = uitest::MakeWindow([](HWND h, UINT msg, WPARAM wp, LPARAM lp) { return DefWindowProcW(h, msg, wp, lp); },
                                   WS_POPUP);
  uitest::Pump();
  sim::PtyDevice device;
  ASSERT_TRUE(device.Start(31, "Quiet Port", [](const unsigned char*, std::size_t) {}));
  plat::dev::SerialLine line;
  ASSERT_EQ(line.Open(device.SlavePath()), plat::dev::OpenResult::Ok);
  line.SetTimeouts(COMMTIMEOUTS{0, 0, kWaitMs, 0, 0});

  const TimedWait waits[] = {
      {"Sleep", [] { Sleep(kWaitMs); return true; }},
      {"WaitForSingleObject", [&] { return WaitForSingleObject(never, kWaitMs) == WAIT_TIMEOUT; }},
      {"WaitForMultipleObjects", [&] {
         HANDLE both[] = {never, alsoNever};
         return WaitForMultipleObjects(2, both, FALSE, kWaitMs) == WAIT_TIMEOUT;
       }},
      {"message-queue timer", [&] {
         SetTimer(window, 1, kWaitMs, nullptr);
         MSG m{};
         while (GetMessageW(&m, nullptr, 0, 0) && m.message != WM_TIMER) DispatchMessageW(&m);
         KillTimer(window, 1);
         return m.message == WM_TIMER;
       }},
      {"serial read time-out", [&] {
         char in[8];
         return line.Read(in, sizeof in) == 0;
       }},
  };
  for (const TimedWait& w : waits) {
    SCOPED_TRACE(w.name);
    const std::uint64_t asked = plat::WakeTimesAsked();
    const std::uint64_t start = plat::ProgramMilliseconds();
    EXPECT_TRUE(w.wait());
    EXPECT_GE(plat::ProgramMilliseconds() - start, kWaitMs) << "it ended before its deadline";
    EXPECT_LE(plat::WakeTimesAsked() - asked, kFewAsks) << "it looped without sleeping";
  }
  line.Close();
  DestroyWindow(window);
  CloseHandle(never);
  CloseHandle(alsoNever);
}

}  // namespace
