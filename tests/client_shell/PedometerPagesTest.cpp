// The pedometer settings pages against simulated pedometers and the fake service: what
// each shows, the values it refuses (with the range edges), what a save writes to the
// device and reports to the service, and a save cut off by the window closing.
#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <optional>
#include <thread>

#include "HealthAnswers.h"
#include "BluePedometers.h"
#include "BtAdapterSim.h"
#include "SerialPedometer.h"
#include "SettingsAnswers.h"
#include "SettingsTestSupport.h"
#include "tests/support/Eventually.h"
#include "TrelmApp.h"
#include "ZolviGixSetdlg.h"
#include "ZolviNewGixSetDlg.h"
#include "platform/win/Clock.h"
#include "testkit/sim/rx442_hid/Rx442HidDouble.h"

namespace {

using namespace settingstest;

// The notices are expected word for word, with the blank line that "\r\n\r\n" makes, so a change
// of wording or of line break has to be made here too.
const wchar_t kGoalRange[] = L"目标步数范围为3000~30000，且为1000的\r\n\r\n整数倍。";
// The older page stops at 15000, where the newer one goes up to 30000.
const wchar_t kOldGoalRange[] = L"目标步数范围为3000~15000，且为1000的\r\n\r\n整数倍。";
const wchar_t kPedometerWeightRange[] = L"体重值范围为20~160kg。";
const wchar_t kStrideRange[] = L"步幅值范围为20~120cm。";
const wchar_t kPeriodGoal[] = L"“朝朝暮暮”目标步数范围为3000~8000，且\r\n\r\n为100的整数倍。";
const wchar_t kFailed[] = L"设置失败，请将设备切换到计步界面后重试。";

// A test starts a simulated device, sets the periods, opens the page through a SettingsSession and
// clicks save. The outcome is then read in three places: the device's state or command log, the
// requests the fake service received, and m_GixAllData of the main window.
class PedometerPages : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { plat::SetTimeScale(kTimeScale); }
  void SetUp() override {
    SkipFadeIn(client_);
    // Success is the default answer. A test that needs another one scripts strUserInfo_service
    // again in its own body.
    fake::ScriptSettingsSuccess(env_.Service());
    // Done on the main window's thread, so that the change can't run alongside a message being
    // handled there.
    client_.OnUiThread([&] {
      // The port is the application's: no test inherits another's device.
      theApp.g_GixPort = L"";
      theApp.g_iGixPortNum = 0;
      GixAllData& gix = client_.Main().m_GixAllData;
      // 8000, 60 and 70 lie inside the ranges of both pages, so a test that only clicks save gets
      // past the value checks, and a refused control is expected to return to them.
      gix.m_InitInfo.goalStepNum = 8000;
      gix.m_InitInfo.weight = 60;
      gix.m_InitInfo.stepwith = 70;
      std::strcpy(client_.Main().m_szAccessToken, "token-7");
    });
  }
  // A report counts as soon as the request has arrived, whatever answer is scripted for it, so
  // refused and delayed saves are in here as well.
  std::vector<fake::SentPayload> Reports() { return fake::SentPayloads(env_.Service(), "strUserInfo_service"); }
  // Waits (real time) until the service has the settings report.
  bool WaitForReport() {
    return testing_support::Eventually([&] { return !Reports().empty(); }, 120);
  }
  // Counts one command code in the serial device's log since it was last cleared; serial_ must
  // have been started. The tests look for 0x32, which writes the settings, and 0x3A, which writes
  // the periods.
  int DeviceWrites(int command) {
    int n = 0;
    for (int c : serial_.device->Commands()) n += c == command;
    return n;
  }
  void SetPeriods(int morningGoal) {
    client_.OnUiThread([&, morningGoal] {
      DAY3NIGHT4& d = client_.Main().m_GixAllData.m_Day3Night4;
      d = DAY3NIGHT4{};
      std::strcpy(d.morningBegin, "6");
      // Hours are text without a leading zero, and an end is the period's last hour: "8" is shown
      // as 09:00 and "22" as 23:00.
      std::strcpy(d.morningEnd, "8");
      std::strcpy(d.eveningBegin, "18");
      std::strcpy(d.eveningEnd, "22");
      d.morningStepNum = morningGoal;
      // Always inside 3000 to 8000, so only the morning goal can break the rule.
      d.eveningStepNum = 4000;
    });
  }
  // Types the three values and saves.
  static void Save(HWND page, const wchar_t* goal, const wchar_t* weight, const wchar_t* stride, int ok, int goalId) {
    // Relies on the weight and stride controls having the two ids after the goal's, in both page
    // classes. Nothing is waited for here: the save goes on after the click, so the caller has to
    // wait for the window to close, a notice or a report.
    SetText(page, goalId, goal);
    SetText(page, goalId + 1, weight);
    SetText(page, goalId + 2, stride);
    ClickButton(page, ok);
  }

  // Optional so that the Bluetooth tests can drop it before they start their adapter.
  std::optional<sim::PacedClock> paced_{std::in_place};  // see kTimeScale
  // Members are built in this order and destroyed in reverse, so the service is there before the
  // client starts and still there while the client ends.
  Environment env_;
  ClientWindows client_;
  SerialPedometerDevice serial_;
};

// Follows 30000, 20 and 120, each at the edge of its range, from the typed text to the device, the
// report and the main window's data. The device keeps the goal in thousands, 30000 as 30, and so
// could not hold one that is no multiple of 1000.
TEST_F(PedometerPages, SerialSaveWritesTheDeviceAndReportsTheService) {
  serial_.Start(client_, "RX468", "0bd404", 1);
  SetPeriods(3000);
  SettingsSession session(client_, 2, 0);
  HWND page = session.Page(0);
  EXPECT_EQ(TextOf(page, CZolviNewGixSetDlg::IDC_GOAL), L"8000");
  EXPECT_EQ(TextOf(page, CZolviNewGixSetDlg::IDC_MORNING), L"06:00 - 09:00");
  EXPECT_EQ(TextOf(page, CZolviNewGixSetDlg::IDC_EVENING), L"18:00 - 23:00");
  EXPECT_EQ(TextOf(page, CZolviNewGixSetDlg::IDC_MORNING_GOAL), L"3000");
  EXPECT_FALSE(IsWindowEnabled(GetDlgItem(page, CZolviNewGixSetDlg::IDC_MORNING))) << "periods are shown, not chosen";
  EXPECT_FALSE(Shown(page, 1140));
  ASSERT_TRUE(at::SavePng(session.Window(), PngPath("trelm_settings_pedometer.png")));

  Save(page, L"30000", L"20", L"120", CZolviNewGixSetDlg::IDC_OK, CZolviNewGixSetDlg::IDC_GOAL);
  // The window closes by itself only when the save has gone through, so the device, the report and
  // the data can be read afterwards without further waiting.
  ASSERT_TRUE(session.WaitClosed());
  // The device: its settings and its periods, the end hours one before the shown ones.
  serial_.device->With([](sim::PedometerState& s) {
    EXPECT_EQ(s.goalThousands, 30);
    EXPECT_EQ(s.weight, 20);
    EXPECT_EQ(s.stepWidth, 120);
    EXPECT_EQ(s.morningBegin, 6);
    EXPECT_EQ(s.morningEnd, 8);
    EXPECT_EQ(s.eveningBegin, 18);
    EXPECT_EQ(s.eveningEnd, 22);
    EXPECT_EQ(s.morningGoal, 3000);
  });
  // The service.
  const auto reports = Reports();
  ASSERT_EQ(reports.size(), 1u);
  EXPECT_EQ(reports[0].Get("goalStepNum"), "30000");
  EXPECT_EQ(reports[0].Get("weight"), "20");
  EXPECT_EQ(reports[0].Get("stepwith"), "120");
  EXPECT_EQ(reports[0].Get("accessToken"), "token-7");
  client_.OnUiThread([&] {
    const GixAllData& gix = client_.Main().m_GixAllData;
    EXPECT_EQ(gix.m_InitInfo.goalStepNum, 30000);
    // Still 22 although the page shows 23:00: the added hour is for display and must not find its
    // way into the data.
    EXPECT_STREQ(gix.m_Day3Night4.eveningEnd, "22");
  });
}

// Each refused row breaks a single field's rule: 4500 lies in the range but is no multiple of
// 1000, 31000 is the next multiple above it. The accepted row takes the ends that the serial save
// test leaves out, 3000, 160 and 20. It must stay last, because a save changes the opening values
// 8000, 60 and 70 that the other rows expect.
TEST_F(PedometerPages, RefusedValuesSayWhyAndWriteNothing) {
  serial_.Start(client_, "RX468", "0bd404", 1);
  struct Case {
    const wchar_t *goal, *weight, *stride;
    const wchar_t* message;  // null: accepted
    int restored;            // the control put back, 0 none
  } cases[] = {
      {L"2999", L"60", L"70", kGoalRange, CZolviNewGixSetDlg::IDC_GOAL},
      {L"31000", L"60", L"70", kGoalRange, CZolviNewGixSetDlg::IDC_GOAL},
      {L"4500", L"60", L"70", kGoalRange, CZolviNewGixSetDlg::IDC_GOAL},
      {L"3000", L"19", L"70", kPedometerWeightRange, CZolviNewGixSetDlg::IDC_WEIGHT},
      {L"3000", L"161", L"70", kPedometerWeightRange, CZolviNewGixSetDlg::IDC_WEIGHT},
      {L"3000", L"160", L"19", kStrideRange, CZolviNewGixSetDlg::IDC_STRIDE},
      {L"3000", L"160", L"121", kStrideRange, CZolviNewGixSetDlg::IDC_STRIDE},
      {L"", L"60", L"70", kGoalRange, CZolviNewGixSetDlg::IDC_GOAL},
      {L"3000", L"160", L"20", nullptr, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.goal << " " << c.weight << " " << c.stride);
    SetPeriods(3000);
    env_.Service().ClearRequests();
    // Requests and device log are emptied for each row, so the counts below speak for this row
    // alone.
    serial_.device->ClearLog();
    SettingsSession session(client_, 2, 0);
    HWND page = session.Page(0);
    Save(page, c.goal, c.weight, c.stride, CZolviNewGixSetDlg::IDC_OK, CZolviNewGixSetDlg::IDC_GOAL);
    if (!c.message) {
      ASSERT_TRUE(session.WaitClosed());
      EXPECT_EQ(Reports().size(), 1u);
      continue;
    }
    ASSERT_TRUE(AnswerNotice(c.message));
    // The page's worker puts the control back once the notice is answered.
    const std::pair<int, const wchar_t*> shown[] = {{CZolviNewGixSetDlg::IDC_GOAL, L"8000"},
                                                    {CZolviNewGixSetDlg::IDC_WEIGHT, L"60"},
                                                    {CZolviNewGixSetDlg::IDC_STRIDE, L"70"}};
    for (const auto& [id, opening] : shown)
      if (id == c.restored) {
        // The result of the wait is not needed: if it runs out, the check after it fails and
        // prints the text that was found.
        Eventually([&] { return TextOf(page, id) == opening; });
        EXPECT_EQ(TextOf(page, id), opening) << "put back";
      }
    at::WaitIdle(page);
    EXPECT_EQ(DeviceWrites(0x32), 0);
    EXPECT_TRUE(Reports().empty());
    EXPECT_TRUE(IsWindow(session.Window()));
  }
}

// These goals can't be typed; they come from the main window's data. 5050 is no multiple of 100,
// while 2900 and 8100 lie one step outside 3000 to 8000. After the notice the page shows 5000 in
// place of the refused goal.
TEST_F(PedometerPages, PeriodGoalsOutOfRangeAreRefused) {
  serial_.Start(client_, "RX468", "0bd404", 1);
  for (int morningGoal : {5050, 2900, 8100}) {
    SCOPED_TRACE(morningGoal);
    SetPeriods(morningGoal);
    SettingsSession session(client_, 2, 0);
    HWND page = session.Page(0);
    ClickButton(page, CZolviNewGixSetDlg::IDC_OK);
    ASSERT_TRUE(AnswerNotice(kPeriodGoal));
    at::WaitIdle(page);
    EXPECT_EQ(TextOf(page, CZolviNewGixSetDlg::IDC_MORNING_GOAL), L"5000");
    // The log is not emptied between the rounds, so the zero covers the earlier goals too.
    EXPECT_EQ(DeviceWrites(0x32), 0);
  }
}

// Takes the two fallbacks in turn. With no periods in the main window's data the page asks the
// device, and when the device stays silent it uses its defaults, which then also stand in the main
// window's data.
TEST_F(PedometerPages, IncompletePeriodsComeFromTheDeviceOrTheDefaults) {
  serial_.Start(client_, "RX468", "0bd404", 1);
  {
    // The inner block ends this session before the data is emptied and the next page opens.
    SettingsSession session(client_, 2, 0);
    EXPECT_EQ(TextOf(session.Page(0), CZolviNewGixSetDlg::IDC_MORNING), L"06:00 - 09:00") << "read from the device";
  }
  // Emptied again, so that the second page can't show periods left over from the first.
  client_.OnUiThread([&] { client_.Main().m_GixAllData.m_Day3Night4 = DAY3NIGHT4{}; });
  // Only 0x38, the reading of the periods, goes unanswered.
  serial_.device->SetFault({sim::Fault::Silence, 0x38, 0, -1});
  SettingsSession session(client_, 2, 0);
  HWND page = session.Page(0);
  EXPECT_EQ(TextOf(page, CZolviNewGixSetDlg::IDC_MORNING), L"02:00 - 13:00");
  EXPECT_EQ(TextOf(page, CZolviNewGixSetDlg::IDC_EVENING), L"13:00 - 24:00");
  EXPECT_EQ(TextOf(page, CZolviNewGixSetDlg::IDC_MORNING_GOAL), L"3000");
  EXPECT_EQ(TextOf(page, CZolviNewGixSetDlg::IDC_EVENING_GOAL), L"4000");
  client_.OnUiThread([&] {
    const DAY3NIGHT4& d = client_.Main().m_GixAllData.m_Day3Night4;
    EXPECT_STREQ(d.morningBegin, "2");
    // The stored ends 12 and 23 are the shown 13:00 and 24:00 less one hour.
    EXPECT_STREQ(d.morningEnd, "12");
    EXPECT_STREQ(d.eveningEnd, "23");
    EXPECT_EQ(d.eveningStepNum, 4000);
  });
  // The default evening goes back to the device as it came: 13 to 23.
  serial_.device->SetFault({});
  ClickButton(page, CZolviNewGixSetDlg::IDC_OK);
  ASSERT_TRUE(session.WaitClosed());
  serial_.device->With([](sim::PedometerState& s) {
    EXPECT_EQ(s.eveningBegin, 13);
    EXPECT_EQ(s.eveningEnd, 23);
  });
}

// A save has three steps: the settings go to the device (0x32), the report goes to the service,
// and the periods go to the device (0x3A) once the service has accepted. A refusal therefore
// leaves the first write done and the last one not begun.
TEST_F(PedometerPages, ServiceOutcomesOfASave) {
  serial_.Start(client_, "RX468", "0bd404", 1);
  // A refusing service: the device is written, nothing is said, the window stays.
  SetPeriods(3000);
  env_.Service().Script("strUserInfo_service", {fake::SettingsResult("1003", "拒绝")});
  {
    SettingsSession session(client_, 2, 0);
    ClickButton(session.Page(0), CZolviNewGixSetDlg::IDC_OK);
    ASSERT_TRUE(WaitForReport());
    at::WaitIdle(session.Window());
    EXPECT_EQ(DeviceWrites(0x32), 1);
    EXPECT_EQ(DeviceWrites(0x3A), 0) << "the periods wait for the service";
    EXPECT_TRUE(IsWindow(session.Window()));
    // That no notice comes can only be shown by waiting a while for one; here the null handle is
    // the good outcome.
    EXPECT_EQ(WaitForNotice(300).hwnd, nullptr);
  }
  // No answer: the network notice.
  env_.Service().Script("strUserInfo_service", {fake::Answer{fake::AnswerKind::Html500}});
  SettingsSession session(client_, 2, 0);
  ClickButton(session.Page(0), CZolviNewGixSetDlg::IDC_OK);
  // The first part's report is still among the requests, so WaitForReport would return at once;
  // the notice is what marks the end of this save.
  ASSERT_TRUE(AnswerNotice(L"网络连接异常，请稍后重试"));
  EXPECT_TRUE(IsWindow(session.Window()));
}

// The same page over HID, with serial_ never started. The device again keeps the goal in
// thousands, 12000 as 12, and the periods' ends as the stored hours 8 and 22.
TEST_F(PedometerPages, HidSaveWritesTheConfiguration) {
  HidPedometerDevice hid;
  hid.Start(client_, 2);
  SetPeriods(3000);
  SettingsSession session(client_, 3, 0);
  HWND page = session.Page(0);
  Save(page, L"12000", L"58", L"66", CZolviNewGixSetDlg::IDC_OK, CZolviNewGixSetDlg::IDC_GOAL);
  ASSERT_TRUE(session.WaitClosed());
  const sim::Rx442Settings s = hid.device->Settings();
  EXPECT_EQ(s.goalThousands, 12);
  EXPECT_EQ(s.weight, 58);
  EXPECT_EQ(s.stepwith, 66);
  EXPECT_EQ(s.morningBegin, 6);
  EXPECT_EQ(s.morningEnd, 8);
  EXPECT_EQ(s.eveningEnd, 22);
  ASSERT_EQ(Reports().size(), 1u);
  EXPECT_EQ(Reports()[0].Get("goalStepNum"), "12000");
}

TEST_F(PedometerPages, BluetoothSaveWritesTheConfigurationWithTheDeviceClock) {
  paced_.reset();  // see kTimeScale: behind the adapter
  BtPedometerDevice bt;
  bt.Start(client_, 2);
  SetPeriods(3000);
  SettingsSession session(client_, 3, 0);
  Save(session.Page(0), L"12000", L"58", L"66", CZolviNewGixSetDlg::IDC_OK, CZolviNewGixSetDlg::IDC_GOAL);
  ASSERT_TRUE(session.WaitClosed());
  const sim::BlueCommon c = bt.device->Common();
  EXPECT_EQ(c.goalThousands, 12);
  EXPECT_EQ(c.weight, 58);
  EXPECT_EQ(c.stepwith, 66);
  EXPECT_EQ(c.morningBegin, 6);
  EXPECT_EQ(c.morningEnd, 8);
  EXPECT_EQ(c.eveningEnd, 22);
  EXPECT_EQ(c.morningGoal, 3000);
  ASSERT_EQ(Reports().size(), 1u);
  EXPECT_EQ(Reports()[0].Get("goalStepNum"), "12000");
  // The report carries the clock read from the device.
  client_.OnUiThread([&] {
    // A fixed date can be expected because it comes from the simulated device; the PC's own date
    // would differ from run to run.
    EXPECT_STREQ(client_.Main().m_GixAllData.m_InitInfo.initDate, "2024/03/05");
    EXPECT_STREQ(client_.Main().m_GixAllData.m_Day3Night4.eveningEnd, "22");
  });
}

TEST_F(PedometerPages, ALostBluetoothLinkGoesToTheMainWindow) {
  paced_.reset();  // see kTimeScale: behind the adapter
  BtPedometerDevice bt;
  bt.Start(client_, 2);
  SetPeriods(3000);
  SettingsSession session(client_, 3, 0);
  // Injected after the page has opened, so the loss falls on the save and not on the opening.
  bt.adapter->InjectFault(sim::BtFault::LinkLost);
  ClickButton(session.Page(0), CZolviNewGixSetDlg::IDC_OK);
  EXPECT_TRUE(WaitForLinkDropped(client_)) << "code 1531 with -1 dropped the link";
  // The main window tells of the lost link and closes the settings window, which goes
  // once that notice has been answered and the page's worker has ended; the page has
  // added no notice of its own.
  ASSERT_TRUE(AnswerNotice(kLinkDroppedNotice));
  ASSERT_TRUE(session.WaitClosed());
  // The flag is static and outlives the page, so a 1 left behind would carry over into the next
  // settings window.
  EXPECT_EQ(CZolviNewGixSetDlg::g_bGixSettingsBusy.load(), 0);
  EXPECT_TRUE(Reports().empty());
  EXPECT_EQ(WaitForNotice(kFailed, 300).hwnd, nullptr) << "no notice of the page's own";
}

TEST_F(PedometerPages, NoDeviceMeansNothingIsWritten) {
  SetPeriods(3000);
  client_.OnUiThread([&] { theApp.g_GixPort = L""; });
  SettingsSession session(client_, 2, 0);
  ClickButton(session.Page(0), CZolviNewGixSetDlg::IDC_OK);
  ASSERT_TRUE(AnswerNotice(L"请连接设备"));
  // The report comes after the write to the device, so without a device the service hears nothing.
  EXPECT_TRUE(Reports().empty());
}

TEST_F(PedometerPages, ClosingInTheMiddleOfASaveEndsTheWorkerFirst) {
  serial_.Start(client_, "RX468", "0bd404", 1);
  SetPeriods(3000);
  // The service takes its time; a second click meanwhile starts nothing.
  fake::Answer slow = fake::SettingsResult("0");
  // Holds the worker in the service call long enough for the second click and the close to arrive
  // during the save.
  slow.delay = std::chrono::milliseconds(3000);
  env_.Service().Script("strUserInfo_service", {slow});
  SettingsSession session(client_, 2, 0);
  HWND page = session.Page(0);
  ClickButton(page, CZolviNewGixSetDlg::IDC_OK);
  ClickButton(page, CZolviNewGixSetDlg::IDC_OK);
  ASSERT_TRUE(WaitForReport());
  // Checked only after the report has arrived: by then the worker is surely under way and waiting
  // for its answer.
  EXPECT_EQ(CZolviNewGixSetDlg::g_bGixSettingsBusy.load(), 1);
  // Posted, not sent, so this thread isn't held up in the close while the window waits for its
  // worker.
  PostMessageW(session.Window(), WM_CLOSE, 0, 0);
  ASSERT_TRUE(session.WaitClosed());
  EXPECT_EQ(CZolviNewGixSetDlg::g_bGixSettingsBusy.load(), 0) << "the worker ended before the page went";
  EXPECT_EQ(Reports().size(), 1u);
  EXPECT_EQ(WaitForNotice(300).hwnd, nullptr);
}

// The oldest pedometers: every rule checked at once, the serial port only.
class OlderPedometerPage : public PedometerPages {};

TEST_F(OlderPedometerPage, ShowsTheDeviceAndSaves) {
  serial_.Start(client_, "ZE400", "0bd101", 1);
  client_.OnUiThread([&] { std::strcpy(client_.Main().m_MachineInfo.serialNumber, "ZE@00123456"); });
  SettingsSession session(client_, 1, 0);
  HWND page = session.Page(0);
  EXPECT_EQ(TextOf(page, CZolviGixSetdlg::IDC_MODEL), L"ZE400");
  EXPECT_EQ(TextOf(page, CZolviGixSetdlg::IDC_SERIAL), L"00123456");
  ASSERT_TRUE(at::SavePng(session.Window(), PngPath("trelm_settings_older_pedometer.png")));
  // 15000 is the highest goal this page takes; 160 and 20 are range ends as well.
  Save(page, L"15000", L"160", L"20", CZolviGixSetdlg::IDC_OK, CZolviGixSetdlg::IDC_GOAL);
  ASSERT_TRUE(session.WaitClosed());
  serial_.device->With([](sim::PedometerState& s) {
    EXPECT_EQ(s.goalThousands, 15);
    EXPECT_EQ(s.weight, 160);
    EXPECT_EQ(s.stepWidth, 20);
  });
  ASSERT_EQ(Reports().size(), 1u);
  EXPECT_EQ(Reports()[0].Get("goalStepNum"), "15000");
}

// The same form of serial as in the test above, but the cut at the at-sign belongs to ZE400, so
// the text before it stays.
TEST_F(OlderPedometerPage, AnotherModelShowsItsWholeSerial) {
  serial_.Start(client_, "RX450", "0bd101", 1);
  client_.OnUiThread([&] { std::strcpy(client_.Main().m_MachineInfo.serialNumber, "RX@00123456"); });
  SettingsSession session(client_, 1, 0);
  EXPECT_EQ(TextOf(session.Page(0), CZolviGixSetdlg::IDC_SERIAL), L"RX@00123456");
}

// A row lists one notice per broken rule, in the order goal, weight, stride: 2000 with 300 gives
// two. 16000 is refused here although the newer page would take it.
TEST_F(OlderPedometerPage, EveryBrokenRuleSaysSoAndNothingIsWritten) {
  serial_.Start(client_, "ZE400", "0bd101", 1);
  struct Case {
    const wchar_t *goal, *weight, *stride;
    std::vector<const wchar_t*> notices;
  } cases[] = {
      {L"16000", L"60", L"70", {kOldGoalRange}},
      {L"3500", L"60", L"70", {kOldGoalRange}},
      {L"2000", L"300", L"70", {kOldGoalRange, kPedometerWeightRange}},
      {L"3000", L"19", L"121", {kPedometerWeightRange, kStrideRange}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.goal << " " << c.weight << " " << c.stride);
    serial_.device->ClearLog();
    SettingsSession session(client_, 1, 0);
    HWND page = session.Page(0);
    SetText(page, CZolviGixSetdlg::IDC_GOAL, c.goal);
    SetText(page, CZolviGixSetdlg::IDC_WEIGHT, c.weight);
    SetText(page, CZolviGixSetdlg::IDC_STRIDE, c.stride);
    // Posting returns at once and leaves this thread free to answer the notices, which the page
    // may show while it is still handling the click.
    PostMessageW(page, WM_COMMAND, MAKEWPARAM(CZolviGixSetdlg::IDC_OK, BN_CLICKED),
                 reinterpret_cast<LPARAM>(GetDlgItem(page, CZolviGixSetdlg::IDC_OK)));
    // One notice after the other.
    for (const wchar_t* notice : c.notices) ASSERT_TRUE(AnswerNotice(notice));
    at::WaitIdle(page);
    // The goal returns to 8000 only if its own rule was broken, which the first notice tells; in
    // the row with 3000 the typed text stays. The comparison is one of pointers and works because
    // the rows name the same constant.
    EXPECT_EQ(TextOf(page, CZolviGixSetdlg::IDC_GOAL), std::wstring(c.notices[0] == kOldGoalRange ? L"8000" : c.goal));
    // Stricter than a count of 0x32: since the log was cleared, before the page opened, the device
    // has received no command of any kind.
    EXPECT_TRUE(serial_.device->Commands().empty());
    EXPECT_TRUE(Reports().empty());
  }
}

TEST_F(OlderPedometerPage, DeviceProblems) {
  // No port: no device call.
  SettingsSession none(client_, 1, 0);
  ClickButton(none.Page(0), CZolviGixSetdlg::IDC_OK);
  ASSERT_TRUE(AnswerNotice(L"请连接设备"));
  // This session lives to the end of the test, so its window is closed by hand before the second
  // one opens.
  PostMessageW(none.Window(), WM_CLOSE, 0, 0);
  ASSERT_TRUE(none.WaitClosed());
  // A pedometer that does not answer: notice 118, nothing written.
  serial_.Start(client_, "ZE400", "0bd101", 1);
  // With 0x30 unanswered the save stops before its write, so neither 0x32 nor a report follows.
  serial_.device->SetFault({sim::Fault::Silence, 0x30, 0, -1});
  SettingsSession session(client_, 1, 0);
  ClickButton(session.Page(0), CZolviGixSetdlg::IDC_OK);
  ASSERT_TRUE(AnswerNotice(kFailed));
  EXPECT_EQ(DeviceWrites(0x32), 0);
  EXPECT_TRUE(Reports().empty());
}

}  // namespace
