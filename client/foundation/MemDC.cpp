/*
 * The constructor sets up a memory DC with a bitmap the size of the chosen rectangle and the
 * destructor blits it back, so the target DC must outlive the object.
 */
#include "MemDC.h"

CMemDC::CMemDC(HDC target, const RECT* rect, bool copyFirst) : m_target(target) {
  if (rect && !IsRectEmpty(rect))
    m_rect = *rect;
  else
    GetClipBox(target, &m_rect);
  const int w = m_rect.right - m_rect.left, h = m_rect.bottom - m_rect.top;
  m_hDC = CreateCompatibleDC(target);
  m_bitmap = CreateCompatibleBitmap(target, w > 0 ? w : 1, h > 0 ? h : 1);
  if (!m_hDC || !m_bitmap) {
    // Without an off-screen bitmap the drawing goes straight to the target.
    if (m_hDC) DeleteDC(m_hDC);
    if (m_bitmap) DeleteObject(m_bitmap);
    m_bitmap = nullptr;
    m_hDC = target;
    m_offScreen = false;
    return;
  }
  m_oldBitmap = SelectObject(m_hDC, m_bitmap);
  // Callers keep the target's coordinates: for a rectangle starting at (10, 20), drawing at (10,
  // 20) lands on bitmap pixel (0, 0).
  SetWindowOrgEx(m_hDC, m_rect.left, m_rect.top, nullptr);
  if (copyFirst) BitBlt(m_hDC, m_rect.left, m_rect.top, w, h, target, m_rect.left, m_rect.top, SRCCOPY);
}

CMemDC::~CMemDC() {
  if (!m_offScreen) return;
  BitBlt(m_target, m_rect.left, m_rect.top, m_rect.right - m_rect.left, m_rect.bottom - m_rect.top, m_hDC,
         m_rect.left, m_rect.top, SRCCOPY);
  // A bitmap still selected into a DC cannot be deleted.
  SelectObject(m_hDC, m_oldBitmap);
  DeleteObject(m_bitmap);
  DeleteDC(m_hDC);
}
