// The client's device objects are reached through their one conversation: a call made
// with -> is one thread's alone while it runs, a group held with Hold() keeps every other
// thread's calls out until it ends, and the object itself is handed out only inside a hold.
#include <gtest/gtest.h>

#include <atomic>
#include <mutex>
#include <thread>
#include <vector>

#include "DeviceObject.h"
#include "platform/win/RuleBreach.h"

namespace {

// A device object that counts the threads inside its orders.
struct CountingDevice {
  std::atomic<int> inside{0}, most{0};
  int Order() {
    const int now = ++inside;
    for (int seen = most.load(); now > seen && !most.compare_exchange_weak(seen, now);) {
    }
    std::this_thread::yield();
    return --inside;
  }
};

TEST(DeviceObject, CallsAndGroupsOfSeveralThreadsNeverMix) {
  plat::dev::Conversation devices;
  DeviceObject<CountingDevice> object(devices);
  CountingDevice device;
  object = &device;
  std::thread single([&] {
    for (int i = 0; i < 500; ++i) object->Order();
  });
  std::thread groups([&] {
    for (int i = 0; i < 200; ++i) {
      const auto group = object.Hold();
      group->Order();
      // Another object of the same conversation, in the same group.
      object->Order();
      group->Order();
    }
  });
  for (int i = 0; i < 500; ++i) object->Order();
  single.join();
  groups.join();
  EXPECT_EQ(device.most.load(), 1);
}

TEST(DeviceObject, TheObjectItselfOnlyInsideAHold) {
  plat::dev::Conversation devices;
  DeviceObject<CountingDevice> object(devices);
  CountingDevice device;
  object = &device;
  std::vector<std::string> breaches;
  std::mutex lock;
  plat::rules::WithBreachHandler(
      [&](const plat::rules::Breach& breach) {
        std::lock_guard guard(lock);
        breaches.push_back(breach.rule);
      },
      [&] {
        {
          const plat::dev::Conversation::Hold talk(devices);
          EXPECT_EQ(object.Object(), &device);
        }
        EXPECT_TRUE(breaches.empty());
        EXPECT_EQ(object.Object(), &device);
      });
  EXPECT_EQ(breaches, std::vector<std::string>{"device-conversation"});
  EXPECT_TRUE(object);
  object = nullptr;
  EXPECT_FALSE(object);
  EXPECT_FALSE(object.Hold());
}

}  // namespace
