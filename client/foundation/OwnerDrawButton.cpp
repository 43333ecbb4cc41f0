/*
 * PaintButtonItself gathers the button's live state into a draw record for DrawItem, and
 * WindowProc detects a completed click and runs OnClicked before the base class handles the
 * release.
 */
#include "OwnerDrawButton.h"

#include "platform/ui/CommCtrl.h"

void PaintButtonItself(COwnerDrawn& button) {
  HWND h = button.m_hWnd;
  PAINTSTRUCT ps;
  HDC dc = BeginPaint(h, &ps);
  DRAWITEMSTRUCT dis{ODT_BUTTON, static_cast<UINT>(::GetDlgCtrlID(h)), 0, ODA_DRAWENTIRE, 0, h, dc, {}, 0};
  ::GetClientRect(h, &dis.rcItem);
  if (::SendMessageW(h, BM_GETSTATE, 0, 0) & BST_PUSHED) dis.itemState |= ODS_SELECTED;
  if (::GetFocus() == h) dis.itemState |= ODS_FOCUS;
  if (!::IsWindowEnabled(h)) dis.itemState |= ODS_DISABLED;
  button.DrawItem(&dis);
  EndPaint(h, &ps);
}

LRESULT COwnerDrawButton::WindowProc(UINT msg, WPARAM wp, LPARAM lp) {
  switch (msg) {
    case WM_PAINT: PaintButtonItself(*this); return 0;
    case WM_ERASEBKGND: return 1;
    case WM_LBUTTONUP:
    case WM_KEYUP: {
      // The pushed state must be read before the base class sees the release, which clears it.
      const bool wasPushed = (::SendMessageW(m_hWnd, BM_GETSTATE, 0, 0) & BST_PUSHED) != 0;
      bool click = false;
      if (msg == WM_KEYUP) {
        click = wasPushed && wp == VK_SPACE;
      } else {
        RECT client;
        ::GetClientRect(m_hWnd, &client);
        // The coordinates are signed: a captured mouse released left of the button gives a
        // negative x, which PtInRect rejects.
        POINT p{GET_X_LPARAM(lp), GET_Y_LPARAM(lp)};
        click = wasPushed && PtInRect(&client, p);
      }
      if (click) OnClicked();
      return CButton::WindowProc(msg, wp, lp);
    }
    default: return CButton::WindowProc(msg, wp, lp);
  }
}
