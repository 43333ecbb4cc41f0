// The drawn buttons in every state, rendered headless and checked on pixels.
#include <gtest/gtest.h>

#include <functional>

#include "ButtonEx.h"
#include "ButtonST.h"
#include "ControlTestSupport.h"
#include "MyBitButton.h"
#include "ShadeButtonST.h"
#include "AppLook.h"
#include "platform/ui/CommCtrl.h"

using namespace ctltest;

namespace {

constexpr COLORREF kBackground = RGB(235, 240, 250);
// The two text colours differ by 200 in red and 170 in blue, so even the default tolerance of 40
// cannot take one for the other.
constexpr COLORREF kTextIn = RGB(200, 0, 0), kTextOut = RGB(0, 0, 170), kFill = RGB(225, 225, 225);
// The hover colour is the theme colour with 15 percent white mixed in, rounded down: red (255 * 15
// + 36 * 85) / 100 = 68, green (255 * 15 + 146 * 85) / 100 = 162, blue stays 255.
constexpr COLORREF kTheme = RGB(36, 146, 255), kThemeHover = RGB(68, 162, 255);

// The rectangle is in the child's client coordinates, and its right and bottom edges are not
// counted. Reads come from the picture taken after the last Settle, so a change made since then is
// not seen.
int Count(const Host& host, HWND h, RECT r, const std::function<bool(at::Pixel)>& match) {
  int n = 0;
  for (int y = r.top; y < r.bottom; ++y)
    for (int x = r.left; x < r.right; ++x) n += match(host.At(h, x, y)) ? 1 : 0;
  return n;
}
int CountNear(const Host& host, HWND h, RECT r, COLORREF c, int tolerance = 40) {
  return Count(host, h, r, [&](at::Pixel p) { return Near(p, c, tolerance); });
}
// The leftmost column holding a pixel near the colour, or -1.
int FirstColumn(const Host& host, HWND h, RECT r, COLORREF c) {
  // Columns are the outer loop, so the first hit is the leftmost one whatever its row. Comparing
  // the result between two states tells how far the text moved sideways.
  for (int x = r.left; x < r.right; ++x)
    for (int y = r.top; y < r.bottom; ++y)
      if (Near(host.At(h, x, y), c, 40)) return x;
  return -1;
}

// The look is shared by all the tests of the process, so it is put to 96 dpi both before and after
// each one. Otherwise the test that works at 120 dpi would change the faces the later ones
// measure.
class Buttons : public ::testing::Test {
 protected:
  void SetUp() override {
    AppLook().InitLook(96, 96);
    UseClientResources();
  }
  void TearDown() override { AppLook().InitLook(96, 96); }
};

}  // namespace

// Takes one button through rest, hover, pressed, left, double-clicked and disabled. Each step
// needs its own Settle before pixels are read, or the reads would still show the step before.
TEST_F(Buttons, PushButtonStates) {
  Host host(300, 120, kBackground);
  HWND h = host.Child(WC_BUTTON, L"确定", BS_PUSHBUTTON, {20, 20, 140, 56}, 1201);
  HWND other = host.Child(WC_BUTTON, L"b", BS_PUSHBUTTON, {160, 20, 280, 56}, 1202);
  CButtonST button;
  ASSERT_TRUE(button.SubclassWindow(h));
  // The window was created as a plain push button; subclassing itself must switch the type bits to
  // owner-drawn.
  EXPECT_EQ(GetWindowLongPtrW(h, GWL_STYLE) & BS_TYPEMASK, BS_OWNERDRAW);
  button.SetFillColor(kFill);
  EXPECT_EQ(button.SetStateColor(CButtonST::BTNST_COLOR_FG_IN, kTextIn), CButtonST::BTNST_OK);
  EXPECT_EQ(button.SetStateColor(CButtonST::BTNST_COLOR_FG_OUT, kTextOut), CButtonST::BTNST_OK);
  // An index that names no colour is reported to the caller.
  EXPECT_EQ(button.SetStateColor(6, RGB(1, 2, 3)), CButtonST::BTNST_INVALIDINDEX);
  // The child spans 20 to 140 and 20 to 56 in the host, which is 120 by 36 in its own coordinates.
  const RECT all{0, 0, 120, 36};

  host.Settle();
  host.Save("trelm_buttonst_normal.png");
  // (10, 4) is on the face, above the text; (0, 0) is cut off by the rounding, so the host's
  // background shows there.
  EXPECT_TRUE(Near(host.At(h, 10, 4), kFill, 2)) << Describe(host.At(h, 10, 4));
  EXPECT_TRUE(Near(host.At(h, 0, 0), kBackground, 2)) << "rounded corner " << Describe(host.At(h, 0, 0));
  EXPECT_GT(CountNear(host, h, all, kTextOut), 8);
  EXPECT_EQ(CountNear(host, h, all, kTextIn), 0);
  // Kept as the base for the later states: hovering must leave the text in this column, pressing
  // must move it by one.
  const int restLeft = FirstColumn(host, h, all, kTextOut);

  at::MouseMove(h, {60, 18});
  host.Settle();
  host.Save("trelm_buttonst_hover.png");
  EXPECT_GT(CountNear(host, h, all, kTextIn), 8);
  // No pixel of the resting colour may remain, which shows the text was redrawn and not painted
  // over.
  EXPECT_EQ(CountNear(host, h, all, kTextOut), 0);
  EXPECT_EQ(FirstColumn(host, h, all, kTextIn), restLeft);

  at::MouseDown(h, {60, 18});
  host.Settle();
  host.Save("trelm_buttonst_pressed.png");
  EXPECT_GT(CountNear(host, h, all, kTextIn), 8);
  EXPECT_EQ(FirstColumn(host, h, all, kTextIn), restLeft + 1);  // the text moves right and down
  at::MouseUp(h, {60, 18});
  host.Settle();
  EXPECT_EQ(host.Commands(1201), 1);

  at::MouseMove(other, {10, 10});  // leaving ends the hover look
  host.Settle();
  EXPECT_GT(CountNear(host, h, all, kTextOut), 8);
  EXPECT_EQ(CountNear(host, h, all, kTextIn), 0);

  // A double click is two clicks.
  at::ClickAt(h, {30, 18});
  at::ClickAt(h, {30, 18});
  host.Settle();
  // The host's log is never cleared between steps: one click from before and two from now make 3.
  EXPECT_EQ(host.Commands(1201), 3);

  // Disabled while focused: the focus moves on; the text is embossed in system colours.
  SetFocus(h);
  EnableWindow(h, FALSE);
  host.Settle();
  host.Save("trelm_buttonst_disabled.png");
  EXPECT_NE(GetFocus(), h);
  EXPECT_EQ(CountNear(host, h, all, kTextOut), 0);
  EXPECT_GT(CountNear(host, h, all, GetSysColor(COLOR_BTNSHADOW), 10), 8);
}

TEST_F(Buttons, RaisedButtonShowsFocusAndPressedFrames) {
  Host host(200, 80, kBackground);
  HWND h = host.Child(WC_BUTTON, L"OK", BS_PUSHBUTTON, {20, 20, 140, 56}, 1203);
  CButtonST button;
  ASSERT_TRUE(button.SubclassWindow(h));
  button.m_bIsFlat = FALSE;
  button.SetFillColor(kFill);
  host.Settle();
  // The button is 36 pixels high, so row 35 is its last one, where a raised button has its dark
  // edge.
  EXPECT_TRUE(Near(host.At(h, 3, 35), GetSysColor(COLOR_3DDKSHADOW), 2)) << Describe(host.At(h, 3, 35));
  SetFocus(h);
  host.Settle();
  host.Save("trelm_buttonst_focused.png");
  // Black frame at the edge, the dotted focus rectangle 4 pixels in.
  EXPECT_TRUE(Near(host.At(h, 60, 0), RGB(0, 0, 0), 2)) << Describe(host.At(h, 60, 0));
  // One row of 108 pixels at y = 4. Dots darken only part of it, so the limit of 20 asks for a
  // pattern and not a solid line.
  EXPECT_GT(Count(host, h, {6, 4, 114, 5}, [](at::Pixel p) { return p.r < 128; }), 20);
  // Pressed: the edges give way (the face is painted again under the text).
  at::MouseDown(h, {60, 18});
  host.Settle();
  host.Save("trelm_buttonst_raised_pressed.png");
  EXPECT_TRUE(Near(host.At(h, 3, 33), kFill, 2)) << Describe(host.At(h, 3, 33));
  // The black focus frame stays while the button is held, since pressing does not take the focus
  // away.
  EXPECT_TRUE(Near(host.At(h, 60, 0), RGB(0, 0, 0), 2));
  at::MouseUp(h, {60, 18});
  host.Settle();
}

TEST_F(Buttons, CheckBoxButtonAsTheUserChoice) {
  Host host(260, 120, kBackground);
  HWND h = host.Child(WC_BUTTON, L"小明", BS_AUTOCHECKBOX, {20, 20, 200, 70}, 1219);
  HWND push = host.Child(WC_BUTTON, L"p", BS_PUSHBUTTON, {20, 80, 100, 110}, 1216);
  CButtonST choice, plain;
  ASSERT_TRUE(choice.SubclassWindow(h));
  ASSERT_TRUE(plain.SubclassWindow(push));
  plain.SetFillColor(kFill);
  // With -2 in place of a second icon, the unchecked state shows a grey copy of icon 242, as the
  // pixel checks below expect.
  EXPECT_EQ(choice.SetIconResource(242, -2), CButtonST::BTNST_OK);
  choice.UseTransparentBackground();
  choice.EnableBorder(TRUE);
  // Set on purpose although the background is transparent. The fill is 10 to 25 away from the
  // host's colour in each channel, so the check at (120, 45) with tolerance 2 would notice it.
  choice.SetFillColor(RGB(225, 225, 225));
  choice.SetFixedLayout(TRUE, 25, 40, 15);
  host.Settle();
  host.Save("trelm_buttonst_unchecked.png");
  // Starts at x = 25, the first distance given to SetFixedLayout, and ends before the text.
  const RECT iconArea{25, 10, 45, 40};
  // Unchecked: the grey copy of the icon over the parent's background (no fill).
  EXPECT_TRUE(Near(host.At(h, 120, 45), kBackground, 2)) << Describe(host.At(h, 120, 45));
  EXPECT_EQ(CountNear(host, h, iconArea, kTheme, 30), 0);
  // Equal channels mean grey. The host's background has three different values, so it can never be
  // counted here.
  EXPECT_GT(Count(host, h, iconArea, [](at::Pixel p) { return p.r == p.g && p.g == p.b && p.r < 200; }), 10);
  EXPECT_GT(Count(host, h, {60, 10, 180, 45}, [](at::Pixel p) { return Near(p, RGB(51, 51, 51), 60); }), 8);

  at::Click(h);
  host.Settle();
  host.Save("trelm_buttonst_checked.png");
  EXPECT_TRUE(choice.IsChecked());
  EXPECT_EQ(SendMessageW(h, BM_GETCHECK, 0, 0), 1);
  EXPECT_GT(CountNear(host, h, iconArea, kTheme, 30), 10);

  // Cleared first, so that the check seen next can only come from the message.
  choice.SetChecked(FALSE);
  SendMessageW(h, BM_SETCHECK, 2, 0);  // 2 checks a check box
  EXPECT_TRUE(choice.IsChecked());
  SendMessageW(push, BM_SETCHECK, 1, 0);  // a push button has no check
  EXPECT_EQ(SendMessageW(push, BM_GETCHECK, 0, 0), 0);

  EnableWindow(h, FALSE);  // a disabled check box shows no text
  host.Settle();
  host.Save("trelm_buttonst_checkbox_disabled.png");
  // Looks at the same area where the unchecked box showed its text.
  EXPECT_EQ(Count(host, h, {60, 10, 180, 45}, [](at::Pixel p) { return p.r < 150; }), 0);
}

TEST_F(Buttons, ShadedButtonInTheThemeColour) {
  Host host(300, 120, RGB(255, 255, 255));
  HWND h = host.Child(WC_BUTTON, L"确定", BS_PUSHBUTTON, {20, 20, 140, 56}, 1);
  HWND away = host.Child(WC_BUTTON, L"x", BS_PUSHBUTTON, {160, 20, 280, 56}, 2);
  CShadeButtonST button;
  ASSERT_TRUE(button.SubclassWindow(h));
  // The faces are built for the size the window has at this call, so the button must be subclassed
  // first; the next checks expect 120 by 36.
  button.BuildShade(2, 8, 15, 100, AppLook().m_themeColor);
  button.SetStateColor(CButtonST::BTNST_COLOR_FG_IN, RGB(255, 255, 255));
  button.SetStateColor(CButtonST::BTNST_COLOR_FG_OUT, RGB(255, 255, 255));
  ASSERT_EQ(button.NormalFace().Width(), 120);
  ASSERT_EQ(button.NormalFace().Height(), 36);
  const RECT all{0, 0, 120, 36};

  host.Settle();
  host.Save("trelm_shade_normal.png");
  // This point and (112, 31) lie near opposite corners. Both have the plain theme colour because a
  // colouring of 100 leaves no gradient to see; the palette test uses 0 to get one.
  EXPECT_TRUE(Near(host.At(h, 8, 5), kTheme, 1)) << Describe(host.At(h, 8, 5));
  EXPECT_TRUE(Near(host.At(h, 112, 31), kTheme, 1));
  EXPECT_TRUE(Near(host.At(h, 0, 0), RGB(255, 255, 255), 2)) << "rounded corner";
  EXPECT_GT(CountNear(host, h, all, RGB(255, 255, 255), 10), 40);  // white text (and corners)

  at::MouseMove(h, {60, 18});
  host.Settle();
  host.Save("trelm_shade_hover.png");
  EXPECT_TRUE(Near(host.At(h, 8, 5), kThemeHover, 1)) << Describe(host.At(h, 8, 5));

  at::MouseDown(h, {60, 18});
  host.Settle();
  host.Save("trelm_shade_pressed.png");
  // Pressing keeps the hover face; there is no third colour.
  EXPECT_TRUE(Near(host.At(h, 8, 5), kThemeHover, 1));
  at::MouseUp(h, {60, 18});
  at::MouseMove(away, {5, 5});
  host.Settle();
  EXPECT_TRUE(Near(host.At(h, 8, 5), kTheme, 1));

}

TEST_F(Buttons, ShadedButtonOff96Dpi) {
  // The face is 4 pixels narrower on each side.
  AppLook().InitLook(120, 120);
  EXPECT_EQ(AppLook().m_bIs96Dpi, 0);
  Host host(160, 80, RGB(255, 255, 255));
  HWND h = host.Child(WC_BUTTON, L"确定", BS_PUSHBUTTON, {20, 20, 140, 56}, 1);
  CShadeButtonST button;
  ASSERT_TRUE(button.SubclassWindow(h));
  button.BuildShade(2, 8, 15, 100, AppLook().m_themeColor);
  host.Settle();
  host.Save("trelm_shade_120dpi.png");
  // Of 120 columns the face keeps 4 to 115, so columns 2 and 117 show the white host and column 8
  // the theme colour.
  EXPECT_TRUE(Near(host.At(h, 2, 18), RGB(255, 255, 255), 2)) << Describe(host.At(h, 2, 18));
  EXPECT_TRUE(Near(host.At(h, 117, 18), RGB(255, 255, 255), 2)) << Describe(host.At(h, 117, 18));
  EXPECT_TRUE(Near(host.At(h, 8, 18), kTheme, 1)) << Describe(host.At(h, 8, 18));
}

TEST_F(Buttons, ShadePalettesAndEmptySizes) {
  Host host(100, 60, RGB(255, 255, 255));
  // The left and right edges are equal, so the window is 0 pixels wide.
  HWND h = host.Child(WC_BUTTON, L"", BS_PUSHBUTTON, {0, 0, 0, 20}, 3);
  CShadeButtonST button;
  ASSERT_TRUE(button.SubclassWindow(h));
  button.BuildShade(2, 8, 15, 100, kTheme);
  EXPECT_TRUE(button.NormalFace().IsEmpty());  // 0 pixels wide
  host.Settle();  // paints nothing, fails nothing

  // Each kind fills the whole face; with colouring 0 the palette runs from shadow to
  // highlight, so the vertical gradient is darker at the bottom.
  MoveWindow(h, 0, 0, 60, 30, TRUE);
  // The window has a size by now, and every build has to pick it up, so none of the faces may be
  // empty.
  for (UINT kind = 0; kind <= 8; ++kind) {
    button.BuildShade(kind, 8, 15, 0, kTheme);
    ASSERT_FALSE(button.NormalFace().IsEmpty()) << kind;
  }
  // The noise stays within the granularity: the bottom row near index g, the top near 255 - g.
  button.BuildShade(2, 8, 15, 0, kTheme);
  for (int x = 0; x < 60; ++x) {
    // With a granularity of 8 the bottom row lies around index 8 and the top around 247. Noise of
    // up to 8 gives at most 16 and at least 239, which both limits allow.
    EXPECT_LE(button.NormalFace().PixelAt(x, 29), 16) << x;
    EXPECT_GE(button.NormalFace().PixelAt(x, 0), 230) << x;
  }
  // A granularity of 0 takes the noise away, so a single column is enough to compare top and
  // bottom.
  button.BuildShade(2, 0, 15, 0, kTheme);
  const CCeXDib& face = button.NormalFace();
  EXPECT_LT(face.PixelAt(30, 29), face.PixelAt(30, 0));
  RGBQUAD bottom = face.PaletteEntry(face.PixelAt(30, 29)), top = face.PaletteEntry(face.PixelAt(30, 0));
  EXPECT_LT(bottom.rgbRed, top.rgbRed);
  RGBQUAD hover = button.HoverFace().PaletteEntry(0), normal = face.PaletteEntry(0);
  // Whole-number mixing of 15 parts white with 85 parts of the normal entry: a red of 100 would
  // give (3825 + 8500) / 100 = 123.
  EXPECT_EQ(hover.rgbRed, (255 * 15 + normal.rgbRed * 85) / 100);
}

TEST_F(Buttons, BitmapCloseButton) {
  Host host(120, 60, RGB(255, 255, 255));
  CMyBitButton close;
  ASSERT_TRUE(close.Create(L"关", WS_CHILD | WS_VISIBLE, {60, 1, 80, 28}, CWnd::FromHandle(host.hwnd()), 1048));
  // A picture that cannot be found makes the call fail, and the button must still accept a good
  // set afterwards.
  EXPECT_FALSE(close.LoadBitmaps(9999, 161, 163, 167));
  ASSERT_TRUE(close.LoadBitmaps(167, 161, 163, 167));
  close.SizeToContent();
  RECT r;
  GetClientRect(close.m_hWnd, &r);
  // Created 20 by 27; the width of 19 shows that the window took the size of its picture.
  EXPECT_EQ(r.right, 19);
  EXPECT_EQ(r.bottom, 27);
  HWND h = close.m_hWnd;

  host.Settle();
  host.Save("trelm_close_normal.png");
  EXPECT_TRUE(Near(host.At(h, 1, 1), RGB(255, 255, 255), 2));
  // (9, 13) is the middle of the 19 by 27 picture, where the grey mark is drawn; (1, 1) is clear
  // of it and shows the state's background.
  EXPECT_TRUE(Near(host.At(h, 9, 13), RGB(102, 102, 102), 30)) << Describe(host.At(h, 9, 13));

  at::MouseMove(h, {9, 5});
  host.Settle();
  host.Save("trelm_close_hover.png");
  EXPECT_TRUE(Near(host.At(h, 1, 1), RGB(232, 17, 35), 2)) << Describe(host.At(h, 1, 1));

  at::MouseDown(h, {9, 5});
  host.Settle();
  host.Save("trelm_close_pressed.png");
  EXPECT_TRUE(Near(host.At(h, 1, 1), RGB(176, 28, 28), 2)) << Describe(host.At(h, 1, 1));
  at::MouseUp(h, {9, 5});
  host.Settle();
  EXPECT_EQ(host.Commands(1048), 1);

  // Here the pointer goes to the host itself, outside the button, and not to another control. That
  // must end the hover look as well.
  at::MouseMove(host.hwnd(), {5, 40});
  host.Settle();
  EXPECT_TRUE(Near(host.At(h, 1, 1), RGB(255, 255, 255), 2)) << Describe(host.At(h, 1, 1));
  EnableWindow(h, FALSE);
  host.Settle();
  EXPECT_TRUE(Near(host.At(h, 1, 1), RGB(255, 255, 255), 2));
}

TEST_F(Buttons, RowButtonTellsItsRowAndColumn) {
  Host host(200, 60, RGB(240, 240, 240));
  // The leading 3 and 4 are the row and column, which have to come back in the message sent by a
  // click.
  CButtonEx row(3, 4, 10, 10, 90, 30, host.hwnd());
  ASSERT_TRUE(row.Create(L"解除绑定", WS_CHILD | WS_VISIBLE | BS_OWNERDRAW, {10, 10, 90, 30}, CWnd::FromHandle(host.hwnd()), 77));
  host.Settle();
  host.Save("trelm_row_button.png");
  EXPECT_TRUE(Near(host.At(row.m_hWnd, 1, 1), RGB(255, 255, 255), 1));
  EXPECT_GT(CountNear(host, row.m_hWnd, {0, 0, 80, 20}, RGB(61, 158, 253), 60), 8);
  at::Click(row.m_hWnd);
  host.Settle();
  int seen = 0;
  // 1524 is WM_USER + 500, the message the host logs besides WM_COMMAND; it carries the row in wp
  // and the column in lp.
  for (const auto& m : host.Messages())
    if (m.msg == 1524) {
      ++seen;
      EXPECT_EQ(m.wp, 3u);
      EXPECT_EQ(m.lp, 4);
    }
  // Without this count the loop would pass even if no message had come.
  EXPECT_EQ(seen, 1);
}
