#include <gtest/gtest.h>

#include <string>

#include "FactoryOperation.h"
#include "TestFolders.h"
#include "platform/win/Clock.h"
#include "tests/support/CommandProcess.h"

namespace {

// The command in its own process: its pty is found through the device table.
TEST(PedometerSimCommand, AnswersFromAnotherProcess) {
  UseTestFolders();
  plat::SetTimeScale(0.25);
  // The fault argument: the first identity reply has a bad checksum, later ones are whole.
  testing_support::CommandProcess command({PEDOMETER_SIM, "--model", "RX422", "--firmware", "0bd101", "--com", "9",
                                           "--fault", "bad-checksum:0x12:0:1"});
  ASSERT_TRUE(command.Started());
  const std::string banner = command.ReadLine();
  EXPECT_EQ(banner.rfind("COM9 ", 0), 0u) << banner;

  IComOperation* op = CFactoryOperation::CreateInstance(GIX_RX422);
  MachineInfo info{};
  EXPECT_FALSE(op->GetMachineInfo(9, &info));
  EXPECT_TRUE(op->GetMachineInfo(9, &info));
  EXPECT_STREQ(info.firmwareVersion, "PEDO/RX422/0bd101");
  CFactoryOperation::Release();

  EXPECT_EQ(command.Stop(), 0);
}

}  // namespace
