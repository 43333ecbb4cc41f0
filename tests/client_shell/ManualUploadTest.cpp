// The upload button (1007) from each starting state: what the user is told, the control
// state, the status picture, the login state and whether the pre-upload starts again.
#include <gtest/gtest.h>

#include <future>
#include <optional>

#include "ClientMessages.h"
#include "ShellTestSupport.h"
#include "TrelmApp.h"
#include "platform/win/Clock.h"
#include "platform/win/CodePage.h"

namespace {

using namespace shelltest;

// Clicks the upload button once for each row of a table of starting states and checks what the
// click leaves behind. A row pairs a Start, which is written into the app and the main window on
// the UI thread, with the results expected in its Case. The click runs on a second thread, so the
// test thread stays free to find and close the windows the handler opens. Once the handler has
// returned, state, picture and caption are read back and compared.
struct Start {
  int state = CTRL_IDLE;
  int deviceType = 1;
  const wchar_t* port = L"";
  bool bluetooth = false;
  // Separate from bluetooth: with COM9 and bluetooth set, a row with linked false expects the
  // connect notice, and one with linked true an upload.
  bool linked = false;
  bool hid = false;
  bool firmware = false;
};

// Rows are filled by position, and trailing members left out keep their defaults. "ready, over the
// adapter" expects no notice, CTRL_DEVICE_DISTINGUISH, a pre-upload, picture 290 and no user in
// the caption; its code and log stay unchecked.
struct Case {
  const char* name;
  Start start;
  const wchar_t* notice;  // the notice shown, or null
  int stateAfter;
  bool preUpload;         // ThreadPreDataUpload started
  UINT picture;           // 0: not checked
  bool loggedOut;         // the caption shows no user afterwards
  WPARAM code = 0;        // a code the click sent, 0: none checked
  const char* log = nullptr;
};

const wchar_t kConnect[] = L"请连接设备";
const wchar_t kReading[] = L"数据读取中，请稍候...";

class ManualUpload : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { plat::SetTimeScale(0.5); }
  // The scale outlives the suite, so it is put back for the tests that follow.
  static void TearDownTestSuite() { plat::SetTimeScale(1.0); }
  Environment env_;
};

TEST_F(ManualUpload, EachStartingStateAsTheButtonMeetsIt) {
  const Case cases[] = {
      {"no device", {}, kConnect, CTRL_IDLE, false, 0, false},
      {"adapter port without a linked device", {CTRL_IDLE, 1, L"COM9", true, false}, kConnect, CTRL_IDLE, false, 0, false},
      {"a firmware update runs", {CTRL_IDLE, 1, L"COM7", false, false, false, true}, nullptr, CTRL_IDLE, false, 0, false, 0,
       "RX442——设置——软件升级"},
      {"a read runs", {CTRL_DATA_UPLOADING, 1, L"COM7"}, kReading, CTRL_DATA_UPLOADING, false, 0, false},
      {"a bind query runs", {CTRL_BIND_QUERY, 6, L"COM7"}, kReading, CTRL_BIND_QUERY, false, 0, false},
      {"ready, a scale", {CTRL_READY, 6, L"COM7"}, nullptr, CTRL_DEVICE_DISTINGUISH, true, 197, true},
      {"no user, a pedometer keeps its login", {CTRL_NO_USER, 1, L"COM7"}, nullptr, CTRL_DEVICE_DISTINGUISH, true, 197, false},
      {"ready, over the adapter", {CTRL_READY, 6, L"COM9", true, true}, nullptr, CTRL_DEVICE_DISTINGUISH, true, 290, true},
      {"idle, over the adapter", {CTRL_IDLE, 1, L"COM9", true, true}, nullptr, CTRL_IDLE, true, 290, false, UM_CHOOSE_MENU},
      {"idle, a port without an answer", {CTRL_IDLE, 5, L"COM7"}, nullptr, CTRL_IDLE, false, 0, true, UM_IDENTIFY_ERROR,
       "@GetMachineInfo失败。"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ClientWindows client;
    ScriptedMainDlg& w = client.Main();
    w.realPages = true;
    client.OnUiThread([&] {
      theApp.g_GixPort = c.start.port;
      theApp.g_iGixPortNum = PortNumberOf(theApp.g_GixPort);
      theApp.m_bBlueToothConnected = c.start.linked;
      w.m_IsBlueBoothDevice = c.start.bluetooth;
      w.m_bIsZolviHidDevice = c.start.hid;
      w.m_bFirmwareUpdating = c.start.firmware;
      w.m_iDeviceType = c.start.deviceType;
      w.m_ZolviControl.ChangeState(static_cast<CTRL_STATE>(c.start.state));
      // Each row starts with a user logged in and named in the caption, so a logout by the click
      // shows.
      w.m_LoginInfo.loggedIn = 1;
      w.UpDateUserInfo(L"你好，张三");
    });
    // Drops what the window's start and the setup recorded, so that only the click's effects count
    // below.
    client.Recorded().Clear();
    w.ClearCodes();
    // The busy notice closes itself after 4 s: the clock stands still while it is read.
    std::optional<plat::ClockHold> hold;
    if (c.notice) hold.emplace();
    // The click, on the UI thread; it returns once the handler has (a notice closes first).
    auto clicked = std::async(std::launch::async, [&] { client.OnUiThread([&] { w.OnPageButton(1007); }); });
    if (c.notice) {
      NoticeView v = WaitForNotice(c.notice);
      ASSERT_NE(v.hwnd, nullptr);
      if (IsWindow(v.hwnd)) PostMessageW(v.hwnd, WM_CLOSE, 0, 0);
      at::WaitForWindowGone(v.hwnd, 20000);
    }
    hold.reset();
    if (c.code) {
      EXPECT_TRUE(w.WaitForCode(c.code));
      // The checklist has to be closed here: it bears the same title that the no-notice check
      // below searches for.
      if (c.code == UM_IDENTIFY_ERROR) {
        // The identification checklist the code opens.
        HWND checklist = at::WaitForWindow(L"提示", 20000);
        ASSERT_NE(checklist, nullptr);
        PostMessageW(checklist, WM_CLOSE, 0, 0);
        at::WaitForWindowGone(checklist, 20000);
      }
    }
    ASSERT_EQ(clicked.wait_for(std::chrono::seconds(60)), std::future_status::ready);
    int state = -1;
    UINT picture = 0;
    CString caption;
    // One visit to the UI thread, so the three values belong to the same moment.
    client.OnUiThread([&] {
      state = w.m_ZolviControl.m_eState;
      picture = w.CurrentStatusPicture();
      caption = w.UserNameText();
    });
    EXPECT_EQ(client.Recorded().Has("start:ThreadPreDataUpload"), c.preUpload);
    EXPECT_EQ(state, c.stateAfter);
    if (c.picture) {
      EXPECT_EQ(picture, c.picture);
    }
    EXPECT_EQ(caption == L"当前无用户", c.loggedOut) << plat::WideToUtf8(caption.GetString());
    if (c.log) {
      EXPECT_NE(env_.LogText().find(plat::Utf8ToGbk(c.log)), std::string::npos);
    }
    if (!c.notice) {
      EXPECT_EQ(::FindWindowW(nullptr, L"提示"), nullptr);
    }
    // theApp outlives this row's window, so the port and the link are cleared before the next row.
    client.OnUiThread([&] {
      theApp.g_GixPort = L"";
      theApp.m_bBlueToothConnected = 0;
      w.m_ZolviControl.ChangeState(CTRL_IDLE);
    });
  }
}

}  // namespace
