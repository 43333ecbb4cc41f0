/*
 * The button paints the picture that fits its state and follows the mouse by tracking: the first
 * move requests notices, the hover notice repaints, and the leave notice clears both flags so that
 * the next move starts tracking again.
 */
#include "MyBitButton.h"

BOOL CMyBitButton::Create(LPCWSTR text, DWORD style, const RECT& rect, CWnd* parent, UINT id) {
  return CButton::Create(text, style | BS_OWNERDRAW, rect, parent, id);
}

void CMyBitButton::DrawItem(LPDRAWITEMSTRUCT dis) {
  const CBitmap* chosen = &m_bitmap;
  // Pressed wins over disabled, and disabled over hover; a state without a bitmap of its own falls
  // through to the later tests and at last to the normal picture.
  if ((dis->itemState & ODS_SELECTED) && m_bitmapSel.m_hObject)
    chosen = &m_bitmapSel;
  else if ((dis->itemState & ODS_DISABLED) && m_bitmapDisabled.m_hObject)
    chosen = &m_bitmapDisabled;
  else if (m_bHover && m_bitmapFocus.m_hObject)
    chosen = &m_bitmapFocus;
  if (!chosen->m_hObject) return;
  HDC mem = CreateCompatibleDC(dis->hDC);
  HGDIOBJ old = SelectObject(mem, static_cast<HBITMAP>(*chosen));
  const RECT& r = dis->rcItem;
  BitBlt(dis->hDC, r.left, r.top, r.right - r.left, r.bottom - r.top, mem, 0, 0, SRCCOPY);
  SelectObject(mem, old);
  DeleteDC(mem);
}

LRESULT CMyBitButton::WindowProc(UINT msg, WPARAM wp, LPARAM lp) {
  switch (msg) {
    case WM_PAINT: PaintButtonItself(*this); return 0;
    case WM_ERASEBKGND: return 1;
    case WM_MOUSEMOVE:
      if (!m_bTracking) {
        // The hover time of 1 millisecond brings the notice, and with it the repaint, almost at
        // once.
        TRACKMOUSEEVENT t{sizeof t, TME_LEAVE | TME_HOVER, m_hWnd, 1};
        m_bTracking = TrackMouseEvent(&t);
        m_bHover = m_bTracking;
      }
      return CBitmapButton::WindowProc(msg, wp, lp);
    case WM_MOUSEHOVER: ::InvalidateRect(m_hWnd, nullptr, TRUE); return 0;
    case WM_MOUSELEAVE:
      m_bHover = FALSE;
      m_bTracking = FALSE;
      ::InvalidateRect(m_hWnd, nullptr, FALSE);
      return 0;
    case WM_ENABLE: {
      LRESULT r = CBitmapButton::WindowProc(msg, wp, lp);
      ::InvalidateRect(m_hWnd, nullptr, FALSE);
      return r;
    }
    default: return CBitmapButton::WindowProc(msg, wp, lp);
  }
}
