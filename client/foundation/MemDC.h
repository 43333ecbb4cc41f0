#pragma once
// The double buffer the client's windows paint through: an off-screen DC over a
// rectangle of the target (its clip box for an empty rectangle), copied back when it goes.
#include "platform/ui/WinUser.h"

class CMemDC {
 public:
  CMemDC(HDC target, const RECT* rect = nullptr, bool copyFirst = false);
  ~CMemDC();
  CMemDC(const CMemDC&) = delete;
  CMemDC& operator=(const CMemDC&) = delete;

  operator HDC() const { return m_hDC; }
  HDC GetSafeHdc() const { return m_hDC; }
  const RECT& Rect() const { return m_rect; }

 private:
  HDC m_hDC = nullptr;
  HBITMAP m_bitmap = nullptr;
  HGDIOBJ m_oldBitmap = nullptr;
  HDC m_target;
  RECT m_rect{};
  bool m_offScreen = true;
};

// The menu's off-screen DC (the XP style draws disabled items through it): always over
// the given rectangle.
class BCMenuMemDC : public CMemDC {
 public:
  BCMenuMemDC(HDC target, const RECT& rect) : CMemDC(target, &rect, false) {}
};
