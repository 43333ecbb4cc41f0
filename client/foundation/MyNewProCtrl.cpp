/*
 * PaintBar replaces the progress control's own painting, while position, range and font stay in
 * the base control and are asked for by message. FilledWidth turns them into pixels. The fills,
 * the text and the white corners must follow in that order, since each is drawn over the one
 * before.
 */
#include "MyNewProCtrl.h"

#include <algorithm>
#include <cwchar>

#include "platform/ui/CommCtrl.h"

int CMyNewProCtrl::FilledWidth(int width, int lower, int upper, int pos) {
  const int range = upper - lower;
  if (range <= 0 || width <= 0) return 0;
  // The fraction is cut off: 200 pixels, range 0 to 300 and position 100 give 66. The clamp holds
  // a position outside the range to an empty or a full bar.
  double x = static_cast<double>(width) / range * (pos - lower);
  return std::clamp(static_cast<int>(x), 0, width);
}

LRESULT CMyNewProCtrl::WindowProc(UINT msg, WPARAM wp, LPARAM lp) {
  switch (msg) {
    case WM_PAINT: PaintBar(); return 0;
    // Erasing is skipped, which avoids flicker, because the two fills in PaintBar cover the whole
    // client area.
    case WM_ERASEBKGND: return 1;
    default: return CProgressCtrl::WindowProc(msg, wp, lp);
  }
}

void CMyNewProCtrl::PaintBar() {
  PAINTSTRUCT ps;
  HDC dc = BeginPaint(m_hWnd, &ps);
  RECT rc;
  ::GetClientRect(m_hWnd, &rc);
  const int w = rc.right - rc.left, h = rc.bottom - rc.top;
  const int pos = static_cast<int>(SendMessageW(m_hWnd, PBM_GETPOS, 0, 0));
  PBRANGE range{0, 0};
  SendMessageW(m_hWnd, PBM_GETRANGE, FALSE, reinterpret_cast<LPARAM>(&range));
  const int x = FilledWidth(w, range.iLow, range.iHigh, pos);

  HBRUSH bar = CreateSolidBrush(m_barColor), rest = CreateSolidBrush(m_restColor);
  RECT done{0, 0, x, h}, left{x, 0, w, h};
  FillRect(dc, &done, bar);
  FillRect(dc, &left, rest);
  DeleteObject(bar);
  DeleteObject(rest);

  wchar_t text[32];
  std::swprintf(text, 32, L"%d%%", pos);
  HFONT font = reinterpret_cast<HFONT>(SendMessageW(m_hWnd, WM_GETFONT, 0, 0));
  HGDIOBJ oldFont = font ? SelectObject(dc, font) : nullptr;
  SIZE ext{};
  GetTextExtentPoint32W(dc, text, static_cast<int>(std::wcslen(text)), &ext);
  SetBkMode(dc, TRANSPARENT);
  SetTextColor(dc, m_textColor);
  TextOutW(dc, (w - ext.cx) / 2, (h - ext.cy) / 2, text, static_cast<int>(std::wcslen(text)));
  if (oldFont) SelectObject(dc, oldFont);

  // White outside the half discs at both ends (radius half the height).
  const int r = h / 2;
  if (m_bRoundEnds && r > 0 && w >= 2 * r) {
    HBRUSH white = CreateSolidBrush(RGB(255, 255, 255));
    struct End {
      int l, r, discL;
    };
    // With w = 100 and h = 20, r is 10: the end strips span x 0 to 10 and 90 to 100, and their
    // discs start at 0 and 80.
    for (End e : {End{0, r, 0}, End{w - r, w, w - 2 * r}}) {
      HRGN corner = CreateRectRgn(e.l, 0, e.r, h);
      HRGN disc = CreateEllipticRgn(e.discL, 0, e.discL + 2 * r, 2 * r);
      CombineRgn(corner, corner, disc, RGN_DIFF);
      FillRgn(dc, corner, white);
      DeleteObject(corner);
      DeleteObject(disc);
    }
    DeleteObject(white);
  }
  EndPaint(m_hWnd, &ps);
}
