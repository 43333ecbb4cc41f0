// The UI thread's rule fires: on the thread that runs a main loop, a service call, a read
// of a device, a sleep and a wait without a bound are each reported with the stack that
// made them; short waits, the message loop's own wait, other threads and the named
// allowances are not. It sees the waits behind locks too: a lock the UI thread takes while
// another thread holds it across a wait, a wait on a condition, the devices' conversation.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "DevTestFolders.h"
#include "PtyDevice.h"
#include "platform/dev/Comm.h"
#include "platform/dev/Conversation.h"
#include "platform/net/HttpTransfer.h"
#include "platform/win/Lock.h"
#include "platform/win/RuleBreach.h"
#include "platform/win/Sync.h"
#include "platform/win/Time.h"
#include "platform/win/UiThreadRule.h"
#include "platform/win/Wait.h"

namespace {

namespace rules = plat::rules;

constexpr unsigned kCom = 23;

// The breaches of the rule that `body` made on a thread of its own, marked (or not) as
// its program's UI thread.
std::vector<rules::Breach> Breaches(const std::function<void()>& body, bool uiThread = true) {
  std::vector<rules::Breach> found;
  rules::WithBreachHandler(
      [&](const rules::Breach& breach) {
        if (breach.rule == rules::kUiThreadBlocking) found.push_back(breach);
      },
      [&] {
        std::thread([&] {
          if (!uiThread) return body();
          const rules::UiThreadMark mark;
          body();
        }).join();
      });
  return found;
}

// The serial port of a simulated device that answers nothing, opened so a read comes
// back at once with what is there.
HANDLE OpenSilentPort() {
  HANDLE port = CreateFileA(("\\\\.\\COM" + std::to_string(kCom)).c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr,
                            OPEN_EXISTING, 0, nullptr);
  COMMTIMEOUTS at_once{0xFFFFFFFFu, 0, 0, 0, 0};
  if (port != INVALID_HANDLE_VALUE) SetCommTimeouts(port, &at_once);
  return port;
}

class UiThreadRule : public ::testing::Test {
 protected:
  void SetUp() override {
    DevTestFolder();
    ASSERT_TRUE(device_.Start(kCom, "USB ZE400 Cable", [](const unsigned char*, std::size_t) {}));
  }
  sim::PtyDevice device_;
};

TEST_F(UiThreadRule, EachWaitOnAnotherProgramOrThreadIsReportedWithItsStack) {
  struct Case {
    const char* name;
    std::function<void()> call;
    const char* said;  // what the report says of the call
  };
  const Case cases[] = {
      {"a service call",
       [] {
         plat::net::HttpTransfer transfer;
         plat::net::TransferRequest request;
         request.host = "127.0.0.1";
         request.port = 1;  // refused at once
         request.object = "/service";
         transfer.Start(request);
       },
       "a service call: GET http://127.0.0.1:1/service"},
      {"a device's read",
       [] {
         HANDLE port = OpenSilentPort();
         char reply[16];
         DWORD got = 0;
         ReadFile(port, reply, sizeof reply, &got, nullptr);
         CloseHandle(port);
       },
       "a read of \\\\.\\COM23 (serial port)"},
      {"a device's order",
       [] {
         HANDLE port = OpenSilentPort();
         const char order[] = {0x10, 0x02};
         DWORD put = 0;
         WriteFile(port, order, sizeof order, &put, nullptr);
         CloseHandle(port);
       },
       "a write to \\\\.\\COM23 (serial port)"},
      {"a sleep", [] { Sleep(200); }, "Sleep(200)"},
      {"a wait without a bound, whatever it finds",
       [] {
         HANDLE set = CreateEventW(nullptr, TRUE, TRUE, nullptr);
         WaitForSingleObject(set, INFINITE);
         CloseHandle(set);
       },
       "without a time-out"},
      {"a wait longer than a short one",
       [] {
         HANDLE set = CreateEventW(nullptr, TRUE, TRUE, nullptr);
         WaitForSingleObject(set, rules::kShortWaitMs + 1);
         CloseHandle(set);
       },
       "for up to 11 ms"},
      {"short waits that add up to a long one",
       [] {
         HANDLE unset = CreateEventW(nullptr, TRUE, FALSE, nullptr);
         for (int i = 0; i * rules::kShortWaitMs <= rules::kShortWaitsMs; ++i)
           WaitForSingleObject(unset, static_cast<DWORD>(rules::kShortWaitMs));
         CloseHandle(unset);
       },
       "for up to 10 ms"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::vector<rules::Breach> found = Breaches(c.call);
    ASSERT_EQ(found.size(), 1u);
    EXPECT_NE(found[0].what.find(c.said), std::string::npos) << found[0].what;
    // The stack of the call, from the check up to the thread's start.
    EXPECT_GE(std::count(found[0].stack.begin(), found[0].stack.end(), '\n'), 4) << found[0].stack;
  }
}

TEST_F(UiThreadRule, WhatKeepsNobodyWaitingIsNotReported) {
  HANDLE unset = CreateEventW(nullptr, TRUE, FALSE, nullptr);
  struct Case {
    const char* name;
    std::function<void()> call;
    bool uiThread;
  };
  const Case cases[] = {
      {"a look at an object", [&] { WaitForSingleObject(unset, 0); }, true},
      {"a short wait", [&] { WaitForSingleObject(unset, static_cast<DWORD>(rules::kShortWaitMs)); }, true},
      {"a yield", [] { Sleep(0); }, true},
      {"a worker's waits",
       [&] {
         Sleep(20);
         WaitForSingleObject(unset, 30);
         HANDLE port = OpenSilentPort();
         char reply[4];
         DWORD got = 0;
         ReadFile(port, reply, sizeof reply, &got, nullptr);
         CloseHandle(port);
       },
       false},
      {"the program's end",
       [&] {
         const rules::AllowBlocking end(rules::AllowedWait::ProgramEnd);
         WaitForSingleObject(unset, 30);
       },
       true},
      {"a test's own wait",
       [] {
         const rules::AllowBlocking harness(rules::AllowedWait::TestHarness);
         Sleep(20);
       },
       true},
      {"an allowance that does not apply here, then one that does",
       [&] {
         const rules::AllowBlocking end(rules::AllowedWait::ProgramEnd, false);
         const rules::AllowBlocking harness(rules::AllowedWait::TestHarness);
         Sleep(20);
       },
       true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_TRUE(Breaches(c.call, c.uiThread).empty());
  }
  // An allowance that does not apply allows nothing; one that ended allows nothing more.
  EXPECT_EQ(Breaches([] {
              { const rules::AllowBlocking harness(rules::AllowedWait::TestHarness); }
              const rules::AllowBlocking end(rules::AllowedWait::ProgramEnd, false);
              Sleep(20);
            }).size(),
            1u);
  CloseHandle(unset);
}

// ---- the waits behind locks, conditions and the devices' conversation

// A worker of the test: runs `body` on a thread of its own (no UI thread) to its end.
void OnWorker(const std::function<void()>& body) { std::thread(body).join(); }

// Holds `lock` on a worker across a wait of `ms` (0: a look) on an event nobody sets.
template <class L>
void WorkerHoldsAcrossWait(L& lock, DWORD ms) {
  OnWorker([&] {
    HANDLE unset = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    {
      const std::lock_guard guard(lock);
      WaitForSingleObject(unset, ms);
    }
    CloseHandle(unset);
  });
}

// A critical section as a std-style lock, so the cases below take each kind alike.
struct Section {
  Section() { InitializeCriticalSection(&section); }
  ~Section() { DeleteCriticalSection(&section); }
  void lock() { EnterCriticalSection(&section); }
  void unlock() { LeaveCriticalSection(&section); }
  CRITICAL_SECTION section;
};

// Each kind of lock: the UI thread takes one that a worker holds across a wait, whichever
// comes first, and it is reported once with both threads' stacks; a lock held for copies,
// or across a mere look, or only by the UI thread itself across its own allowed wait, is not.
template <class L>
class LockRule : public ::testing::Test {};
using LockKinds = ::testing::Types<plat::Lock, plat::RecursiveLock, Section>;
TYPED_TEST_SUITE(LockRule, LockKinds);

TYPED_TEST(LockRule, ALockHeldAcrossAWaitIsReportedWhenTheUiThreadTakesIt) {
  struct Case {
    const char* name;
    std::function<void(TypeParam& lock)> run;  // on a UI thread; each case has a fresh lock
    std::size_t reports;
    const char* said;
  };
  const Case cases[] = {
      {"a worker held it across a wait, then the UI thread takes it",
       [](TypeParam& lock) {
         WorkerHoldsAcrossWait(lock, 30);
         const std::lock_guard guard(lock);
       },
       1, "the UI thread is about to take a lock that another thread holds across a wait"},
      {"the UI thread waits for it while the worker holds it across a wait",
       [](TypeParam& lock) {
         HANDLE held = CreateEventW(nullptr, TRUE, FALSE, nullptr);
         HANDLE go = CreateEventW(nullptr, TRUE, FALSE, nullptr);
         std::thread worker([&] {
           const std::lock_guard guard(lock);
           SetEvent(held);
           WaitForSingleObject(go, INFINITE);
         });
         {
           const rules::AllowBlocking harness(rules::AllowedWait::TestHarness);
           WaitForSingleObject(held, INFINITE);
         }
         std::thread release([&] { SetEvent(go); });
         {
           const std::lock_guard guard(lock);  // waits for the worker's wait to end
         }
         release.join();
         worker.join();
         CloseHandle(held);
         CloseHandle(go);
       },
       1, "the UI thread is about to take a lock that another thread holds across a wait"},
      {"the UI thread took it, then a worker holds it across a wait",
       [](TypeParam& lock) {
         { const std::lock_guard guard(lock); }
         WorkerHoldsAcrossWait(lock, 30);
         const std::lock_guard again(lock);  // reported once, not again
       },
       1, "a thread is about to wait while it holds a lock that the UI thread takes"},
      {"a worker held it for a copy", [](TypeParam& lock) {
         OnWorker([&] { const std::lock_guard guard(lock); });
         const std::lock_guard guard(lock);
       },
       0, ""},
      {"a worker held it across a look only", [](TypeParam& lock) {
         WorkerHoldsAcrossWait(lock, 0);
         const std::lock_guard guard(lock);
       },
       0, ""},
      {"the UI thread held it across its own allowed wait", [](TypeParam& lock) {
         const std::lock_guard guard(lock);
         const rules::AllowBlocking end(rules::AllowedWait::ProgramEnd);
         Sleep(20);
       },
       0, ""},
      {"the UI thread takes it within its program's end", [](TypeParam& lock) {
         WorkerHoldsAcrossWait(lock, 30);
         const rules::AllowBlocking end(rules::AllowedWait::ProgramEnd);
         const std::lock_guard guard(lock);
       },
       0, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TypeParam lock;
    const std::vector<rules::Breach> found = Breaches([&] { c.run(lock); });
    ASSERT_EQ(found.size(), c.reports);
    if (c.reports == 0) continue;
    EXPECT_NE(found[0].what.find(c.said), std::string::npos) << found[0].what;
    // Both parties' stacks: the one that completes the pair, and the other's.
    EXPECT_GE(std::count(found[0].stack.begin(), found[0].stack.end(), '\n'), 3) << found[0].stack;
    EXPECT_GE(std::count(found[0].otherStack.begin(), found[0].otherStack.end(), '\n'), 3) << found[0].otherStack;
  }
}

TEST(ConditionRule, EveryWaitOnAConditionIsOneToTheRule) {
  struct Case {
    const char* name;
    std::function<void(plat::Lock&, plat::Condition&)> run;
    bool uiThread;
    std::size_t reports;
  };
  using std::chrono::milliseconds;
  const Case cases[] = {
      {"a wait without a bound, its end already there",
       [](plat::Lock& lock, plat::Condition& changed) {
         std::unique_lock guard(lock);
         changed.wait(guard, [] { return true; });
       },
       true, 1},
      {"a wait of 100 ms",
       [](plat::Lock& lock, plat::Condition& changed) {
         std::unique_lock guard(lock);
         changed.wait_for(guard, milliseconds(100));
       },
       true, 1},
      {"a wait until a moment 100 ms on",
       [](plat::Lock& lock, plat::Condition& changed) {
         std::unique_lock guard(lock);
         changed.wait_until(guard, std::chrono::steady_clock::now() + milliseconds(100), [] { return false; });
       },
       true, 1},
      {"a short wait", [](plat::Lock& lock, plat::Condition& changed) {
         std::unique_lock guard(lock);
         changed.wait_for(guard, milliseconds(rules::kShortWaitMs));
       },
       true, 0},
      {"a worker's wait", [](plat::Lock& lock, plat::Condition& changed) {
         std::unique_lock guard(lock);
         changed.wait_for(guard, milliseconds(100));
       },
       false, 0},
      {"a worker's wait lets the condition's own lock go, which the UI thread then takes",
       [](plat::Lock& lock, plat::Condition& changed) {
         OnWorker([&] {
           std::unique_lock guard(lock);
           changed.wait_for(guard, milliseconds(30));
         });
         const rules::UiThreadMark mark;
         const std::lock_guard guard(lock);
       },
       false, 0},
      {"a worker's wait with another lock held, which the UI thread then takes",
       [](plat::Lock& lock, plat::Condition& changed) {
         plat::Lock other;
         OnWorker([&] {
           const std::lock_guard kept(other);
           std::unique_lock guard(lock);
           changed.wait_for(guard, milliseconds(30));
         });
         const rules::UiThreadMark mark;
         const std::lock_guard guard(other);
       },
       false, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    plat::Lock lock;
    plat::Condition changed;
    EXPECT_EQ(Breaches([&] { c.run(lock, changed); }, c.uiThread).size(), c.reports);
  }
}

// Taking the devices' conversation is a wait for whatever group of orders is under way:
// on the UI thread it is reported whether or not a worker holds it at that moment, once
// for nested holds; a worker's hold is no breach, but a lock it holds while it waits for
// the conversation is one held across a wait.
TEST(ConversationRule, TheUiThreadTakingTheConversationIsReported) {
  struct Case {
    const char* name;
    std::function<void(plat::dev::Conversation&)> run;
    bool uiThread;
    std::size_t reports;
  };
  const Case cases[] = {
      {"a hold of a free conversation",
       [](plat::dev::Conversation& devices) { const plat::dev::Conversation::Hold hold(devices); }, true, 1},
      {"holds nested in one", [](plat::dev::Conversation& devices) {
         const plat::dev::Conversation::Hold group(devices);
         const plat::dev::Conversation::Hold order(devices);
       },
       true, 1},
      {"a hold while a worker's group is under way",
       [](plat::dev::Conversation& devices) {
         HANDLE held = CreateEventW(nullptr, TRUE, FALSE, nullptr);
         std::atomic<bool> done{false};
         std::thread worker([&] {
           const plat::dev::Conversation::Hold group(devices);
           SetEvent(held);
           while (devices.Waiting() == 0) std::this_thread::yield();
           done = true;
         });
         {
           const rules::AllowBlocking harness(rules::AllowedWait::TestHarness);
           WaitForSingleObject(held, INFINITE);
         }
         { const plat::dev::Conversation::Hold hold(devices); }
         worker.join();
         CloseHandle(held);
         EXPECT_TRUE(done);
       },
       true, 1},
      {"a worker's hold", [](plat::dev::Conversation& devices) { const plat::dev::Conversation::Hold hold(devices); },
       false, 0},
      {"a worker waits for it holding a lock the UI thread takes",
       [](plat::dev::Conversation& devices) {
         plat::Lock lock;
         OnWorker([&] {
           const std::lock_guard guard(lock);
           const plat::dev::Conversation::Hold hold(devices);
         });
         const rules::UiThreadMark mark;
         const std::lock_guard guard(lock);
       },
       false, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    plat::dev::Conversation devices;
    const std::vector<rules::Breach> found = Breaches([&] { c.run(devices); }, c.uiThread);
    ASSERT_EQ(found.size(), c.reports);
    if (c.reports > 0 && c.uiThread) {
      EXPECT_NE(found[0].what.find("conversation"), std::string::npos) << found[0].what;
    }
  }
}

}  // namespace
