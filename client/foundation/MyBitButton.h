#pragma once
// A bitmap push button with a hover picture (the close buttons of the client's windows):
// normal, pressed, hover and disabled bitmaps, sized to the normal one.
#include "OwnerDrawButton.h"

class CMyBitButton : public COwnerDrawButton {
 public:
  CMyBitButton() = default;
  ~CMyBitButton() override;

  BOOL Create(LPCWSTR text, DWORD style, const RECT& rect, HWND parent, UINT id);
  // Bitmaps by resource id (0: none); false when the normal one is missing.
  BOOL LoadBitmaps(UINT normal, UINT selected = 0, UINT focus = 0, UINT disabled = 0);
  void SizeToContent();
  void DrawItem(LPDRAWITEMSTRUCT dis) override;

 protected:
  LRESULT WindowProc(UINT msg, WPARAM wp, LPARAM lp) override;

 private:
  void FreeBitmaps();

  HBITMAP m_bitmap = nullptr;
  HBITMAP m_bitmapSel = nullptr;
  HBITMAP m_bitmapFocus = nullptr;
  HBITMAP m_bitmapDisabled = nullptr;
  BOOL m_bHover = FALSE;
  BOOL m_bTracking = FALSE;
};
