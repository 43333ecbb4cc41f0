#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>

#include "FactoryOperation.h"
#include "TestFolders.h"
#include "platform/win/Clock.h"

extern char** environ;

namespace {

// The command in its own process: its pty is found through the device table.
TEST(PedometerSimCommand, AnswersFromAnotherProcess) {
  UseTestFolders();
  plat::SetTimeScale(0.25);
  int out[2];
  ASSERT_EQ(::pipe(out), 0);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
  posix_spawn_file_actions_addclose(&actions, out[0]);
  // The fault argument: the first identity reply has a bad checksum, later ones are whole.
  const char* argv[] = {PEDOMETER_SIM, "--model", "RX422", "--firmware", "0bd101", "--com", "9",
                        "--fault", "bad-checksum:0x12:0:1", nullptr};
  pid_t pid = 0;
  ASSERT_EQ(::posix_spawn(&pid, PEDOMETER_SIM, &actions, nullptr, const_cast<char**>(argv), environ), 0);
  posix_spawn_file_actions_destroy(&actions);
  ::close(out[1]);

  std::string banner;
  char c;
  pollfd p{out[0], POLLIN, 0};
  while (banner.find('\n') == std::string::npos && ::poll(&p, 1, 20000) > 0 && ::read(out[0], &c, 1) == 1) banner += c;
  EXPECT_EQ(banner.rfind("COM9 ", 0), 0u) << banner;

  IComOperation* op = CFactoryOperation::CreateInstance(GIX_RX422);
  MachineInfo info{};
  EXPECT_FALSE(op->GetMachineInfo(9, &info));
  EXPECT_TRUE(op->GetMachineInfo(9, &info));
  EXPECT_STREQ(info.firmwareVersion, "PEDO/RX422/0bd101");
  CFactoryOperation::Release();

  ::kill(pid, SIGTERM);
  int status = 0;
  ::waitpid(pid, &status, 0);
  ::close(out[0]);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
}

}  // namespace
