// The picture button: its state images composed once over the parent's background.
#include <gtest/gtest.h>

#include "ControlTestSupport.h"
#include "GdipButton.h"
#include "AppLook.h"
#include "platform/ui/CommCtrl.h"

using namespace ctltest;

namespace {

constexpr COLORREF kPictureBackground = RGB(200, 230, 210);
constexpr COLORREF kOrange = RGB(255, 146, 36);
// Through the brightening matrix (x 1.05 + 0.05) and the grey one (0.3 R + 0.59 G + 0.11 B).
constexpr COLORREF kOrangeBright = RGB(255, 166, 50);
// Each channel holds the same weighted sum: 0.3 x 255 + 0.59 x 146 + 0.11 x 36 = 166.6, rounded to
// 167. If kOrange changes, this value has to be worked out again.
constexpr COLORREF kOrangeGrey = RGB(167, 167, 167);

class PictureButton : public ::testing::Test {
 protected:
  void SetUp() override {
    AppLook().InitLook(96, 96);
    UseClientResources();
  }
};

}  // namespace

// Walks one button through normal, hover, pressed, alternate and grey looks. The steps depend on
// each other: the pointer position and the selected image carry over from one block to the next.
// Pixel positions passed with h are relative to the button, which is 48 x 48 here.
TEST_F(PictureButton, StatesOverTheParentBackground) {
  Host host(200, 120, kPictureBackground);
  HWND h = host.Child(WC_BUTTON, L"", BS_PUSHBUTTON, {30, 30, 78, 78}, 1286);
  // Gives the pointer another window to move to, so that the first button can lose its hover look.
  HWND away = host.Child(WC_BUTTON, L"", BS_PUSHBUTTON, {120, 30, 160, 70}, 1287);
  CGdipButton button;
  ASSERT_TRUE(button.SubclassWindow(h));
  ASSERT_TRUE(button.LoadNormalImage(155, L"PNG"));
  ASSERT_TRUE(button.LoadAlternateImage(229, L"PNG"));
  host.Settle();
  host.Save("trelm_picture_normal.png");
  EXPECT_TRUE(button.IsPrepared());
  // The transparent corner shows the parent; the disc is the picture's colour.
  EXPECT_TRUE(Near(host.At(h, 1, 1), kPictureBackground, 2)) << Describe(host.At(h, 1, 1));
  EXPECT_TRUE(Near(host.At(h, 10, 24), kOrange, 2)) << Describe(host.At(h, 10, 24));
  EXPECT_TRUE(Near(host.At(h, 24, 20), RGB(255, 255, 255), 2));  // the mark

  at::MouseMove(h, {10, 24});
  host.Settle();
  host.Save("trelm_picture_hover.png");
  EXPECT_TRUE(Near(host.At(h, 10, 24), kOrangeBright, 2)) << Describe(host.At(h, 10, 24));
  EXPECT_TRUE(Near(host.At(h, 1, 1), kPictureBackground, 2));

  // The pointer is still over the button, yet the expected colour drops from the bright orange
  // back to the plain one: pressing replaces the hover look.
  at::MouseDown(h, {10, 24});
  host.Settle();
  host.Save("trelm_picture_pressed.png");
  EXPECT_TRUE(Near(host.At(h, 10, 24), kOrange, 2)) << Describe(host.At(h, 10, 24));
  at::MouseUp(h, {10, 24});
  at::MouseMove(away, {5, 5});
  host.Settle();
  // The press and release, both at (10, 24) inside the button, must give exactly one command. The
  // later move to the other button must add none.
  EXPECT_EQ(host.Commands(1286), 1);
  EXPECT_TRUE(Near(host.At(h, 10, 24), kOrange, 2));

  // The alternate picture (a 13 x 13 radio mark) is stretched over the button.
  button.SelectImage(CGdipButton::ALT_TYPE);
  host.Settle();
  host.Save("trelm_picture_alternate.png");
  // The centre of the button maps to the centre of the small picture: 24 x 13 / 48 = 6.5, which
  // lies in the middle pixel of 0 to 12.
  EXPECT_TRUE(Near(host.At(h, 24, 24), AppLook().m_themeColor, 2)) << Describe(host.At(h, 24, 24));

  // The grey look shows whatever the mouse does.
  button.SelectImage(CGdipButton::DIS_TYPE);
  at::MouseMove(h, {10, 24});
  host.Settle();
  host.Save("trelm_picture_disabled.png");
  EXPECT_TRUE(Near(host.At(h, 10, 24), kOrangeGrey, 2)) << Describe(host.At(h, 10, 24));
  // Hovering left the grey in place; a press must not bring back the orange either.
  at::MouseDown(h, {10, 24});
  host.Settle();
  EXPECT_TRUE(Near(host.At(h, 10, 24), kOrangeGrey, 2));
  at::MouseUp(h, {10, 24});
  host.Settle();
}

// Uses a button larger than its picture, so that stretching and drawing at the picture's own size
// give different pixels at the same point.
TEST_F(PictureButton, PicturesKeepTheirSizeInHoverAndGreyLooks) {
  Host host(200, 120, kPictureBackground);
  HWND h = host.Child(WC_BUTTON, L"", BS_PUSHBUTTON, {10, 10, 110, 70}, 1);  // 100 x 60, picture 48 x 48
  CGdipButton button;
  ASSERT_TRUE(button.SubclassWindow(h));
  ASSERT_TRUE(button.LoadNormalImage(155, L"PNG"));
  host.Settle();
  // Stretched, this point comes from picture position 80 x 48 / 100 = 38.4 across and 30 x 48 / 60
  // = 24 down, which is on the disc.
  EXPECT_TRUE(Near(host.At(h, 80, 30), kOrange, 2)) << "stretched " << Describe(host.At(h, 80, 30));
  button.SelectImage(CGdipButton::DIS_TYPE);
  host.Settle();
  host.Save("trelm_picture_grey_own_size.png");
  // At its own size the picture ends at x = 48, so x = 80 now shows the parent. The next check, at
  // x = 10, shows that the grey picture was drawn at all.
  EXPECT_TRUE(Near(host.At(h, 80, 30), kPictureBackground, 2)) << Describe(host.At(h, 80, 30));
  EXPECT_TRUE(Near(host.At(h, 10, 24), kOrangeGrey, 2)) << Describe(host.At(h, 10, 24));
}

TEST_F(PictureButton, BackgroundFromTheParentsMemoryDc) {
  Host host(120, 100, kPictureBackground);
  HWND h = host.Child(WC_BUTTON, L"", BS_PUSHBUTTON, {20, 20, 68, 68}, 1);
  CGdipButton button;
  ASSERT_TRUE(button.SubclassWindow(h));
  ASSERT_TRUE(button.LoadNormalImage(155, L"PNG"));
  {
    // The parent paints its background into a memory DC and hands it over.
    HDC dc = GetDC(host.hwnd());
    RECT all{0, 0, 120, 100};
    CMemDC mem(dc, &all);
    // A colour unlike the host's own background, so the corner pixel checked at the end can only
    // have come from the memory DC.
    HBRUSH b = CreateSolidBrush(RGB(90, 40, 120));
    FillRect(mem, &all, b);
    DeleteObject(b);
    // The capture has to happen inside this block, while the memory DC still exists. The button is
    // painted only later, in Settle, and must then use what it took here.
    button.CaptureParentBackground(mem);
    ReleaseDC(host.hwnd(), dc);
  }
  host.Settle();
  EXPECT_TRUE(Near(host.At(h, 1, 1), RGB(90, 40, 120), 2)) << Describe(host.At(h, 1, 1));
}

TEST_F(PictureButton, MissingPicturesAndIcons) {
  Host host(120, 100, kPictureBackground);
  HWND h = host.Child(WC_BUTTON, L"", BS_PUSHBUTTON, {20, 20, 68, 68}, 1);
  CGdipButton button;
  ASSERT_TRUE(button.SubclassWindow(h));
  // A failed load leaves the button unprepared even after it has had its chance to paint.
  EXPECT_FALSE(button.LoadNormalImage(9999, L"PNG"));
  host.Settle();
  EXPECT_FALSE(button.IsPrepared());
  EXPECT_TRUE(button.LoadNormalImage(242, L"icon", nullptr, 16));  // an icon, in any letter case
  EXPECT_TRUE(button.LoadNormalImage(242, L"ICON", nullptr, 16));
  // Asks for the repaint outright, so the checks below do not depend on whether loading a picture
  // requests one.
  InvalidateRect(h, nullptr, TRUE);
  host.Settle();
  host.Save("trelm_picture_icon.png");
  EXPECT_TRUE(button.IsPrepared());
  // The tolerance is 40 instead of the usual 2, so the icon's pixel need only be close to the
  // theme colour.
  EXPECT_TRUE(Near(host.At(h, 24, 20), AppLook().m_themeColor, 40)) << Describe(host.At(h, 24, 20));
}
