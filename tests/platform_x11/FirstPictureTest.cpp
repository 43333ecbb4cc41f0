// What the server shows of a window before its picture has arrived: a window manager maps
// a new window when it has framed it, after the program put its picture, and the server
// then fills the window with its background until the program answers the exposure. The
// background is none, so the screen keeps what was there (the window beneath), never a
// black box.
// gtest before Xlib, whose macros (None, Success) would rename its names.
#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "platform/ui/x11/X11Presenter.h"
#include "tests/platform_ui/UiTestSupport.h"
#include "tests/platform_x11/X11TestSupport.h"

namespace firstpicturetest {

using namespace x11test;

HWND Filled(COLORREF colour, DWORD exStyle, RECT r, HWND owner) {
  return uitest::MakeWindow(
      [colour](HWND h, UINT m, WPARAM w, LPARAM l) -> LRESULT {
        if (m == WM_ERASEBKGND) {
          RECT c;
          GetClientRect(h, &c);
          HBRUSH b = CreateSolidBrush(colour);
          FillRect(reinterpret_cast<HDC>(w), &c, b);
          DeleteObject(b);
          return 1;
        }
        return DefWindowProcW(h, m, w, l);
      },
      WS_POPUP | WS_VISIBLE, r, owner, L"", exStyle);
}

TEST(FirstPicture, BeforeItArrivesTheScreenKeepsWhatWasBeneath) {
  ASSERT_TRUE(TestDisplay()) << "Xvfb did not start";
  HWND main = Filled(RGB(40, 120, 200), 0, RECT{100, 100, 500, 400}, nullptr);
  ASSERT_TRUE(WaitShown(main));
  struct Case {
    const char* name;
    DWORD exStyle;
  };
  // The client's progress popup is translucent; its notices are not.
  for (const Case& c : {Case{"opaque", 0u}, Case{"translucent", static_cast<DWORD>(WS_EX_LAYERED)}}) {
    SCOPED_TRACE(c.name);
    HWND popup = Filled(RGB(244, 244, 244), c.exStyle, RECT{300, 200, 355, 225}, main);
    if (c.exStyle) SetLayeredWindowAttributes(popup, 0, 230, LWA_ALPHA);
    Window xid = 0;
    ASSERT_TRUE(PumpUntil([&] { return (xid = plat::ui::x11::XWindowOf(popup)) && Viewable(xid); }));
    // What the server does when it maps the window, without telling the program again.
    XClearArea(TestDisplay(), xid, 0, 0, 0, 0, False);
    XSync(TestDisplay(), False);
    cairo_surface_t* shown = Grab(xid);
    ASSERT_TRUE(shown);
    int black = 0;
    for (int y = 0; y < 25; ++y)
      for (int x = 0; x < 55; ++x)
        if ((PixelAt(shown, x, y) & 0xFFFFFF) == 0) ++black;
    cairo_surface_destroy(shown);
    EXPECT_EQ(black, 0);
    DestroyWindow(popup);
  }
  DestroyWindow(main);
}

// A window whose thread goes on working for a while after it shows it, as a program's
// start decodes and lays out, comes on the screen only once painted: its first picture
// is whole, never an empty frame, however long the thread took to paint.
TEST(FirstPicture, ComesOnTheScreenOnlyOncePainted) {
  ASSERT_TRUE(TestDisplay()) << "Xvfb did not start";
  const COLORREF colour = RGB(200, 60, 30);
  HWND window = Filled(colour, 0, RECT{150, 120, 450, 320}, nullptr);
  // Longer than a window already on the screen waits for its thread's painting.
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  // A change the presenter hears of, while nothing of the window is painted yet.
  MoveWindow(window, 160, 120, 300, 200, FALSE);
  EXPECT_EQ(plat::ui::x11::XWindowOf(window), 0u) << "on the screen before its first paint";
  Window xid = 0;
  ASSERT_TRUE(PumpUntil([&] { return (xid = plat::ui::x11::XWindowOf(window)) && Viewable(xid); }));
  XSync(TestDisplay(), False);
  cairo_surface_t* shown = Grab(xid);
  ASSERT_TRUE(shown);
  EXPECT_TRUE(Near(PixelAt(shown, 150, 100), 0xFF000000u | (GetRValue(colour) << 16) | (GetGValue(colour) << 8) |
                                                  GetBValue(colour)))
      << std::hex << PixelAt(shown, 150, 100);
  cairo_surface_destroy(shown);
  DestroyWindow(window);
}

}  // namespace firstpicturetest
