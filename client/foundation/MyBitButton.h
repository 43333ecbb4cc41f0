#pragma once
// A bitmap push button with a hover picture (the close buttons of the client's windows):
// the focus bitmap shows while the mouse is over it.
#include "OwnerDrawButton.h"

class CMyBitButton : public CBitmapButton {
 public:
  BOOL Create(LPCWSTR text, DWORD style, const RECT& rect, CWnd* parent, UINT id);
  void DrawItem(LPDRAWITEMSTRUCT dis) override;

 protected:
  LRESULT WindowProc(UINT msg, WPARAM wp, LPARAM lp) override;

 private:
  BOOL m_bHover = FALSE;
  BOOL m_bTracking = FALSE;
};
