// The main window with its adverts' built-in header, a user and a device, on an X display
// (Xvfb through the presenter), as a Linux user's screen shows it.
#include <gtest/gtest.h>
#include <unistd.h>

// The fake service's headers first: Xlib's macros (Success, ...) would rename its names.
#include "ClientOnX11Fixture.h"
#include "TrelmApp.h"
#include "platform/ui/Presenter.h"
#include "platform/ui/x11/X11Presenter.h"
#include "platform/win/CodePage.h"

#include "X11TestSupport.h"

namespace {

using namespace shelltest;

class MainWindowOnX11 : public ClientOnX11 {};

TEST_F(MainWindowOnX11, LoggedInWithADeviceOnTheScreen) {
  Display* display = display_;
  ClientWindows client;
  ScriptedMainDlg& w = client.Main();
  Window main = 0;
  for (int i = 0; i < 600 && !(main && x11test::Viewable(main)); ++i) {
    main = plat::ui::x11::XWindowOf(client.MainHwnd());
    usleep(50000);
  }
  ASSERT_TRUE(main && x11test::Viewable(main));
  // Placed by the display's own screen (smaller than the headless one), not off its edge.
  const int width = DisplayWidth(display, DefaultScreen(display)), height = DisplayHeight(display, DefaultScreen(display));
  ASSERT_LT(height, 1080);
  EXPECT_EQ(GetSystemMetrics(SM_CXSCREEN), width);
  EXPECT_EQ(GetSystemMetrics(SM_CYSCREEN), height);
  RECT r;
  GetWindowRect(client.MainHwnd(), &r);
  EXPECT_GE(r.left, 0);
  EXPECT_GE(r.top, 0);
  EXPECT_LE(r.right, width);
  EXPECT_LE(r.bottom, height);
  EXPECT_NEAR(r.left, width - r.right, 1);
  EXPECT_NEAR(r.top, height - r.bottom, 1);
  // Where the X server shows it.
  int x = -1, y = -1;
  Window child;
  XTranslateCoordinates(display, main, DefaultRootWindow(display), 0, 0, &x, &y, &child);
  EXPECT_EQ(x, r.left);
  EXPECT_EQ(y, r.top);
  GixBindQueryInfo user;
  user.userid = 8;
  std::strcpy(user.nickname, plat::Utf8ToGbk("李四").c_str());
  client.OnUiThread([&] {
    theApp.g_GixPort = L"COM7";
    w.ShowStatusPicture(416);
    w.m_mapUsers = {{2, user}};
    w.ApplySelectedUser();
  });
  at::WaitIdle(client.MainHwnd());
  EXPECT_TRUE(plat::ui::SaveScreenPng(PngPath("main_on_x11.png")));
  theApp.g_GixPort = L"";
}

}  // namespace
