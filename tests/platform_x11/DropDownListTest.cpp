// A drop-down list on the test's Xvfb as a user works it: the open list shows eight rows
// and scrolls by its bar, the wheel and the keys (the highlight kept in view), Escape closes
// it even where the page keeps Escape from its controls, an entry wider than the box shows
// whole in the list, a list with no room below opens above, and the closed box cuts a text
// too wide for it after a whole glyph, with an ellipsis.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/ui/Automation.h"
#include "platform/ui/CommCtrl.h"
#include "platform/ui/x11/X11Presenter.h"
#include "tests/platform_ui/UiTestSupport.h"
#include "tests/platform_x11/X11TestSupport.h"

#include <X11/keysym.h>

namespace {

using namespace x11test;
namespace automation = plat::ui::automation;

constexpr int kEntries = 24;
constexpr int kRowHeight = 18;
constexpr int kWideEntry = 10;
const wchar_t kWideText[] = L"乌鲁木齐时间（比下拉框宽得多的一个条目）";

class DropDownList : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { ASSERT_TRUE(TestDisplay()) << "Xvfb did not start"; }

  // A window with a drop-down list of 24 entries at `box` (client pixels), in the
  // client's font, on the UI thread.
  void Make(RECT box) {
    ui_.Call([&] {
      window_ = uitest::MakeWindow([](HWND h, UINT m, WPARAM w, LPARAM l) { return DefWindowProcW(h, m, w, l); },
                                   WS_POPUP | WS_VISIBLE, RECT{100, 100, 500, 560}, nullptr, L"下拉框");
      combo_ = CreateWindowExW(0, L"ComboBox", L"", WS_CHILD | WS_VISIBLE | CBS_DROPDOWNLIST, box.left, box.top,
                               box.right - box.left, box.bottom - box.top, window_, nullptr, nullptr, nullptr);
      LOGFONTW lf{};
      lf.lfHeight = -12;
      wcscpy(lf.lfFaceName, L"宋体");
      SendMessageW(combo_, WM_SETFONT, reinterpret_cast<WPARAM>(CreateFontIndirectW(&lf)), FALSE);
      for (int i = 0; i < kEntries; ++i) {
        std::wstring text = i == kWideEntry ? kWideText : L"时区 " + std::to_wstring(i);
        SendMessageW(combo_, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(text.c_str()));
      }
      SendMessageW(combo_, CB_SETCURSEL, 0, 0);
      SetFocus(combo_);
    });
    GetWindowRect(combo_, &comboRect_);
    ASSERT_TRUE(PumpUntil([&] { return Viewable(plat::ui::x11::XWindowOf(window_)); }));
  }

  int Selection() { return static_cast<int>(SendMessageW(combo_, CB_GETCURSEL, 0, 0)); }
  bool Dropped() { return SendMessageW(combo_, CB_GETDROPPEDSTATE, 0, 0) != 0; }

  // The open list's window, once the X server shows it.
  HWND OpenList() {
    const Window x = plat::ui::x11::XWindowOf(window_);
    SendButton(x, Button1, true, comboRect_.left - 100 + 10, comboRect_.top - 100 + 8, comboRect_.left + 10, comboRect_.top + 8);
    SendButton(x, Button1, false, comboRect_.left - 100 + 10, comboRect_.top - 100 + 8, comboRect_.left + 10, comboRect_.top + 8);
    HWND list = nullptr;
    PumpUntil([&] {
      list = FindList();
      return list && Viewable(plat::ui::x11::XWindowOf(list)) && automation::WaitIdle(list);
    });
    return list;
  }
  static HWND FindList() {
    HWND found = nullptr;
    EnumWindows(
        [](HWND h, LPARAM lp) -> BOOL {
          wchar_t cls[32] = {};
          GetClassNameW(h, cls, 32);
          if (std::wstring(cls) == L"ComboLBox" && IsWindowVisible(h)) *reinterpret_cast<HWND*>(lp) = h;
          return TRUE;
        },
        reinterpret_cast<LPARAM>(&found));
    return found;
  }
  // A press and release of the left button at a point of the list's client area.
  static void ClickList(HWND list, POINT client) {
    POINT screen = client;
    ClientToScreen(list, &screen);
    RECT wr;
    GetWindowRect(list, &wr);
    const Window x = plat::ui::x11::XWindowOf(list);
    SendButton(x, Button1, true, screen.x - wr.left, screen.y - wr.top, screen.x, screen.y);
    SendButton(x, Button1, false, screen.x - wr.left, screen.y - wr.top, screen.x, screen.y);
  }
  void Keys(std::initializer_list<KeySym> keys) {
    for (KeySym k : keys) SendKey(plat::ui::x11::XWindowOf(window_), k);
  }

  UiThread ui_;
  HWND window_ = nullptr;
  HWND combo_ = nullptr;
  RECT comboRect_{};
};

TEST_F(DropDownList, OpensWithEightRowsAScrollBarAndItsWidestEntryWhole) {
  Make({20, 20, 160, 42});
  HWND list = OpenList();
  ASSERT_TRUE(list);
  RECT r;
  GetWindowRect(list, &r);
  EXPECT_EQ(r.bottom - r.top, 8 * kRowHeight + 2);
  EXPECT_EQ(r.top, comboRect_.bottom);
  EXPECT_TRUE(GetWindowLongPtrW(list, GWL_STYLE) & WS_VSCROLL);
  // Wider than the box: the wide entry needs about 20 glyphs of 12 pixels.
  RECT client;
  GetClientRect(list, &client);
  EXPECT_GT(r.right - r.left, comboRect_.right - comboRect_.left);
  EXPECT_GE(client.right, 20 * 12);
  // Shown where it stands, above the window (no window manager takes it).
  XWindowAttributes a{};
  ASSERT_TRUE(XGetWindowAttributes(TestDisplay(), plat::ui::x11::XWindowOf(list), &a));
  EXPECT_TRUE(a.override_redirect);
  // Scrolled down by the wheel to the wide entry, as a user sees it.
  SendButton(plat::ui::x11::XWindowOf(list), Button5, true, 10, 10, r.left + 10, r.top + 10);
  SendButton(plat::ui::x11::XWindowOf(list), Button5, true, 10, 10, r.left + 10, r.top + 10);
  EXPECT_TRUE(PumpUntil([&] { return GetScrollPos(list, SB_VERT) == 6; }));
  EXPECT_TRUE(WaitShown(list));
  EXPECT_TRUE(SaveScreen("dropdown_open_scrolled.png"));
  // The first row shown is entry 6, the fifth the wide one: picked by the mouse.
  ClickList(list, POINT{20, 4 * kRowHeight + 5});
  EXPECT_TRUE(PumpUntil([&] { return !Dropped(); }));
  EXPECT_EQ(Selection(), kWideEntry);
}

TEST_F(DropDownList, ScrollBarArrowsAndThumbScrollTheList) {
  Make({20, 20, 160, 42});
  HWND list = OpenList();
  ASSERT_TRUE(list);
  RECT client;
  GetClientRect(list, &client);
  // The bar beside the rows: its lower arrow twice, then the track below the thumb once.
  const POINT down{client.right + 8, client.bottom - 6};
  ClickList(list, down);
  ClickList(list, down);
  EXPECT_TRUE(PumpUntil([&] { return GetScrollPos(list, SB_VERT) == 2; }));
  ClickList(list, POINT{client.right + 8, client.bottom - 24});
  EXPECT_TRUE(PumpUntil([&] { return GetScrollPos(list, SB_VERT) == 10; }));
  EXPECT_TRUE(Dropped()) << "presses on the bar keep the list open";
  ClickList(list, POINT{20, 5});
  EXPECT_TRUE(PumpUntil([&] { return !Dropped(); }));
  EXPECT_EQ(Selection(), 10);
}

TEST_F(DropDownList, KeysMoveTheHighlightInViewReturnChoosesEscapeCloses) {
  Make({20, 20, 160, 42});
  struct {
    const char* name;
    std::vector<KeySym> keys;
    int selection;  // from entry 0
    int top;        // the first row shown before the last key
  } cases[] = {
      {"down twice", {XK_Down, XK_Down, XK_Return}, 2, 0},
      {"page down", {XK_Next, XK_Return}, 8, 1},
      {"page down twice, up once", {XK_Next, XK_Next, XK_Prior, XK_Return}, 8, 8},
      {"end", {XK_End, XK_Return}, kEntries - 1, kEntries - 8},
      {"end, then escape", {XK_End, XK_Escape}, 0, kEntries - 8},
      {"down, then escape", {XK_Down, XK_Escape}, 0, 0},
  };
  for (auto& c : cases) {
    SCOPED_TRACE(c.name);
    SendMessageW(combo_, CB_SETCURSEL, 0, 0);
    HWND list = OpenList();
    ASSERT_TRUE(list);
    for (size_t i = 0; i + 1 < c.keys.size(); ++i) Keys({c.keys[i]});
    EXPECT_TRUE(PumpUntil([&] { return GetScrollPos(list, SB_VERT) == c.top; }));
    Keys({c.keys.back()});
    EXPECT_TRUE(PumpUntil([&] { return !Dropped() && !FindList(); })) << "the list closes";
    EXPECT_EQ(Selection(), c.selection);
    EXPECT_TRUE(IsWindow(window_)) << "the key went to the list, not the window";
  }
}

TEST_F(DropDownList, OpensAboveWhereTheScreenEndsBelow) {
  // The window reaches to y = 560 of the 600-pixel screen: the list has no room below.
  Make({20, 420, 160, 442});
  HWND list = OpenList();
  ASSERT_TRUE(list);
  RECT r;
  GetWindowRect(list, &r);
  EXPECT_EQ(r.bottom, comboRect_.top);
  EXPECT_GE(r.top, 0);
  Keys({XK_Escape});
  EXPECT_TRUE(PumpUntil([&] { return !Dropped(); }));
}

TEST_F(DropDownList, ClosedBoxEndsATooWideTextWithAnEllipsisAfterAWholeGlyph) {
  Make({20, 20, 160, 42});
  SendMessageW(combo_, CB_SETCURSEL, kWideEntry, 0);
  ui_.Call([&] { SetFocus(window_); });
  ASSERT_TRUE(WaitShown(window_));
  EXPECT_TRUE(SaveScreen("dropdown_closed_ellipsis.png"));
  // The text ends before the arrow button: in its last ten columns of ink an ellipsis is
  // three dots at the foot of the line, where a glyph cut in two leaves strokes above.
  cairo_surface_t* s = Grab(plat::ui::x11::XWindowOf(window_));
  ASSERT_TRUE(s);
  const int buttonLeft = 160 - 2 - GetSystemMetrics(SM_CXVSCROLL);
  auto ink = [&](int px, int py) {
    const std::uint32_t p = PixelAt(s, px, py);
    return ((p >> 16) & 0xFF) < 128 && ((p >> 8) & 0xFF) < 128 && (p & 0xFF) < 128;
  };
  int last = -1;
  for (int px = 24; px < buttonLeft - 1; ++px)
    for (int py = 22; py < 40; ++py)
      if (ink(px, py)) last = px;
  ASSERT_GT(last, 100) << "the text reaches the button";
  int upper = 0, lower = 0;
  for (int px = last - 9; px <= last; ++px)
    for (int py = 22; py < 40; ++py)
      if (ink(px, py)) ++(py < 31 ? upper : lower);
  cairo_surface_destroy(s);
  EXPECT_EQ(upper, 0);
  EXPECT_GT(lower, 0);
}

}  // namespace
