// The main window as a user sees it in its states: no device, a reading with its
// progress, an upload done, logged in and out, a network problem. Pictures of the whole
// screen (the progress and the notices are windows of their own) for a person to look at.
#include <gtest/gtest.h>

#include "ClientMessages.h"
#include "ShellTestSupport.h"
#include "TopButtonDlg.h"
#include "TrelmApp.h"
#include "ZolviTransparentDlg.h"
#include "platform/ui/Presenter.h"
#include "platform/win/Clock.h"
#include "platform/win/CodePage.h"

namespace {

using namespace shelltest;

class MainWindowLook : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { plat::SetTimeScale(0.2); }
  static void TearDownTestSuite() { plat::SetTimeScale(1.0); }
  void TearDown() override { theApp.g_GixPort = L""; }

  static void Shot(ClientWindows& client, const char* name) {
    at::WaitIdle(client.MainHwnd());
    EXPECT_TRUE(plat::ui::SaveScreenPng(PngPath(name))) << name;
  }

  Environment env_;
};

TEST_F(MainWindowLook, EachStateAsAUserSeesIt) {
  ClientWindows client;
  ScriptedMainDlg& w = client.Main();
  Shot(client, "main_no_device.png");
  EXPECT_EQ(w.CurrentStatusPicture(), 134u);

  client.OnUiThread([&] {
    theApp.g_GixPort = L"COM7";
    w.m_iDeviceType = 6;
    w.m_ZolviControl.ChangeState(CTRL_DATA_UPLOADING);
    w.ShowStatusPicture(197);
    w.SetProgressText(L"45%");
    w.ShowProgress();
  });
  Shot(client, "main_reading.png");

  GixBindQueryInfo user;
  user.userid = 7;
  std::strcpy(user.nickname, plat::Utf8ToGbk("张三").c_str());
  std::strcpy(user.accessToken, "tok-7");
  client.OnUiThread([&] {
    w.m_ZolviControl.ChangeState(CTRL_READY);
    w.HideProgress();
    w.ShowStatusPicture(416);
    w.m_mapUsers = {{1, user}};
    w.ApplySelectedUser();
  });
  Shot(client, "main_uploaded_logged_in.png");
  EXPECT_EQ(std::wstring(w.UserNameText().GetString()), L"你好，张三");
  EXPECT_EQ(std::wstring(w.LoginLinkText().GetString()), L"退出");

  client.OnUiThread([&] { w.LogOut(); });
  Shot(client, "main_logged_out.png");
  EXPECT_EQ(std::wstring(w.UserNameText().GetString()), L"当前无用户");

  auto answer = client.SendCode(UM_NO_NETWORK);
  NoticeView v = WaitForNotice();
  ASSERT_NE(v.hwnd, nullptr);
  plat::SleepProgramMs(600);  // faded in
  at::WaitIdle(v.hwnd);
  EXPECT_TRUE(plat::ui::SaveScreenPng(PngPath("main_network_problem.png")));
  PostMessageW(v.hwnd, WM_CLOSE, 0, 0);
  answer.wait();
}

}  // namespace

namespace {

// The percentages of one road as its workers hand them over: the pre-upload step, a
// login that asks the service again (1280) and the reading thread, which counts from
// 15 % again; between two roads the popup is hidden.
struct ProgressStep {
  enum Kind { kText, kShow, kHide } kind;
  const wchar_t* text;
};

}  // namespace

TEST_F(MainWindowLook, TheProgressShownNeverGoesBackWithinARoad) {
  ClientWindows client;
  ScriptedMainDlg& w = client.Main();
  using S = ProgressStep;
  const ProgressStep road[] = {
      {S::kText, L"0%"},  {S::kShow, nullptr}, {S::kText, L""},    {S::kText, L"5%"},  {S::kText, L"10%"},
      {S::kText, L"12%"}, {S::kText, L"15%"},  {S::kText, L""},    {S::kText, L"0%"},  {S::kText, L"5%"},
      {S::kText, L"10%"}, {S::kText, L"15%"},  {S::kText, L"19%"}, {S::kText, L"15%"}, {S::kText, L"22%"},
      {S::kText, L"99%"}, {S::kText, L"100%"}, {S::kHide, nullptr},
      // The next road counts from the start.
      {S::kText, L"0%"},  {S::kShow, nullptr}, {S::kText, L"5%"},
  };
  HWND label = at::FindControl(w.m_pTransparentDlg->m_hWnd, 1161);
  std::vector<std::wstring> seen;
  for (const ProgressStep& step : road) {
    // From a worker's thread, as the road's threads ask.
    if (step.kind == S::kText) w.SetProgressText(step.text);
    if (step.kind == S::kShow) w.ShowProgress();
    if (step.kind == S::kHide) w.HideProgress();
    at::WaitIdle(client.MainHwnd());
    if (IsWindowVisible(w.m_pTransparentDlg->m_hWnd)) seen.push_back(at::Text(label));
  }
  const std::vector<std::wstring> expected{L"0%",  L"0%",  L"5%",  L"10%", L"12%", L"15%", L"15%", L"15%", L"15%",
                                           L"15%", L"15%", L"19%", L"19%", L"22%", L"99%", L"100%", L"0%",  L"5%"};
  EXPECT_EQ(seen, expected);
  EXPECT_TRUE(client.Exit());
}

TEST_F(MainWindowLook, ThePopupsShownAgainStayBelowADialogOpenOverTheWindow) {
  ClientWindows client;
  ScriptedMainDlg& w = client.Main();
  // A notice over the main window, as the codes that show the disconnect button leave one.
  HWND notice = nullptr;
  client.OnUiThread([&] {
    notice = CreateWindowExW(0, L"Static", L"提示", WS_POPUP | WS_VISIBLE, 300, 300, 400, 200, client.MainHwnd(),
                             nullptr, nullptr, nullptr);
    ::SetForegroundWindow(notice);
  });
  ASSERT_TRUE(notice);
  // The road's steps show the progress and the disconnect button again and again.
  for (int i = 0; i < 3; ++i) {
    w.ShowDisconnectButton(true);
    w.SetProgressText(L"15%");
    w.ShowProgress();
  }
  at::WaitIdle(client.MainHwnd());
  client.OnUiThread([&] {
    ASSERT_TRUE(::IsWindowVisible(w.m_pTopButtonDlg->m_hWnd));
    ASSERT_TRUE(::IsWindowVisible(w.m_pTransparentDlg->m_hWnd));
    EXPECT_EQ(::GetForegroundWindow(), notice) << "the notice keeps the keyboard";
    // Both popups come after the notice in the z-order (top first).
    int below = 0;
    for (HWND h = ::GetWindow(notice, GW_HWNDNEXT); h; h = ::GetWindow(h, GW_HWNDNEXT))
      below += h == w.m_pTopButtonDlg->m_hWnd || h == w.m_pTransparentDlg->m_hWnd;
    EXPECT_EQ(below, 2);
    ::DestroyWindow(notice);
  });
  EXPECT_TRUE(client.Exit());
}
