// The owner-drawn menu: both looks drawn item by item and checked on pixels, measuring,
// mnemonics, accelerator columns, shared images, loading, and the real menu loop behind
// a drop-down button.
#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <thread>

#include "BCMenu.h"
#include "ButtonST.h"
#include "ControlTestSupport.h"
#include "AppLook.h"
#include "platform/ui/CommCtrl.h"
#include "platform/win/Clock.h"

using namespace ctltest;

namespace {

constexpr UINT kAuto = 32774, kBlue = 32775, kPlain = 32776;
// The shared image list lives as long as the process: menus of the XP look take their
// images from a toolbar of their own commands, so the classic look's entries (made
// without the faded and shadow variants) never stand in for them.
struct Commands {
  UINT newId, openId, saveId;
  int toolbar;
};
constexpr Commands kClassic{32771, 32772, 32773, 500}, kXp{33771, 33772, 33773, 501};
constexpr UINT kOpen = kXp.openId;
constexpr int kToolbar = kXp.toolbar;
constexpr COLORREF kGreen = RGB(0, 160, 60), kMenu = RGB(240, 240, 240), kHighlight = RGB(0, 120, 215);

// Family code for the test's duration.
class Family {
 public:
  explicit Family(int code) : old_(BCMenu::s_windowsFamily) { BCMenu::s_windowsFamily = code; }
  ~Family() { BCMenu::s_windowsFamily = old_; }

 private:
  int old_;
};

void Fill(BCMenu& m, const Commands& c) {
  ASSERT_TRUE(m.CreatePopupMenu());
  ASSERT_TRUE(m.AddOwnerDrawItem(L"新建(&N)\tCtrl+N", MF_STRING, c.newId, c.toolbar));
  ASSERT_TRUE(m.AddOwnerDrawItem(L"打开(&O)", MF_STRING, c.openId, c.toolbar));
  ASSERT_TRUE(m.AddOwnerDrawItem(L"", MF_STRING, 0, -1));
  ASSERT_TRUE(m.AddOwnerDrawItem(L"保存(&S)", MF_STRING | MF_GRAYED, c.saveId, c.toolbar));
  ASSERT_TRUE(m.AddOwnerDrawItem(L"自动上传(&A)", MF_STRING | MF_CHECKED, kAuto, -1));
  ASSERT_TRUE(m.AddOwnerDrawItem(L"蓝牙(&B)", MF_STRING, kBlue, -1));
  ASSERT_TRUE(m.AddOwnerDrawItem(L"关于(&H)", MF_STRING, kPlain, -1));
  CheckMenuRadioItem(m, kBlue, kBlue, kBlue, MF_BYCOMMAND);
  CheckMenuItem(m, c.newId, MF_BYCOMMAND | MF_CHECKED);  // a checked item with an image
}

// Every item drawn twice, unselected on the left and selected on the right, one under the
// other as the menu would stack them. Returns the item rectangles (left column).
std::vector<RECT> DrawSheet(BCMenu& menu, HWND target, int width) {
  std::vector<RECT> rects;
  HDC dc = GetDC(target);
  int top = 0;
  for (size_t i = 0; i < menu.Items().size(); ++i) {
    BCMenuData* d = menu.Items()[i];
    MEASUREITEMSTRUCT mis{ODT_MENU, 0, static_cast<UINT>(d->nID), 0, 0, reinterpret_cast<ULONG_PTR>(d)};
    menu.MeasureItem(&mis);
    const UINT state = GetMenuState(menu, static_cast<UINT>(i), MF_BYPOSITION);
    for (int column = 0; column < 2; ++column) {
      DRAWITEMSTRUCT dis{ODT_MENU, 0, static_cast<UINT>(d->nID), ODA_DRAWENTIRE, 0,
                         reinterpret_cast<HWND>(menu.GetSafeHmenu()), dc,
                         RECT{column * width, top, column * width + width, top + static_cast<int>(mis.itemHeight)},
                         reinterpret_cast<ULONG_PTR>(d)};
      if (column == 1) dis.itemState |= ODS_SELECTED;
      if (state & MF_CHECKED) dis.itemState |= ODS_CHECKED;
      if (state & MF_GRAYED) dis.itemState |= ODS_GRAYED;
      menu.DrawItem(&dis);
    }
    rects.push_back(RECT{0, top, width, top + static_cast<int>(mis.itemHeight)});
    top += static_cast<int>(mis.itemHeight);
  }
  ReleaseDC(target, dc);
  return rects;
}

int Count(const Host& host, RECT r, const std::function<bool(at::Pixel)>& match) {
  int n = 0;
  for (int y = r.top; y < r.bottom; ++y)
    for (int x = r.left; x < r.right; ++x) n += match(host.At(x, y)) ? 1 : 0;
  return n;
}
int CountNear(const Host& host, RECT r, COLORREF c, int tolerance = 12) {
  return Count(host, r, [&](at::Pixel p) { return Near(p, c, tolerance); });
}
int Mid(const RECT& r) { return (r.top + r.bottom) / 2; }

class Menus : public ::testing::Test {
 protected:
  void SetUp() override {
    AppLook().InitLook(96, 96);
    UseTestResources();
  }
};

}  // namespace

TEST_F(Menus, ClassicLookOnCurrentSystems) {
  Family family(1);  // Windows Vista to 10
  BCMenu menu;
  Fill(menu, kClassic);
  Host host(440, 200, RGB(255, 255, 255));
  host.Settle();
  auto rows = DrawSheet(menu, host.hwnd(), 220);
  host.Save("trelm_menu_3d.png");
  ASSERT_EQ(rows.size(), 7u);

  // "新建": image and a checked look; selected, the highlight starts after the image.
  const RECT& fresh = rows[0];
  EXPECT_GT(CountNear(host, {0, fresh.top, 20, fresh.bottom}, kGreen), 40);
  EXPECT_TRUE(Near(host.At(20 + 220 + 10, Mid(fresh)), kHighlight, 2));
  EXPECT_FALSE(Near(host.At(220 + 10, Mid(fresh) - 7), kHighlight, 30));
  // Checked and unselected: the image cell is tinted toward white, without a 3D frame.
  EXPECT_TRUE(Near(host.At(1, fresh.top + 2), RGB(249, 249, 249), 1)) << Describe(host.At(1, fresh.top + 2));
  // The accelerator sits at the right.
  EXPECT_GT(Count(host, {150, fresh.top, 215, fresh.bottom}, [](at::Pixel p) { return p.r < 100; }), 10);

  // "打开": unselected on the menu colour, selected white text on the highlight.
  const RECT& open = rows[1];
  EXPECT_TRUE(Near(host.At(200, Mid(open)), kMenu, 1));
  EXPECT_GT(CountNear(host, {220 + 25, open.top, 220 + 120, open.bottom}, RGB(255, 255, 255), 40), 10);

  // Separator: an etched line in the middle.
  const RECT& sep = rows[2];
  EXPECT_EQ(sep.bottom - sep.top, 10);
  EXPECT_GT(CountNear(host, {0, sep.top, 220, sep.bottom}, GetSysColor(COLOR_BTNSHADOW), 2), 150);

  // "保存" (disabled): embossed image, no colour; grey text; selected it shows no text.
  const RECT& save = rows[3];
  EXPECT_EQ(CountNear(host, {0, save.top, 20, save.bottom}, RGB(220, 40, 40), 60), 0);
  EXPECT_GT(CountNear(host, {0, save.top, 20, save.bottom}, GetSysColor(COLOR_BTNSHADOW), 2), 20);
  EXPECT_GT(CountNear(host, {25, save.top, 120, save.bottom}, GetSysColor(COLOR_GRAYTEXT), 30), 10);

  // "自动上传": a tick; "蓝牙": a round mark.
  const RECT& autoRow = rows[4];
  const RECT& blue = rows[5];
  EXPECT_GT(Count(host, {1, autoRow.top, 18, autoRow.bottom}, [](at::Pixel p) { return p.r < 60; }), 15);
  const int tick = Count(host, {1, autoRow.top, 18, autoRow.bottom}, [](at::Pixel p) { return p.r < 60; });
  const int bullet = Count(host, {1, blue.top, 18, blue.bottom}, [](at::Pixel p) { return p.r < 60; });
  EXPECT_GT(bullet, 15);
  EXPECT_NE(tick, bullet);
  // A plain item has no mark.
  EXPECT_EQ(Count(host, {1, rows[6].top, 18, rows[6].bottom}, [](at::Pixel p) { return p.r < 60; }), 0);
}

TEST_F(Menus, XpLookWithGutterAndPaleSelection) {
  Family family(7);  // Windows XP with its own theme
  ASSERT_FALSE(IsClassicMenuTheme());
  BCMenu menu;
  Fill(menu, kXp);
  Host host(440, 220, RGB(255, 255, 255));
  host.Settle();
  auto rows = DrawSheet(menu, host.hwnd(), 220);
  host.Save("trelm_menu_xp.png");
  const COLORREF pale = TintTowardWhite(kHighlight, 0.7);
  const COLORREF faded = TintTowardWhite(kGreen, 0.3);
  const int gutter = 16 + 7;

  const RECT& open = rows[1];  // image, unselected: the faded variant on the gutter
  EXPECT_EQ(open.bottom - open.top, 22);
  EXPECT_TRUE(Near(host.At(2, open.top + 2), kMenu, 1)) << Describe(host.At(2, open.top + 2));
  EXPECT_TRUE(Near(host.At(200, Mid(open)), RGB(255, 255, 255), 1));
  EXPECT_GT(CountNear(host, {0, open.top, gutter, open.bottom}, TintTowardWhite(RGB(30, 90, 220), 0.3), 8), 30);
  // Selected: the pale box framed in the highlight colour, the image with its shadow.
  EXPECT_TRUE(Near(host.At(220 + 200, Mid(open)), pale, 2)) << Describe(host.At(220 + 200, Mid(open)));
  EXPECT_TRUE(Near(host.At(220 + 200, open.top), kHighlight, 2));
  EXPECT_GT(CountNear(host, {220, open.top, 220 + gutter, open.bottom}, RGB(30, 90, 220), 8), 30);
  EXPECT_GT(CountNear(host, {220, open.top, 220 + gutter, open.bottom}, GetSysColor(COLOR_BTNSHADOW), 4), 5);

  const RECT& fresh = rows[0];  // checked with an image: a framed cell, full colours
  EXPECT_GT(CountNear(host, {0, fresh.top, gutter, fresh.bottom}, kGreen, 8), 30);
  EXPECT_EQ(CountNear(host, {0, fresh.top, gutter, fresh.bottom}, faded, 4), 0);
  EXPECT_GT(CountNear(host, {0, fresh.top, gutter, fresh.bottom}, kHighlight, 2), 20);

  const RECT& sep = rows[2];
  EXPECT_EQ(sep.bottom - sep.top, 11);
  EXPECT_TRUE(Near(host.At(3, Mid(sep)), kMenu, 1));

  const RECT& save = rows[3];  // disabled: never selected, grey text
  EXPECT_TRUE(Near(host.At(220 + 200, Mid(save)), RGB(255, 255, 255), 1));
  EXPECT_GT(CountNear(host, {220 + 30, save.top, 220 + 120, save.bottom}, GetSysColor(COLOR_GRAYTEXT), 30), 10);

  const RECT& autoRow = rows[4];  // checked without image: a pale 16 x 16 box with a tick
  EXPECT_GT(CountNear(host, {0, autoRow.top, gutter, autoRow.bottom}, TintTowardWhite(kHighlight, 0.85), 2), 60);
  EXPECT_GT(Count(host, {0, autoRow.top, gutter, autoRow.bottom}, [](at::Pixel p) { return p.r < 60; }), 15);
}

TEST_F(Menus, MeasuringAndLookSelection) {
  BCMenu menu;
  Fill(menu, kClassic);
  auto measure = [&](size_t i) {
    BCMenuData* d = menu.Items()[i];
    MEASUREITEMSTRUCT mis{ODT_MENU, 0, 0, 0, 0, reinterpret_cast<ULONG_PTR>(d)};
    menu.MeasureItem(&mis);
    return mis;
  };
  {
    Family family(1);
    EXPECT_EQ(measure(2).itemHeight, 10u);  // separator: half the item height
    EXPECT_EQ(measure(2).itemWidth, 0u);
    EXPECT_EQ(measure(1).itemHeight, 20u);  // at least the menu height
    EXPECT_GT(measure(0).itemWidth, measure(1).itemWidth);  // the accelerator counts
  }
  {
    Family family(7);
    EXPECT_EQ(measure(2).itemHeight, 11u);
    EXPECT_EQ(measure(1).itemHeight, 22u);
  }
  {
    Family family(0);  // Win32s: no text measured
    EXPECT_EQ(measure(1).itemWidth, static_cast<UINT>(2 * 16 + 1));
  }
  EXPECT_EQ(MenuWindowsFamily(), 1);  // the platform reports a current system
  EXPECT_EQ(TintTowardWhite(RGB(0, 100, 200), 0.5), RGB(127, 177, 227));
  EXPECT_EQ(TintTowardWhite(RGB(0, 100, 200), 1.5), RGB(0, 100, 200));
  EXPECT_EQ(TintTowardWhite(RGB(0, 100, 200), 0.0), RGB(0, 100, 200));
}

TEST_F(Menus, MnemonicsAcceleratorsAndSharedImages) {
  Family family(7);
  BCMenu menu;
  Fill(menu, kXp);
  EXPECT_EQ(BCMenu::MatchMnemonic(L'o', MF_POPUP, menu), MAKELRESULT(1, MNC_EXECUTE));
  EXPECT_EQ(BCMenu::MatchMnemonic(L'O', MF_POPUP, menu), 0x20001);
  EXPECT_EQ(BCMenu::MatchMnemonic(L'b', MF_POPUP, menu), MAKELRESULT(5, MNC_EXECUTE));
  EXPECT_EQ(BCMenu::MatchMnemonic(L'q', MF_POPUP, menu), 0);
  EXPECT_EQ(BCMenu::MatchMnemonic(L'o', 0, menu), 0);
  HMENU foreign = CreatePopupMenu();
  AppendMenuW(foreign, MF_STRING, 1, L"&Open");
  EXPECT_EQ(BCMenu::MatchMnemonic(L'o', MF_POPUP, foreign), 0);
  DestroyMenu(foreign);

  // An item added behind the menu's back is taken in before matching.
  AppendMenuW(menu, MF_STRING, 32780, L"退出(&X)");
  EXPECT_EQ(BCMenu::MatchMnemonic(L'x', MF_POPUP, menu), MAKELRESULT(7, MNC_EXECUTE));
  ASSERT_EQ(menu.Items().size(), 8u);
  EXPECT_NE(menu.Items()[7]->nFlags & MF_OWNERDRAW, 0u);

  // The same command added twice keeps its three images in place.
  const int first = BCMenu::GlobalImageIndex(kOpen);
  ASSERT_GE(first, 0);
  EXPECT_TRUE(BCMenu::HasImageVariants(first));
  BCMenu other;
  other.CreatePopupMenu();
  other.AddOwnerDrawItem(L"打开", MF_STRING, kOpen, kToolbar);
  EXPECT_EQ(BCMenu::GlobalImageIndex(kOpen), first);
  EXPECT_EQ(other.Items()[0]->global_offset, first);
  // A command the toolbar lacks gets no image.
  other.AddOwnerDrawItem(L"无图", MF_STRING, 40000, kToolbar);
  EXPECT_EQ(other.Items()[1]->global_offset, -1);

  // Accelerators line up in one column.
  BCMenu accel;
  accel.CreatePopupMenu();
  accel.AddOwnerDrawItem(L"新建\tCtrl+N", MF_STRING, 1, -1);
  accel.AddOwnerDrawItem(L"打开一个文件\tCtrl+O", MF_STRING, 2, -1);
  accel.AddOwnerDrawItem(L"无", MF_STRING, 3, -1);
  accel.AlignAccelerators();
  const std::wstring a = accel.Items()[0]->text, b = accel.Items()[1]->text;
  EXPECT_EQ(accel.Items()[2]->text, L"无");
  ASSERT_NE(a.find(L'\t'), std::wstring::npos);
  EXPECT_EQ(a.substr(0, 2), L"新建");
  EXPECT_GT(a.find(L'\t'), 2u);  // padded with spaces
  EXPECT_EQ(a.substr(a.find(L'\t')), L"\tCtrl+N");
  HDC dc = GetDC(nullptr);
  NONCLIENTMETRICSW m{};
  m.cbSize = sizeof m;
  SystemParametersInfoW(SPI_GETNONCLIENTMETRICS, sizeof m, &m, 0);
  HFONT f = CreateFontIndirectW(&m.lfMenuFont);
  HGDIOBJ old = SelectObject(dc, f);
  SIZE sa{}, sb{};
  GetTextExtentPoint32W(dc, a.c_str(), static_cast<int>(a.find(L'\t')), &sa);
  GetTextExtentPoint32W(dc, b.c_str(), static_cast<int>(b.find(L'\t')), &sb);
  SelectObject(dc, old);
  DeleteObject(f);
  ReleaseDC(nullptr, dc);
  EXPECT_GE(sa.cx, sb.cx);
}

TEST_F(Menus, LoadedFromTheResourceStore) {
  Family family(1);
  BCMenu menu;
  EXPECT_FALSE(menu.LoadMenu(9999));
  EXPECT_EQ(menu.GetSafeHmenu(), nullptr);
  ASSERT_TRUE(menu.LoadMenu(510));
  ASSERT_EQ(menu.Items().size(), 1u);
  EXPECT_EQ(menu.Items()[0]->text, L"文件(&F)");
  EXPECT_EQ(menu.Items()[0]->nFlags, static_cast<UINT>(MF_BYPOSITION | MF_POPUP));
  HMENU popup = GetSubMenu(menu, 0);
  ASSERT_NE(popup, nullptr);
  EXPECT_TRUE(BCMenu::IsSharedSubmenu(popup));
  BCMenu* sub = menu.GetSubBCMenu(0);
  ASSERT_NE(sub, nullptr);
  ASSERT_EQ(sub->Items().size(), 4u);
  EXPECT_NE(sub->Items()[0]->nFlags & MF_OWNERDRAW, 0u);
  EXPECT_NE(sub->Items()[2]->nFlags & MF_SEPARATOR, 0u);
  EXPECT_NE(GetMenuState(popup, 3, MF_BYPOSITION) & MF_GRAYED, 0u);
  std::wstring text;
  EXPECT_TRUE(menu.ItemText(32772, text, false));
  EXPECT_EQ(text, L"保存(&S)");
  EXPECT_EQ(BCMenu::MatchMnemonic(L's', MF_POPUP, popup), MAKELRESULT(1, MNC_EXECUTE));
  menu.DestroyMenu();
  EXPECT_FALSE(BCMenu::IsSharedSubmenu(popup));
  EXPECT_TRUE(menu.Items().empty());
}

TEST_F(Menus, DropDownButtonRunsTheMenuLoop) {
  Family family(1);
  Host host(300, 260, RGB(255, 255, 255));
  HWND h = host.Child(WC_BUTTON, L"菜单", BS_PUSHBUTTON, {20, 20, 120, 50}, 1300);
  CButtonST button;
  ASSERT_TRUE(button.SubclassWindow(h));
  button.SetFillColor(RGB(225, 225, 225));
  ASSERT_TRUE(button.Menu().LoadMenu(510));
  button.SetMenuTarget(host.hwnd());
  host.Settle();

  std::atomic<bool> seen{false};
  std::thread driver([&] {
    HWND menuWindow = nullptr;
    for (int i = 0; i < 2000 && !menuWindow; ++i) {
      menuWindow = FindWindowW(WC_MENU, nullptr);
      if (!menuWindow) plat::SleepProgramMs(5);
    }
    if (!menuWindow) return;
    at::WaitIdle(menuWindow);
    seen = true;
    at::SavePng(menuWindow, OutputPath("trelm_menu_loop.png"));
    // The owner-drawn items answer their mnemonic: "保存(&S)".
    at::Type(menuWindow, L"s");
  });
  at::Click(h);
  host.Settle();
  driver.join();
  ASSERT_TRUE(seen);
  host.Settle();
  bool chosen = false;
  for (const auto& m : host.Messages()) chosen |= m.msg == WM_COMMAND && LOWORD(m.wp) == 32772;
  EXPECT_TRUE(chosen);
}
