/*
 * Paints a white button with blue text and reports a click to another window, using the row and
 * column given at construction. The report is sent, not posted, so the receiver has handled it
 * before OnClicked returns.
 */
#include "ButtonEx.h"

#include "AppLook.h"
#include "platform/ui/CommCtrl.h"

CButtonEx::CButtonEx(int row, int column, int left, int top, int right, int bottom, HWND notify)
    : m_nRow(row), m_nColumn(column), m_rect{left, top, right, bottom}, m_hNotify(notify) {}

void CButtonEx::DrawItem(LPDRAWITEMSTRUCT dis) {
  HDC dc = dis->hDC;
  RECT r = dis->rcItem;
  HBRUSH white = CreateSolidBrush(RGB(255, 255, 255));
  FillRect(dc, &r, white);
  DeleteObject(white);
  std::wstring text = m_text;
  // Without a text from SetText the window's own caption is drawn, cut to 254 characters.
  if (text.empty()) {
    wchar_t own[256] = {};
    ::GetWindowTextW(m_hWnd, own, 255);
    text = own;
  }
  HGDIOBJ old = AppLook().TextFont() ? SelectObject(dc, AppLook().TextFont()) : nullptr;
  SetBkMode(dc, TRANSPARENT);
  SetTextColor(dc, RGB(61, 158, 253));
  DrawTextW(dc, text.c_str(), static_cast<int>(text.size()), &r, DT_CENTER);
  if (old) SelectObject(dc, old);
}

void CButtonEx::OnClicked() {
  if (m_hNotify) ::SendMessageW(m_hNotify, kRowButtonMessage, static_cast<WPARAM>(m_nRow), static_cast<LPARAM>(m_nColumn));
}

LRESULT CButtonEx::WindowProc(UINT msg, WPARAM wp, LPARAM lp) {
  // Returning TRUE ends cursor handling, so the hand isn't replaced by the class cursor.
  if (msg == WM_SETCURSOR) {
    SetCursor(LoadCursorW(nullptr, IDC_HAND));
    return TRUE;
  }
  return COwnerDrawButton::WindowProc(msg, wp, lp);
}
