#include <gtest/gtest.h>

#include <string>

#include "FactoryOperation.h"
#include "TestFolders.h"
#include "platform/win/SharedClock.h"
#include "tests/support/CommandProcess.h"

namespace {

// The command in its own process: its pty is found through the device table. This process
// follows the command's program clock, which it paces by its pedometer, so the library's
// reply windows close on the device's silence, however late the machine runs the command.
TEST(PedometerSimCommand, AnswersFromAnotherProcess) {
  const std::string clockFile = UseTestFolders() + "/pedometer-sim-clock";
  ::setenv("TRELM_TIME_SCALE", "0.25", 1);
  ::setenv("TRELM_PUBLISH_CLOCK_FILE", clockFile.c_str(), 1);
  // The fault argument: the first identity reply has a bad checksum, later ones are whole.
  testing_support::CommandProcess command({PEDOMETER_SIM, "--model", "RX422", "--firmware", "0bd101", "--com", "9",
                                           "--fault", "bad-checksum:0x12:0:1"});
  ::unsetenv("TRELM_PUBLISH_CLOCK_FILE");
  ::unsetenv("TRELM_TIME_SCALE");
  ASSERT_TRUE(command.Started());
  const std::string banner = command.ReadLine();
  EXPECT_EQ(banner.rfind("COM9 ", 0), 0u) << banner;
  ::setenv("TRELM_CLOCK_FILE", clockFile.c_str(), 1);
  const bool following = plat::FollowClockFromEnvironment();
  ::unsetenv("TRELM_CLOCK_FILE");
  ASSERT_TRUE(following);

  IComOperation* op = CFactoryOperation::CreateInstance(GIX_RX422);
  MachineInfo info{};
  EXPECT_FALSE(op->GetMachineInfo(9, &info));
  EXPECT_TRUE(op->GetMachineInfo(9, &info));
  EXPECT_STREQ(info.firmwareVersion, "PEDO/RX422/0bd101");
  CFactoryOperation::Release();

  EXPECT_EQ(command.Stop(), 0);
}

}  // namespace
