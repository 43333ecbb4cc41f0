/*
 * Stateless drawing helpers, apart from one cached menu font, that work on a device context the
 * caller supplies. A paint routine such as the combo box's selects ControlFont, asks ParentColours
 * for a background brush, then draws faces and text over it. Rectangles come by value, so
 * shrinking them here leaves the caller's own untouched.
 */
#include "platform/ui/ControlLook.h"

#include "platform/ui/Window.h"

namespace plat::ui {

HFONT DefaultControlFont() { return reinterpret_cast<HFONT>(GetStockObject(DEFAULT_GUI_FONT)); }

HFONT MenuFont() {
  // Built on the first call and shared by every later caller, so none may delete it; a later
  // change of the desktop's menu font is not picked up.
  static HFONT font = [] {
    NONCLIENTMETRICSW m{};
    m.cbSize = sizeof m;
    SystemParametersInfoW(SPI_GETNONCLIENTMETRICS, sizeof m, &m, 0);
    return CreateFontIndirectW(&m.lfMenuFont);
  }();
  return font;
}

HFONT ControlFont(HWND hwnd) {
  auto f = reinterpret_cast<HFONT>(SendMessageW(hwnd, WM_GETFONT, 0, 0));
  return f ? f : DefaultControlFont();
}

void DrawButtonFace(HDC dc, RECT r, bool pressed, bool isDefault) {
  // The black frame takes the outermost pixel, and the face is drawn one pixel further in.
  if (isDefault) {
    FrameRect(dc, &r, reinterpret_cast<HBRUSH>(GetStockObject(BLACK_BRUSH)));
    InflateRect(&r, -1, -1);
  }
  if (pressed) {
    FrameRect(dc, &r, GetSysColorBrush(COLOR_BTNSHADOW));
    InflateRect(&r, -1, -1);
    FillRect(dc, &r, GetSysColorBrush(COLOR_BTNFACE));
    return;
  }
  DrawEdge(dc, &r, EDGE_RAISED, BF_RECT | BF_MIDDLE);
}

void DrawCheckMark(HDC dc, RECT box, bool radio, int state, bool enabled) {
  HBRUSH face = GetSysColorBrush(enabled ? COLOR_WINDOW : COLOR_BTNFACE);
  if (radio) {
    HGDIOBJ oldPen = SelectObject(dc, GetStockObject(BLACK_PEN));
    HGDIOBJ oldBrush = SelectObject(dc, face);
    Ellipse(dc, box.left, box.top, box.right, box.bottom);
    if (state) {
      SelectObject(dc, GetStockObject(BLACK_BRUSH));
      // An inset of 4 leaves a 5-pixel dot in a 13-pixel box.
      Ellipse(dc, box.left + 4, box.top + 4, box.right - 4, box.bottom - 4);
    }
    SelectObject(dc, oldPen);
    SelectObject(dc, oldBrush);
    return;
  }
  RECT inner = box;
  DrawEdge(dc, &inner, EDGE_SUNKEN, BF_RECT | BF_ADJUST);
  FillRect(dc, &inner, face);
  if (!state) return;
  // A tick: seven short vertical strokes.
  COLORREF c = GetSysColor(enabled ? COLOR_WINDOWTEXT : COLOR_GRAYTEXT);
  int x = inner.left + 1, y = inner.top + 3;
  const int rows[7] = {2, 3, 4, 3, 2, 1, 0};
  for (int i = 0; i < 7; ++i)
    for (int k = 0; k < 3; ++k) SetPixelV(dc, x + i, y + rows[i] + k, c);
}

void DrawControlText(HDC dc, const std::wstring& text, RECT r, UINT format, bool enabled) {
  // Transparent, or the grey pass below would paint its background over the highlight copy.
  int mode = SetBkMode(dc, TRANSPARENT);
  if (enabled) {
    DrawTextW(dc, text.c_str(), -1, &r, format);
  } else {
    COLORREF old = SetTextColor(dc, GetSysColor(COLOR_BTNHIGHLIGHT));
    RECT shifted = r;
    OffsetRect(&shifted, 1, 1);
    DrawTextW(dc, text.c_str(), -1, &shifted, format);
    SetTextColor(dc, GetSysColor(COLOR_GRAYTEXT));
    DrawTextW(dc, text.c_str(), -1, &r, format);
    SetTextColor(dc, old);
  }
  SetBkMode(dc, mode);
}

HBRUSH ParentColours(HWND control, HDC dc, UINT msg) {
  HWND parent = GetParent(control);
  // The parent may also set text colours on dc while answering; callers must handle a null brush,
  // as the combo box does.
  LRESULT r = parent ? SendMessageW(parent, msg, reinterpret_cast<WPARAM>(dc), reinterpret_cast<LPARAM>(control))
                     : DefWindowProcW(control, msg, reinterpret_cast<WPARAM>(dc), reinterpret_cast<LPARAM>(control));
  return reinterpret_cast<HBRUSH>(r);
}

}  // namespace plat::ui
