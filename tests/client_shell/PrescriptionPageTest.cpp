// The prescription pages: the current prescription shown read-only, the next one with the
// update that reports it to the service and writes it to the pedometer in up to three
// tries, and the low-battery question of the main window.
#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <optional>

#include "BtAdapterSim.h"
#include "ClientMessages.h"
#include "HealthAnswers.h"
#include "PortalPages.h"
#include "SerialPedometer.h"
#include "SettingsAnswers.h"
#include "SettingsTestSupport.h"
#include "ZolviSportPrescriptionDisplayDlg.h"
#include "platform/win/Clock.h"
#include "testkit/sim/rx442_hid/Rx442HidDouble.h"

namespace {

using namespace settingstest;
using P = CZolviSportPrescriptionDisplayDlg;

PrescriptionInfo Plan(int id, int tasks) {
  PrescriptionInfo p;
  p.recipenumber = id;
  p.taskCount = tasks;
  for (int i = 0; i < tasks && i < 8; ++i) {
    p.tasks[i].tasknumber = i + 1;
    p.tasks[i].executedtime = 30 + i;
    p.tasks[i].minstrength = 100;
    p.tasks[i].maxstrength = 120 + i;
    p.tasks[i].scopeStart = 6 + 2 * i;
    p.tasks[i].scopeEnd = 8 + 2 * i;
  }
  return p;
}

std::wstring Cell(HWND list, int row, int column) {
  wchar_t text[64] = {};
  LVITEMW item{};
  item.iSubItem = column;
  item.pszText = text;
  item.cchTextMax = 64;
  SendMessageW(list, LVM_GETITEMTEXTW, static_cast<WPARAM>(row), reinterpret_cast<LPARAM>(&item));
  return text;
}

class PrescriptionPage : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { plat::SetTimeScale(kTimeScale); }
  void SetUp() override {
    SkipFadeIn(client_);
    fake::ScriptSettingsSuccess(env_.Service());
  }
  void Prescriptions(const PrescriptionInfo& current, const PrescriptionInfo& next, int serverSwitch = 1) {
    client_.OnUiThread([&, current, next, serverSwitch] {
      GixAllData& gix = client_.Main().m_GixAllData;
      gix.m_CurrentPrescription = current;
      gix.m_NextPrescription = next;
      gix.m_BindQueryInfo.clientrecipeStatus = serverSwitch;
      gix.m_BindQueryInfo.userid = 77;
    });
  }
  PrescriptionInfo MainPrescription(bool next) {
    PrescriptionInfo p;
    client_.OnUiThread([&] {
      p = next ? client_.Main().m_GixAllData.m_NextPrescription : client_.Main().m_GixAllData.m_CurrentPrescription;
    });
    return p;
  }
  // What the serial pedometer holds, read back through the library.
  PrescriptionInfo OnSerialDevice() {
    PrescriptionInfo read;
    client_.OnUiThread([&] { client_.Main().m_pComOperation->GetPrescription(static_cast<int>(serial_.kCom), &read); });
    return read;
  }
  size_t Syncs() { return fake::SentPayloads(env_.Service(), "RecipeSync").size(); }

  std::optional<sim::PacedClock> paced_{std::in_place};  // see kTimeScale
  Environment env_;
  ClientWindows client_;
  SerialPedometerDevice serial_;
};

TEST_F(PrescriptionPage, TablesOfTheTasks) {
  struct Case {
    int set, mode, tasks;
    int durationWidth;
  } cases[] = {{3, 0, 4, 116}, {3, 1, 4, 96}, {3, 0, 6, 96}, {3, 1, 3, 116}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "mode " << c.mode << " tasks " << c.tasks);
    Prescriptions(Plan(4, c.tasks), Plan(5, c.tasks));
    SettingsSession session(client_, c.set, c.mode);
    // Mode 0 shows the current prescription on the tab after the pedometer's.
    if (c.mode == 0) session.SelectTab(1);
    HWND page = session.Page(c.mode == 0 ? 1 : 0);
    HWND list = GetDlgItem(page, P::IDC_LIST);
    ASSERT_TRUE(IsWindowVisible(list));
    EXPECT_EQ(SendMessageW(list, LVM_GETITEMCOUNT, 0, 0), c.tasks);
    const int widths[] = {46, 88, c.durationWidth, 128};
    for (int col = 0; col < 4; ++col) EXPECT_EQ(SendMessageW(list, LVM_GETCOLUMNWIDTH, col, 0), widths[col]) << col;
    EXPECT_EQ(Cell(list, 0, 0), L"1");
    EXPECT_EQ(Cell(list, 0, 1), L"6:00-8:00");
    EXPECT_EQ(Cell(list, 0, 2), L"30分钟");
    EXPECT_EQ(Cell(list, 0, 3), L"100步/分-120步/分");
    EXPECT_EQ(Shown(page, P::IDC_UPDATE), c.mode == 1);
  }
}

TEST_F(PrescriptionPage, EightTasksScrollAndBothPagesShow) {
  Prescriptions(Plan(4, 8), Plan(5, 8));
  client_.OnUiThread([&] { std::strcpy(client_.Main().m_MachineInfo.model, "RX468"); });
  SettingsSession session(client_, 3, 0);
  ASSERT_EQ(session.TabLabels(), (std::vector<std::wstring>{L"计步器设置", L"当前处方", L"新处方"}));
  session.SelectTab(1);
  HWND list = GetDlgItem(session.Page(1), P::IDC_LIST);
  EXPECT_TRUE(GetWindowLongPtrW(list, GWL_STYLE) & WS_VSCROLL) << "more tasks than fit";
  ASSERT_TRUE(at::SavePng(session.Window(), PngPath("trelm_settings_current_prescription.png")));
  session.SelectTab(2);
  ASSERT_TRUE(at::SavePng(session.Window(), PngPath("trelm_settings_new_prescription.png")));
}

TEST_F(PrescriptionPage, NoPrescriptionToShow) {
  struct Case {
    const char* name;
    int mode, serverSwitch, id;
    bool button;
  } cases[] = {
      {"current, the server's switch off", 0, 0, 4, false},
      {"current, none held", 0, 1, 10, false},
      {"next, the server's switch off", 1, 0, 5, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Prescriptions(Plan(c.id, 3), Plan(c.id, 3), c.serverSwitch);
    SettingsSession session(client_, 3, c.mode);
    HWND page = session.Page(c.mode == 0 ? 1 : 0);
    EXPECT_FALSE(Shown(page, P::IDC_LIST));
    EXPECT_EQ(TextOf(page, P::IDC_NONE), L"您当前没有运动处方，请先进行健康评估。");
    EXPECT_EQ(Shown(page, P::IDC_UPDATE), c.button);
  }
}

TEST_F(PrescriptionPage, UpdateReportsAndWritesTheNextPrescription) {
  serial_.Start(client_, "RX468", "0bd404", 2);
  Prescriptions(Plan(4, 2), Plan(5, 3));
  SettingsSession session(client_, 3, 1);
  HWND page = session.Page(0);
  ASSERT_TRUE(at::SavePng(session.Window(), PngPath("trelm_settings_prescription_update.png")));
  ClickButton(page, P::IDC_UPDATE);
  ClickButton(page, P::IDC_UPDATE);  // a second click starts nothing
  ASSERT_TRUE(AnswerNotice(L"处方更新成功"));
  ASSERT_TRUE(session.WaitClosed());
  EXPECT_EQ(Syncs(), 1u);
  EXPECT_EQ(fake::SentPayloads(env_.Service(), "RecipeSync")[0].Get("recipenumber"), "5");
  const PrescriptionInfo held = OnSerialDevice();
  EXPECT_EQ(held.taskCount, 3);
  EXPECT_EQ(held.tasks[2].scopeStart, 10);
  EXPECT_EQ(MainPrescription(false).recipenumber, 5) << "the next one is the current one now";
  EXPECT_EQ(MainPrescription(true).recipenumber, 10);
}

TEST_F(PrescriptionPage, ServiceRefusalsWriteNothing) {
  serial_.Start(client_, "RX468", "0bd404", 2);
  struct Case {
    const char* name;
    fake::Answer answer;
    const wchar_t* notice;
  } cases[] = {
      {"refused", fake::SettingsResult("2001", "拒绝"), L"处方更新失败"},
      {"no answer", fake::Answer{fake::AnswerKind::Html500}, L"网络连接异常，请稍后重试"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Prescriptions(Plan(4, 2), Plan(5, 3));
    env_.Service().Script("RecipeSync", {c.answer});
    const size_t reports = env_.Portal().Requests(fake::PortalPage::Abnormal).size();
    serial_.device->ClearLog();
    SettingsSession session(client_, 3, 1);
    ClickButton(session.Page(0), P::IDC_UPDATE);
    ASSERT_TRUE(AnswerNotice(c.notice));
    EXPECT_EQ(env_.Portal().Requests(fake::PortalPage::Abnormal).size(), reports + 1) << "an abnormal report";
    for (int command : serial_.device->Commands()) EXPECT_NE(command, 0x3E);
    EXPECT_EQ(MainPrescription(true).recipenumber, 5);
    EXPECT_TRUE(IsWindow(session.Window()));
  }
}

TEST_F(PrescriptionPage, ThreeTriesToWrite) {
  serial_.Start(client_, "RX468", "0bd404", 2);
  // Two writes go unanswered; the third takes.
  Prescriptions(Plan(4, 2), Plan(5, 3));
  serial_.device->SetFault({sim::Fault::Silence, 0x3E, 0, 2});
  {
    SettingsSession session(client_, 3, 1);
    ClickButton(session.Page(0), P::IDC_UPDATE);
    ASSERT_TRUE(AnswerNotice(L"处方更新成功"));
    ASSERT_TRUE(session.WaitClosed());
  }
  // A pedometer that refuses every write.
  Prescriptions(Plan(4, 2), Plan(6, 3));
  serial_.device->With([](sim::PedometerState& s) { s.acceptPrescription = false; });
  serial_.device->ClearLog();
  SettingsSession session(client_, 3, 1);
  ClickButton(session.Page(0), P::IDC_UPDATE);
  ASSERT_TRUE(AnswerNotice(L"处方更新失败"));
  int writes = 0;
  for (int command : serial_.device->Commands()) writes += command == 0x3E;
  EXPECT_EQ(writes, 3);
  EXPECT_EQ(MainPrescription(true).recipenumber, 6) << "kept for the next try";
}

TEST_F(PrescriptionPage, BluetoothPedometerAndALostLink) {
  paced_.reset();  // see kTimeScale: behind the adapter
  BtPedometerDevice bt;
  bt.Start(client_, 2);
  Prescriptions(Plan(4, 2), Plan(5, 3));
  {
    SettingsSession session(client_, 3, 1);
    ClickButton(session.Page(0), P::IDC_UPDATE);
    ASSERT_TRUE(AnswerNotice(L"处方更新成功"));
    ASSERT_TRUE(session.WaitClosed());
    EXPECT_EQ(MainPrescription(false).recipenumber, 5);
  }
  // The link goes: the window closes without a notice and the main window drops the link.
  Prescriptions(Plan(5, 3), Plan(6, 3));
  SettingsSession session(client_, 3, 1);
  bt.adapter->InjectFault(sim::BtFault::LinkLost);
  ClickButton(session.Page(0), P::IDC_UPDATE);
  EXPECT_TRUE(WaitForLinkDropped(client_));
  EXPECT_EQ(WaitForNotice(L"处方更新失败", 300).hwnd, nullptr);
  // The main window's own notice of the lost device stands over both; once it is
  // answered the settings window has gone.
  ASSERT_TRUE(AnswerNotice(kLinkDroppedNotice));
  ASSERT_TRUE(session.WaitClosed());
  EXPECT_EQ(MainPrescription(true).recipenumber, 6) << "kept for the next try";
}

TEST_F(PrescriptionPage, HidPedometerIsWrittenByItsOrder) {
  HidPedometerDevice hid;
  hid.Start(client_, 2);
  Prescriptions(Plan(4, 2), Plan(5, 4));
  SettingsSession session(client_, 3, 1);
  ClickButton(session.Page(0), P::IDC_UPDATE);
  ASSERT_TRUE(AnswerNotice(L"处方更新成功"));
  ASSERT_TRUE(session.WaitClosed());
  PrescriptionInfo held;
  client_.OnUiThread([&] {
    CTrelm_NewDlg& main = client_.Main();
    EXPECT_TRUE(main.m_pComOperation->GixHidUsbGetPrescription(main.m_HidDevicePath, &held));
  });
  EXPECT_EQ(held.taskCount, 4);
  EXPECT_EQ(held.tasks[3].scopeEnd, 14);
}

TEST_F(PrescriptionPage, LowBatteryQuestion) {
  client_.Main().useRealDialogs = true;
  for (int button : {1105, 1106, 1134}) {
    SCOPED_TRACE(button);
    auto answer = client_.SendCode(UM_LOW_BATTERY);
    HWND box = at::WaitForWindow(L"提示", kPatience);
    ASSERT_NE(box, nullptr);
    at::WaitIdle(box);
    EXPECT_EQ(at::Text(GetDlgItem(box, 1055)), L"设备电量偏低！");
    if (button == 1105) { ASSERT_TRUE(at::SavePng(box, PngPath("trelm_low_battery.png"))); }
    at::Click(GetDlgItem(box, button));
    EXPECT_EQ(answer.get(), button == 1105 ? IDOK : IDCANCEL);
  }
}

TEST_F(PrescriptionPage, ClosingMidUpdateEndsTheWorkerFirst) {
  serial_.Start(client_, "RX468", "0bd404", 2);
  Prescriptions(Plan(4, 2), Plan(5, 3));
  fake::Answer slow = fake::SettingsResult("0", "成功");
  slow.delay = std::chrono::milliseconds(3000);
  env_.Service().Script("RecipeSync", {slow});
  SettingsSession session(client_, 3, 1);
  ClickButton(session.Page(0), P::IDC_UPDATE);
  Eventually([&] { return Syncs() != 0; });
  ASSERT_EQ(Syncs(), 1u);
  EXPECT_EQ(P::g_bPrescriptionUpdateBusy.load(), 1);
  PostMessageW(session.Window(), WM_CLOSE, 0, 0);
  ASSERT_TRUE(session.WaitClosed());
  EXPECT_EQ(P::g_bPrescriptionUpdateBusy.load(), 0) << "the worker ended before the page went";
  EXPECT_EQ(WaitForNotice(300).hwnd, nullptr);
}

}  // namespace
