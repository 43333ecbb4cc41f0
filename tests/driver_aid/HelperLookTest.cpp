// The helper's own look, which the foundation's drawn buttons take through AppLook: its
// fonts at the screen's DPI, and the buttons narrowed by 4 pixels on each side off
// 96 DPI; and the tips window following the window it was laid over.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cwchar>

#include "DriverAidApp.h"
#include "DriverAidDlg.h"
#include "MyTipsWnd.h"
#include "platform/ui/Automation.h"
#include "platform/ui/Window.h"
#include "tests/driver_aid/DriverAidTestSupport.h"

namespace {

namespace at = plat::ui::automation;
using namespace driveraid_test;

LOGFONTW FontOf(HFONT font) {
  LOGFONTW lf{};
  GetObjectW(font, sizeof lf, &lf);
  return lf;
}

class HelperLook : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { SetUpHelperWorld(0.2); }
  void TearDown() override { theApp.InitDriverLook(96, 96); }
};

TEST_F(HelperLook, FontsFollowTheScreensDpi) {
  struct Case {
    int dpi;
    int dpi96;
    LONG yaHei, song;  // heights of 12 or 9.9 points, and 3 points less
  } cases[] = {{96, 1, -16, -12}, {120, 0, -17, -12}, {144, 0, -20, -14}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.dpi);
    theApp.InitDriverLook(c.dpi, c.dpi);
    EXPECT_EQ(theApp.m_bDpi96, c.dpi96);
    EXPECT_EQ(AppLook().m_bIs96Dpi, c.dpi96);
    EXPECT_EQ(AppLook().BoldTextFont(), theApp.m_fontYaHeiBold);
    struct Font {
      HFONT font;
      const wchar_t* face;
      LONG height;
      LONG weight;
    } fonts[] = {{theApp.m_fontYaHei, L"微软雅黑", c.yaHei, FW_NORMAL},
                 {theApp.m_fontYaHeiBold, L"微软雅黑", c.yaHei, FW_BOLD},
                 {theApp.m_fontSong, L"宋体", c.song, FW_NORMAL},
                 {theApp.m_fontSongBold, L"宋体", c.song, FW_BOLD}};
    for (const Font& f : fonts) {
      LOGFONTW lf = FontOf(f.font);
      EXPECT_STREQ(lf.lfFaceName, f.face);
      EXPECT_EQ(lf.lfHeight, f.height);
      EXPECT_EQ(lf.lfWeight, f.weight);
    }
  }
}

TEST_F(HelperLook, OffStandardDpiTheButtonsAreNarrowerAndTheSubtitleMoves) {
  struct Case {
    int dpi;
    int faceFrom;  // the first column of the face in the button
    RECT subtitle;
  } cases[] = {{96, 0, {132, 56, 391, 82}}, {120, 4, {120, 57, 321, 92}}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.dpi);
    theApp.InitDriverLook(c.dpi, c.dpi);
    HelperWindow helper;
    HWND h = helper.Hwnd();
    ASSERT_TRUE(h);
    at::SavePng(h, PngPath("driver_aid_window_" + std::to_string(c.dpi) + "dpi.png"));
    HWND button = at::FindControl(h, 1000);
    RECT b{};
    GetWindowRect(button, &b);
    MapWindowPoints(nullptr, h, reinterpret_cast<POINT*>(&b), 2);
    at::Snapshot shot(h);
    // Half-way down, away from the rounded corners: the face colour from its first column.
    const int y = (b.top + b.bottom) / 2;
    at::Pixel inside = shot.At(b.left + c.faceFrom + 1, y);
    EXPECT_LT(inside.r, 120) << "face expected at column " << c.faceFrom;
    if (c.faceFrom > 0) {
      at::Pixel outside = shot.At(b.left + c.faceFrom - 2, y);
      EXPECT_GT(outside.r, 200) << "background expected left of the face";
    }
    RECT s{};
    GetWindowRect(at::FindControl(h, 1005), &s);
    MapWindowPoints(nullptr, h, reinterpret_cast<POINT*>(&s), 2);
    EXPECT_TRUE(EqualRect(&s, &c.subtitle));
  }
}

TEST_F(HelperLook, TipsFollowTheWindowTheyLieOverAndCloseWithIt) {
  plat::ui::RegisterBuiltInClasses();
  HWND folderWindow =
      CreateWindowExW(0, L"Static", L"GIXDrivers64", WS_POPUP | WS_VISIBLE, 100, 100, 600, 400, nullptr, nullptr, nullptr, nullptr);
  ASSERT_TRUE(folderWindow);
  auto* tips = new CMyTipsWnd(folderWindow);
  ASSERT_TRUE(tips->Create(CMyTipsWnd::IDD, nullptr));
  HWND t = tips->m_hWnd;
  tips->ShowWindow(SW_SHOWNOACTIVATE);
  auto settlesAt = [&](int x, int y) {
    for (int i = 0; i < 4000; ++i) {
      MSG m;
      while (PeekMessageW(&m, nullptr, 0, 0, PM_REMOVE)) {
        TranslateMessage(&m);
        DispatchMessageW(&m);
      }
      RECT r{};
      if (!IsWindow(t)) return x < 0;
      GetWindowRect(t, &r);
      if (x >= 0 && r.left == x && r.top == y && r.right - r.left == CMyTipsWnd::kWidth &&
          r.bottom - r.top == CMyTipsWnd::kHeight)
        return true;
      usleep(5000);
    }
    return false;
  };
  // Its left edge at the middle of the window, 60 pixels below its top.
  EXPECT_TRUE(settlesAt(400, 160));
  MoveWindow(folderWindow, 300, 200, 500, 300, TRUE);
  EXPECT_TRUE(settlesAt(550, 260));
  DestroyWindow(folderWindow);
  EXPECT_TRUE(settlesAt(-1, -1));  // closed at once
  EXPECT_FALSE(IsWindow(t));
}

}  // namespace
