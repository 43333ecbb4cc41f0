// A program shown on a display that goes away (its X server ends with the user's session)
// ends as at the session's end, within a few seconds, and lets go of its single-instance
// name: the next start, on a new display, shows its window there. The client ends as its
// SIGTERM ends it (its exit, status 0); the driver helper, which sets no end of its own,
// as a SIGHUP ends it. So they end too when a write of theirs is what finds the display gone.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>

#include <chrono>
#include <cstdlib>
#include <memory>
#include <ostream>
#include <string>
#include <thread>

#include "ClientProcess.h"
#include "DisplayRelay.h"
#include "PrivateDisplay.h"
#include "PrivateHome.h"
#include "platform/win/CodePage.h"

namespace {

struct Program {
  const char* name;
  const char* path;
  const wchar_t* title;  // of the window it shows
  const char* ending;    // how its end reads (ClientProcess::Status)
};

void PrintTo(const Program& program, std::ostream* out) { *out << program.name; }

const Program kPrograms[] = {
    {"Client", TRELM_CLIENT, L"Zolvi网数据上传工具", "exit code 0"},
    {"DriverHelper", TRELM_DRIVER_AID, L"驱动助手", "signal 1"},
};

// Waits (real time, generously: a sanitized build on a loaded machine) for a condition.
template <typename F>
bool Within(int seconds, F&& condition) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
  while (std::chrono::steady_clock::now() < deadline) {
    if (condition()) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  return condition();
}

class DisplayEnd : public ::testing::TestWithParam<Program> {};

TEST_P(DisplayEnd, TheProgramEndsWithItsDisplayAndTheNextStartShowsItsWindow) {
  const Program& p = GetParam();
  std::string error;
  demo::PrivateHome home;
  ASSERT_TRUE(home.MakeHome(error)) << error;
  // Started as a user's session starts it: on the display, at real time.
  auto start = [&](demo::PrivateDisplay& display, demo::ClientProcess& process) {
    ::setenv("DISPLAY", display.Name().c_str(), 1);
    if (!process.Start(p.path, false, 1.0, "", true, error)) return false;
    return Within(120, [&] { return display.Shows(p.title) || !process.Running(); }) && process.Running();
  };

  auto first = std::make_unique<demo::PrivateDisplay>();
  ASSERT_TRUE(first->Start(error)) << error;
  demo::ClientProcess firstProcess;
  ASSERT_TRUE(start(*first, firstProcess)) << p.name << " shows no window: " << error << " " << firstProcess.Status();
  first.reset();  // the X server ends
  EXPECT_TRUE(Within(60, [&] { return !firstProcess.Running(); })) << "still running after its display ended";
  EXPECT_EQ(firstProcess.Status(), p.ending);
  firstProcess.End();

  demo::PrivateDisplay second;
  ASSERT_TRUE(second.Start(error)) << error;
  demo::ClientProcess secondProcess;
  EXPECT_TRUE(start(second, secondProcess)) << "the next start shows no window on a new display: "
                                            << secondProcess.Status();
  secondProcess.End();
  // The client has written its log whole, from its start to its end.
  if (std::string(p.name) == "Client") {
    const std::string log = home.ClientLog();
    EXPECT_NE(log.find(plat::Utf8ToGbk("系统版本")), std::string::npos);
    EXPECT_EQ(log.empty() ? '\0' : log.back(), '\n');
  }
}

// The display stops taking what the program writes while its events still come: the
// program's next picture, not a read, is the first to find the display gone. It ends as
// at its display's end, not of the write (SIGPIPE), and the client's log says why.
TEST_P(DisplayEnd, TheProgramWhoseWriteFindsTheDisplayGoneEndsAsWithItsDisplay) {
  const Program& p = GetParam();
  std::string error;
  demo::PrivateHome home;
  ASSERT_TRUE(home.MakeHome(error)) << error;
  demo::PrivateDisplay display;
  ASSERT_TRUE(display.Start(error)) << error;
  demo::DisplayRelay relay;
  ASSERT_TRUE(relay.Start(display.Name(), error)) << error;
  ::setenv("DISPLAY", relay.Name().c_str(), 1);
  demo::ClientProcess process;
  ASSERT_TRUE(process.Start(p.path, false, 1.0, "", true, error)) << error;
  ASSERT_TRUE(Within(120, [&] { return display.Shows(p.title) || !process.Running(); }) && process.Running())
      << p.name << " shows no window: " << process.Status();

  relay.RefuseWrites();
  display.PassOver();  // its windows are to be painted again
  EXPECT_TRUE(Within(60, [&] { return !process.Running(); })) << "still running after its display went";
  EXPECT_EQ(process.Status(), p.ending);
  process.End();
  if (std::string(p.name) == "Client") {
    EXPECT_NE(home.ClientLog().find(plat::Utf8ToGbk("显示器已断开")), std::string::npos) << "the log says why it ended";
  }
}

INSTANTIATE_TEST_SUITE_P(Programs, DisplayEnd, ::testing::ValuesIn(kPrograms),
                         [](const ::testing::TestParamInfo<Program>& info) { return std::string(info.param.name); });

}  // namespace
