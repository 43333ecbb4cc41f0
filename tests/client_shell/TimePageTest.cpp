// The time and time-zone page: the zone list and what a chosen zone does to the time to
// write, and an adjustment that stores the zone on the service and writes the clock of a
// serial pedometer (closing its records first, once), a HID pedometer and a scale.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <ctime>
#include <functional>
#include <initializer_list>
#include <optional>
#include <thread>

#include "BloodPressureSim.h"
#include "BtAdapterSim.h"
#include "HealthAnswers.h"
#include "HealthBtDevice.h"
#include "SerialPedometer.h"
#include "SettingsAnswers.h"
#include "SettingsTestSupport.h"
#include "TrelmApp.h"
#include "ZolviTabbedDialog.h"
#include "ZolviTimeSettingDlg.h"
#include "platform/win/Clock.h"
#include "platform/win/CodePage.h"
#include "platform/win/WallClock.h"
#include "testkit/sim/health_hid/HealthHidDouble.h"
#include "testkit/sim/rx442_hid/Rx442HidDouble.h"

namespace {

using namespace settingstest;
using T = CZolviTimeSettingDlg;

// 2024-03-05 10:20:30 China time, as the service counts it (seconds since 1970, UTC).
constexpr std::int64_t kServiceNow = 1709605230;
constexpr std::int64_t kChina = 28800;

struct Shown {
  std::wstring date, time;
};

class TimePage : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { plat::SetTimeScale(kTimeScale); }
  void SetUp() override {
    SkipFadeIn(client_);
    env_.Service().Script("strTimeSet_service", {fake::TimeSetAnswer("0", kServiceNow, 8)});
    client_.OnUiThread([&] {
      CTrelm_NewDlg& main = client_.Main();
      main.m_GixAllData.m_TimeZoneData.timezone = 8;
      main.m_iTimeZone = 8;
      main.m_GixAllData.m_InitInfo = CommHosuInitInfo{"", "", 61, 72, 9000};
      theApp.m_bClockPacketsSaved = 0;
    });
  }
  static Shown NewTime(HWND page) { return {TextOf(page, T::IDC_NEW_DATE), TextOf(page, T::IDC_NEW_TIME)}; }
  void ChooseZone(HWND page, int zone) {
    HWND list = GetDlgItem(page, T::IDC_ZONES);
    SendMessageW(list, CB_SETCURSEL, static_cast<WPARAM>(zone + 12), 0);
    SendMessageW(page, WM_COMMAND, MAKEWPARAM(T::IDC_ZONES, CBN_SELCHANGE), reinterpret_cast<LPARAM>(list));
  }
  std::vector<fake::SentPayload> TimeRequests() { return fake::SentPayloads(env_.Service(), "strTimeSet_service"); }
  // The China wall clock of the service's time, as the device shows it (within a minute).
  static bool NearServiceTime(std::int64_t deviceSeconds) {
    return deviceSeconds >= kServiceNow - 5 && deviceSeconds <= kServiceNow + 120;
  }

  std::optional<sim::PacedClock> paced_{std::in_place};  // see kTimeScale
  Environment env_;
  ClientWindows client_;
};

TEST_F(TimePage, ZoneListAndTheTimesShown) {
  struct Case {
    int stored;
    const wchar_t* chosen;
  } cases[] = {{13, L"(UTC+08:00)北京，重庆，香港，乌鲁木齐"},
               {-13, L"(UTC+08:00)北京，重庆，香港，乌鲁木齐"},
               {9, L"(UTC+09:00)东京，首尔，大阪"},
               {-12, L"(UTC-12:00)国际日期变更线西"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.stored);
    client_.OnUiThread([&] { client_.Main().m_GixAllData.m_TimeZoneData.timezone = c.stored; });
    SettingsSession session(client_, -1, 1);
    HWND page = session.Page(0);
    EXPECT_EQ(TextOf(page, T::IDC_ZONE_TEXT), c.chosen);
    EXPECT_EQ(at::Text(GetDlgItem(page, T::IDC_ZONES)), c.chosen);
    EXPECT_EQ(SendMessageW(GetDlgItem(page, T::IDC_ZONES), CB_GETCOUNT, 0, 0), 25);
    const Shown shown = NewTime(page);
    EXPECT_EQ(shown.date, L"2024年03月05日");
    EXPECT_EQ(shown.time.substr(0, 3), L"10时");
    EXPECT_EQ(TextOf(page, T::IDC_DEVICE_DATE), shown.date);
  }
}

TEST_F(TimePage, ChosenZonesMoveTheTimeToWrite) {
  SettingsSession session(client_, -1, 1);
  HWND page = session.Page(0);
  ASSERT_TRUE(at::SavePng(session.Window(), PngPath("trelm_settings_time_zone.png")));
  ChooseZone(page, 9);
  EXPECT_EQ(NewTime(page).time.substr(0, 3), L"11时");
  ChooseZone(page, 12);
  EXPECT_EQ(NewTime(page).date, L"2024年03月05日");
  EXPECT_EQ(NewTime(page).time.substr(0, 3), L"14时");
  ChooseZone(page, -12);
  EXPECT_EQ(NewTime(page).date, L"2024年03月04日") << "24 hours back";
  EXPECT_EQ(NewTime(page).time.substr(0, 3), L"14时");
  EXPECT_EQ(TextOf(page, T::IDC_DEVICE_DATE), L"2024年03月05日") << "the device's time stays";
}

TEST_F(TimePage, PcZoneHint) {
  struct Case {
    int pcZone, userZone;
    const wchar_t* hint;
  } cases[] = {{8, 8, L"系统根据电脑时区判定您的时区变化，请根据需要进行调整。"},
               {13, 5, L"系统根据电脑时区判定您的时区变化，请根据需要进行调整。"},
               {9, 8, L"设备时区与电脑时区不一致，请根据需要进行调整。"}};
  for (const Case& c : cases) {
    client_.OnUiThread([&] {
      client_.Main().m_iTimeZone = c.pcZone;
      client_.Main().m_GixAllData.m_TimeZoneData.timezone = c.userZone;
    });
    SettingsSession session(client_, -1, 1);
    EXPECT_EQ(TextOf(session.Page(0), T::IDC_HINT), c.hint);
  }
}

TEST_F(TimePage, SerialPedometerGetsTheZoneAndTheClockAndClosesItsRecordsOnce) {
  SerialPedometerDevice serial;
  serial.Start(client_, "RX422", "0bd101", 1);
  {
    SettingsSession session(client_, -1, 1);
    HWND page = session.Page(0);
    ChooseZone(page, 9);
    env_.Service().ClearRequests();
    ClickButton(page, T::IDC_OK);
    ASSERT_TRUE(session.WaitClosed()) << plat::GbkToUtf8(env_.LogText());
  }
  // The service: the zone chosen.
  const auto requests = TimeRequests();
  ASSERT_EQ(requests.size(), 1u);
  EXPECT_EQ(requests[0].Get("timeZone"), "9");
  EXPECT_EQ(requests[0].Get("istimezone"), "YES");
  // The device: the records closed (the clock jumps years), then the time of zone +9.
  std::vector<int> commands = serial.device->Commands();
  EXPECT_EQ(std::count(commands.begin(), commands.end(), 0x42), 1) << "the hour";
  EXPECT_EQ(std::count(commands.begin(), commands.end(), 0x40), 1) << "the day";
  serial.device->With([](sim::PedometerState& s) {
    EXPECT_EQ(s.clock[0], 24);
    EXPECT_EQ(s.clock[1], 3);
    EXPECT_EQ(s.clock[2], 5);
    EXPECT_EQ(s.clock[3], 11) << "10:20 in China is 11:20 at +9";
    EXPECT_EQ(s.weight, 61) << "the settings travel with the clock";
  });
  client_.OnUiThread([&] {
    EXPECT_EQ(client_.Main().m_GixAllData.m_TimeZoneData.timezone, 9);
    EXPECT_EQ(theApp.m_bClockPacketsSaved.load(), 1);
  });
  // A second adjustment for the same pedometer closes nothing.
  serial.device->ClearLog();
  SettingsSession again(client_, -1, 1);
  ClickButton(again.Page(0), T::IDC_OK);
  ASSERT_TRUE(again.WaitClosed());
  commands = serial.device->Commands();
  EXPECT_EQ(std::count(commands.begin(), commands.end(), 0x42), 0);
  EXPECT_EQ(std::count(commands.begin(), commands.end(), 0x32), 1) << "only the clock";
}

TEST_F(TimePage, HidPedometerAndScaleClocks) {
  {
    HidPedometerDevice hid;
    hid.Start(client_, 2);
    hid.device->SetClock(kServiceNow - 3 * 86400);
    SettingsSession session(client_, -1, 1);
    ClickButton(session.Page(0), T::IDC_OK);
    ASSERT_TRUE(session.WaitClosed());
    EXPECT_TRUE(NearServiceTime(hid.device->Clock())) << hid.device->Clock();
    EXPECT_EQ(hid.device->SaveCount(2), 1) << "hour";
    EXPECT_EQ(hid.device->SaveCount(0), 1) << "day";
    EXPECT_EQ(hid.device->SaveCount(1), 1) << "prescription";
  }
  HidScaleDevice scale;
  scale.Start(client_);
  scale.device->Device().SetClock(kServiceNow - 86400 * 40);
  SettingsSession session(client_, 7, 0);
  ClickButton(session.Page(0), T::IDC_OK);
  ASSERT_TRUE(session.WaitClosed());
  EXPECT_TRUE(NearServiceTime(scale.device->Device().Clock())) << scale.device->Device().Clock();
}

// A scale behind the adapter takes the clock over the link; an adapter that answers for
// a scale that is gone (2 from both orders) still counts as done.
TEST_F(TimePage, ScaleBehindTheAdapter) {
  paced_.reset();  // see kTimeScale: behind the adapter
  BtScaleDevice bt;
  bt.Start(client_);
  sim::HealthDevice& scale = bt.device->Device();
  scale.SetClock(kServiceNow - 86400 * 40);
  {
    SettingsSession session(client_, 7, 0);
    ClickButton(session.Page(0), T::IDC_OK);
    ASSERT_TRUE(session.WaitClosed());
    EXPECT_TRUE(NearServiceTime(scale.Clock())) << scale.Clock();
  }
  bt.adapter->InjectFault(sim::BtFault::LinkLost);
  SettingsSession session(client_, 7, 0);
  ChooseZone(session.Page(0), 9);
  ClickButton(session.Page(0), T::IDC_OK);
  ASSERT_TRUE(session.WaitClosed()) << "the adapter's answer counts";
  client_.OnUiThread([&] { EXPECT_EQ(client_.Main().m_GixAllData.m_TimeZoneData.timezone, 9); });
}

TEST_F(TimePage, FailuresSayWhatWentWrong) {
  // No device.
  {
    client_.OnUiThread([&] { theApp.g_GixPort = L""; });
    SettingsSession session(client_, -1, 1);
    ClickButton(session.Page(0), T::IDC_OK);
    ASSERT_TRUE(AnswerNotice(L"请连接设备"));
  }
  SerialPedometerDevice serial;
  serial.Start(client_, "RX422", "0bd101", 1);
  // No service: nothing is written.
  {
    SettingsSession session(client_, -1, 1);
    env_.Service().Script("strTimeSet_service", {fake::Answer{fake::AnswerKind::Html500}});
    serial.device->ClearLog();
    ClickButton(session.Page(0), T::IDC_OK);
    ASSERT_TRUE(AnswerNotice(L"网络连接异常，请稍后重试"));
    EXPECT_TRUE(serial.device->Commands().empty());
  }
  // A pedometer that takes no clock.
  env_.Service().Script("strTimeSet_service", {fake::TimeSetAnswer("0", kServiceNow, 8)});
  serial.device->SetFault({sim::Fault::Silence, 0x32, 0, -1});
  SettingsSession session(client_, -1, 1);
  ClickButton(session.Page(0), T::IDC_OK);
  ASSERT_TRUE(AnswerNotice(L"设置失败，请将设备切换到计步界面后重试。"));
  EXPECT_TRUE(IsWindow(session.Window()));
}

TEST_F(TimePage, ADeviceClockThatIsNoTimeIsNotMovedFrom) {
  SerialPedometerDevice serial;
  serial.Start(client_, "RX422", "0bd101", 1);
  serial.device->With([](sim::PedometerState& s) { s.clock[1] = 13; });  // month 13
  SettingsSession session(client_, -1, 1);
  serial.device->ClearLog();
  ClickButton(session.Page(0), T::IDC_OK);
  ASSERT_TRUE(env_.Service().WaitForRequests(1, std::chrono::seconds(20)));
  // The read happens, no write follows, and the window stays.
  Eventually([] { return T::g_bTimeAdjustRunning.load() == 0; });
  EXPECT_EQ(T::g_bTimeAdjustRunning.load(), 0);
  const auto commands = serial.device->Commands();
  EXPECT_EQ(std::count(commands.begin(), commands.end(), 0x30), 1);
  EXPECT_EQ(std::count(commands.begin(), commands.end(), 0x32), 0);
  EXPECT_TRUE(IsWindow(session.Window()));
}

TEST_F(TimePage, ClosingMidAdjustmentEndsTheWorkerFirst) {
  SerialPedometerDevice serial;
  serial.Start(client_, "RX422", "0bd101", 1);
  SettingsSession session(client_, -1, 1);
  // The service takes its time with the zone; the window goes meanwhile.
  fake::Answer slow = fake::TimeSetAnswer("0", kServiceNow, 8);
  slow.delay = std::chrono::milliseconds(3000);
  env_.Service().Script("strTimeSet_service", {slow});
  env_.Service().ClearRequests();
  serial.device->ClearLog();
  ClickButton(session.Page(0), T::IDC_OK);
  ASSERT_TRUE(env_.Service().WaitForRequests(1, std::chrono::seconds(20)));
  EXPECT_EQ(T::g_bTimeAdjustRunning.load(), 1);
  PostMessageW(session.Window(), WM_CLOSE, 0, 0);
  ASSERT_TRUE(session.WaitClosed());
  EXPECT_EQ(T::g_bTimeAdjustRunning.load(), 0) << "the worker ended before the page went";
  const auto commands = serial.device->Commands();
  EXPECT_EQ(std::count(commands.begin(), commands.end(), 0x32), 0) << "no clock written after the close";
  EXPECT_EQ(WaitForNotice(300).hwnd, nullptr);
}

// The window goes while the page's worker waits for a pedometer that does not answer:
// the device order ends at its next poll slice, not at its time-out. With the program
// clock held, the time-out never comes, and the window goes all the same, on the serial
// and the HID route; nothing is written after the close.
void CloseWhileTheDeviceIsSilent(SettingsSession& session, const std::function<bool()>& asked) {
  ClickButton(session.Page(0), T::IDC_OK);
  ASSERT_TRUE(Eventually(asked)) << "the clock was never asked for";
  const plat::ClockHold hold;
  PostMessageW(session.Window(), WM_CLOSE, 0, 0);
  ASSERT_TRUE(session.WaitClosed(30000)) << "the close waits for the silent device's time-out";
  EXPECT_EQ(T::g_bTimeAdjustRunning.load(), 0) << "the worker ended before the page went";
}

TEST_F(TimePage, ClosingWhileASerialPedometerIsSilentEndsItsOrderAtOnce) {
  SerialPedometerDevice serial;
  serial.Start(client_, "RX422", "0bd101", 1);
  serial.device->SetFault({sim::Fault::Silence, 0x30, 0, -1});
  SettingsSession session(client_, -1, 1);
  env_.Service().Script("strTimeSet_service", {fake::TimeSetAnswer("0", kServiceNow, 8)});
  serial.device->ClearLog();
  auto count = [&](int command) {
    const auto commands = serial.device->Commands();
    return std::count(commands.begin(), commands.end(), command);
  };
  CloseWhileTheDeviceIsSilent(session, [&] { return count(0x30) > 0; });
  EXPECT_EQ(count(0x32), 0) << "a clock written after the close";
}

TEST_F(TimePage, ClosingWhileAHidPedometerIsSilentEndsItsOrderAtOnce) {
  HidPedometerDevice hid;
  hid.Start(client_, 2);
  SettingsSession session(client_, -1, 1);
  env_.Service().Script("strTimeSet_service", {fake::TimeSetAnswer("0", kServiceNow, 8)});
  hid.device->SetSilent(true);
  hid.device->ClearRequests();
  // The clock read and write of the old and the new protocol.
  auto count = [&](std::initializer_list<int> commands) {
    int n = 0;
    for (const auto& frame : hid.device->Requests())
      for (int command : commands) n += frame.size() > 1 && frame[1] == command;
    return n;
  };
  CloseWhileTheDeviceIsSilent(session, [&] { return count({0xF0, 0x1D}) > 0; });
  EXPECT_EQ(count({0xF2, 0x1E}), 0) << "a clock written after the close";
}

// The page closes once the first order of a clock written in several orders has reached
// the device: the scale's date (then its time) on HID and behind the adapter, the
// monitor's zone (then its clock, each in a session of its own). The window leaves the
// screen at once, the UI thread waits for nothing, and the device's answer is held, with
// the program clock, until the test has looked; then the rest of the group goes, and the
// device keeps a clock that is whole: the new date with the new time.
TEST_F(TimePage, ClosingAfterTheFirstOrderLeavesTheClockWhole) {
  // 40 days and 3 h 17 min behind: a date written without its time shows.
  constexpr std::int64_t kBefore = kServiceNow - 86400 * 40 - 3 * 3600 - 17 * 60;
  struct Devices {
    HidScaleDevice hid;
    BtScaleDevice bt;
    SerialMonitorDevice monitor;
  };
  // Behind the adapter last: it runs on the plain scaled clock (see kTimeScale).
  struct Group {
    const char* name;
    int pageSet;
    int firstOrder;  // held at the device
    bool adapter;
    void (*plug)(ClientWindows&, Devices&);
    sim::ReplyHold& (*held)(Devices&);
    std::int64_t (*clock)(Devices&);
  } const groups[] = {
      {"HID scale: date, time", 7, 15, false,
       [](ClientWindows& c, Devices& d) {
         d.hid.Start(c);
         d.hid.device->Device().SetClock(kBefore);
       },
       [](Devices& d) -> sim::ReplyHold& { return d.hid.device->Held(); },
       [](Devices& d) { return d.hid.device->Device().Clock(); }},
      {"QM862 monitor: zone, clock", -1, 0x17, false,
       [](ClientWindows& c, Devices& d) {
         d.monitor.Start(c);
         d.monitor.device->SetClock(kBefore);
       },
       [](Devices& d) -> sim::ReplyHold& { return d.monitor.device->Held(); },
       [](Devices& d) { return d.monitor.device->Clock(); }},
      {"scale behind the adapter: date, time", 7, 15, true,
       [](ClientWindows& c, Devices& d) {
         d.bt.Start(c);
         d.bt.device->Device().SetClock(kBefore);
       },
       [](Devices& d) -> sim::ReplyHold& { return d.bt.adapter->Held(); },
       [](Devices& d) { return d.bt.device->Device().Clock(); }},
  };
  for (const Group& group : groups) {
    SCOPED_TRACE(group.name);
    if (group.adapter) paced_.reset();
    Devices devices;
    group.plug(client_, devices);
    SettingsSession session(client_, group.pageSet, 0);
    sim::ReplyHold& held = group.held(devices);
    held.Arm(group.firstOrder);
    ClickButton(session.Page(0), T::IDC_OK);
    ASSERT_TRUE(held.WaitHeld(kPatience)) << "the clock was never written";

    CloseWhileHeld(client_, session, held, T::g_bTimeAdjustRunning);
    EXPECT_TRUE(NearServiceTime(group.clock(devices))) << "date and time apart: " << group.clock(devices);
    if (devices.monitor.device) {
      EXPECT_FALSE(devices.monitor.device->LastSetZone().empty());
      const std::vector<sim::SerialRequest> requests = devices.monitor.device->Requests();
      ASSERT_FALSE(requests.empty());
      EXPECT_EQ(requests.back().command, 0x24) << "the monitor's session was left open";
    }
    EXPECT_EQ(WaitForNotice(300).hwnd, nullptr) << "a closed page shows nothing";
  }
}

}  // namespace

namespace {

// A time answer the service refused, one without a time, and a good one.
fake::Answer Refused() { return fake::TimeSetAnswer("3001", kServiceNow, 8); }
fake::Answer Timeless() {
  return fake::OutText(fake::AnswerDocument({{"resultCode", "0"}, {"isAlert", "off"}, {"timezone", "8"}}));
}
fake::Answer Good() { return fake::TimeSetAnswer("0", kServiceNow, 8); }

// An answer to the time request with a result code other than 0, or without a time, is
// the service's failure: no time to write is shown, the adjustment shows the failure, and
// the device's clock and records stay as they are. The main window's clock step takes
// such answers by the same rule.
TEST_F(TimePage, AnAnswerWithoutAUsableTimeWritesNothing) {
  SerialPedometerDevice serial;
  serial.Start(client_, "RX422", "0bd101", 1);
  struct Case {
    const char* name;
    std::vector<fake::Answer> answers;  // the page's request, then the adjustment's
    bool timeShown;
    std::size_t requestsOnOk;
  } cases[] = {
      {"refused when the page opens", {Refused()}, false, 0},
      {"no time when the page opens", {Timeless()}, false, 0},
      {"the zone refused", {Good(), Refused()}, true, 1},
      {"the zone answered without a time", {Good(), Timeless()}, true, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    client_.OnUiThread([&] { client_.Main().m_GixAllData.m_TimeZoneData = CTimeZoneData{}; });
    env_.Service().Script("strTimeSet_service", c.answers);
    SettingsSession session(client_, -1, 1);
    HWND page = session.Page(0);
    const Shown shown = NewTime(page);
    if (c.timeShown) {
      EXPECT_EQ(shown.date, L"2024年03月05日");
    } else {
      EXPECT_EQ(shown.date, L"");
      EXPECT_EQ(shown.time, L"");
      EXPECT_EQ(TextOf(page, T::IDC_DEVICE_DATE), L"");
    }
    env_.Service().ClearRequests();
    serial.device->ClearLog();
    ClickButton(page, T::IDC_OK);
    ASSERT_TRUE(AnswerNotice(L"网络连接异常，请稍后重试"));
    EXPECT_EQ(TimeRequests().size(), c.requestsOnOk);
    EXPECT_TRUE(serial.device->Commands().empty()) << "nothing read, closed or written";
    EXPECT_TRUE(IsWindow(session.Window()));
    client_.OnUiThread([&] { EXPECT_EQ(theApp.m_bClockPacketsSaved.load(), 0); });
  }
  // The main window's clock step keeps no time of a refused answer for the page.
  client_.OnUiThread([&] { std::strcpy(client_.Main().m_GixAllData.m_TimeZoneData.nowdate, "1709605230"); });
  env_.Service().Script("strTimeSet_service", {Refused()});
  // On a thread of its own, as the main window's clock step runs.
  std::thread([&] { client_.Main().TimeZoneInfoSetting(); }).join();
  SettingsSession session(client_, -1, 1);
  EXPECT_EQ(NewTime(session.Page(0)).date, L"");
}

// The time shown is the service's answer moved on by the time since it came, counted on
// the program clock: the PC's clock set back or forward meanwhile, or its zone changed,
// moves nothing.
TEST_F(TimePage, ThePcClockSetMeanwhileLeavesTheServiceTime) {
  const plat::WallClockRestore restore;
  struct Case {
    const char* name;
    std::int64_t stepMs;
    const char* zone;
  } cases[] = {{"a day back", -86'400'000, ""}, {"two days on", 2 * 86'400'000, ""}, {"another zone", 0, "UTC"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // An answer the main window's clock step took (on a thread of its own, as it runs);
    // the page's own request is refused.
    env_.Service().Script("strTimeSet_service", {Good()});
    std::thread([&] { client_.Main().TimeZoneInfoSetting(); }).join();
    plat::StepWallClock(c.stepMs);
    if (*c.zone) plat::SetTimeZone(c.zone);
    env_.Service().Script("strTimeSet_service", {Refused()});
    SettingsSession session(client_, -1, 1);
    const Shown shown = NewTime(session.Page(0));
    EXPECT_EQ(shown.date, L"2024年03月05日");
    EXPECT_EQ(shown.time.substr(0, 3), L"10时");
    plat::StepWallClock(-c.stepMs);
  }
}

// Closing the window while the adjustment's request is on its way ends the request at
// once: the window goes, the worker ends with nothing more shown or written, and the window
// was not held up by it. The clock stands still from the click until the window has gone,
// so the request's own time-out cannot have ended it.
TEST_F(TimePage, ClosingDuringTheRequestEndsItAtOnce) {
  SerialPedometerDevice serial;
  serial.Start(client_, "RX422", "0bd101", 1);
  env_.Service().SetStallTime(std::chrono::minutes(10));
  SettingsSession session(client_, -1, 1);
  HWND page = session.Page(0);
  fake::Answer stall;
  stall.kind = fake::AnswerKind::Stall;
  env_.Service().Script("strTimeSet_service", {stall});
  env_.Service().ClearRequests();
  serial.device->ClearLog();
  std::optional<plat::ClockHold> hold(std::in_place);
  ClickButton(page, T::IDC_OK);
  const bool asked = env_.Service().WaitForRequests(1, std::chrono::seconds(60));
  at::Click(at::FindControl(session.Window(), CZolviTabbedDialog::kCloseId));
  const bool closed = session.WaitClosed();
  hold.reset();
  ASSERT_TRUE(asked);
  EXPECT_TRUE(closed) << "the close waited for the request";
  EXPECT_EQ(T::g_bTimeAdjustRunning.load(), 0);
  EXPECT_EQ(WaitForNotice(300).hwnd, nullptr);
  EXPECT_EQ(env_.LogText().find(plat::Utf8ToGbk("@时区同步失败")), std::string::npos) << "the worker went on";
  EXPECT_TRUE(serial.device->Commands().empty());
  EXPECT_EQ(TimeRequests().size(), 1u);
}

}  // namespace
