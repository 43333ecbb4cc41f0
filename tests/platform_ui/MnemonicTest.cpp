// Text drawn with a mnemonic: the letter after a single "&" is underlined, as menus and
// buttons show it; "&&" is a plain ampersand; DT_NOPREFIX and DT_HIDEPREFIX as named.
#include <gtest/gtest.h>

#include <vector>

#include "platform/ui/Afx.h"

namespace {

// The pixels of one line of text in black on white.
std::vector<COLORREF> DrawnColours(const wchar_t* text, UINT format) {
  CClientDC screen(nullptr);
  CDC dc;
  dc.CreateCompatibleDC(&screen);
  CBitmap bmp;
  bmp.CreateCompatibleBitmap(&screen, 60, 30);
  dc.SelectObject(&bmp);
  dc.FillSolidRect(0, 0, 60, 30, RGB(255, 255, 255));
  CFont font;
  font.CreatePointFont(120, L"宋体");
  dc.SelectObject(&font);
  dc.SetBkMode(TRANSPARENT);
  dc.SetTextColor(RGB(0, 0, 0));
  CRect box(2, 2, 58, 28);
  dc.DrawText(CString(text), &box, DT_SINGLELINE | DT_LEFT | DT_TOP | format);
  std::vector<COLORREF> pixels;
  for (int y = 0; y < 30; ++y)
    for (int x = 0; x < 60; ++x) pixels.push_back(dc.GetPixel(x, y));
  return pixels;
}

// The widest run of pixels that are ink in `marked` and paper in `plain`, on one row.
int WidestExtraRun(const std::vector<COLORREF>& marked, const std::vector<COLORREF>& plain) {
  int widest = 0;
  for (int y = 0; y < 30; ++y) {
    int run = 0;
    for (int x = 0; x < 60; ++x) {
      const size_t i = static_cast<size_t>(y * 60 + x);
      const bool extra = marked[i] != RGB(255, 255, 255) && plain[i] == RGB(255, 255, 255);
      run = extra ? run + 1 : 0;
      widest = std::max(widest, run);
    }
  }
  return widest;
}

TEST(Mnemonic, TheMarkedLetterIsUnderlined) {
  const auto plain = DrawnColours(L"AB", 0);
  const auto marked = DrawnColours(L"&AB", 0);
  EXPECT_GE(WidestExtraRun(marked, plain), 5) << "a line under the A";
  // Only under the marked letter: the B's half of the text gains nothing.
  const auto second = DrawnColours(L"A&B", 0);
  EXPECT_GE(WidestExtraRun(second, plain), 5);
  EXPECT_NE(marked, second);

  EXPECT_EQ(DrawnColours(L"&AB", DT_HIDEPREFIX), plain);
  EXPECT_EQ(DrawnColours(L"&&", 0), DrawnColours(L"&", DT_NOPREFIX));
  EXPECT_NE(DrawnColours(L"&AB", DT_NOPREFIX), plain);
  EXPECT_EQ(DrawnColours(L"AB&", 0), plain) << "a trailing mark marks nothing";
}

}  // namespace
