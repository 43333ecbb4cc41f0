// Texts of the standard controls as the X server shows them: a label drawn without a
// background erases its old text before the new one, a disabled edit looks disabled on a
// white page, and a multi-line edit shows its caret.
#include <gtest/gtest.h>

#include <string>

#include "platform/ui/Automation.h"
#include "platform/ui/CommCtrl.h"
#include "platform/ui/x11/X11Presenter.h"
#include "tests/platform_ui/UiTestSupport.h"
#include "tests/platform_x11/X11TestSupport.h"

namespace {

using namespace x11test;

constexpr COLORREF kPage = RGB(210, 230, 250);

HFONT SongFont() {
  LOGFONTW lf{};
  lf.lfHeight = -12;
  wcscpy(lf.lfFaceName, L"宋体");
  return CreateFontIndirectW(&lf);
}

// A page in its own colour whose labels draw without a background (a hollow brush), as
// the client's registration page does, and whose other controls get white.
HWND Page(RECT r) {
  static HBRUSH page = CreateSolidBrush(kPage);
  return uitest::MakeWindow(
      [](HWND h, UINT m, WPARAM w, LPARAM l) -> LRESULT {
        if (m == WM_ERASEBKGND) {
          RECT c;
          GetClientRect(h, &c);
          FillRect(reinterpret_cast<HDC>(w), &c, page);
          return 1;
        }
        if (m == WM_CTLCOLORSTATIC) {
          SetBkMode(reinterpret_cast<HDC>(w), TRANSPARENT);
          SetTextColor(reinterpret_cast<HDC>(w), RGB(200, 0, 0));
          wchar_t cls[16] = {};
          GetClassNameW(reinterpret_cast<HWND>(l), cls, 16);
          return reinterpret_cast<LRESULT>(std::wstring(cls) == L"Static" ? GetStockObject(NULL_BRUSH)
                                                                          : GetStockObject(WHITE_BRUSH));
        }
        return DefWindowProcW(h, m, w, l);
      },
      WS_POPUP | WS_VISIBLE, r, nullptr, L"注册");
}

HWND Child(HWND parent, const wchar_t* cls, const wchar_t* text, DWORD style, RECT r, DWORD ex = 0) {
  HWND h = CreateWindowExW(ex, cls, text, WS_CHILD | WS_VISIBLE | style, r.left, r.top, r.right - r.left,
                           r.bottom - r.top, parent, nullptr, nullptr, nullptr);
  SendMessageW(h, WM_SETFONT, reinterpret_cast<WPARAM>(SongFont()), FALSE);
  return h;
}

class ControlTexts : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { ASSERT_TRUE(TestDisplay()) << "Xvfb did not start"; }
  void TearDown() override {
    if (page_) DestroyWindow(page_);
  }
  // The page as the server shows it, once it shows the window as it is now.
  cairo_surface_t* Shown() {
    EXPECT_TRUE(WaitShown(page_));
    return Grab(plat::ui::x11::XWindowOf(page_));
  }
  HWND page_ = nullptr;
};

bool IsPage(std::uint32_t p) { return Near(p, 0xFF000000u | (GetRValue(kPage) << 16) | (GetGValue(kPage) << 8) | GetBValue(kPage), 2); }

TEST_F(ControlTexts, ALabelWithoutBackgroundErasesItsOldTextBeforeTheNew) {
  page_ = Page({100, 100, 500, 260});
  HWND label = Child(page_, L"Static", L"昵称已被使用，请重新输入一个昵称", 0, {20, 20, 380, 40});
  cairo_surface_t* before = Shown();
  ASSERT_TRUE(before);
  cairo_surface_destroy(before);
  SetWindowTextW(label, L"格式错误");  // four glyphs: 48 pixels
  cairo_surface_t* after = Shown();
  ASSERT_TRUE(after);
  EXPECT_TRUE(SaveScreen("label_erases_old_text.png"));
  int left = 0;  // pixels of the old text beyond the new one
  for (int x = 20 + 60; x < 380; ++x)
    for (int y = 20; y < 40; ++y)
      if (!IsPage(PixelAt(after, x, y))) ++left;
  cairo_surface_destroy(after);
  EXPECT_EQ(left, 0);
}

TEST_F(ControlTexts, ADisabledEditLooksDisabledOnAWhitePage) {
  page_ = Page({100, 100, 500, 260});
  HWND enabled = Child(page_, L"Edit", L"13800000000", 0, {20, 20, 200, 42}, WS_EX_CLIENTEDGE);
  HWND disabled = Child(page_, L"Edit", L"13800000000", 0, {20, 60, 200, 82}, WS_EX_CLIENTEDGE);
  EnableWindow(disabled, FALSE);
  cairo_surface_t* s = Shown();
  ASSERT_TRUE(s);
  EXPECT_TRUE(SaveScreen("disabled_edit.png"));
  const std::uint32_t face = 0xFF000000u | (GetRValue(GetSysColor(COLOR_BTNFACE)) << 16) |
                             (GetGValue(GetSysColor(COLOR_BTNFACE)) << 8) | GetBValue(GetSysColor(COLOR_BTNFACE));
  EXPECT_TRUE(Near(PixelAt(s, 190, 30), 0xFFFFFFFFu)) << "the enabled one is white";
  EXPECT_TRUE(Near(PixelAt(s, 190, 70), face, 2)) << "the disabled one takes the disabled face";
  cairo_surface_destroy(s);
  (void)enabled;
}

TEST_F(ControlTexts, AMultiLineEditShowsItsCaret) {
  page_ = Page({100, 100, 500, 260});
  HWND edit = Child(page_, L"Edit", L"第一行\r\n第二行", ES_MULTILINE | ES_WANTRETURN, {20, 20, 300, 120}, WS_EX_CLIENTEDGE);
  cairo_surface_t* without = Shown();
  ASSERT_TRUE(without);
  SetFocus(edit);
  SendMessageW(edit, EM_SETSEL, 100, 100);  // the caret after the last glyph
  cairo_surface_t* with = Shown();
  ASSERT_TRUE(with);
  EXPECT_TRUE(SaveScreen("multiline_edit_caret.png"));
  // What the focus changed: one column of pixels beside the second line.
  int changed = 0, minX = 1000, maxX = -1, minY = 1000;
  for (int y = 20; y < 120; ++y)
    for (int x = 20; x < 300; ++x)
      if (!Near(PixelAt(with, x, y), PixelAt(without, x, y), 8)) {
        ++changed;
        minX = std::min(minX, x);
        maxX = std::max(maxX, x);
        minY = std::min(minY, y);
      }
  cairo_surface_destroy(with);
  cairo_surface_destroy(without);
  EXPECT_GE(changed, 10) << "a caret as high as a line";
  EXPECT_EQ(minX, maxX) << "one pixel wide";
  EXPECT_GT(minY, 20 + 14) << "on the second line";
}

}  // namespace
