#pragma once
// The one place that knows how the standard controls look: their font, 3-D button
// faces, check marks and focus rectangles. Controls draw through these only.
#include "platform/ui/WinUser.h"

namespace plat::ui {

HFONT DefaultControlFont();  // "宋体" 9 pt, the stock GUI font
HFONT ControlFont(HWND hwnd);  // WM_SETFONT's font, else the default
HFONT MenuFont();  // the desktop's menu font (SPI_GETNONCLIENTMETRICS)

// A push button's face and frame; pressed buttons look sunk.
void DrawButtonFace(HDC dc, RECT r, bool pressed, bool isDefault);
// A check box (square) or radio button (round) mark of 13 x 13 pixels.
void DrawCheckMark(HDC dc, RECT box, bool radio, int state, bool enabled);
// Text in the control's colours, grey and embossed when disabled.
void DrawControlText(HDC dc, const std::wstring& text, RECT r, UINT format, bool enabled);
// Asks the parent for colours (WM_CTLCOLORxxx); returns the brush to fill with.
HBRUSH ParentColours(HWND control, HDC dc, UINT ctlColourMessage);

}  // namespace plat::ui
