#pragma once
// Where a caret stands in text laid out as DrawTextW lays it out: what edit controls
// need to show the insertion point inside wrapped lines.
#include <string>

#include "platform/gdi/WinGdi.h"

namespace plat::gdi {

// The caret before character `index` of `text`, as DrawTextW(dc, text, -1, rect, format)
// would place the text: one pixel wide, as high as its line, in the DC's coordinates.
// False for an unknown DC.
bool TextCaretRect(HDC dc, const std::wstring& text, const RECT& rect, UINT format, int index, RECT* caret);

}  // namespace plat::gdi
