/*
 * Paints the list's header in place of the system's drawing and makes it taller through the layout
 * message. The public fields set by the owner are read anew at each paint. OnPaint goes through
 * the columns in order, then fills the space to their right and draws the two lines last, over
 * everything else.
 */
#include "HeaderCtrlCl.h"

#include <algorithm>

#include "AppLook.h"

BEGIN_MESSAGE_MAP(CHeaderCtrlCl, CHeaderCtrl)
  ON_WM_PAINT()
  ON_MESSAGE(HDM_LAYOUT, &CHeaderCtrlCl::OnLayout)
  ON_WM_SETCURSOR()
END_MESSAGE_MAP()

CHeaderCtrlCl::CHeaderCtrlCl() { std::fill(std::begin(m_Offset), std::end(m_Offset), 3); }

// One pixel row at a time, each a gradient step darker (not below 0).
void CHeaderCtrlCl::FillRows(HDC dc, int left, int right, int top, int bottom) const {
  int r = m_R, g = m_G, b = m_B;
  // The bottom row is included. Starting at 255 with a gradient of 5, the fourth row is painted
  // with 240.
  for (int y = top; y <= bottom; ++y) {
    HBRUSH brush = CreateSolidBrush(RGB(r, g, b));
    RECT row{left, y, right, y + 1};
    FillRect(dc, &row, brush);
    DeleteObject(brush);
    r = std::max(0, r - m_Gradient);
    g = std::max(0, g - m_Gradient);
    b = std::max(0, b - m_Gradient);
  }
}

void CHeaderCtrlCl::OnPaint() {
  PAINTSTRUCT ps;
  HDC dc = ::BeginPaint(m_hWnd, &ps);
  RECT client;
  ::GetClientRect(m_hWnd, &client);
  HGDIOBJ oldFont = AppLook().TextFont() ? SelectObject(dc, AppLook().TextFont()) : nullptr;
  int count = GetItemCount();
  // Declared outside the loop because the last column's rectangle is needed afterwards to fill the
  // rest of the header.
  RECT item{};
  for (int i = 0; i < count; ++i) {
    if (!GetItemRect(i, &item)) continue;
    RECT text = item;
    text.left += 20;
    // A last column running on under the list's scroll bar ends, for its heading, where
    // the header shows it, as it does for the rows' texts.
    text.right = std::min(text.right, client.right);
    FillRows(dc, item.left + 21, item.right, item.top, item.bottom);
    SetBkMode(dc, TRANSPARENT);
    SetTextColor(dc, m_color);
    HBRUSH white = CreateSolidBrush(RGB(255, 255, 255));
    // Covers the column's last two pixels, so it has to follow the gradient fill.
    RECT sep{item.right - 2, client.top, item.right, item.bottom + 1};
    FillRect(dc, &sep, white);
    DeleteObject(white);
    // Columns inserted through the list always have their alignment character.
    wchar_t align = i < m_Format.GetLength() ? m_Format[i] : L'1';
    // m_Offset has 100 entries; columns beyond them get no offset.
    int offset = i < 100 ? m_Offset[i] : 0;
    UINT format = DT_CENTER;
    if (align == L'0') {
      text.left -= offset;
      format = DT_LEFT;
    } else if (align == L'1') {
      // Moving only the left edge shifts centred text by half the offset: 10 moves it 5 pixels to
      // the left.
      text.left -= offset;
    } else if (align == L'2') {
      text.right += offset;
      format = DT_RIGHT;
    }
    TEXTMETRICW tm{};
    GetTextMetricsW(dc, &tm);
    // Centres one text line vertically: an item 30 high with text 16 high moves it down by 7.
    OffsetRect(&text, 0, ((item.bottom - item.top) - tm.tmHeight) / 2);
    const CString heading = static_cast<size_t>(i) < m_HChar.size() ? m_HChar[static_cast<size_t>(i)] : CString();
    DrawTextW(dc, heading, heading.GetLength(), &text, format);
  }
  if (count > 0) FillRows(dc, item.right + 1, client.right, item.top, item.bottom);
  HBRUSH line = CreateSolidBrush(m_lineColor);
  RECT topLine{client.left + m_lineLeft, client.top, client.right + m_lineRight, client.top + 2};
  RECT bottomLine{client.left + m_lineLeft, client.bottom - 2, client.right + m_lineRight, client.bottom};
  FillRect(dc, &topLine, line);
  FillRect(dc, &bottomLine, line);
  DeleteObject(line);
  if (oldFont) SelectObject(dc, oldFont);
  ::EndPaint(m_hWnd, &ps);
}

LRESULT CHeaderCtrlCl::OnLayout(WPARAM, LPARAM lp) {
  // The control must work out its own layout first, since the height it fills in is what gets
  // scaled.
  LRESULT done = Default();
  auto* layout = reinterpret_cast<HDLAYOUT*>(lp);
  if (layout && layout->pwpos && layout->prc) {
    // A system height of 24 with m_Height 1.5 becomes 36, and the list's area then starts 36 below
    // the header's top, so the rows are not covered.
    int height = static_cast<int>(m_Height * static_cast<float>(layout->pwpos->cy));
    layout->pwpos->cy = height;
    layout->prc->top = layout->pwpos->y + height;
  }
  return done;
}

BOOL CHeaderCtrlCl::OnSetCursor(CWnd* wnd, UINT hit, UINT msg) {
  if (m_bLocked) return TRUE;  // no resize cursor over a locked divider
  return static_cast<BOOL>(Default());
}
