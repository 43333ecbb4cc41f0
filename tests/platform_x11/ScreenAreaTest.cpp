// The screen's metrics on an X display: the root window's size and the window manager's
// work area, followed as it changes, and a window centred by them lies in the work area
// where it fits.
#include <gtest/gtest.h>

#include <vector>

#include "platform/ui/Afx.h"
#include "tests/platform_ui/UiTestSupport.h"
#include "tests/platform_x11/X11TestSupport.h"

#include <X11/Xatom.h>

namespace {

using x11test::AtomOf;
using x11test::PumpUntil;
using x11test::TestDisplay;

RECT WorkArea() {
  RECT r{};
  EXPECT_TRUE(SystemParametersInfoW(SPI_GETWORKAREA, 0, &r, 0));
  return r;
}

// What a window manager publishes: x, y, width, height for each desktop, and which one
// is shown (none when `current` < 0).
void Publish(const std::vector<long>& areas, long current) {
  Display* d = TestDisplay();
  Window root = DefaultRootWindow(d);
  if (areas.empty()) XDeleteProperty(d, root, AtomOf("_NET_WORKAREA"));
  else
    XChangeProperty(d, root, AtomOf("_NET_WORKAREA"), XA_CARDINAL, 32, PropModeReplace,
                    reinterpret_cast<const unsigned char*>(areas.data()), static_cast<int>(areas.size()));
  if (current < 0) XDeleteProperty(d, root, AtomOf("_NET_CURRENT_DESKTOP"));
  else
    XChangeProperty(d, root, AtomOf("_NET_CURRENT_DESKTOP"), XA_CARDINAL, 32, PropModeReplace,
                    reinterpret_cast<const unsigned char*>(&current), 1);
  XSync(d, False);
}

class ScreenArea : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { ASSERT_TRUE(TestDisplay()) << "Xvfb did not start"; }
  void TearDown() override { Publish({}, -1); }
};

TEST_F(ScreenArea, MetricsAreTheDisplays) {
  Display* d = TestDisplay();
  const int w = DisplayWidth(d, DefaultScreen(d)), h = DisplayHeight(d, DefaultScreen(d));
  ASSERT_NE(w, 1920);  // not the headless screen
  EXPECT_EQ(GetSystemMetrics(SM_CXSCREEN), w);
  EXPECT_EQ(GetSystemMetrics(SM_CYSCREEN), h);
  EXPECT_EQ(GetSystemMetrics(SM_CXFULLSCREEN), w);
  EXPECT_EQ(GetSystemMetrics(SM_CYFULLSCREEN), h);
  HDC dc = GetDC(nullptr);
  EXPECT_EQ(GetDeviceCaps(dc, HORZRES), w);
  EXPECT_EQ(GetDeviceCaps(dc, VERTRES), h);
  ReleaseDC(nullptr, dc);
}

TEST_F(ScreenArea, WorkAreaFollowsTheWindowManagersForTheCurrentDesktop) {
  Display* d = TestDisplay();
  const LONG w = DisplayWidth(d, DefaultScreen(d)), h = DisplayHeight(d, DefaultScreen(d));
  const RECT screen{0, 0, w, h};
  // Each case differs from the one before, so the wait sees the change arrive.
  struct Case {
    const char* what;
    std::vector<long> areas;
    long current;
    RECT want;
  } cases[] = {
      {"none published", {}, -1, screen},
      {"a panel at the top", {0, 24, w, h - 24}, -1, {0, 24, w, h}},
      {"the second desktop's", {0, 24, w, h - 24, 0, 0, w - 40, h}, 1, {0, 0, w - 40, h}},
      {"a desktop beyond the list: the first", {0, 24, w, h - 24, 0, 0, w - 40, h}, 5, {0, 24, w, h}},
      {"a dock at the foot, no current desktop", {0, 0, w, h - 30}, -1, {0, 0, w, h - 30}},
      {"off the screen: the whole screen", {w + 10, 0, 100, 100}, 0, screen},
      {"partly off: cut to the screen", {w / 2, 0, w, h}, 0, {w / 2, 0, w, h}},
      {"taken away again", {}, -1, screen},
  };
  for (const Case& c : cases) {
    Publish(c.areas, c.current);
    RECT got{};
    EXPECT_TRUE(PumpUntil([&] { return got = WorkArea(), EqualRect(&got, &c.want); }))
        << c.what << ": " << got.left << "," << got.top << "," << got.right << "," << got.bottom;
    // The screen stays what it is.
    EXPECT_EQ(GetSystemMetrics(SM_CXSCREEN), w) << c.what;
  }
}

TEST_F(ScreenArea, CentredWindowLiesInTheWorkAreaWhereItFitsElseAtItsTopLeft) {
  Display* d = TestDisplay();
  const LONG w = DisplayWidth(d, DefaultScreen(d)), h = DisplayHeight(d, DefaultScreen(d));
  // A panel at the top and a dock at the foot; the window centred on the screen's work area
  // and over an owner near its edges. Each case's work area differs from the one before.
  struct Case {
    const char* what;
    RECT work, size, owner, want;  // size: 0,0,width,height; owner empty: none
  } cases[] = {
      {"fits: centred", {0, 30, w, h - 24}, {0, 0, 300, 200}, {}, {(w - 300) / 2, 30 + (h - 54 - 200) / 2, 0, 0}},
      {"taller: at the top", {0, 24, w, h - 30}, {0, 0, 300, h}, {}, {(w - 300) / 2, 24, 0, 0}},
      {"wider: at the left", {10, 30, w - 10, h}, {0, 0, w, 200}, {}, {10, 30 + (h - 30 - 200) / 2, 0, 0}},
      {"larger both ways", {0, 40, w, h - 40}, {0, 0, w + 50, h}, {}, {0, 40, 0, 0}},
      {"over an owner at the bottom right: kept in", {0, 30, w, h - 24}, {0, 0, 300, 200}, {w - 100, h - 80, w + 100, h},
       {w - 300, h - 24 - 200, 0, 0}},
      {"over an owner under the top panel: below it", {0, 30, w, h}, {0, 0, 300, 200}, {100, 0, 500, 60}, {150, 30, 0, 0}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Publish({c.work.left, c.work.top, c.work.right - c.work.left, c.work.bottom - c.work.top}, 0);
    ASSERT_TRUE(PumpUntil([&] {
      RECT got = WorkArea();
      return EqualRect(&got, &c.work) != FALSE;
    }));
    auto proc = [](HWND h, UINT m, WPARAM wp, LPARAM lp) { return DefWindowProcW(h, m, wp, lp); };
    HWND owner = IsRectEmpty(&c.owner) ? nullptr : uitest::MakeWindow(proc, WS_POPUP | WS_VISIBLE, c.owner);
    HWND hwnd = uitest::MakeWindow(proc, WS_POPUP | WS_VISIBLE, c.size, owner);
    CWnd wnd(hwnd);
    wnd.CenterWindow();
    RECT r;
    GetWindowRect(hwnd, &r);
    EXPECT_EQ(r.left, c.want.left);
    EXPECT_EQ(r.top, c.want.top);
    EXPECT_EQ(r.right - r.left, c.size.right) << "the size stays";
    wnd.Detach();
    DestroyWindow(hwnd);
    if (owner) DestroyWindow(owner);
  }
}

}  // namespace
