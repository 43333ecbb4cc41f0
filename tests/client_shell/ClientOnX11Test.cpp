// The client's frame on an X display (Xvfb, through the presenter), as a Linux user meets
// it: with a tray manager the icon docks and the frame leaves the task bar; without one
// the frame keeps its entry and the window manager's close ends the program.
#include <gtest/gtest.h>
#include <unistd.h>

#include <thread>

// The fake service's headers first: Xlib's macros (Success, ...) would rename its names.
#include "ShellTestSupport.h"
#include "platform/ui/Presenter.h"
#include "platform/ui/x11/X11Presenter.h"

#include "ClientMessages.h"
#include "FakeDesktop.h"
#include "X11TestSupport.h"

namespace {

using namespace shelltest;
using x11test::AtomOf;
using x11test::Longs;

// Waits (real time) for a condition the X server answers.
bool Until(const std::function<bool()>& condition, int seconds = 30) {
  for (int i = 0; i < seconds * 20; ++i) {
    if (condition()) return true;
    usleep(50000);
  }
  return condition();
}

bool SkipsTaskbar(Window xid) {
  for (long atom : Longs(xid, AtomOf("_NET_WM_STATE")))
    if (static_cast<Atom>(atom) == AtomOf("_NET_WM_STATE_SKIP_TASKBAR")) return true;
  return false;
}

// The X windows of the main window and the frame, once the main window is on screen.
std::pair<Window, Window> Shown(ClientWindows& client) {
  Window main = 0, frame = 0;
  Until([&] {
    main = plat::ui::x11::XWindowOf(client.MainHwnd());
    frame = plat::ui::x11::XWindowOf(client.Shadow().m_hWnd);
    return main && frame && x11test::Viewable(main);
  });
  return {main, frame};
}

class ClientOnX11 : public ::testing::Test {
 protected:
  void SetUp() override {
    display_ = x11test::TestDisplay();
    if (!display_) GTEST_SKIP() << "Xvfb did not start";
  }
  Display* display_ = nullptr;
  Environment env_;
};

TEST_F(ClientOnX11, WithATrayTheIconDocksAndTheFrameLeavesTheTaskbar) {
  x11test::FakeTray tray(false, 0x404040);
  ASSERT_TRUE(tray.Start());
  ClientWindows client;
  const auto [main, frame] = Shown(client);
  ASSERT_TRUE(main && frame);
  EXPECT_TRUE(Until([&] { return tray.Docked().size() == 1; }));
  EXPECT_TRUE(Until([&] { return SkipsTaskbar(frame); }));
  // The main window as the X server shows it: the caption's user text is there in white.
  at::WaitIdle(client.MainHwnd());
  EXPECT_TRUE(plat::ui::SaveScreenPng(PngPath("client_on_x11_with_tray.png")));

  // Hidden into the tray by the close button, back by a click on the docked icon.
  at::ClickAt(client.MainHwnd(), {782, 14});
  EXPECT_TRUE(Until([&] { return !x11test::Viewable(main); }));
  ASSERT_EQ(tray.Docked().size(), 1u);
  const Window icon = tray.Docked()[0];
  x11test::SendButton(icon, 1, true, 5, 5, 5, 5);
  x11test::SendButton(icon, 1, false, 5, 5, 5, 5);
  EXPECT_TRUE(Until([&] { return x11test::Viewable(main); }));
  EXPECT_EQ(client.Shadow().m_bHiddenToTray, 0);
  EXPECT_TRUE(client.Exit());
}

TEST_F(ClientOnX11, WithoutATrayTheWindowManagersCloseEndsTheProgram) {
  ClientWindows client;
  const auto [main, frame] = Shown(client);
  ASSERT_TRUE(main && frame);
  EXPECT_FALSE(SkipsTaskbar(frame));
  // No compositor: the frame is drawn without its soft margin.
  EXPECT_EQ(client.Shadow().m_iInset, 0);
  at::WaitIdle(client.MainHwnd());
  EXPECT_TRUE(plat::ui::SaveScreenPng(PngPath("client_on_x11_without_tray.png")));

  XEvent e{};
  e.xclient.type = ClientMessage;
  e.xclient.window = main;
  e.xclient.message_type = AtomOf("WM_PROTOCOLS");
  e.xclient.format = 32;
  e.xclient.data.l[0] = static_cast<long>(AtomOf("WM_DELETE_WINDOW"));
  XSendEvent(display_, main, False, NoEventMask, &e);
  XFlush(display_);
  EXPECT_TRUE(Until([&] { return client.Ended(); }));
}

}  // namespace
