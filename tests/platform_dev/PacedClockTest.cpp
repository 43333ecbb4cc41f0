// The device tests' paced program clock: program time runs only while the simulated device
// has answered what it was sent, so a reply window closes on the device's own silence,
// never because the device's thread ran late on a loaded machine.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <string>
#include <thread>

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

}  // namespace
