// The settings window: which tabs a page set shows for the main window's state, with their
// icons and pages (empty for the tabs whose pages come from other parts), what the close
// button does to the control state, what a change of tab tells the main window and the
// toolbox, and the openers of the main window.
#include <gtest/gtest.h>

#include <cstring>

#include "ClientMessages.h"
#include "SettingsAnswers.h"
#include "SettingsTestSupport.h"
#include "TrelmApp.h"
#include "ZolviSetAllDlg.h"
#include "platform/win/Clock.h"
#include "tests/platform_ui/UiTestSupport.h"

namespace {

using namespace settingstest;

// Each test gets its own service and main window. The client is declared after the environment and
// so is destroyed before it.
class SettingsWindow : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { plat::SetTimeScale(kTimeScale); }
  void SetUp() override {
    SkipFadeIn(client_);
    // Pages may ask the service while the window opens, and the session waits for their work, so
    // the answers are scripted beforehand.
    fake::ScriptSettingsSuccess(env_.Service());
  }

  // The state of a prescription pedometer on a serial port, idle after an upload.
  void Prescription(const char* model, bool bound, int nextId, int serverSwitch) {
    client_.OnUiThread([&, model, bound, nextId, serverSwitch] {
      CTrelm_NewDlg& main = client_.Main();
      // No simulator stands behind COM9 in this fixture: the tests need the state of a device, not
      // its replies.
      theApp.g_GixPort = L"COM9";
      main.m_iDeviceType = 2;
      std::strcpy(main.m_MachineInfo.model, model);
      // The cases of a loop share one main window, so the binding of an earlier case is cleared
      // before the new one is set.
      main.m_vecBindInfo.clear();
      if (bound) main.m_vecBindInfo.push_back(MachineBindInfo{});
      main.m_GixAllData.m_NextPrescription.recipenumber = nextId;
      main.m_GixAllData.m_BindQueryInfo.clientrecipeStatus = serverSwitch;
    });
  }

  Environment env_;
  ClientWindows client_;
};

TEST_F(SettingsWindow, PageSetsShowTheirTabsInOrder) {
  // set and mode go to the dialog as they are, the other values into the main window's state. With
  // set 3 and RX442, a nextId of 5 shows the tab 新处方 while serverSwitch is 1 and loses it at 0.
  struct Case {
    const char* name;
    int set, mode;
    const char* model;
    bool bound;
    int nextId, serverSwitch;
    std::vector<std::wstring> tabs;
  } cases[] = {
      {"prescription pedometer, nothing more", 3, 0, "RX468", false, 10, 1, {L"计步器设置", L"当前处方"}},
      {"RX442 with bindings and a next prescription", 3, 0, "RX442", true, 5, 1,
       {L"计步器设置", L"软件更新", L"我的设备", L"当前处方", L"新处方"}},
      {"next prescription but the server's switch off", 3, 0, "RX442", true, 5, 0,
       {L"计步器设置", L"软件更新", L"我的设备", L"当前处方"}},
      {"prescription update", 3, 1, "RX442", true, 5, 1, {L"新处方"}},
      {"time zone question", -1, 1, "RX468", false, 10, 1, {L"时区设置"}},
      {"new user", 0, 0, "RX468", false, 10, 1, {L"绑定账号"}},
      {"oldest pedometers", 1, 0, "ZE400", false, 10, 1, {L"计步器设置", L"我的设备"}},
      {"ordinary pedometers", 2, 0, "RX468", false, 10, 1, {L"计步器设置", L"我的设备"}},
      {"blood pressure, one user", 4, 0, "QM862", false, 10, 1, {L"时区设置", L"绑定账号", L"我的设备"}},
      {"glucose meter", 6, 0, "GL520", false, 10, 1, {L"时区设置", L"绑定账号", L"我的设备"}},
      {"scale", 7, 0, "WS180", false, 10, 1, {L"时区设置", L"体重秤设置", L"绑定账号", L"我的设备"}},
      {"no such set", 8, 0, "RX468", false, 10, 1, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Prescription(c.model, c.bound, c.nextId, c.serverSwitch);
    // The session is local to the pass: its destructor closes the window before the next case
    // changes the state, also when an assertion leaves the test early.
    SettingsSession session(client_, c.set, c.mode);
    EXPECT_EQ(session.TabLabels(), c.tabs);
    // Every tab has a page, only the first shows; each has its icon.
    for (size_t i = 0; i < c.tabs.size(); ++i) {
      HWND page = session.Page(static_cast<int>(i));
      ASSERT_NE(page, nullptr) << i;
      // The comparison turns the BOOL into a bool, so that it can be set against i == 0.
      EXPECT_EQ(IsWindowVisible(page) != FALSE, i == 0) << i;
    }
    client_.OnUiThread([&] {
      auto* tab = static_cast<CZolviTabCtrl*>(CWnd::FromHandlePermanent(at::FindControl(session.Window(), 1085)));
      ASSERT_NE(tab, nullptr);
      // The sizes are compared first, so a missing icon cannot go unnoticed in the loop. This
      // assertion leaves just the lambda, and the test goes on after it.
      ASSERT_EQ(tab->m_icons.size(), c.tabs.size());
      for (CImage* icon : tab->m_icons) EXPECT_TRUE(icon && !icon->IsNull());
    });
    // Among the cases, the RX442 with bindings and a next prescription has five tabs: index 1 is
    // 软件更新, and index 3, chosen for the picture, is 当前处方.
    if (c.tabs.size() == 5) {
      // The firmware page is the real one, with its controls.
      EXPECT_NE(GetWindow(session.Page(1), GW_CHILD), nullptr);
      session.SelectTab(3);
      ASSERT_TRUE(at::SavePng(session.Window(), PngPath("trelm_settings_five_tabs.png")));
    }
  }
}

// The new state depends on the page set and on the state before. Set 2 turns CTRL_UPLOADED into
// CTRL_READY but leaves CTRL_NO_USER, while set -1 leaves CTRL_UPLOADED as it is.
TEST_F(SettingsWindow, CloseButtonMovesTheControlState) {
  struct Case {
    const char* name;
    int set;
    CTRL_STATE before, after;
  } cases[] = {
      {"account page while binding", 0, CTRL_REGISTERING, CTRL_NO_USER},
      {"account page while idle", 0, CTRL_IDLE, CTRL_IDLE},
      {"time zone", -1, CTRL_UPLOADED, CTRL_UPLOADED},
      {"device settings after an upload", 2, CTRL_UPLOADED, CTRL_READY},
      {"device settings without a user", 2, CTRL_NO_USER, CTRL_NO_USER},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    client_.OnUiThread([&] {
      client_.Main().m_ZolviControl.ChangeState(c.before);
      // Starts at 1 so that the 0 checked at the end can only come from a reset on the way.
      client_.Main().m_bTimeZoneSame = 1;
    });
    SettingsSession session(client_, c.set, 0);
    // The window's own close button is pressed here. A bare WM_CLOSE takes another path, which the
    // next test shows to change neither value.
    ClickButton(session.Window(), CZolviTabbedDialog::kCloseId);
    ASSERT_TRUE(session.WaitClosed());
    // The result is written when DoModal returns, so it is read after WaitClosed.
    EXPECT_EQ(session.Result(), IDCANCEL);
    client_.OnUiThread([&] {
      EXPECT_EQ(client_.Main().m_ZolviControl.GetCurrentState(), c.after);
      EXPECT_EQ(client_.Main().m_bTimeZoneSame, 0);
    });
  }
}

TEST_F(SettingsWindow, WindowClosedByAPageChangesNoState) {
  client_.OnUiThread([&] {
    // Set 2 with CTRL_UPLOADED is the pair the close button moves to CTRL_READY, so a state that
    // stays shows that WM_CLOSE does not run that step.
    client_.Main().m_ZolviControl.ChangeState(CTRL_UPLOADED);
    client_.Main().m_bTimeZoneSame = 1;
  });
  SettingsSession session(client_, 2, 0);
  PostMessageW(FindWindowW(nullptr, L"设置"), WM_CLOSE, 0, 0);
  ASSERT_TRUE(session.WaitClosed());
  EXPECT_EQ(session.Result(), IDCANCEL);
  client_.OnUiThread([&] {
    EXPECT_EQ(client_.Main().m_ZolviControl.GetCurrentState(), CTRL_UPLOADED);
    EXPECT_EQ(client_.Main().m_bTimeZoneSame, 1);
  });
}

TEST_F(SettingsWindow, TabChangesTellTheMainWindowAndAnOpenToolbox) {
  // These values give set 3 its five tabs, which the indexes 3 and 1 below rely on.
  Prescription("RX442", true, 5, 1);
  client_.OnUiThread([&] {
    client_.Main().m_IsBlueBoothDevice = 1;
    // Any value but 0 would do: the check after the tab change needs a count that can be seen to
    // fall back.
    client_.Main().m_iIdleCount = 50;
  });
  SettingsSession session(client_, 3, 0);
  session.SelectTab(3);
  EXPECT_TRUE(IsWindowVisible(session.Page(3)));
  EXPECT_FALSE(IsWindowVisible(session.Page(0)));
  client_.OnUiThread([&] { EXPECT_EQ(client_.Main().m_iIdleCount, 0) << "1541: user activity"; });

  // A toolbox opened later hears of the next change.
  std::vector<WPARAM> told;
  // A bare window with the toolbox's title stands in for the toolbox. It is made after the first
  // tab change, so that change is not recorded and the list should hold just the second.
  HWND toolbox = uitest::MakeWindow(
      [&told](HWND h, UINT msg, WPARAM wp, LPARAM lp) -> LRESULT {
        if (msg == CZolviTabCtrl::kToolboxTabChanged) told.push_back(wp);
        return DefWindowProcW(h, msg, wp, lp);
      },
      WS_POPUP, RECT{0, 0, 10, 10}, nullptr, L"健康工具箱");
  session.SelectTab(1);
  uitest::Pump();
  // The message's WPARAM is the index of the newly chosen tab, here 1 and told once.
  EXPECT_EQ(told, std::vector<WPARAM>{1});
  EXPECT_TRUE(IsWindowVisible(session.Page(1)));
  // A window can be destroyed only by the thread that made it. It goes before the test returns,
  // because its handler writes to the local list.
  DestroyWindow(toolbox);
}

TEST_F(SettingsWindow, MainWindowCodesOpenTheirPageSets) {
  // Set before the first code is sent, since the loop waits for real settings windows.
  client_.Main().useRealDialogs = true;
  struct Case {
    WPARAM code;
    std::vector<std::wstring> tabs;
  } cases[] = {{UM_OPEN_TIME_SETTINGS, {L"时区设置"}}, {UM_NEW_USER, {L"绑定账号"}}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.code);
    // The code is answered only after its dialog has closed, so the call hands back a future.
    // Calling get() before the close below would wait forever.
    auto answered = client_.SendCode(c.code);
    HWND window = at::WaitForWindow(L"设置", kPatience);
    ASSERT_NE(window, nullptr);
    at::WaitIdle(window);
    HWND tab = at::FindControl(window, CZolviSetAllDlg::IDC_TAB);
    // Each expected list has one entry, so the count and the first label together check it fully.
    EXPECT_EQ(SendMessageW(tab, TCM_GETITEMCOUNT, 0, 0), static_cast<LRESULT>(c.tabs.size()));
    wchar_t text[64] = {};
    TCITEMW item{};
    item.mask = TCIF_TEXT;
    item.pszText = text;
    item.cchTextMax = 64;
    SendMessageW(tab, TCM_GETITEMW, 0, reinterpret_cast<LPARAM>(&item));
    EXPECT_EQ(std::wstring(text), c.tabs[0]);
    // WM_CLOSE leaves m_bTimeZoneSame alone, while the close button would set it to 0 and spoil
    // the check after the loop.
    PostMessageW(window, WM_CLOSE, 0, 0);
    EXPECT_EQ(at::WaitForWindowGone(window, kPatience), nullptr);
    EXPECT_EQ(answered.get(), 0);
  }
  client_.OnUiThread([&] { EXPECT_EQ(client_.Main().m_bTimeZoneSame, 1) << "1536 sets it before it opens"; });
}

}  // namespace
