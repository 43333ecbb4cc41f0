// The DriverAid program itself, with this test as the client in another process: it
// disables the client's window while it runs, a second start only brings the first
// forward, and its end gives the client back its window and message 1539. Ended by a
// signal or killed, it leaves the client's window enabled all the same.
#include <gtest/gtest.h>
#include <signal.h>

#include <cstring>
#include <mutex>
#include <string>
#include <vector>

#include "DriverAidDlg.h"
#include "tests/driver_aid/ClientStandIn.h"
#include "tests/driver_aid/DriverAidTestSupport.h"
#include "tests/support/CommandProcess.h"

namespace {

using namespace driveraid_test;

class Events {
 public:
  void Add(const std::string& e) {
    std::lock_guard g(lock_);
    events_.push_back(e);
  }
  std::vector<std::string> Now() {
    std::lock_guard g(lock_);
    return events_;
  }
  // Waits (real time) until `count` events have come.
  std::vector<std::string> Await(size_t count) {
    for (int i = 0; i < 3000 && Now().size() < count; ++i) usleep(10000);
    return Now();
  }

 private:
  std::mutex lock_;
  std::vector<std::string> events_;
};

TEST(DriverAidProgram, OneInstanceThatGivesTheClientItsWindowBack) {
  SetUpHelperWorld(1.0);
  Events events;
  ClientStandIn client([&](const std::string& e) { events.Add(e); });

  testing_support::CommandProcess first({DRIVER_AID_PROGRAM});
  ASSERT_TRUE(first.Started());
  EXPECT_EQ(events.Await(1), std::vector<std::string>{"enable 0"});
  HWND helper = nullptr;
  for (int i = 0; i < 3000 && !(helper = FindWindowW(nullptr, kDriverAidTitle)); ++i) usleep(10000);
  ASSERT_TRUE(helper);

  testing_support::CommandProcess second({DRIVER_AID_PROGRAM});
  EXPECT_EQ(second.Wait(), 0);
  EXPECT_TRUE(IsWindow(helper));

  // The client closes the helper's window when it exits, as here.
  EXPECT_TRUE(PostMessageW(helper, WM_CLOSE, 0, 0));
  EXPECT_EQ(first.Wait(), 0);
  EXPECT_EQ(events.Await(3), (std::vector<std::string>{"enable 0", "enable 1", "code 1539"}));
}

// However the helper's process ends, the client's window takes clicks again: the client
// follows the program that disabled it and enables it once that program has gone.
TEST(DriverAidProgram, TheClientsWindowIsEnabledAgainHoweverTheHelperEnds) {
  SetUpHelperWorld(1.0);
  for (int signal : {SIGTERM, SIGKILL}) {
    SCOPED_TRACE(strsignal(signal));
    Events events;
    ClientStandIn client([&](const std::string& e) { events.Add(e); });
    testing_support::CommandProcess helper({DRIVER_AID_PROGRAM});
    ASSERT_TRUE(helper.Started());
    ASSERT_EQ(events.Await(1), std::vector<std::string>{"enable 0"});
    EXPECT_FALSE(IsWindowEnabled(client.Window()));
    helper.Signal(signal);
    helper.Wait();
    const std::vector<std::string> seen = events.Await(2);
    ASSERT_GE(seen.size(), 2u);
    EXPECT_EQ(seen[1], "enable 1");
    EXPECT_TRUE(IsWindowEnabled(client.Window()));
  }
}

}  // namespace
