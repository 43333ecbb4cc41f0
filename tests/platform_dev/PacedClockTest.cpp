// The device tests' paced program clock: program time runs only while the simulated device
// has answered what it was sent, so a reply window closes on the device's own silence,
// never because the device's thread ran late on a loaded machine.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <string>
#include <thread>
#include <vector>

#include "DevTestFolders.h"
#include "DeviceActivity.h"
#include "PtyDevice.h"
#include "platform/dev/SerialLine.h"
#include "platform/win/Clock.h"

namespace {

using plat::dev::OpenResult;
using plat::dev::SerialLine;

constexpr std::int64_t kWindowMs = 50;

struct LateCase {
  const char* name;
  std::string reply;  // empty: the device stays silent
  int lateMs;         // real time the device's thread takes before it answers
};

TEST(PacedClock, AReplyWindowWaitsForALateDeviceThreadAndClosesOnSilence) {
  DevTestFolder();
  plat::SetTimeScale(1.0);
  const LateCase cases[] = {
      {"on time", "ok", 0},
      // Six windows late in real time, as a starved thread may be.
      {"thread late", "ok", 300},
      {"silent", "", 0},
  };
  sim::PacedClock paced;
  for (const LateCase& c : cases) {
    SCOPED_TRACE(c.name);
    sim::PtyDevice device;
    ASSERT_TRUE(device.Start(22, "Paced Port", [&device, &c](const unsigned char*, std::size_t) {
      std::this_thread::sleep_for(std::chrono::milliseconds(c.lateMs));
      if (!c.reply.empty()) device.Send(reinterpret_cast<const unsigned char*>(c.reply.data()), c.reply.size());
    }));
    SerialLine line;
    ASSERT_EQ(line.Open(device.SlavePath()), OpenResult::Ok);
    line.SetTimeouts(COMMTIMEOUTS{0, 0, static_cast<std::uint32_t>(kWindowMs), 0, 1000});
    const std::uint64_t asked = plat::ProgramMilliseconds();
    ASSERT_EQ(line.Write("?", 1), 1u);
    char in[8] = {};
    const std::size_t got = line.Read(in, 2);
    const std::uint64_t waited = plat::ProgramMilliseconds() - asked;
    EXPECT_EQ(std::string(in, got), c.reply);
    if (c.reply.empty()) {
      EXPECT_GE(waited, static_cast<std::uint64_t>(kWindowMs)) << "the window closed early";
    } else {
      EXPECT_LT(waited, static_cast<std::uint64_t>(kWindowMs));
    }
    line.Close();
  }
}

// A fixture paces the clock and a test of it makes a paced clock of its own: time still
// runs while the devices are quiet, paced once.
TEST(PacedClock, OneMadeWhileAnotherPacesLeavesThePacingToIt) {
  const double scale = plat::TimeScale();
  plat::SetTimeScale(0.01);
  sim::PacedClock fixture;
  std::atomic<bool> slept{false};
  std::thread sleeper;
  {
    sim::PacedClock test;
    EXPECT_EQ(plat::ClockHolds(), 1);
    sleeper = std::thread([&slept] {
      plat::SleepProgramMs(1000);
      slept = true;
    });
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (!slept && std::chrono::steady_clock::now() < deadline)
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    EXPECT_TRUE(slept) << "program time stood still";
  }
  sleeper.join();
  EXPECT_EQ(plat::ClockHolds(), 1) << "the fixture's pacing goes on";
  plat::SetTimeScale(scale);
}

// A device that sleeps on its line's pace while the clock steps in coarse ticks: a step
// that falls as a sleep begins must not leave the clock stopped at the sleep's mark with the
// sleep still waiting for time to pass it. Many sleeps on several threads meet such a step.
TEST(PacedClock, DeviceSleepsEndWhateverStepTheClockTakesAsTheyBegin) {
  const double scale = plat::TimeScale();
  plat::SetTimeScale(0.001);  // a tick every 100 us of real time
  constexpr int kThreads = 4, kSleeps = 3000;
  std::atomic<int> done{0};
  std::atomic<bool> stop{false};
  {
    sim::PacedClock paced(10);
    std::vector<std::thread> devices;
    for (int t = 0; t < kThreads; ++t)
      devices.emplace_back([&done, &stop, t] {
        for (int i = 0; i < kSleeps && !stop; ++i) {
          const sim::DeviceBusy busy;
          sim::DeviceSleep(1 + (i + t) % 7);
        }
        ++done;
      });
    // Real time: a stopped clock never lets them end; the rest takes a fraction of this.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(120);
    while (done < kThreads && std::chrono::steady_clock::now() < deadline)
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    EXPECT_EQ(done.load(), kThreads) << "the clock stopped short of a sleep's end";
    if (done < kThreads) {
      // Frees them to be joined.
      stop = true;
      plat::StepClock(1000000);
    }
    for (std::thread& d : devices) d.join();
  }
  plat::SetTimeScale(scale);
}

}  // namespace
