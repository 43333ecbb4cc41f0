// The UI thread's rule fires: on the thread that runs a main loop, a service call, a read
// of a device, a sleep and a wait without a bound are each reported with the stack that
// made them; short waits, the message loop's own wait, other threads and the named
// allowances are not.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "DevTestFolders.h"
#include "PtyDevice.h"
#include "platform/dev/Comm.h"
#include "platform/net/HttpTransfer.h"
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

}  // namespace
