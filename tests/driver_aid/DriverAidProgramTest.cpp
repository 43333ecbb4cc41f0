// The DriverAid program itself, with this test as the client in another process: it
// disables the client's window while it runs, a second start only brings the first
// forward, and its end gives the client back its window and message 1539.
#include <gtest/gtest.h>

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

}  // namespace
