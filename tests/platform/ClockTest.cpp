// The program clock: its scale, and the hold and step that let a test look at something
// transient however slowly the machine runs it.
#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <future>
#include <optional>
#include <utility>
#include <thread>

#include "platform/win/Clock.h"
#include "platform/win/Windows.h"

namespace {

using namespace std::chrono_literals;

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

// On a fast clock (1 program second is 1 ms of real time), so a wait that ignored the hold
// would end long before the test looks.
class HeldClock : public ::testing::Test {
 protected:
  void SetUp() override {
    old_ = plat::TimeScale();
    plat::SetTimeScale(0.001);
  }
  void TearDown() override {
    while (plat::ClockHeld()) plat::ReleaseClock();
    plat::SetTimeScale(old_);
  }

  // Runs `wait` on a thread of its own once `waiters` threads wait on the clock.
  template <class R>
  std::future<R> Start(std::function<R()> wait, std::size_t waiters = 1) {
    auto f = std::async(std::launch::async, std::move(wait));
    while (plat::ClockWaiters() < waiters && f.wait_for(1ms) == std::future_status::timeout) {
    }
    return f;
  }
  template <class R>
  static bool StillWaiting(std::future<R>& f) {
    return f.wait_for(50ms) == std::future_status::timeout;
  }
  template <class R>
  static bool Ended(std::future<R>& f) {
    return f.wait_for(60s) == std::future_status::ready;
  }

 private:
  double old_ = 1.0;
};

TEST_F(HeldClock, ProgramTimeStandsStillAndStepsExactly) {
  plat::ClockHold hold;
  EXPECT_TRUE(plat::ClockHeld());
  const std::uint64_t t0 = plat::ProgramMilliseconds();
  const DWORD tick0 = GetTickCount();
  std::this_thread::sleep_for(20ms);  // 20 program seconds, were the clock running
  EXPECT_EQ(plat::ProgramMilliseconds(), t0);
  EXPECT_EQ(GetTickCount(), tick0);
  plat::StepClock(1234);
  EXPECT_EQ(plat::ProgramMilliseconds(), t0 + 1234);
  EXPECT_EQ(GetTickCount(), tick0 + 1234);
}

// Every kind of wait that counts program time, each 1000 program ms long.
// One that steps for a hold of its own (a watch on a slow thread, a pacer) moves the clock
// only while the holds it names stand: another's hold, taken on purpose meanwhile, keeps
// program time where it stands, and a wait due at the step sleeps on.
TEST_F(HeldClock, AStepForOnesOwnHoldsLeavesAClockHeldElsewhere) {
  struct Row {
    const char* name;
    int holds;  // standing
    int named;  // those the step is for
    bool steps;
  };
  const Row rows[] = {
      {"its own hold alone", 1, 1, true},
      {"its own and a pacer's", 2, 2, true},
      {"another's besides its own", 2, 1, false},
      {"a third besides a pacer's and its own", 3, 2, false},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    for (int i = 0; i < row.holds; ++i) plat::HoldClock();
    const std::uint64_t t0 = plat::ProgramMilliseconds();
    auto done = Start<DWORD>([] {
      Sleep(250);
      return DWORD{0};
    });
    EXPECT_EQ(plat::StepClockIfHolds(row.named, 250), row.steps);
    EXPECT_EQ(plat::ProgramMilliseconds(), t0 + (row.steps ? 250 : 0));
    if (row.steps) {
      EXPECT_TRUE(Ended(done));
    } else {
      EXPECT_TRUE(StillWaiting(done));
      plat::StepClock(250);
      EXPECT_TRUE(Ended(done));
    }
    while (plat::ClockHeld()) plat::ReleaseClock();
  }
}

struct TimedWait {
  const char* name;
  std::function<DWORD()> wait;
  DWORD result;
};

TEST_F(HeldClock, WaitsEndWhenAStepReachesTheirTime) {
  HANDLE never = CreateEventW(nullptr, TRUE, FALSE, nullptr);
  HANDLE alsoNever = CreateEventW(nullptr, TRUE, FALSE, nullptr);
  const TimedWait waits[] = {
      {"Sleep", [] { Sleep(1000); return DWORD{0}; }, 0},
      {"SleepProgramMs", [] { plat::SleepProgramMs(1000); return DWORD{0}; }, 0},
      {"WaitForSingleObject", [&] { return WaitForSingleObject(never, 1000); }, WAIT_TIMEOUT},
      {"WaitForMultipleObjects", [&] {
         HANDLE both[] = {never, alsoNever};
         return WaitForMultipleObjects(2, both, FALSE, 1000);
       }, WAIT_TIMEOUT},
  };
  for (const TimedWait& w : waits) {
    SCOPED_TRACE(w.name);
    plat::ClockHold hold;
    auto done = Start<DWORD>(w.wait);
    EXPECT_TRUE(StillWaiting(done));
    plat::StepClock(999);
    EXPECT_TRUE(StillWaiting(done));
    plat::StepClock(1);
    ASSERT_TRUE(Ended(done));
    EXPECT_EQ(done.get(), w.result);
  }
  CloseHandle(never);
  CloseHandle(alsoNever);
}

// A paced clock steps a few milliseconds at a time: a wait whose time no step reaches
// sleeps on rather than wake at each one, and the clock tells the pacer when it is due.
TEST_F(HeldClock, StepsShortOfAWaitsTimeLeaveItAsleep) {
  HANDLE never = CreateEventW(nullptr, TRUE, FALSE, nullptr);
  // Each gives how often its thread asked when to look at the clock again.
  const std::pair<const char*, std::function<std::uint64_t()>> waits[] = {
      {"Sleep", [] { const auto asked = plat::WakeTimesAsked(); Sleep(1000); return plat::WakeTimesAsked() - asked; }},
      {"WaitForSingleObject", [&] {
         const auto asked = plat::WakeTimesAsked();
         WaitForSingleObject(never, 1000);
         return plat::WakeTimesAsked() - asked;
       }},
  };
  constexpr int kSteps = 999;
  for (const auto& [name, wait] : waits) {
    SCOPED_TRACE(name);
    plat::ClockHold hold;
    const std::uint64_t t0 = plat::ProgramMilliseconds();
    auto done = Start<std::uint64_t>(wait);
    // Program time counts in fractions of a millisecond: the wait's time, rounded up.
    const std::optional<std::uint64_t> due = plat::NextWaitProgramMs();
    ASSERT_TRUE(due.has_value());
    EXPECT_GE(*due, t0 + 1000);
    EXPECT_LE(*due, t0 + 1001);
    for (int i = 0; i < kSteps; ++i) plat::StepClock(1);
    EXPECT_TRUE(StillWaiting(done));
    plat::StepClock(1);
    ASSERT_TRUE(Ended(done));
    // Woken at every step it would ask once a step; a held clock's own looks are few.
    EXPECT_LT(done.get(), static_cast<std::uint64_t>(kSteps / 2));
  }
  CloseHandle(never);
}

TEST_F(HeldClock, AWaitedObjectStillEndsTheWait) {
  HANDLE event = CreateEventW(nullptr, TRUE, FALSE, nullptr);
  plat::ClockHold hold;
  auto done = Start<DWORD>([&] { return WaitForSingleObject(event, 1000); });
  SetEvent(event);
  ASSERT_TRUE(Ended(done));
  EXPECT_EQ(done.get(), WAIT_OBJECT_0);
  CloseHandle(event);
}

TEST_F(HeldClock, HoldsNestAndTheLastReleaseLetsWaitsEnd) {
  HANDLE never = CreateEventW(nullptr, TRUE, FALSE, nullptr);
  plat::HoldClock();
  plat::HoldClock();
  auto done = Start<DWORD>([&] { return WaitForSingleObject(never, 500); });
  plat::ReleaseClock();
  EXPECT_TRUE(plat::ClockHeld());
  EXPECT_TRUE(StillWaiting(done));
  plat::ReleaseClock();
  EXPECT_FALSE(plat::ClockHeld());
  ASSERT_TRUE(Ended(done));  // half a real millisecond after the release
  EXPECT_EQ(done.get(), WAIT_TIMEOUT);
  plat::ReleaseClock();  // one too many: no effect
  EXPECT_FALSE(plat::ClockHeld());
  CloseHandle(never);
}

// A release goes on from where program time stood: the time held is not made up for.
TEST(Clock, ReleaseGoesOnWithoutAJump) {
  const double old = plat::TimeScale();
  plat::SetTimeScale(1.0);
  plat::HoldClock();
  const std::uint64_t held = plat::ProgramMilliseconds();
  std::this_thread::sleep_for(200ms);
  const auto before = std::chrono::steady_clock::now();
  plat::ReleaseClock();
  const std::uint64_t after = plat::ProgramMilliseconds();
  const auto spent = std::chrono::steady_clock::now() - before;
  EXPECT_GE(after, held);
  EXPECT_LE(after - held, static_cast<std::uint64_t>(std::chrono::ceil<std::chrono::milliseconds>(spent).count()) + 1);
  plat::SetTimeScale(old);
}

// A step while the clock runs moves it forward as well, and ends waits it reaches.
TEST_F(HeldClock, AStepOfARunningClockEndsWaitsAtOnce) {
  plat::SetTimeScale(1.0);
  HANDLE never = CreateEventW(nullptr, TRUE, FALSE, nullptr);
  const std::uint64_t before = plat::ProgramMilliseconds();
  auto done = Start<DWORD>([&] { return WaitForSingleObject(never, 3'600'000); });
  plat::StepClock(3'600'000);
  ASSERT_TRUE(Ended(done));
  EXPECT_EQ(done.get(), WAIT_TIMEOUT);
  EXPECT_GE(plat::ProgramMilliseconds(), before + 3'600'000);
  CloseHandle(never);
}

// A poll's window ends at its deadline however late each pause ends. Each pause here wakes
// `late` program ms after it began (the test steps the clock by that much once the thread
// waits): a window of 100 ms polled every 10 ms takes as many pauses as fit, where a count
// of ten pauses would have run to ten times the lateness.
TEST_F(HeldClock, APollWindowEndsAtItsDeadlineHoweverLateEachPauseEnds) {
  struct Row {
    std::int64_t late;
    int pauses;
  };
  for (const Row row : {Row{10, 10}, Row{25, 4}, Row{60, 2}, Row{150, 1}}) {
    SCOPED_TRACE(row.late);
    plat::ClockHold hold;
    const std::uint64_t start = plat::ProgramMilliseconds();
    std::atomic<int> begun{0};
    auto done = std::async(std::launch::async, [&] {
      const plat::PollWindow window(100, 10);
      int pauses = 0;
      while (window.Open()) {
        ++begun;
        window.Pause();
        ++pauses;
      }
      return pauses;
    });
    for (int stepped = 0; done.wait_for(1ms) != std::future_status::ready;) {
      if (begun.load() > stepped && plat::ClockWaiters() >= 1) {
        plat::StepClock(row.late);
        ++stepped;
      }
    }
    EXPECT_EQ(done.get(), row.pauses);
    EXPECT_LT(plat::ProgramMilliseconds() - start, 100u + static_cast<std::uint64_t>(row.late));
  }
}

// A thread told to end its sleeps has no window left, though the clock is held and the
// deadline never comes: a poll loop on the window ends instead of spinning on pauses that
// return at once.
TEST_F(HeldClock, APollWindowClosesWhenTheThreadsSleepsAreToEnd) {
  plat::ClockHold hold;
  std::atomic<bool> stop{false};
  std::atomic<int> pauses{0};
  auto done = std::async(std::launch::async, [&] {
    const plat::SleepsEndWhen ends([&] { return stop.load(); });
    const plat::PollWindow window(1000, 10);
    while (window.Open()) {
      window.Pause();
      ++pauses;
    }
  });
  while (plat::ClockWaiters() < 1) std::this_thread::sleep_for(1ms);
  stop = true;
  ASSERT_EQ(done.wait_for(30s), std::future_status::ready) << "the window stayed open";
  EXPECT_LE(pauses.load(), 1);
}

// Moments a period apart keep to their schedule: a late one shortens the next wait, and
// a thread held up past several takes one at once and counts on from there.
TEST_F(HeldClock, ACadenceKeepsItsMomentsWhenAWakeUpIsLate) {
  plat::ClockHold hold;
  plat::Cadence cadence(100);
  auto first = Start<int>([&] {
    cadence.Next();
    return 0;
  });
  plat::StepClock(130);  // 30 ms late
  ASSERT_TRUE(Ended(first));
  auto second = Start<int>([&] {
    cadence.Next();
    return 0;
  });
  plat::StepClock(69);
  EXPECT_TRUE(StillWaiting(second));
  plat::StepClock(1);  // the moment 200 ms after the start
  ASSERT_TRUE(Ended(second));

  plat::StepClock(350);  // held up past three moments
  auto missed = std::async(std::launch::async, [&] { cadence.Next(); });
  ASSERT_TRUE(Ended(missed)) << "the missed moment is taken at once";
  auto next = Start<int>([&] {
    cadence.Next();
    return 0;
  });
  plat::StepClock(99);
  EXPECT_TRUE(StillWaiting(next));
  plat::StepClock(1);
  ASSERT_TRUE(Ended(next));
}

}  // namespace
