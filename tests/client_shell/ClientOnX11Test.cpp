// The client's frame on an X display (Xvfb, through the presenter), as a Linux user meets
// it: with a tray manager the icon docks and the frame leaves the task bar; without one
// the frame keeps its entry and the window manager's close ends the program, and a
// window shrunk by "×" and restored from the task bar is painted whole. The pull-down
// menu is wide enough for its texts and as tall as its rows; the disconnect button without a compositor is drawn
// on the window beneath it.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cwchar>
#include <string>
#include <thread>

// The fake service's headers first: Xlib's macros (Success, ...) would rename its names.
#include "ShellTestSupport.h"
#include "platform/ui/Desktop.h"
#include "platform/ui/Presenter.h"
#include "platform/ui/x11/X11Presenter.h"

#include "ClientMessages.h"
#include "FakeDesktop.h"
#include "TopButtonDlg.h"
#include "X11TestSupport.h"
#include "platform/ui/ControlLook.h"

#include <X11/Xutil.h>
#include <X11/keysym.h>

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

  x11test::CloseFromWindowManager(main);
  EXPECT_TRUE(Until([&] { return client.Ended(); }));
}

// The X server's picture of a window, as a user sees it now.
cairo_surface_t* Seen(Window xid) { return x11test::Grab(xid); }

// The share of pixels of a band of rows that two pictures show alike.
double Alike(cairo_surface_t* a, cairo_surface_t* b, int top, int bottom) {
  const int width = std::min(cairo_image_surface_get_width(a), cairo_image_surface_get_width(b));
  bottom = std::min({bottom, cairo_image_surface_get_height(a), cairo_image_surface_get_height(b)});
  int same = 0, all = 0;
  for (int y = top; y < bottom; ++y)
    for (int x = 0; x < width; ++x, ++all)
      if (x11test::Near(x11test::PixelAt(a, x, y), x11test::PixelAt(b, x, y), 8)) ++same;
  return all ? static_cast<double>(same) / all : 0;
}

TEST_F(ClientOnX11, WithoutATrayAWindowShrunkByTheCloseButtonIsPaintedWholeWhenRestored) {
  x11test::DesktopProgram wm(x11test::DesktopProgram::kWindowManager);
  ASSERT_TRUE(wm.Running()) << "openbox (scripts/setup)";
  ClientWindows client;
  const auto [main, frame] = Shown(client);
  ASSERT_TRUE(main && frame);
  ASSERT_FALSE(plat::ui::TrayAvailable());
  ASSERT_TRUE(x11test::WaitShown(client.MainHwnd()));
  cairo_surface_t* before = Seen(main);
  ASSERT_TRUE(before);
  const int height = cairo_image_surface_get_height(before);
  // "×": the window shrinks away and is iconified.
  at::ClickAt(client.MainHwnd(), {782, 14});
  EXPECT_TRUE(Until([&] {
    auto state = Longs(main, AtomOf("WM_STATE"));
    return !state.empty() && state[0] == IconicState && ::IsIconic(client.MainHwnd());
  }));
  // Back from the task bar.
  x11test::RestoreFromTaskBar(main);
  EXPECT_TRUE(Until([&] { return x11test::Viewable(main) && !::IsIconic(client.MainHwnd()); }));
  ASSERT_TRUE(x11test::WaitShown(client.MainHwnd()));
  // The restore grows the window back before it paints it whole.
  EXPECT_TRUE(Until([&] {
    XWindowAttributes a{};
    return XGetWindowAttributes(display_, main, &a) && a.height == height;
  })) << [&] {
    // Which side kept the small size: the window's own record or only the X window.
    RECT model{};
    ::GetWindowRect(client.MainHwnd(), &model);
    XWindowAttributes a{};
    XGetWindowAttributes(display_, main, &a);
    return "window " + std::to_string(model.right - model.left) + "x" + std::to_string(model.bottom - model.top) +
           ", X window " + std::to_string(a.width) + "x" + std::to_string(a.height);
  }();
  EXPECT_TRUE(x11test::SaveScreen("client_restored_without_tray.png"));
  cairo_surface_t* after = Seen(main);
  ASSERT_TRUE(after);
  EXPECT_EQ(cairo_image_surface_get_height(after), height) << "restored to its size";
  // The buttons, the background and the footer (the lower half) as they were.
  EXPECT_GT(Alike(before, after, height / 2, height), 0.95);
  cairo_surface_destroy(before);
  cairo_surface_destroy(after);
  EXPECT_TRUE(client.Exit());
}

TEST_F(ClientOnX11, PullDownMenuIsWideEnoughForItsTextsAndTallEnoughForItsRows) {
  ClientWindows client;
  const auto [main, frame] = Shown(client);
  ASSERT_TRUE(main);
  at::WaitIdle(client.MainHwnd());
  const CRect button = client.Main().m_rcMenu;
  at::ClickAt(client.MainHwnd(), button.CenterPoint());
  HWND menu = nullptr;
  ASSERT_TRUE(Until([&] {
    menu = ::FindWindowW(L"#32768", nullptr);
    return menu && x11test::Viewable(plat::ui::x11::XWindowOf(menu));
  }));
  ASSERT_TRUE(x11test::WaitShown(menu));
  EXPECT_TRUE(x11test::SaveScreen("pulldown_menu.png"));
  // Every text from the icon's column (33 pixels in) to its end inside the menu.
  RECT r;
  ::GetWindowRect(menu, &r);
  HDC dc = ::GetDC(menu);
  HGDIOBJ old = ::SelectObject(dc, plat::ui::DefaultControlFont());
  for (const wchar_t* text : {L"健康工具箱", L"代理服务器"}) {
    SIZE size{};
    ::GetTextExtentPoint32W(dc, text, static_cast<int>(std::wcslen(text)), &size);
    EXPECT_GE(r.right - r.left - 2, 33 + size.cx) << plat::WideToUtf8(text);
  }
  ::SelectObject(dc, old);
  ::ReleaseDC(menu, dc);
  // Every row whole: the menu's rows are 30 pixels high (a separator 1).
  HMENU items = reinterpret_cast<HMENU>(::SendMessageW(menu, MN_GETHMENU, 0, 0));
  ASSERT_TRUE(items);
  int rows = 0;
  for (int i = 0; i < ::GetMenuItemCount(items); ++i) rows += ::GetMenuItemID(items, i) == 0 ? 1 : 30;
  RECT inside;
  ::GetClientRect(menu, &inside);
  EXPECT_GE(rows, 5 * 30);
  EXPECT_EQ(inside.bottom - inside.top, rows);
  EXPECT_EQ(r.bottom - r.top, rows) << "no frame left around the rows";
  x11test::SendKey(plat::ui::x11::XWindowOf(menu), XK_Escape);
  EXPECT_TRUE(Until([&] { return !::IsWindow(menu); }));
  EXPECT_TRUE(client.Exit());
}

TEST_F(ClientOnX11, WithoutACompositorTheDisconnectButtonIsDrawnOnTheWindowBeneath) {
  ClientWindows client;
  const auto [main, frame] = Shown(client);
  ASSERT_TRUE(main);
  ASSERT_FALSE(plat::ui::CompositorRunning());
  HWND button = nullptr;
  client.OnUiThread([&] {
    CTopButtonDlg* dlg = client.Main().m_pTopButtonDlg;
    ASSERT_TRUE(dlg && dlg->m_hWnd);
    button = dlg->m_hWnd;
    CRect r;
    client.Main().GetWindowRect(&r);
    dlg->MoveWindow(r.left + 381, r.top + 358, 80, 25);
    dlg->ShowWindow(SW_SHOWNA);
  });
  Window buttonX = 0;
  ASSERT_TRUE(Until([&] { return (buttonX = plat::ui::x11::XWindowOf(button)) && x11test::Viewable(buttonX); }));
  at::WaitIdle(button);
  RECT br, mr;
  ::GetWindowRect(button, &br);
  ::GetWindowRect(client.MainHwnd(), &mr);
  // Where the button's picture is keyed out, the X window shows the main window's pixel
  // (as the main window draws it: X keeps no picture of what the button covers).
  cairo_surface_t* model = plat::ui::ComposeWindow(button);
  ASSERT_TRUE(model);
  auto keyedShowBeneath = [&] {
    cairo_surface_t* shown = x11test::Grab(buttonX);
    cairo_surface_t* beneath = plat::ui::ComposeWindow(client.MainHwnd());
    bool ok = shown && beneath;
    int keyed = 0;
    for (int y = 0; ok && y < br.bottom - br.top; ++y)
      for (int x = 0; ok && x < br.right - br.left; ++x) {
        if (x11test::PixelAt(model, x, y) >> 24) continue;
        ++keyed;
        ok = x11test::Near(x11test::PixelAt(shown, x, y),
                           x11test::PixelAt(beneath, br.left - mr.left + x, br.top - mr.top + y), 3);
      }

    if (shown) cairo_surface_destroy(shown);
    if (beneath) cairo_surface_destroy(beneath);
    return ok && keyed > 0;
  };
  EXPECT_TRUE(Until(keyedShowBeneath));
  cairo_surface_destroy(model);
  EXPECT_TRUE(x11test::SaveScreen("disconnect_button_without_compositor.png"));
  client.OnUiThread([&] { ::ShowWindow(button, SW_HIDE); });
  EXPECT_TRUE(client.Exit());
}

}  // namespace
