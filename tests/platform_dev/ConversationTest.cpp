// One device, one conversation: a hold keeps every other thread's hold waiting until it
// ends, and a thread that talks to a device while another thread's orders to it are under
// way breaks the rule, which is reported with both threads' stacks. A thread's orders
// stop when any flag of its nested stop scopes is raised.
#include <gtest/gtest.h>

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "DevTestFolders.h"
#include "PtyDevice.h"
#include "platform/dev/Comm.h"
#include "platform/dev/Conversation.h"
#include "platform/dev/OrderAbort.h"
#include "platform/win/Files.h"
#include "platform/win/RuleBreach.h"

namespace {

using plat::dev::Conversation;

// Real time, generous: what comes at once unless something is wrong.
template <class F>
bool Eventually(F done) {
  for (int i = 0; i < 6000 && !done(); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
  return done();
}

TEST(Conversation, OneThreadAtATimeAndHoldsNest) {
  Conversation conversation;
  std::atomic<int> inside{0}, most{0};
  auto talk = [&] {
    for (int i = 0; i < 300; ++i) {
      const Conversation::Hold group(conversation);
      const Conversation::Hold order(conversation);  // an order inside its own group
      const int now = ++inside;
      for (int seen = most.load(); now > seen && !most.compare_exchange_weak(seen, now);) {
      }
      EXPECT_TRUE(conversation.HeldHere());
      std::this_thread::yield();
      --inside;
    }
  };
  std::thread a(talk), b(talk), c(talk);
  a.join();
  b.join();
  c.join();
  EXPECT_EQ(most.load(), 1);
  EXPECT_FALSE(conversation.HeldHere());
}

// The thread that asks while another holds waits, and comes in once the group has ended.
TEST(Conversation, AHoldWaitsForTheGroupUnderWay) {
  Conversation conversation;
  std::vector<std::string> order;
  std::mutex lock;
  auto note = [&](const char* what) {
    std::lock_guard guard(lock);
    order.push_back(what);
  };
  std::optional<Conversation::Hold> group(std::in_place, conversation);
  std::thread other([&] {
    const Conversation::Hold hold(conversation);
    note("the other thread's orders");
  });
  ASSERT_TRUE(Eventually([&] { return conversation.Waiting() == 1; }));
  note("the group's last order");
  group.reset();
  other.join();
  EXPECT_EQ(order, (std::vector<std::string>{"the group's last order", "the other thread's orders"}));
  EXPECT_EQ(conversation.Waiting(), 0);
}

// The check, shown firing: a thread that writes to the port while another thread's held
// orders to it are under way (the two share the port's handle, as two threads sharing a
// library's device object do) is reported once, with the other thread's stack. The
// port's own reader, a thread that waits its turn and one that comes after the group
// break nothing.
TEST(Conversation, TalkingToADeviceInsideAnotherThreadsOrdersIsReported) {
  DevTestFolder();
  sim::PtyDevice device;
  ASSERT_TRUE(device.Start(23, "USB Serial Port", [](const unsigned char*, std::size_t) {}));
  Conversation conversation;
  std::vector<plat::rules::Breach> breaches;
  std::mutex lock;
  plat::rules::WithBreachHandler(
      [&](const plat::rules::Breach& breach) {
        std::lock_guard guard(lock);
        breaches.push_back(breach);
      },
      [&] {
        std::mutex step;
        std::condition_variable changed;
        bool inside = false, done = false;
        HANDLE port = INVALID_HANDLE_VALUE;
        const unsigned char byte = 0x10;
        DWORD written = 0;
        std::thread holder([&] {
          const Conversation::Hold group(conversation);
          port = CreateFileA("\\\\.\\COM23", GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, 0, nullptr);
          WriteFile(port, &byte, 1, &written, nullptr);
          std::unique_lock guard(step);
          inside = true;
          changed.notify_all();
          changed.wait(guard, [&] { return done; });
        });
        {
          std::unique_lock guard(step);
          changed.wait(guard, [&] { return inside; });
        }
        ASSERT_NE(port, INVALID_HANDLE_VALUE);
        // The port's reader acts for whoever talks through the port.
        std::thread reader([&] {
          const plat::dev::PortHelperThread helper;
          COMSTAT status{};
          ClearCommError(port, nullptr, &status);
        });
        reader.join();
        EXPECT_TRUE(breaches.empty()) << "a port's own reader";
        // Inside the group: the breach.
        WriteFile(port, &byte, 1, &written, nullptr);
        ASSERT_EQ(breaches.size(), 1u);
        // One that waits its turn comes after the group.
        std::thread waiting([&] {
          const Conversation::Hold hold(conversation);
          WriteFile(port, &byte, 1, &written, nullptr);
        });
        ASSERT_TRUE(Eventually([&] { return conversation.Waiting() == 1; }));
        {
          std::lock_guard guard(step);
          done = true;
        }
        changed.notify_all();
        holder.join();
        waiting.join();
        // After the group, the port is anybody's.
        WriteFile(port, &byte, 1, &written, nullptr);
        CloseHandle(port);
      });
  ASSERT_EQ(breaches.size(), 1u);
  const plat::rules::Breach& breach = breaches[0];
  EXPECT_EQ(breach.rule, "device-conversation");
  EXPECT_NE(breach.what.find(device.SlavePath()), std::string::npos) << breach.what;
  EXPECT_NE(breach.stack.find("WriteFile"), std::string::npos) << breach.stack;
  EXPECT_FALSE(breach.otherStack.empty()) << "the other party's stack";
  EXPECT_NE(breach.otherStack, breach.stack);
}

// A road's worker runs under the program's stop and its device's: either stops its orders,
// and an inner scope's flag counts only while the scope lives.
TEST(OrderAbort, AnyFlagOfTheNestedScopesStopsTheThreadsOrders) {
  plat::net::AbortFlag end, gone;
  const plat::dev::OrderAbortScope program(end);
  {
    const plat::dev::OrderAbortScope device(gone);
    EXPECT_FALSE(plat::dev::OrdersAborted());
    gone.Raise();
    EXPECT_TRUE(plat::dev::OrdersAborted()) << "the inner flag";
    EXPECT_FALSE(plat::dev::OrderGroup().Runs());
  }
  EXPECT_FALSE(plat::dev::OrdersAborted()) << "the flag of a scope that ended";
  plat::net::AbortFlag next;
  const plat::dev::OrderAbortScope device(next);
  end.Raise();
  EXPECT_TRUE(plat::dev::OrdersAborted()) << "the outer flag under an inner scope";
}

// The program's stop lets a group of orders under way finish; the going of the device the
// orders are for ends it too, since what is left of it could reach only a device plugged in
// where that one was.
TEST(OrderAbort, TheDevicesGoingEndsAGroupUnderWayWhereTheProgramsStopLetsItFinish) {
  using Ends = plat::dev::OrderAbortScope::Ends;
  struct Case {
    const char* name;
    Ends ends;
    bool inGroup;
    bool aborted;
  } const cases[] = {
      {"the program's stop between groups", Ends::BetweenGroups, false, true},
      {"the program's stop inside a group", Ends::BetweenGroups, true, false},
      {"the device's going between groups", Ends::GroupsToo, false, true},
      {"the device's going inside a group", Ends::GroupsToo, true, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    plat::net::AbortFlag flag;
    const plat::dev::OrderAbortScope scope(flag, c.ends);
    std::optional<plat::dev::OrderGroup> group;
    if (c.inGroup) {
      group.emplace();
      ASSERT_TRUE(group->Runs());
    }
    flag.Raise();
    EXPECT_EQ(plat::dev::OrdersAborted(), c.aborted);
    group.reset();
    EXPECT_TRUE(plat::dev::OrdersAborted()) << "once the group is over";
  }
}

}  // namespace
