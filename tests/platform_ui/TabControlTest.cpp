// The tab control as the client's settings window and toolbox use it: tabs stacked down
// the left side (TCS_VERTICAL) with the fixed size read on its side, hit testing, the
// parent drawing owner-drawn tabs, and selection by click and by the arrows.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "platform/ui/Automation.h"
#include "platform/ui/CommCtrl.h"
#include "tests/platform_ui/UiTestSupport.h"

namespace at = plat::ui::automation;

namespace {

struct Drawn {
  UINT item;
  RECT rect;
  bool selected;
  ULONG_PTR data;
};

// A parent that draws its owner-drawn tabs (a filled block per tab, darker when
// selected) and keeps what it was asked to draw and told.
class TabParent {
 public:
  std::vector<Drawn> drawn;
  std::vector<int> notices;
  bool refuseChange = false;
  HWND hwnd = nullptr;
  HWND tab = nullptr;

  void Make(DWORD tabStyle) {
    hwnd = uitest::MakeWindow(
        [this](HWND h, UINT msg, WPARAM wp, LPARAM lp) -> LRESULT {
          if (msg == WM_DRAWITEM) {
            auto* dis = reinterpret_cast<DRAWITEMSTRUCT*>(lp);
            if (dis->CtlType == ODT_TAB) {
              drawn.push_back({dis->itemID, dis->rcItem, (dis->itemState & ODS_SELECTED) != 0, dis->itemData});
              HBRUSH b = CreateSolidBrush((dis->itemState & ODS_SELECTED) ? RGB(40, 90, 200) : RGB(170, 200, 240));
              RECT r = dis->rcItem;
              InflateRect(&r, -2, -2);
              FillRect(dis->hDC, &r, b);
              DeleteObject(b);
              return TRUE;
            }
          }
          if (msg == WM_NOTIFY) {
            auto* nm = reinterpret_cast<NMHDR*>(lp);
            notices.push_back(static_cast<int>(nm->code));
            return nm->code == static_cast<UINT>(TCN_SELCHANGING) && refuseChange;
          }
          return DefWindowProcW(h, msg, wp, lp);
        },
        WS_POPUP | WS_VISIBLE, RECT{100, 100, 560, 380});
    tab = CreateWindowExW(0, WC_TABCONTROL, L"", WS_CHILD | WS_VISIBLE | tabStyle, 10, 10, 430, 250, hwnd, nullptr,
                          nullptr, nullptr);
    for (int i = 0; i < 4; ++i) {
      std::wstring label = L"页" + std::to_wstring(i + 1);
      TCITEMW item{};
      item.mask = TCIF_TEXT | TCIF_PARAM;
      item.pszText = label.data();
      item.lParam = 100 + i;
      SendMessageW(tab, TCM_INSERTITEMW, static_cast<WPARAM>(i), reinterpret_cast<LPARAM>(&item));
    }
  }
  ~TabParent() {
    if (hwnd) DestroyWindow(hwnd);
  }
  RECT ItemRect(int i) {
    RECT r{};
    SendMessageW(tab, TCM_GETITEMRECT, static_cast<WPARAM>(i), reinterpret_cast<LPARAM>(&r));
    return r;
  }
  int Hit(POINT p, UINT* flags = nullptr) {
    TCHITTESTINFO info{p, 0};
    int index = static_cast<int>(SendMessageW(tab, TCM_HITTEST, 0, reinterpret_cast<LPARAM>(&info)));
    if (flags) *flags = info.flags;
    return index;
  }
  int Selected() { return static_cast<int>(SendMessageW(tab, TCM_GETCURSEL, 0, 0)); }
};

TEST(TabControl, VerticalTabsStackDownTheLeftWithTheFixedSizeOnItsSide) {
  TabParent p;
  p.Make(TCS_VERTICAL | TCS_OWNERDRAWFIXED);
  // 30 along the stack, 122 across: the size the settings window gives its tabs.
  SendMessageW(p.tab, TCM_SETITEMSIZE, 0, MAKELPARAM(30, 122));
  RECT previous{};
  for (int i = 0; i < 4; ++i) {
    RECT r = p.ItemRect(i);
    EXPECT_EQ(r.left, 0) << i;
    EXPECT_EQ(r.right - r.left, 122) << i;
    EXPECT_EQ(r.bottom - r.top, 30) << i;
    if (i > 0) { EXPECT_EQ(r.top, previous.bottom) << "tabs follow one another downwards"; }
    previous = r;
  }
  // The display area lies right of the tabs, inside the page frame.
  RECT area{0, 0, 430, 250};
  SendMessageW(p.tab, TCM_ADJUSTRECT, FALSE, reinterpret_cast<LPARAM>(&area));
  EXPECT_EQ(area.left, 122 + 2);
  EXPECT_EQ(area.top, 2);
  RECT back = area;
  SendMessageW(p.tab, TCM_ADJUSTRECT, TRUE, reinterpret_cast<LPARAM>(&back));
  EXPECT_EQ(back.left, 0);
  EXPECT_EQ(back.top, 0);
}

TEST(TabControl, HitTestNamesTheTabUnderAPoint) {
  TabParent p;
  p.Make(TCS_VERTICAL | TCS_OWNERDRAWFIXED);
  SendMessageW(p.tab, TCM_SETITEMSIZE, 0, MAKELPARAM(30, 122));
  struct Case {
    POINT pt;
    int index;
    UINT flags;
  } cases[] = {
      {{5, 3}, 0, TCHT_ONITEM},      // first row of the first tab
      {{121, 31}, 0, TCHT_ONITEM},   // last pixel of the first tab
      {{0, 32}, 1, TCHT_ONITEM},     // first pixel of the second tab
      {{60, 121}, 3, TCHT_ONITEM},   // inside the fourth
      {{60, 122}, -1, TCHT_NOWHERE}, // below the last tab
      {{122, 40}, -1, TCHT_NOWHERE}, // right of the tabs: the page
      {{60, 0}, -1, TCHT_NOWHERE},   // the margin above the first
  };
  for (const Case& c : cases) {
    UINT flags = 0;
    EXPECT_EQ(p.Hit(c.pt, &flags), c.index) << c.pt.x << "," << c.pt.y;
    EXPECT_EQ(flags, c.flags) << c.pt.x << "," << c.pt.y;
  }
  EXPECT_EQ(SendMessageW(p.tab, TCM_HITTEST, 0, 0), -1) << "no record";
}

TEST(TabControl, OwnerDrawnTabsAreDrawnByTheParentWithTheirDataAndState) {
  TabParent p;
  p.Make(TCS_VERTICAL | TCS_OWNERDRAWFIXED);
  SendMessageW(p.tab, TCM_SETITEMSIZE, 0, MAKELPARAM(30, 122));
  SendMessageW(p.tab, TCM_SETCURSEL, 2, 0);
  p.drawn.clear();
  at::WaitIdle(p.hwnd);
  ASSERT_EQ(p.drawn.size(), 4u);
  for (const Drawn& d : p.drawn) {
    EXPECT_EQ(d.data, 100u + d.item);
    EXPECT_EQ(d.selected, d.item == 2) << d.item;
    RECT r = p.ItemRect(static_cast<int>(d.item));
    EXPECT_TRUE(EqualRect(&d.rect, &r)) << d.item;
  }
  // The parent's blocks show where the tabs are: the selected one dark.
  RECT selected = p.ItemRect(2);
  at::Pixel dark = at::PixelAt(p.hwnd, 10 + selected.left + 20, 10 + selected.top + 15);
  EXPECT_EQ(dark, (at::Pixel{40, 90, 200, 255}));
  RECT other = p.ItemRect(0);
  EXPECT_EQ(at::PixelAt(p.hwnd, 10 + other.left + 20, 10 + other.top + 15), (at::Pixel{170, 200, 240, 255}));
  ASSERT_TRUE(at::SavePng(p.hwnd, uitest::OutputPath("trelm_vertical_tabs.png")));
}

TEST(TabControl, ClicksAndArrowsSelectAsTheParentAllows) {
  TabParent p;
  p.Make(TCS_VERTICAL | TCS_OWNERDRAWFIXED);
  SendMessageW(p.tab, TCM_SETITEMSIZE, 0, MAKELPARAM(30, 122));
  EXPECT_EQ(p.Selected(), 0);
  RECT third = p.ItemRect(2);
  at::ClickAt(p.tab, POINT{third.left + 40, third.top + 10});
  at::WaitIdle(p.hwnd);
  EXPECT_EQ(p.Selected(), 2);
  EXPECT_EQ(p.notices, (std::vector<int>{TCN_SELCHANGING, TCN_SELCHANGE}));
  // Up and down move along standing tabs; left and right do nothing there.
  at::Key(p.tab, VK_DOWN);
  at::WaitIdle(p.hwnd);
  EXPECT_EQ(p.Selected(), 3);
  at::Key(p.tab, VK_LEFT);
  at::WaitIdle(p.hwnd);
  EXPECT_EQ(p.Selected(), 3);
  at::Key(p.tab, VK_UP);
  at::WaitIdle(p.hwnd);
  EXPECT_EQ(p.Selected(), 2);
  // A parent that refuses to let the page go keeps the selection.
  p.refuseChange = true;
  p.notices.clear();
  RECT first = p.ItemRect(0);
  at::ClickAt(p.tab, POINT{first.left + 40, first.top + 10});
  at::WaitIdle(p.hwnd);
  EXPECT_EQ(p.Selected(), 2);
  EXPECT_EQ(p.notices, (std::vector<int>{TCN_SELCHANGING}));
}

TEST(TabControl, HorizontalTabsKeepTheirRowAboveThePage) {
  TabParent p;
  p.Make(0);
  RECT first = p.ItemRect(0), second = p.ItemRect(1);
  EXPECT_EQ(first.top, 2);
  EXPECT_EQ(second.left, first.right);
  EXPECT_EQ(second.top, first.top);
  // A fixed size: width along the row, height as given.
  SendMessageW(p.tab, TCM_SETITEMSIZE, 0, MAKELPARAM(70, 24));
  first = p.ItemRect(0);
  EXPECT_EQ(first.right - first.left, 70);
  EXPECT_EQ(first.bottom - first.top, 24);
  RECT area{0, 0, 430, 250};
  SendMessageW(p.tab, TCM_ADJUSTRECT, FALSE, reinterpret_cast<LPARAM>(&area));
  EXPECT_EQ(area.top, first.bottom + 2);
  EXPECT_EQ(area.left, 2);
  EXPECT_EQ(p.Hit(POINT{75, 10}), 1);
}

}  // namespace
