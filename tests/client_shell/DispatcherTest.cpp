// Message 1275: every code against the main window with scripted workers. For each: the
// control state after it, the status picture, the notice a user sees and what they
// answer, the result the sender gets, and the workers and steps it started.
#include <gtest/gtest.h>

#include <atomic>
#include <future>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "ClientMessages.h"
#include "ShellTestSupport.h"
#include "TopButtonDlg.h"
#include "TrelmApp.h"
#include "ZolviTransparentDlg.h"
#include "platform/win/Clock.h"

namespace {

using namespace shelltest;

struct Notice {
  const wchar_t* text;
  bool cancelShown;
  bool okShown;
  int press;  // 1037, 1036, or 0 for a notice that closes by itself (kClosesAfterMs)
  const wchar_t* title = L"提示";
};

// A device on the serial port, idle, a pedometer: what the codes meet unless a case says.
struct Setup {
  int state = CTRL_DATA_UPLOADING;
  int deviceType = 1;
  bool bluetooth = false;
  std::function<void(ScriptedMainDlg&)> more;
};

struct Case {
  const char* name;
  WPARAM code;
  LPARAM lp;
  Setup setup;
  int stateAfter;       // -1: not checked
  UINT picture;         // 0: unchanged
  std::optional<Notice> notice;
  LRESULT result;
  std::vector<std::string> calls;  // in order, among everything recorded
};

// The program time after which the clock notice closes by itself.
constexpr std::int64_t kClosesAfterMs = 5000;

const wchar_t kServerBusy[] = L"服务器繁忙，请稍后重试。";
const wchar_t kReadFailed[] = L"数据读取失败，请重新连接设备尝试。";
const wchar_t kNetwork[] = L"网络连接异常，请稍后重试";
const wchar_t kLinkGone[] = L"蓝牙连接已断开，如需操作请重新连接。";

std::vector<Case> Cases() {
  Setup bt;
  bt.bluetooth = true;
  Setup idleState;
  idleState.state = CTRL_IDLE;
  Setup scale;
  scale.deviceType = 6;
  Setup prescription;
  prescription.deviceType = 2;
  prescription.more = [](ScriptedMainDlg& w) {
    w.m_GixAllData.m_iGixType = GIX_RX488;
    w.m_GixAllData.m_BindQueryInfo.clientrecipeStatus = 1;
  };
  Setup glucose;
  glucose.deviceType = 5;
  Setup adapterKind;
  adapterKind.more = [](ScriptedMainDlg& w) { std::strcpy(w.m_MachineInfo.deviceKind, "VK50"); };
  Setup loginOk;
  loginOk.more = [](ScriptedMainDlg& w) { w.loginResult = 0; };
  Setup disconnectFails = bt;
  disconnectFails.more = [](ScriptedMainDlg& w) { w.disconnectResult = false; };
  // The success notice of the running road, and of a road before another was asked for.
  Setup noticeOfThisRoad;
  noticeOfThisRoad.more = [](ScriptedMainDlg& w) { w.m_iNoticeRoad = w.m_iRoadsAsked; };
  Setup noticeOfALeftRoad;
  noticeOfALeftRoad.more = [](ScriptedMainDlg& w) { w.m_iNoticeRoad = w.m_iRoadsAsked - 1; };

  return {
      {"new user", UM_NEW_USER, 0, {}, CTRL_NO_USER, 201, std::nullopt, 0, {"settings:0,0"}},
      {"new user over the adapter", UM_NEW_USER, 0, bt, CTRL_NO_USER, 291, std::nullopt, 0, {"settings:0,0"}},
      {"bind checked", UM_BIND_CHECKED, 0, {}, CTRL_DATA_UPLOADING, 0, std::nullopt, 0,
       {"start:ThreadDataReadingProgress", "start:ThreadDataUploading"}},
      {"server busy", UM_SERVER_BUSY, 0, {}, CTRL_IDLE, 134, Notice{kServerBusy, false, true, 1037}, 0, {}},
      {"server busy over the adapter", UM_SERVER_BUSY, 0, bt, CTRL_IDLE, 134, Notice{kServerBusy, false, true, 1037}, 0,
       {"start:ThreadDropBlueTooth"}},
      {"upload finished, pedometer", UM_UPLOAD_FINISHED, 0, {}, CTRL_READY, 206,
       Notice{L"数据上传成功！", false, true, 1037}, 0,
       {"start:ThreadGetD3N4", "start:ThreadTimeZoneInfoSet", "start:ThreadBackUploaded"}},
      {"upload finished, prescription pedometer", UM_UPLOAD_FINISHED, 0, prescription, CTRL_READY, 206,
       Notice{L"数据上传成功！", false, true, 1037}, 0,
       {"start:ThreadGetD3N4", "start:ThreadProGetRule", "start:ThreadPrescriptionSync", "presswitch", "presrestore",
        "start:ThreadTimeZoneInfoSet",
        "prescheck", "start:ThreadBackUploaded"}},
      {"upload finished, glucose meter", UM_UPLOAD_FINISHED, 0, glucose, CTRL_READY, 222,
       Notice{L"数据上传成功！", false, true, 1037}, 0, {"start:ThreadTimeZoneInfoSet", "start:ThreadBackUploaded"}},
      {"upload finished, scale whose users cannot be read", UM_UPLOAD_FINISHED, 0, scale, CTRL_IDLE, 134,
       Notice{kReadFailed, false, true, 1037}, 0, {"start:ThreadScaleUsers", "start:ThreadBackUploaded"}},
      {"bind query again", UM_BIND_QUERY_AGAIN, 0, {}, CTRL_DATA_UPLOADING, 197, std::nullopt, 0,
       {"start:ThreadPreDataUpload"}},
      {"bind query again over the adapter", UM_BIND_QUERY_AGAIN, 0, bt, CTRL_DATA_UPLOADING, 290, std::nullopt, 0,
       {"start:ThreadPreDataUpload"}},
      {"upload failed", UM_UPLOAD_FAILED, 0, {}, CTRL_IDLE, 294, std::nullopt, 0, {}},
      {"upload failed over the adapter", UM_UPLOAD_FAILED, 0, bt, CTRL_IDLE, 289, std::nullopt, 0, {}},
      {"reading failed", UM_DATA_GET_FAILED, 0, {}, CTRL_IDLE, 134, Notice{kReadFailed, false, true, 1037}, 0,
       {"start:ThreadBackUploaded"}},
      {"reading failed while idle shows no notice", UM_DATA_GET_FAILED, 0, idleState, CTRL_IDLE, 134, std::nullopt, 0,
       {"start:ThreadBackUploaded"}},
      {"update now", UM_UPDATE_NOW, 0, {}, CTRL_DATA_UPLOADING, 0, std::nullopt, 0, {"program:trelmUpdate.exe"}},
      {"update now over the adapter", UM_UPDATE_NOW, 0, bt, CTRL_DATA_UPLOADING, 0, std::nullopt, 0,
       {"disconnect", "program:trelmUpdate.exe"}},
      {"no network", UM_NO_NETWORK, 0, {}, CTRL_IDLE, 172, Notice{kNetwork, false, true, 1037}, 0,
       {"start:ThreadNetMonitor"}},
      {"update offered, yes", UM_UPDATE_ASK, 0, {}, CTRL_DATA_UPLOADING, 0,
       Notice{L"发现新版本，是否升级？", true, true, 1037}, 0, {"program:trelmUpdate.exe"}},
      {"update offered, no", UM_UPDATE_ASK, 0, {}, CTRL_DATA_UPLOADING, 0,
       Notice{L"发现新版本，是否升级？", true, true, 1036}, 0, {}},
      {"prescription data unreadable", UM_PREDATA_GET_FAILED, 0, {}, CTRL_DATA_UPLOADING, 134,
       Notice{kReadFailed, false, true, 1037}, 0, {}},
      {"server time-out", UM_SYSTEM_SERVICE, 0, {}, CTRL_IDLE, 172, Notice{kNetwork, false, true, 1037, kNetwork}, 0, {}},
      {"not bound", UM_NOT_BOUND, 0, {}, CTRL_NO_USER, 201, std::nullopt, 0, {}},
      {"adapter port open", UM_BLUE_PORT_SUCCESS, 0, bt, CTRL_DATA_UPLOADING, 0, std::nullopt, 0,
       {"start:ThreadPreDataUpload"}},
      {"upload success notice", UM_UPLOAD_SUCCESS_NOTICE, -1, noticeOfThisRoad, CTRL_DATA_UPLOADING, 0,
       Notice{L"数据上传成功！", false, true, 1037}, 0, {}},
      {"upload success notice once another road was asked for", UM_UPLOAD_SUCCESS_NOTICE, -1, noticeOfALeftRoad,
       CTRL_DATA_UPLOADING, 0, std::nullopt, 0, {}},
      {"question answered yes", UM_ASK_QUESTION, 0, {}, CTRL_DATA_UPLOADING, 0,
       Notice{L"确认退出登录？", true, true, 1037}, IDOK, {}},
      {"question answered no", UM_ASK_QUESTION, 0, {}, CTRL_DATA_UPLOADING, 0,
       Notice{L"确认退出登录？", true, true, 1036}, 0, {}},
      {"clock corrected", UM_CLOCK_CORRECTED, -1, {}, CTRL_DATA_UPLOADING, 0,
       Notice{L"设备时间错误，已校正。", false, false, 0, L"时间同步"}, 0, {}},
      {"time settings", UM_OPEN_TIME_SETTINGS, 0, {}, CTRL_DATA_UPLOADING, 0, std::nullopt, 0, {"settings:-1,1"}},
      {"a worker's notice", UM_SHOW_NOTICE, 0, {}, CTRL_DATA_UPLOADING, 0, Notice{L"确认退出登录？", false, true, 1037},
       0, {}},
      {"device identified", UM_DEVICE_IDENTIFIED, 0, {}, CTRL_DATA_UPLOADING, 197, std::nullopt, 0,
       {"start:ThreadPreDataUpload"}},
      {"adapter identified", UM_DEVICE_IDENTIFIED, 0, adapterKind, CTRL_DATA_UPLOADING, 134, std::nullopt, 0,
       {"start:ThreadSacnBlueBoothDevices"}},
      {"low battery", UM_LOW_BATTERY, 0, bt, CTRL_DATA_UPLOADING, 0, std::nullopt, 2, {"presupdate"}},
      {"data upload refused", UM_DATAUPLOAD_ERROR, 0, {}, CTRL_IDLE, 294,
       Notice{L"设备数据异常，无法正常上传", false, true, 1037}, 0, {}},
      {"login and bind, logged in", UM_LOGIN_AND_BIND, 0, loginOk, CTRL_DATA_UPLOADING, 197, std::nullopt, 0,
       {"login:0", "start:ThreadPreDataUpload"}},
      {"login and bind, cancelled", UM_LOGIN_AND_BIND, 0, {}, CTRL_IDLE, 294, std::nullopt, 0, {"login:0"}},
      {"login failed", UM_LOGIN_FAILED, 0, {}, CTRL_IDLE, 294, std::nullopt, 0, {}},
      {"login failed over the adapter", UM_LOGIN_FAILED, 0, bt, CTRL_IDLE, 289, std::nullopt, 0, {}},
      {"firmware started", UM_FIRMWARE_STARTED, 0, {}, CTRL_DATA_UPLOADING, 422, std::nullopt, 0, {}},
      {"firmware done", UM_FIRMWARE_DONE, 0, {}, CTRL_DATA_UPLOADING, 423, std::nullopt, 0, {}},
      {"firmware failed", UM_FIRMWARE_FAILED, 0, {}, CTRL_DATA_UPLOADING, 424, std::nullopt, 0, {}},
      {"link dropped by the user", UM_ONBTNOFFBLUETOOTH, 0, bt, CTRL_IDLE, 134, Notice{kLinkGone, false, true, 1037}, 0,
       {"disconnect"}},
      {"link lost", UM_ONBTNOFFBLUETOOTH, -1, bt, CTRL_IDLE, 134, Notice{kLinkGone, false, true, 1037}, 0, {}},
      {"disconnect refused", UM_ONBTNOFFBLUETOOTH, 0, disconnectFails, CTRL_DATA_UPLOADING, 0,
       Notice{L"蓝牙断开失败！", false, true, 1037}, 0, {"disconnect"}},
      {"a code nobody sends", 1599, 0, {}, CTRL_DATA_UPLOADING, 0, std::nullopt, 0, {}},
  };
}

// Whether `want` occurs in `got` in this order (other calls may lie between).
bool InOrder(const std::vector<std::string>& got, const std::vector<std::string>& want) {
  size_t i = 0;
  for (const std::string& g : got)
    if (i < want.size() && g == want[i]) ++i;
  return i == want.size();
}

class Dispatcher : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { plat::SetTimeScale(0.2); }
  static void TearDownTestSuite() { plat::SetTimeScale(1.0); }

  Environment env_;
};

TEST_F(Dispatcher, EveryCode) {
  ClientWindows client;
  ScriptedMainDlg& w = client.Main();
  // The link's orders go from the drop worker, the scripted disconnect its step.
  client.OnUiThread([&] { w.realWorkers.insert(Worker::DropBlueTooth); });
  for (const Case& c : Cases()) {
    SCOPED_TRACE(c.name);
    client.OnUiThread([&] {
      theApp.g_GixPort = L"COM9";
      theApp.g_iGixPortNum = 9;
      w.m_ZolviControl.ChangeState(static_cast<CTRL_STATE>(c.setup.state));
      w.m_iDeviceType = c.setup.deviceType;
      w.m_IsBlueBoothDevice = c.setup.bluetooth ? 1 : 0;
      w.m_MachineInfo = {};
      w.m_GixAllData.Reset();
      w.m_iStatusPicture = 0;
      w.disconnectResult = true;
      w.loginResult = 1;
      w.m_bDeviceMenu = 0;
      if (c.setup.more) c.setup.more(w);
      // A road for this device runs: its steps go on.
      w.m_road = w.CurrentRoadBinding();
    });
    client.Recorded().Clear();
    const wchar_t* question = L"确认退出登录？";
    const LPARAM lp = (c.code == UM_ASK_QUESTION || c.code == UM_SHOW_NOTICE) ? reinterpret_cast<LPARAM>(question) : c.lp;
    // A notice that closes by itself is read on a held clock, then stepped to its end.
    const bool closesItself = c.notice && !c.notice->press;
    std::optional<plat::ClockHold> hold;
    if (closesItself) hold.emplace();
    auto answer = client.SendCode(c.code, lp);
    if (c.notice) {
      NoticeView v = WaitForNotice();
      ASSERT_NE(v.hwnd, nullptr);
      EXPECT_EQ(v.text, c.notice->text);
      EXPECT_EQ(v.title, c.notice->title);
      EXPECT_EQ(v.cancelShown, c.notice->cancelShown);
      EXPECT_EQ(v.okShown, c.notice->okShown);
      if (closesItself) {
        plat::StepClock(kClosesAfterMs - 1);
        at::WaitIdle(v.hwnd);
        EXPECT_TRUE(IsWindow(v.hwnd)) << "closed before its time";
        plat::StepClock(1);
      } else {
        at::Click(at::FindControl(v.hwnd, c.notice->press));
      }
      EXPECT_EQ(at::WaitForWindowGone(v.hwnd, 20000), nullptr);
    }
    hold.reset();
    ASSERT_EQ(answer.wait_for(std::chrono::seconds(30)), std::future_status::ready);
    EXPECT_EQ(answer.get(), c.result);
    // A drop's end goes on (the updater starts after it).
    ASSERT_TRUE(Eventually([&] {
      bool pending = true;
      client.OnUiThread([&] { pending = w.WorkerEndPending(Worker::DropBlueTooth); });
      return !pending;
    }));
    at::WaitIdle(client.MainHwnd());
    // A code may have posted another (1280, 1281, 1533): let it run.
    at::WaitIdle(client.MainHwnd());
    EXPECT_EQ(at::FindTopLevel(L"提示"), nullptr) << "a notice was left open";
    if (c.stateAfter >= 0) { EXPECT_EQ(w.m_ZolviControl.m_eState, c.stateAfter); }
    if (c.picture) { EXPECT_EQ(w.CurrentStatusPicture(), c.picture); }
    const auto calls = client.Recorded().All();
    EXPECT_TRUE(InOrder(calls, c.calls)) << ::testing::PrintToString(calls);
  }
  EXPECT_TRUE(client.Exit());
}

// The codes whose handling once paused the UI thread are handled while the program clock
// stands: a handler that slept or waited on it would stand still with it. The lost link
// leaves the adapter its moment to settle to the scan.
TEST_F(Dispatcher, CodesAreHandledWhileTheProgramClockStands) {
  struct Held {
    const char* name;
    WPARAM code;
    LPARAM lp;
    bool bluetooth;
    const wchar_t* notice;  // the notice the user answers, if any
  };
  const Held cases[] = {
      {"link lost", UM_ONBTNOFFBLUETOOTH, -1, true, kLinkGone},
      {"come to the front", UM_COME_TO_FRONT, 0, false, nullptr},
  };
  ClientWindows client;
  ScriptedMainDlg& w = client.Main();
  for (const Held& c : cases) {
    SCOPED_TRACE(c.name);
    client.OnUiThread([&] {
      theApp.g_GixPort = L"COM9";
      theApp.g_iGixPortNum = 9;
      w.m_IsBlueBoothDevice = c.bluetooth ? 1 : 0;
      w.m_ZolviControl.ChangeState(CTRL_DATA_UPLOADING);
    });
    plat::ClockHold hold;
    auto answer = client.SendCode(c.code, c.lp);
    if (c.notice) {
      NoticeView v = WaitForNotice(60000);
      ASSERT_NE(v.hwnd, nullptr) << "no notice while the clock stands";
      EXPECT_EQ(v.text, c.notice);
      at::Click(at::FindControl(v.hwnd, 1037));
      EXPECT_EQ(at::WaitForWindowGone(v.hwnd, 20000), nullptr);
    }
    ASSERT_EQ(answer.wait_for(std::chrono::seconds(60)), std::future_status::ready) << "the handler waited";
  }
  EXPECT_TRUE(client.Exit());
}

// The tray's exit chosen while a notice stands that a step after a worker's end opened
// (the link's drop, its loss, a refused drop, a failed read): the exit drops the steps
// still waiting, below the notice's loop, and the client ends once the notice has gone,
// reading none of what the exit let go.
struct ExitCase {
  const char* name;
  WPARAM code;
  LPARAM lp;
  Setup setup;
  const wchar_t* notice;
};

std::vector<ExitCase> ExitCases() {
  Setup bt;
  bt.bluetooth = true;
  Setup disconnectFails = bt;
  disconnectFails.more = [](ScriptedMainDlg& w) { w.disconnectResult = false; };
  return {
      {"link dropped by the user", UM_ONBTNOFFBLUETOOTH, 0, bt, kLinkGone},
      {"link lost", UM_ONBTNOFFBLUETOOTH, -1, bt, kLinkGone},
      {"disconnect refused", UM_ONBTNOFFBLUETOOTH, 0, disconnectFails, L"蓝牙断开失败！"},
      {"prescription data unreadable", UM_PREDATA_GET_FAILED, 0, {}, kReadFailed},
  };
}

TEST_F(Dispatcher, ExitWhileANoticeAfterAWorkersEndStands) {
  for (const ExitCase& c : ExitCases()) {
    SCOPED_TRACE(c.name);
    ClientWindows client;
    ScriptedMainDlg& w = client.Main();
    client.OnUiThread([&] {
      w.realWorkers.insert(Worker::DropBlueTooth);
      theApp.g_GixPort = L"COM9";
      theApp.g_iGixPortNum = 9;
      w.m_ZolviControl.ChangeState(static_cast<CTRL_STATE>(c.setup.state));
      w.m_iDeviceType = c.setup.deviceType;
      w.m_IsBlueBoothDevice = c.setup.bluetooth ? 1 : 0;
      w.disconnectResult = true;
      if (c.setup.more) c.setup.more(w);
      w.m_road = w.CurrentRoadBinding();
    });
    auto answer = client.SendCode(c.code, c.lp);
    const NoticeView notice = WaitForNotice(c.notice, 60000);
    ASSERT_NE(notice.hwnd, nullptr);
    EXPECT_TRUE(client.Exit()) << "the client did not end";
    EXPECT_FALSE(IsWindow(notice.hwnd));
    ASSERT_EQ(answer.wait_for(std::chrono::seconds(60)), std::future_status::ready);
  }
}

TEST_F(Dispatcher, SmallCodesChangeTheirFlags) {
  ClientWindows client;
  ScriptedMainDlg& w = client.Main();
  client.OnUiThread([&] { theApp.g_GixPort = L"COM9"; });

  client.SendCode(UM_CHOOSE_MENU, 1).get();
  EXPECT_EQ(w.m_bDeviceMenu, 1);
  client.SendCode(UM_CHOOSE_MENU, 0).get();
  EXPECT_EQ(w.m_bDeviceMenu, 0);

  client.OnUiThread([&] { w.m_pShadow->m_bHiddenToTray = 1; });
  client.SendCode(UM_SHOW_YOURSELF).get();
  EXPECT_EQ(w.m_pShadow->m_bHiddenToTray, 0);

  client.OnUiThread([&] {
    w.m_IsBlueBoothDevice = 1;
    w.m_iIdleCount = 120;
  });
  client.SendCode(UM_USER_ACTIVITY).get();
  EXPECT_EQ(w.m_iIdleCount, 0);

  client.OnUiThread([&] { w.m_bTimeZoneSame = 0; });
  client.SendCode(UM_OPEN_TIME_SETTINGS).get();
  EXPECT_EQ(w.m_bTimeZoneSame, 1);

  // Firmware progress: the overlay shows the percentage.
  client.SendCode(UM_FIRMWARE_STARTED).get();
  HWND overlay = w.m_pTransparentDlg->m_hWnd;
  EXPECT_EQ(at::Text(at::FindControl(overlay, 1161)), L"0%");
  client.SendCode(UM_FIRMWARE_PROGRESS, 42).get();
  EXPECT_EQ(at::Text(at::FindControl(overlay, 1161)), L"42%");
  EXPECT_TRUE(IsWindowVisible(overlay));
  client.OnUiThread([&] { w.m_bFirmwareUpdating = 1; });
  client.SendCode(UM_FIRMWARE_FAILED).get();
  EXPECT_FALSE(IsWindowVisible(overlay));
  EXPECT_EQ(w.m_bFirmwareUpdating, 0);
  EXPECT_TRUE(client.Exit());
}

TEST_F(Dispatcher, TheAbnormalNoticesNameTheirKind) {
  ClientWindows client;
  client.OnUiThread([] { theApp.g_GixPort = L"COM9"; });
  const std::pair<WPARAM, const wchar_t*> notices[] = {
      {UM_INVALID_SERIAL, L"当前设备序列号异常，无法正常上传！"},
      {UM_SETTINGS_UNREADABLE, L"设备异常，无法获取设备参数信息！"},
      {UM_FUTURE_RECORDS, L"当前设备存在未来时间的数据！"},
  };
  // The scripted window runs the real notice for these: this test checks the dialog.
  for (const auto& [code, text] : notices) {
    SCOPED_TRACE(text);
    auto answer = client.SendCode(code, -1);
    HWND notice = at::WaitForWindow(L"提示", 60000);
    ASSERT_NE(notice, nullptr);
    at::WaitIdle(notice);
    EXPECT_EQ(at::Text(at::FindControl(notice, 1236)), L"设备异常");
    EXPECT_EQ(at::Text(at::FindControl(notice, 1237)), text);
    at::Click(at::FindControl(notice, IDOK));
    ASSERT_EQ(answer.wait_for(std::chrono::seconds(30)), std::future_status::ready);
    EXPECT_EQ(at::WaitForWindowGone(notice, 60000), nullptr);
  }
  EXPECT_EQ(client.Main().m_ZolviControl.m_eState, CTRL_IDLE);
  EXPECT_EQ(client.Main().CurrentStatusPicture(), 294u);
  EXPECT_TRUE(client.Exit());
}

TEST_F(Dispatcher, TheIdentifyErrorChecklistOffersARetry) {
  ClientWindows client;
  client.OnUiThread([&] { theApp.g_GixPort = L"COM9"; });
  auto answer = client.SendCode(UM_IDENTIFY_ERROR);
  HWND dialog = at::WaitForWindow(L"提示", 60000);
  ASSERT_NE(dialog, nullptr);
  at::WaitIdle(dialog);
  CString checklist;
  AfxLoadString(131, checklist);
  EXPECT_EQ(at::Text(at::FindControl(dialog, 1285)), std::wstring(checklist));
  EXPECT_EQ(at::Text(at::FindControl(dialog, 1284)), L"点击重试");
  // A retry identifies the device again, from a worker: none answers on this port, so
  // nothing starts once its end has come.
  at::Click(at::FindControl(dialog, 1284));
  ASSERT_EQ(answer.wait_for(std::chrono::seconds(30)), std::future_status::ready);
  EXPECT_EQ(answer.get(), 0);
  ASSERT_TRUE(Eventually([&] {
    bool pending = true;
    client.OnUiThread([&] { pending = client.Main().WorkerEndPending(Worker::IdentifyAgain); });
    return client.Recorded().Has("start:ThreadIdentifyAgain") && !pending;
  })) << "the retry's read";
  at::WaitIdle(client.MainHwnd());
  EXPECT_FALSE(client.Recorded().Has("start:ThreadPreDataUpload"));
  EXPECT_EQ(client.Main().m_ZolviControl.m_eState, CTRL_IDLE);
  EXPECT_EQ(client.Main().CurrentStatusPicture(), 134u);
  EXPECT_TRUE(client.Exit());
}

// The steps after an upload go on from their workers' ends: what those workers send is
// served meanwhile, and what they post keeps its order.
TEST_F(Dispatcher, WaitsOnWorkersServeWhatTheySend) {
  ClientWindows client;
  std::optional<plat::ClockHold> hold(std::in_place);  // the clock notice closes itself
  ScriptedMainDlg& w = client.Main();
  client.OnUiThread([&] {
    theApp.g_GixPort = L"COM9";
    w.m_iDeviceType = 1;
    w.m_ZolviControl.ChangeState(CTRL_DATA_UPLOADING);
    w.m_road = w.CurrentRoadBinding();
  });
  std::vector<LRESULT> answers;
  w.scripts[Worker::TimeZoneInfoSet] = [&answers](ScriptedMainDlg& self) {
    // The clock step asks the user and reports, while the UI thread waits for it.
    const wchar_t* question = L"设备时区与电脑不同，是否同步？";
    answers.push_back(self.SendMessage(WM_MYMSG, UM_ASK_QUESTION, reinterpret_cast<LPARAM>(question)));
    self.PostMessage(WM_MYMSG, UM_CLOCK_CORRECTED, -1);
  };
  auto answer = client.SendCode(UM_UPLOAD_FINISHED);
  NoticeView question = WaitForNotice();
  ASSERT_NE(question.hwnd, nullptr);
  EXPECT_EQ(question.text, L"设备时区与电脑不同，是否同步？");
  at::Click(at::FindControl(question.hwnd, 1037));
  ASSERT_EQ(answer.wait_for(std::chrono::seconds(30)), std::future_status::ready);
  EXPECT_EQ(answer.get(), 0);
  // Posted first by the worker, then by the step its end began: the clock notice, and the
  // success notice over it (opened from the clock notice's modal loop).
  NoticeView clock = WaitForNotice(L"设备时间错误，已校正。");
  ASSERT_NE(clock.hwnd, nullptr);
  EXPECT_EQ(clock.title, L"时间同步");
  NoticeView success = WaitForNotice(L"数据上传成功！");
  ASSERT_NE(success.hwnd, nullptr);
  // The worker had its answer before it ended.
  ASSERT_EQ(answers.size(), 1u);
  EXPECT_EQ(answers[0], IDOK);
  at::Click(at::FindControl(success.hwnd, 1037));
  EXPECT_EQ(at::WaitForWindowGone(success.hwnd, 60000), nullptr);
  at::WaitIdle(clock.hwnd);
  EXPECT_TRUE(IsWindow(clock.hwnd));
  plat::StepClock(kClosesAfterMs);  // it closes by itself
  EXPECT_EQ(at::WaitForWindowGone(clock.hwnd, 30000), nullptr);
  hold.reset();
  EXPECT_TRUE(client.Exit());
}

// Whichever step after an upload is under way, and however long its worker takes (a
// slow service, a device that answers late), the UI thread answers what is posted to it
// meanwhile; the steps then go on in their order to the success notice.
TEST_F(Dispatcher, StepsAfterAnUploadLeaveTheWindowAnswering) {
  const Worker steps[] = {Worker::GetD3N4, Worker::ProGetRule, Worker::PrescriptionSync, Worker::TimeZoneInfoSet};
  ClientWindows client;
  ScriptedMainDlg& w = client.Main();
  for (const Worker slow : steps) {
    SCOPED_TRACE(WorkerName(slow));
    client.OnUiThread([&] {
      theApp.g_GixPort = L"COM9";
      w.m_iDeviceType = 2;
      w.m_IsBlueBoothDevice = 0;
      w.m_GixAllData.Reset();
      w.m_GixAllData.m_iGixType = GIX_RX488;
      w.m_GixAllData.m_BindQueryInfo.clientrecipeStatus = 1;
      w.m_ZolviControl.ChangeState(CTRL_DATA_UPLOADING);
      w.m_road = w.CurrentRoadBinding();
    });
    client.Recorded().Clear();
    std::promise<void> entered;
    std::promise<void> release;
    std::shared_future<void> released = release.get_future().share();
    w.scripts[slow] = [&entered, released](ScriptedMainDlg&) {
      entered.set_value();
      released.wait();
    };
    auto answer = client.SendCode(UM_UPLOAD_FINISHED);
    ASSERT_EQ(entered.get_future().wait_for(std::chrono::seconds(60)), std::future_status::ready);
    // The worker still runs: a posted message is answered all the same.
    auto posted = client.PostToUiThread([] {});
    const bool answered = posted.wait_for(std::chrono::seconds(60)) == std::future_status::ready;
    release.set_value();
    EXPECT_TRUE(answered) << "the UI thread waited for the step's worker";
    ASSERT_EQ(answer.wait_for(std::chrono::seconds(60)), std::future_status::ready);
    NoticeView success = WaitForNotice(L"数据上传成功！");
    ASSERT_NE(success.hwnd, nullptr);
    at::Click(at::FindControl(success.hwnd, 1037));
    EXPECT_EQ(at::WaitForWindowGone(success.hwnd, 60000), nullptr);
    at::WaitIdle(client.MainHwnd());
    std::vector<std::string> order{"start:ThreadGetD3N4", "start:ThreadProGetRule", "start:ThreadPrescriptionSync"};
    // A scripted prescription worker stands for the switch and the recovery.
    if (slow != Worker::PrescriptionSync) order.insert(order.end(), {"presswitch", "presrestore"});
    order.insert(order.end(), {"start:ThreadTimeZoneInfoSet", "prescheck", "start:ThreadBackUploaded"});
    EXPECT_TRUE(InOrder(client.Recorded().All(), order)) << ::testing::PrintToString(client.Recorded().All());
    w.scripts.erase(slow);
  }
  EXPECT_TRUE(client.Exit());
}

// A notice that says what a standing one says replaces it: never two of one text at
// once. The one replaced goes from the screen as the new one comes, on the UI thread or
// on a worker's; a notice of another text stays beneath the new one.
TEST_F(Dispatcher, ANewNoticeReplacesTheStandingOneOfItsText) {
  constexpr wchar_t kUploaded[] = L"数据上传成功！";
  constexpr wchar_t kOther[] = L"确认退出登录？";
  struct Case {
    const char* name;
    const wchar_t* first;
    bool firstOnAWorker;  // else by code 1533 or 1541 on the UI thread
    const wchar_t* second;
    bool replaced;
  } const cases[] = {
      {"the success notice twice", kUploaded, false, kUploaded, true},
      {"a worker's notice, then the same on the UI thread", kUploaded, true, kUploaded, true},
      {"another text stays", kOther, false, kUploaded, false},
      {"another text on a worker's stays", kOther, true, kUploaded, false},
  };
  ClientWindows client;
  ScriptedMainDlg& w = client.Main();
  client.OnUiThread([&] {
    theApp.g_GixPort = L"COM9";
    w.m_iNoticeRoad = w.m_iRoadsAsked;
  });
  // A notice by the code that shows `text`.
  auto show = [&](const wchar_t* text) {
    return text == std::wstring(kUploaded) ? client.SendCode(UM_UPLOAD_SUCCESS_NOTICE, -1)
                                            : client.SendCode(UM_SHOW_NOTICE, reinterpret_cast<LPARAM>(text));
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::future<LRESULT> firstAnswer;
    std::thread worker;
    std::atomic<INT_PTR> workerResult{0};
    if (c.firstOnAWorker) {
      worker = std::thread([&] { workerResult = w.ShowNotice(c.first, 0, 0); });
    } else {
      firstAnswer = show(c.first);
    }
    const NoticeView first = WaitForNotice(c.first);
    ASSERT_NE(first.hwnd, nullptr);
    at::WaitIdle(first.hwnd);
    auto secondAnswer = show(c.second);
    HWND second = nullptr;
    Eventually([&] {
      for (HWND h : OpenNoticesNow())
        if (h != first.hwnd && at::Text(at::FindControl(h, 1015)) == c.second) second = h;
      return second != nullptr;
    });
    ASSERT_NE(second, nullptr) << "the second notice never came";
    at::WaitIdle(second);
    if (c.replaced) {
      EXPECT_TRUE(Eventually([&] { return !IsWindowVisible(first.hwnd); })) << "two notices of one text";
      EXPECT_EQ(OpenNoticesNow(), std::vector<HWND>{second});
    } else {
      EXPECT_EQ(OpenNoticesNow().size(), 2u) << "a notice of another text went";
    }
    // The user closes what stands, the newest first.
    int presses = 0;
    for (std::vector<HWND> open = OpenNoticesNow(); !open.empty() && presses++ < 4; open = OpenNoticesNow()) {
      at::WaitIdle(open.back());
      at::Click(at::FindControl(open.back(), 1037));
      EXPECT_EQ(at::WaitForWindowGone(open.back(), 20000), nullptr);
    }
    EXPECT_EQ(at::WaitForWindowGone(first.hwnd, 20000), nullptr);
    ASSERT_EQ(secondAnswer.wait_for(std::chrono::seconds(30)), std::future_status::ready);
    if (worker.joinable()) {
      worker.join();
      // Replaced, it was closed, not answered.
      EXPECT_EQ(workerResult.load(), c.replaced ? -1 : IDOK);
    } else {
      ASSERT_EQ(firstAnswer.wait_for(std::chrono::seconds(30)), std::future_status::ready);
    }
    EXPECT_TRUE(OpenNoticesNow().empty());
  }
  EXPECT_TRUE(client.Exit());
}

TEST_F(Dispatcher, PackageDownloadedClosesTheClient) {
  ClientWindows client;
  auto answer = client.SendCode(UM_PACKAGE_DOWNLOADED);
  ASSERT_EQ(answer.wait_for(std::chrono::seconds(30)), std::future_status::ready);
  EXPECT_TRUE(Eventually([&] { return client.Ended(); }));
  EXPECT_NE(env_.LogText().find(plat::Utf8ToGbk("升级包下载成功，杀死主程序")), std::string::npos);
}

// The menu entry "驱动助手" starts the driver helper, which then talks to this window
// through codes 1541 and 1539.
TEST_F(Dispatcher, TheDriverMenuEntryStartsTheDriverHelper) {
  ClientWindows client;
  EXPECT_FALSE(client.Recorded().Has("program:DriverAid.exe"));
  client.OnUiThread([&] { ::SendMessageW(client.Main().m_hWnd, WM_COMMAND, 32783, 0); });
  EXPECT_TRUE(client.Recorded().Has("program:DriverAid.exe"));
  EXPECT_TRUE(client.Exit());
}

}  // namespace
