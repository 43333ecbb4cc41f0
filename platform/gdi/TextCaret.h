#pragma once
// Where characters stand in text laid out as DrawTextW lays it out: what edit controls
// need to show the insertion point and the selection inside wrapped lines, and to find
// the character under the mouse.
#include <string>
#include <vector>

#include "platform/gdi/WinGdi.h"

namespace plat::gdi {

// The caret before character `index` of `text`, as DrawTextW(dc, text, -1, rect, format)
// would place the text: one pixel wide, as high as its line, in the DC's coordinates.
// False for an unknown DC.
bool TextCaretRect(HDC dc, const std::wstring& text, const RECT& rect, UINT format, int index, RECT* caret);

// What characters [from, to) of `text` cover when laid out so: a rectangle per line
// they reach, as high as the line. Empty for an unknown DC or an empty range.
std::vector<RECT> TextRangeRects(HDC dc, const std::wstring& text, const RECT& rect, UINT format, int from, int to);

// The position (0 to the text's length) between characters nearest to a point.
int TextIndexAt(HDC dc, const std::wstring& text, const RECT& rect, UINT format, POINT point);

}  // namespace plat::gdi
