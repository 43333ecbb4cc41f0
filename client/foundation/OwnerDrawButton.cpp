#include "OwnerDrawButton.h"

#include "platform/ui/CommCtrl.h"

LRESULT COwnerDrawButton::WindowProc(UINT msg, WPARAM wp, LPARAM lp) {
  switch (msg) {
    case WM_PAINT: {
      PAINTSTRUCT ps;
      HDC dc = BeginPaint(m_hWnd, &ps);
      DRAWITEMSTRUCT dis{ODT_BUTTON, static_cast<UINT>(GetDlgCtrlID(m_hWnd)), 0, ODA_DRAWENTIRE, 0, m_hWnd, dc, {}, 0};
      GetClientRect(m_hWnd, &dis.rcItem);
      if (::SendMessageW(m_hWnd, BM_GETSTATE, 0, 0) & BST_PUSHED) dis.itemState |= ODS_SELECTED;
      if (GetFocus() == m_hWnd) dis.itemState |= ODS_FOCUS;
      if (!IsWindowEnabled(m_hWnd)) dis.itemState |= ODS_DISABLED;
      DrawItem(&dis);
      EndPaint(m_hWnd, &ps);
      return 0;
    }
    case WM_ERASEBKGND: return 1;
    case WM_LBUTTONUP:
    case WM_KEYUP: {
      const bool wasPushed = (::SendMessageW(m_hWnd, BM_GETSTATE, 0, 0) & BST_PUSHED) != 0;
      bool click = false;
      if (msg == WM_KEYUP) {
        click = wasPushed && wp == VK_SPACE;
      } else {
        RECT client;
        GetClientRect(m_hWnd, &client);
        POINT p{GET_X_LPARAM(lp), GET_Y_LPARAM(lp)};
        click = wasPushed && PtInRect(&client, p);
      }
      if (click) OnClicked();
      return DefWindowProc(msg, wp, lp);
    }
    default: return DefWindowProc(msg, wp, lp);
  }
}
