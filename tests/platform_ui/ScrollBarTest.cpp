// A window's standard scroll bars: the values and their limits, the bar that comes and
// goes with the range and takes its strip from the client area, the drawing, and the
// mouse on the arrows, the track and the thumb; and the list view that keeps its bar in
// step with its rows.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "platform/ui/Automation.h"
#include "platform/ui/CommCtrl.h"
#include "tests/platform_ui/UiTestSupport.h"

namespace at = plat::ui::automation;

namespace {

constexpr int kBar = 17;  // the bar's thickness (SM_CXVSCROLL)

struct Scrolled {
  UINT code;
  // Taken from the high word of wParam, so it carries 16 bits; the tests look at it only for the
  // thumb codes.
  int pos;
};

// A 300 x 200 window that keeps the WM_VSCROLL it gets and follows the thumb.
class ScrolledWindow {
 public:
  std::vector<Scrolled> got;
  HWND hwnd = nullptr;
  // The handler holds this, so the object must stay where it was built. It uses the handle passed
  // in, because messages can arrive before hwnd is assigned.
  ScrolledWindow() {
    hwnd = uitest::MakeWindow(
        [this](HWND h, UINT msg, WPARAM wp, LPARAM lp) -> LRESULT {
          if (msg == WM_VSCROLL) {
            got.push_back({LOWORD(wp), static_cast<int>(HIWORD(wp))});
            // Only a released thumb moves the bar. Arrow and track presses are recorded but change
            // nothing, so presses made one after another all meet the same thumb position.
            if (LOWORD(wp) == SB_THUMBPOSITION) SetScrollPos(h, SB_VERT, HIWORD(wp), TRUE);
            return 0;
          }
          return DefWindowProcW(h, msg, wp, lp);
        },
        WS_POPUP | WS_VISIBLE, RECT{100, 100, 400, 300});
  }
  ~ScrolledWindow() { DestroyWindow(hwnd); }
  SCROLLINFO Info() {
    SCROLLINFO si{sizeof si, SIF_ALL, 0, 0, 0, 0, 0};
    GetScrollInfo(hwnd, SB_VERT, &si);
    return si;
  }
  int ClientWidth() {
    RECT c;
    GetClientRect(hwnd, &c);
    // A client rectangle starts at 0, so its right edge is the width.
    return c.right;
  }
  void Set(int min, int max, UINT page, int pos) {
    // Range, page and position go in one call, so the position is limited by the new range and
    // page, not by the old ones.
    SCROLLINFO si{sizeof si, SIF_RANGE | SIF_PAGE | SIF_POS, min, max, page, pos, 0};
    SetScrollInfo(hwnd, SB_VERT, &si, TRUE);
  }
  // Presses at a point of the window (the bar lies outside the client area).
  void PressAt(POINT window) { at::ClickAt(hwnd, window); at::WaitIdle(hwnd); }
};

TEST(ScrollBar, ValuesKeepToTheirRange) {
  ScrolledWindow w;
  // The highest position is max - page + 1, here 99 - 10 + 1 = 90, so 91 is cut to 90. A page is
  // cut to the number of values: 0 to 9 holds ten, so 30 becomes 10 and leaves only position 0.
  // With page 0 the position may reach the maximum.
  struct Case {
    const char* name;
    int min, max;
    UINT page;
    int pos;
    UINT pageAfter;
    int posAfter;
  } cases[] = {
      {"inside", 0, 99, 10, 40, 10, 40},
      {"last page", 0, 99, 10, 90, 10, 90},
      {"past the last page", 0, 99, 10, 91, 10, 90},
      {"before the start", 5, 20, 4, 2, 4, 5},
      {"page larger than the range", 0, 9, 30, 3, 10, 0},
      {"no page: up to the maximum", 0, 9, 0, 9, 0, 9},
  };
  for (const Case& c : cases) {
    w.Set(c.min, c.max, c.page, c.pos);
    SCROLLINFO si = w.Info();
    EXPECT_EQ(si.nMin, c.min) << c.name;
    EXPECT_EQ(si.nMax, c.max) << c.name;
    EXPECT_EQ(si.nPage, c.pageAfter) << c.name;
    EXPECT_EQ(si.nPos, c.posAfter) << c.name;
    EXPECT_EQ(GetScrollPos(w.hwnd, SB_VERT), c.posAfter) << c.name;
  }
  // Relies on the last case above, which leaves the range at 0 to 9 and the position at 9.
  EXPECT_EQ(SetScrollPos(w.hwnd, SB_VERT, 2, TRUE), 9) << "the old position";
  EXPECT_EQ(GetScrollPos(w.hwnd, SB_VERT), 2);
  // Starting values outside the expected answer show whether the call wrote both.
  int min = -1, max = -1;
  ASSERT_TRUE(GetScrollRange(w.hwnd, SB_VERT, &min, &max));
  EXPECT_EQ(min, 0);
  EXPECT_EQ(max, 9);
  EXPECT_FALSE(GetScrollInfo(w.hwnd, SB_CTL, nullptr));
}

TEST(ScrollBar, ShowsWhileTheRangeHoldsMoreThanAPage) {
  ScrolledWindow w;
  EXPECT_EQ(w.ClientWidth(), 300);
  w.Set(0, 49, 10, 0);
  EXPECT_TRUE(GetWindowLongPtrW(w.hwnd, GWL_STYLE) & WS_VSCROLL);
  EXPECT_EQ(w.ClientWidth(), 300 - kBar) << "the bar takes its strip from the client area";
  // The range counts both ends: 0 to 9 is ten values, exactly one page of 10, so there is nothing
  // to scroll.
  w.Set(0, 9, 10, 0);
  EXPECT_FALSE(GetWindowLongPtrW(w.hwnd, GWL_STYLE) & WS_VSCROLL) << "one page: no bar";
  EXPECT_EQ(w.ClientWidth(), 300);
  // The same range and page as before, but SIF_DISABLENOSCROLL keeps a bar that would otherwise
  // go.
  SCROLLINFO keep{sizeof keep, SIF_RANGE | SIF_PAGE | SIF_DISABLENOSCROLL, 0, 9, 10, 0, 0};
  SetScrollInfo(w.hwnd, SB_VERT, &keep, TRUE);
  EXPECT_TRUE(GetWindowLongPtrW(w.hwnd, GWL_STYLE) & WS_VSCROLL) << "kept, disabled";
  ShowScrollBar(w.hwnd, SB_VERT, FALSE);
  EXPECT_EQ(w.ClientWidth(), 300);
  // Hit testing takes screen coordinates and the window starts at x = 100. Window x 295 lies in
  // the strip from 283 to 299, which is client area while the bar is hidden and scroll bar once it
  // is back.
  EXPECT_EQ(SendMessageW(w.hwnd, WM_NCHITTEST, 0, MAKELPARAM(100 + 295, 150)), HTCLIENT);
  w.Set(0, 49, 10, 0);
  EXPECT_EQ(SendMessageW(w.hwnd, WM_NCHITTEST, 0, MAKELPARAM(100 + 295, 150)), HTVSCROLL);
}

TEST(ScrollBar, ArrowsAndTrackScrollByLinesAndPages) {
  ScrolledWindow w;
  // The track runs from y 17 to 183, 166 pixels. A page of 10 in 50 values gives a thumb of about
  // 33, and position 20 of 40 puts it at roughly 83 to 116, so the track clicks at 20 and 180 miss
  // it.
  w.Set(0, 49, 10, 20);  // thumb in the middle of the track
  const int x = 300 - kBar / 2;
  struct Case {
    const char* name;
    int y;
    UINT code;
  } cases[] = {
      {"up arrow", 5, SB_LINEUP},
      {"down arrow", 195, SB_LINEDOWN},
      {"track above the thumb", kBar + 3, SB_PAGEUP},
      {"track below the thumb", 200 - kBar - 3, SB_PAGEDOWN},
  };
  for (const Case& c : cases) {
    w.got.clear();
    w.PressAt(POINT{x, c.y});
    // A short press must give exactly one scroll code and then SB_ENDSCROLL; a repeat would add
    // more.
    ASSERT_EQ(w.got.size(), 2u) << c.name;
    EXPECT_EQ(w.got[0].code, c.code) << c.name;
    EXPECT_EQ(w.got[1].code, SB_ENDSCROLL) << c.name;
  }
}

TEST(ScrollBar, TheThumbFollowsThePointer) {
  ScrolledWindow w;
  w.Set(0, 99, 10, 0);
  // Track 200 - 2 x 17 = 166 pixels; thumb 166 x 10 / 100 = 16; 90 positions over 150 pixels.
  const int x = 300 - kBar / 2;
  // At position 0 the thumb covers y 17 to 33, so 25 takes hold of its middle.
  const POINT grab{x, kBar + 8};
  ASSERT_EQ(SendMessageW(w.hwnd, WM_NCHITTEST, 0, MAKELPARAM(100 + grab.x, 100 + grab.y)), HTVSCROLL);
  at::Drag(w.hwnd, grab, 0, 75);
  at::WaitIdle(w.hwnd);
  ASSERT_GE(w.got.size(), 3u);
  EXPECT_EQ(w.got.front().code, SB_THUMBTRACK);
  EXPECT_GT(w.got.front().pos, 0);
  // The last message ends the scroll, so the release is the one before it. The reference points
  // into got and must not be used after the clear below.
  const Scrolled& released = w.got[w.got.size() - 2];
  EXPECT_EQ(released.code, SB_THUMBPOSITION);
  EXPECT_EQ(released.pos, 45) << "half the free track: half the positions";
  EXPECT_EQ(w.got.back().code, SB_ENDSCROLL);
  EXPECT_EQ(GetScrollPos(w.hwnd, SB_VERT), 45);
  // Dragged past the end: the last page.
  w.got.clear();
  // Takes the thumb where the first drag left it, 75 pixels lower. The pointer goes far beyond the
  // window, yet the position stops at 99 - 10 + 1 = 90.
  at::Drag(w.hwnd, POINT{x, kBar + 8 + 75}, 0, 400);
  at::WaitIdle(w.hwnd);
  EXPECT_EQ(GetScrollPos(w.hwnd, SB_VERT), 90);
}

TEST(ScrollBar, ListViewKeepsItsBarWithItsRows) {
  HWND parent = uitest::MakeWindow([](HWND h, UINT m, WPARAM wp, LPARAM lp) { return DefWindowProcW(h, m, wp, lp); },
                                   WS_POPUP | WS_VISIBLE, RECT{100, 100, 460, 360});
  HWND list = CreateWindowExW(0, WC_LISTVIEW, L"", WS_CHILD | WS_VISIBLE | LVS_REPORT, 10, 10, 300, 200, parent, nullptr,
                              nullptr, nullptr);
  LVCOLUMNW col{};
  col.mask = LVCF_TEXT | LVCF_WIDTH;
  col.cx = 200;
  col.pszText = const_cast<LPWSTR>(L"任务");
  SendMessageW(list, LVM_INSERTCOLUMNW, 0, reinterpret_cast<LPARAM>(&col));
  // SendMessageW returns only after the list has handled the insert, so the local text lives long
  // enough for the call.
  auto add = [&](int row) {
    std::wstring text = L"第" + std::to_wstring(row + 1) + L"行";
    LVITEMW item{};
    item.mask = LVIF_TEXT;
    item.iItem = row;
    item.pszText = text.data();
    SendMessageW(list, LVM_INSERTITEMW, 0, reinterpret_cast<LPARAM>(&item));
  };
  add(0);
  EXPECT_FALSE(GetWindowLongPtrW(list, GWL_STYLE) & WS_VSCROLL) << "one row fits";
  for (int row = 1; row < 30; ++row) add(row);
  ASSERT_TRUE(GetWindowLongPtrW(list, GWL_STYLE) & WS_VSCROLL);
  const int perPage = static_cast<int>(SendMessageW(list, LVM_GETCOUNTPERPAGE, 0, 0));
  SCROLLINFO si{sizeof si, SIF_ALL, 0, 0, 0, 0, 0};
  GetScrollInfo(list, SB_VERT, &si);
  // Positions are row indexes from 0, so 30 rows end at 29.
  EXPECT_EQ(si.nMax, 29);
  EXPECT_EQ(static_cast<int>(si.nPage), perPage);
  // The thumb dragged to the bottom shows the last rows.
  at::Drag(list, POINT{300 - kBar / 2, kBar + 6}, 0, 300);
  at::WaitIdle(parent);
  // The top row of the last full page: if 8 rows fit, row 22 is on top. The 300-pixel drag is
  // longer than the 200-pixel list, so it reaches the end whatever the row height.
  EXPECT_EQ(SendMessageW(list, LVM_GETTOPINDEX, 0, 0), 30 - perPage);
  EXPECT_EQ(GetScrollPos(list, SB_VERT), 30 - perPage);
  UpdateWindow(parent);
  ASSERT_TRUE(at::SavePng(parent, uitest::OutputPath("trelm_list_scrolled.png")));
  // The wheel moves the bar with the rows.
  at::Wheel(list, 120);
  at::WaitIdle(parent);
  // One wheel notch of 120 scrolls three rows towards the start.
  EXPECT_EQ(GetScrollPos(list, SB_VERT), 30 - perPage - 3);
  SendMessageW(list, LVM_DELETEALLITEMS, 0, 0);
  EXPECT_FALSE(GetWindowLongPtrW(list, GWL_STYLE) & WS_VSCROLL);
  // The list is a child window and goes with its parent.
  DestroyWindow(parent);
}

}  // namespace
