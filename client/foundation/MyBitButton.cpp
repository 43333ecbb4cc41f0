#include "MyBitButton.h"

#include "platform/ui/CommCtrl.h"

CMyBitButton::~CMyBitButton() { FreeBitmaps(); }

void CMyBitButton::FreeBitmaps() {
  for (HBITMAP* b : {&m_bitmap, &m_bitmapSel, &m_bitmapFocus, &m_bitmapDisabled}) {
    if (*b) DeleteObject(*b);
    *b = nullptr;
  }
}

BOOL CMyBitButton::Create(LPCWSTR text, DWORD style, const RECT& rect, HWND parent, UINT id) {
  return CSubclassedWnd::Create(L"BUTTON", text, style | BS_OWNERDRAW, rect, parent, id) ? TRUE : FALSE;
}

BOOL CMyBitButton::LoadBitmaps(UINT normal, UINT selected, UINT focus, UINT disabled) {
  FreeBitmaps();
  auto load = [](UINT id) { return id ? LoadBitmapW(nullptr, MAKEINTRESOURCEW(id)) : nullptr; };
  m_bitmap = load(normal);
  if (!m_bitmap) return FALSE;
  m_bitmapSel = load(selected);
  m_bitmapFocus = load(focus);
  m_bitmapDisabled = load(disabled);
  return TRUE;
}

void CMyBitButton::SizeToContent() {
  BITMAP bm{};
  if (!m_bitmap || !GetObjectW(m_bitmap, sizeof bm, &bm)) return;
  SetWindowPos(m_hWnd, nullptr, 0, 0, bm.bmWidth, bm.bmHeight, SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
}

void CMyBitButton::DrawItem(LPDRAWITEMSTRUCT dis) {
  HBITMAP chosen = m_bitmap;
  if ((dis->itemState & ODS_SELECTED) && m_bitmapSel)
    chosen = m_bitmapSel;
  else if ((dis->itemState & ODS_DISABLED) && m_bitmapDisabled)
    chosen = m_bitmapDisabled;
  else if (m_bHover && m_bitmapFocus)
    chosen = m_bitmapFocus;
  if (!chosen) return;
  HDC mem = CreateCompatibleDC(dis->hDC);
  HGDIOBJ old = SelectObject(mem, chosen);
  const RECT& r = dis->rcItem;
  BitBlt(dis->hDC, r.left, r.top, r.right - r.left, r.bottom - r.top, mem, 0, 0, SRCCOPY);
  SelectObject(mem, old);
  DeleteDC(mem);
}

LRESULT CMyBitButton::WindowProc(UINT msg, WPARAM wp, LPARAM lp) {
  switch (msg) {
    case WM_MOUSEMOVE:
      if (!m_bTracking) {
        TRACKMOUSEEVENT t{sizeof t, TME_LEAVE | TME_HOVER, m_hWnd, 1};
        m_bTracking = TrackMouseEvent(&t);
        m_bHover = m_bTracking;
      }
      return COwnerDrawButton::WindowProc(msg, wp, lp);
    case WM_MOUSEHOVER: InvalidateRect(m_hWnd, nullptr, TRUE); return 0;
    case WM_MOUSELEAVE:
      m_bHover = FALSE;
      m_bTracking = FALSE;
      InvalidateRect(m_hWnd, nullptr, FALSE);
      return 0;
    case WM_ENABLE: {
      LRESULT r = DefWindowProc(msg, wp, lp);
      InvalidateRect(m_hWnd, nullptr, FALSE);
      return r;
    }
    default: return COwnerDrawButton::WindowProc(msg, wp, lp);
  }
}
