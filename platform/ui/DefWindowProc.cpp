// The default window procedure: frame and client areas, hit-testing and the caption
// drag, text, background, activation, the system commands and the system menu.
#include <algorithm>

#include "platform/ui/ControlLook.h"
#include "platform/ui/Menu.h"
#include "platform/ui/Presenter.h"
#include "platform/ui/Window.h"

namespace plat::ui {

// Goes from the client area outwards to the frame and returns the first match. `client` is held
// relative to the window's own corner, so the screen point is first made relative to it too.
LRESULT DefaultNcHitTest(HWND hwnd, POINT screen) {
  auto w = Lookup(hwnd);
  if (!w) return HTNOWHERE;
  RECT wr;
  GetWindowRect(hwnd, &wr);
  if (!PtInRect(&wr, screen)) return HTNOWHERE;
  POINT p{screen.x - wr.left, screen.y - wr.top};
  RECT client;
  {
    Guard g(UiLock());
    client = w->client;
  }
  if (PtInRect(&client, p)) return HTCLIENT;
  // WS_CAPTION is made of two bits, one of them WS_BORDER, so the whole mask is compared. The
  // caption is the band just above the client area: with the client at y = 25 and a caption of 22,
  // rows 3 to 24 count.
  if ((w->style & WS_CAPTION) == WS_CAPTION && p.y < client.top && p.y >= client.top - GetSystemMetrics(SM_CYCAPTION)) {
    if ((w->style & WS_SYSMENU) && p.x >= client.right - GetSystemMetrics(SM_CYCAPTION)) return HTCLOSE;
    return HTCAPTION;
  }
  // Where both bars are shown, the corner between them counts as the horizontal one, because that
  // test comes first.
  const DWORD bars = FrameScrollStyle(*w);
  if (p.y >= client.bottom && (bars & WS_HSCROLL)) return HTHSCROLL;
  if (p.x >= client.right && (bars & WS_VSCROLL)) return HTVSCROLL;
  return HTBORDER;
}

// Fetches messages for the whole thread, so other windows go on working while the mouse is
// captured. `step` sees each message before it is dispatched and decides whether it is used up,
// passed on or the last.
void RunMouseLoop(HWND hwnd, const std::function<MouseLoopStep(const MSG&)>& step) {
  SetCapture(hwnd);
  MSG m;
  bool quit = false;
  int quitCode = 0;
  for (;;) {
    if (!GetMessageW(&m, nullptr, 0, 0)) {
      quit = true;
      quitCode = static_cast<int>(m.wParam);
      break;
    }
    // A handler dispatched in the previous round may have destroyed the window or moved the
    // capture, so both are tested before `step` runs again.
    if (!IsWindow(hwnd) || GetCapture() != hwnd) break;
    const MouseLoopStep next = step(m);
    if (next == MouseLoopStep::End) break;
    if (next == MouseLoopStep::Handled) continue;
    TranslateMessage(&m);
    DispatchMessageW(&m);
  }
  // Released only if still held here, so a capture that another window took meanwhile is left
  // alone.
  if (GetCapture() == hwnd) ReleaseCapture();
  // The quit belongs to the loop outside.
  if (quit) PostQuitMessage(quitCode);
}

// Each position comes from the starting rectangle plus the whole mouse travel, so adjustments made
// along the way don't add up. A window at (100, 50) grabbed at (120, 60) goes to (130, 80) when
// the mouse reaches (150, 90).
void RunMoveLoop(HWND hwnd, POINT start) {
  RECT r;
  GetWindowRect(hwnd, &r);
  POINT origin{r.left, r.top};
  // A child is positioned in its parent's client coordinates, while GetWindowRect and the mouse
  // give screen coordinates; moveTo converts between them.
  HWND parent = (GetWindowLongPtrW(hwnd, GWL_STYLE) & WS_CHILD) ? GetParent(hwnd) : nullptr;
  auto moveTo = [&](POINT to) {
    if (parent) ScreenToClient(parent, &to);
    SetWindowPos(hwnd, nullptr, to.x, to.y, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
  };
  SendMessageW(hwnd, WM_ENTERSIZEMOVE, 0, 0);
  RunMouseLoop(hwnd, [&](const MSG& m) {
    if (m.message == WM_MOUSEMOVE || m.message == WM_LBUTTONUP) {
      RECT moving{origin.x + m.pt.x - start.x, origin.y + m.pt.y - start.y, 0, 0};
      moving.right = moving.left + (r.right - r.left);
      moving.bottom = moving.top + (r.bottom - r.top);
      // The handler may change the rectangle, to snap it for instance. Only its left and top are
      // used afterwards, so the size can't change here.
      SendMessageW(hwnd, WM_MOVING, 0, reinterpret_cast<LPARAM>(&moving));
      moveTo(POINT{moving.left, moving.top});
      return m.message == WM_LBUTTONUP ? MouseLoopStep::End : MouseLoopStep::Handled;
    }
    if (m.message == WM_KEYDOWN && m.wParam == VK_ESCAPE) {
      moveTo(origin);
      return MouseLoopStep::End;
    }
    return MouseLoopStep::Dispatch;
  });
  // Pairs with WM_ENTERSIZEMOVE, also after Escape, unless the window was destroyed during the
  // drag.
  if (IsWindow(hwnd)) SendMessageW(hwnd, WM_EXITSIZEMOVE, 0, 0);
}

}  // namespace plat::ui

using namespace plat::ui;

namespace {

// Turns a window rectangle into its client rectangle in place. Adjusting an empty rectangle gives
// the frame's thickness with left and top negative, so subtracting shrinks every side: a frame of
// {-3, -25, 3, 3} moves left by +3, top by +25, and right and bottom by -3.
void CalcClient(HWND hwnd, RECT& r) {
  DWORD style = static_cast<DWORD>(GetWindowLongPtrW(hwnd, GWL_STYLE));
  DWORD ex = static_cast<DWORD>(GetWindowLongPtrW(hwnd, GWL_EXSTYLE));
  RECT frame{0, 0, 0, 0};
  AdjustWindowRectEx(&frame, style, FALSE, ex);
  r.left -= frame.left;
  r.top -= frame.top;
  r.right -= frame.right;
  r.bottom -= frame.bottom;
  auto w = Lookup(hwnd);
  const DWORD bars = w ? FrameScrollStyle(*w) : (style & (WS_VSCROLL | WS_HSCROLL));
  if (bars & WS_VSCROLL) r.right -= GetSystemMetrics(SM_CXVSCROLL);
  if (bars & WS_HSCROLL) r.bottom -= GetSystemMetrics(SM_CYHSCROLL);
  // A window smaller than its frame gets an empty client area, not one of negative size.
  if (r.right < r.left) r.right = r.left;
  if (r.bottom < r.top) r.bottom = r.top;
}

// Draws from the outside in: `r` shrinks past the border and then the caption, so the sunken edge
// is drawn around what remains.
void PaintFrame(HWND hwnd) {
  auto w = Lookup(hwnd);
  if (!w) return;
  DWORD style = w->style, ex = w->exStyle;
  RECT r;
  GetWindowRect(hwnd, &r);
  // A window DC has its origin at the window's corner, not the screen's.
  OffsetRect(&r, -r.left, -r.top);
  HDC dc = GetWindowDC(hwnd);
  if ((style & WS_CAPTION) == WS_CAPTION || (style & WS_BORDER)) {
    HBRUSH b = CreateSolidBrush(GetSysColor(COLOR_WINDOWFRAME));
    FrameRect(dc, &r, b);
    DeleteObject(b);
    InflateRect(&r, -1, -1);
  }
  if ((style & WS_CAPTION) == WS_CAPTION) {
    RECT cap{r.left, r.top, r.right, r.top + GetSystemMetrics(SM_CYCAPTION)};
    bool active = GetForegroundWindow() == hwnd;
    HBRUSH b = CreateSolidBrush(GetSysColor(active ? COLOR_ACTIVECAPTION : COLOR_INACTIVECAPTION));
    FillRect(dc, &cap, b);
    DeleteObject(b);
    std::wstring title;
    {
      // The title is copied so that the lock isn't held while drawing.
      Guard g(UiLock());
      title = w->text;
    }
    RECT text = cap;
    text.left += 6;
    SetBkMode(dc, TRANSPARENT);
    SetTextColor(dc, GetSysColor(COLOR_CAPTIONTEXT));
    HGDIOBJ old = SelectObject(dc, DefaultControlFont());
    DrawTextW(dc, title.c_str(), -1, &text, DT_SINGLELINE | DT_VCENTER | DT_LEFT | DT_NOPREFIX);
    if (style & WS_SYSMENU) {
      // The close box is a square as wide as the caption is high: for a caption from y = 1 to 23
      // ending at x = 300, it starts at 300 - 23 + 1 = 278.
      RECT close{cap.right - cap.bottom + cap.top, cap.top, cap.right, cap.bottom};
      DrawTextW(dc, L"×", -1, &close, DT_SINGLELINE | DT_VCENTER | DT_CENTER);
    }
    SelectObject(dc, old);
    r.top = cap.bottom;
  }
  if (ex & WS_EX_CLIENTEDGE) DrawEdge(dc, &r, EDGE_SUNKEN, BF_RECT | BF_ADJUST);
  else if (ex & WS_EX_STATICEDGE) DrawEdge(dc, &r, BDR_SUNKENOUTER, BF_RECT | BF_ADJUST);
  PaintScrollBars(hwnd, dc);
  ReleaseDC(hwnd, dc);
}

}  // namespace

// Null means the class has no background, and WM_ERASEBKGND then reports nothing erased. A stored
// value of 6 gives the brush of system colour 5; values above 31 are taken as real brush handles.
HBRUSH ClassBrush(HWND hwnd) {
  auto b = reinterpret_cast<ULONG_PTR>(reinterpret_cast<HBRUSH>(GetClassLongPtrW(hwnd, GCLP_HBRBACKGROUND)));
  if (b == 0) return nullptr;
  // A system colour index plus one stands for that colour's brush.
  if (b <= 31) return GetSysColorBrush(static_cast<int>(b) - 1);
  return reinterpret_cast<HBRUSH>(b);
}

// Messages to a window that is not found return 0. UiLock is held only around access to the
// window's fields and released before other messages are sent, since their handlers run code that
// may need it.
LRESULT DefWindowProcW(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp) {
  auto w = Lookup(hwnd);
  if (!w) return 0;
  switch (msg) {
    case WM_NCCREATE: return TRUE;
    case WM_NCCALCSIZE: {
      // A nonzero wParam means lParam points to NCCALCSIZE_PARAMS, whose first rectangle is the
      // new window position; otherwise it points to a plain RECT.
      RECT* r = wp ? &reinterpret_cast<NCCALCSIZE_PARAMS*>(lp)->rgrc[0] : reinterpret_cast<RECT*>(lp);
      if (r) CalcClient(hwnd, *r);
      return 0;
    }
    case WM_NCHITTEST: return DefaultNcHitTest(hwnd, POINT{GET_X_LPARAM(lp), GET_Y_LPARAM(lp)});
    case WM_NCPAINT: PaintFrame(hwnd); return 0;
    // The caption colour shows whether the window is active, so the frame is marked for painting
    // and the owning thread woken to do it. TRUE lets the change go ahead.
    case WM_NCACTIVATE: {
      if ((w->style & WS_CAPTION) == WS_CAPTION) {
        Guard g(UiLock());
        w->ncPaint = true;
        if (auto q = QueueOf(w->threadId)) q->cv.notify_all();
      }
      return TRUE;
    }
    case WM_SETTEXT: {
      Guard g(UiLock());
      w->text = lp ? reinterpret_cast<LPCWSTR>(lp) : L"";
      if ((w->style & WS_CAPTION) == WS_CAPTION) w->ncPaint = true;
      return TRUE;
    }
    // wParam counts the terminator: "Hello" with a size of 4 copies "Hel" and returns 3. Size 0
    // must leave early, or wp - 1 would wrap round to a huge count.
    case WM_GETTEXT: {
      auto* buf = reinterpret_cast<LPWSTR>(lp);
      if (!buf || wp == 0) return 0;
      Guard g(UiLock());
      size_t n = std::min<size_t>(w->text.size(), wp - 1);
      std::wmemcpy(buf, w->text.c_str(), n);
      buf[n] = 0;
      return static_cast<LRESULT>(n);
    }
    case WM_GETTEXTLENGTH: {
      Guard g(UiLock());
      return static_cast<LRESULT>(w->text.size());
    }
    case WM_ERASEBKGND: {
      HBRUSH b = ClassBrush(hwnd);
      if (!b) return 0;
      RECT r;
      GetClientRect(hwnd, &r);
      FillRect(reinterpret_cast<HDC>(wp), &r, b);
      return 1;
    }
    // The empty paint marks the window as valid; without it WM_PAINT would keep coming back.
    case WM_PAINT: {
      PAINTSTRUCT ps;
      BeginPaint(hwnd, &ps);
      EndPaint(hwnd, &ps);
      return 0;
    }
    case WM_PRINTCLIENT: case WM_PRINT: return 0;
    case WM_CLOSE: DestroyWindow(hwnd); return 0;
    case WM_SYSCOMMAND:
      // The low four bits can carry a hit-test code, as in SC_MOVE | HTCAPTION sent from
      // WM_NCLBUTTONDOWN below, and are masked off before comparing.
      switch (wp & 0xFFF0) {
        case SC_CLOSE: SendMessageW(hwnd, WM_CLOSE, 0, 0); return 0;
        case SC_MINIMIZE: ShowWindow(hwnd, SW_MINIMIZE); return 0;
        case SC_MAXIMIZE: ShowWindow(hwnd, SW_MAXIMIZE); return 0;
        case SC_RESTORE: ShowWindow(hwnd, SW_RESTORE); return 0;
        case SC_MOVE: RunMoveLoop(hwnd, POINT{GET_X_LPARAM(lp), GET_Y_LPARAM(lp)}); return 0;
        case SC_KEYMENU: {
          // Alt+Space: the menu opens at the window's top left, below a caption.
          if (lp != L' ') return 0;
          RECT r;
          GetWindowRect(hwnd, &r);
          bool caption = (w->style & WS_CAPTION) == WS_CAPTION;
          OpenSystemMenu(hwnd, POINT{r.left, r.top + (caption ? GetSystemMetrics(SM_CYCAPTION) : 0)});
          return 0;
        }
        default: return 0;
      }
    // Goes to the top-level window, so Alt+Space also works while a child has the focus.
    case WM_SYSCHAR:
      if (wp == L' ') SendMessageW(RootOf(hwnd), WM_SYSCOMMAND, SC_KEYMENU, L' ');
      return 0;
    case WM_NCRBUTTONUP: SendMessageW(hwnd, WM_CONTEXTMENU, reinterpret_cast<WPARAM>(hwnd), lp); return 0;
    case WM_CONTEXTMENU:
      // Passed up from parent to parent with wParam unchanged, so whoever handles it still knows
      // which window was clicked.
      if ((w->style & WS_CHILD) && w->parent) return SendMessageW(w->parent, msg, wp, lp);
      if (SendMessageW(hwnd, WM_NCHITTEST, 0, lp) == HTCAPTION) OpenSystemMenu(hwnd, POINT{GET_X_LPARAM(lp), GET_Y_LPARAM(lp)});
      return 0;
    // Caption and close box presses become system commands, so a window that handles WM_SYSCOMMAND
    // itself can step in before the move or close.
    case WM_NCLBUTTONDOWN:
      if (wp == HTCAPTION) SendMessageW(hwnd, WM_SYSCOMMAND, SC_MOVE | HTCAPTION, lp);
      else if (wp == HTCLOSE) SendMessageW(hwnd, WM_SYSCOMMAND, SC_CLOSE, lp);
      else if (wp == HTVSCROLL || wp == HTHSCROLL) TrackScrollBar(hwnd, static_cast<UINT>(wp), POINT{GET_X_LPARAM(lp), GET_Y_LPARAM(lp)});
      return 0;
    case WM_MOUSEACTIVATE:
      if ((w->style & WS_CHILD) && w->parent) {
        // A parent that gives a nonzero answer decides for the child.
        LRESULT r = SendMessageW(w->parent, WM_MOUSEACTIVATE, wp, lp);
        if (r) return r;
      }
      return MA_ACTIVATE;
    case WM_SETCURSOR:
      if ((w->style & WS_CHILD) && w->parent && SendMessageW(w->parent, WM_SETCURSOR, wp, lp)) return TRUE;
      if (LOWORD(lp) == HTCLIENT) {
        HCURSOR c = reinterpret_cast<HCURSOR>(GetClassLongPtrW(hwnd, GCLP_HCURSOR));
        SetCursor(c ? c : LoadCursorW(nullptr, IDC_ARROW));
        return TRUE;
      }
      SetCursor(LoadCursorW(nullptr, IDC_ARROW));
      return FALSE;
    case WM_ACTIVATE:
      // The high word is set for a minimized window, which gets no focus. A focus already inside
      // the window stays where it is.
      if (LOWORD(wp) != WA_INACTIVE && !HIWORD(wp)) {
        HWND focus = GetFocus();
        if (!focus || !IsAncestorOrSelf(hwnd, focus)) SetFocus(hwnd);
      }
      return 0;
    // WM_MOVE and WM_SIZE come from here, so a procedure that handles this message without passing
    // it on doesn't get them from it. WM_MOVE carries the client's corner: a window at (100, 50)
    // with its client at (3, 25) reports (103, 75).
    case WM_WINDOWPOSCHANGED: {
      auto* pos = reinterpret_cast<WINDOWPOS*>(lp);
      RECT c;
      GetClientRect(hwnd, &c);
      RECT wr;
      {
        Guard g(UiLock());
        wr = w->rect;
      }
      if (!(pos->flags & SWP_NOMOVE)) SendMessageW(hwnd, WM_MOVE, 0, MAKELPARAM(wr.left + w->client.left, wr.top + w->client.top));
      if (!(pos->flags & SWP_NOSIZE)) SendMessageW(hwnd, WM_SIZE, IsIconic(hwnd) ? SIZE_MINIMIZED : SIZE_RESTORED, MAKELPARAM(c.right, c.bottom));
      return 0;
    }
    case WM_CTLCOLORMSGBOX: case WM_CTLCOLOREDIT: case WM_CTLCOLORLISTBOX: case WM_CTLCOLORBTN:
    case WM_CTLCOLORDLG: case WM_CTLCOLORSCROLLBAR: case WM_CTLCOLORSTATIC: {
      HDC dc = reinterpret_cast<HDC>(wp);
      // Edits and lists get the window colour, the others the button face. Text colours are set on
      // the DC and the returned brush fills the background.
      bool windowLike = msg == WM_CTLCOLOREDIT || msg == WM_CTLCOLORLISTBOX;
      SetTextColor(dc, GetSysColor(COLOR_WINDOWTEXT));
      SetBkColor(dc, GetSysColor(windowLike ? COLOR_WINDOW : COLOR_BTNFACE));
      return reinterpret_cast<LRESULT>(GetSysColorBrush(windowLike ? COLOR_WINDOW : COLOR_BTNFACE));
    }
    case WM_SETFONT: {
      {
        Guard g(UiLock());
        // Only the handle is stored; whoever made the font still has to keep it alive and delete
        // it.
        w->font = reinterpret_cast<HFONT>(wp);
      }
      if (LOWORD(lp)) InvalidateRect(hwnd, nullptr, TRUE);
      return 0;
    }
    case WM_GETFONT: {
      Guard g(UiLock());
      return reinterpret_cast<LRESULT>(w->font);
    }
    case WM_SETICON: {
      HICON before;
      bool topLevel;
      {
        Guard g(UiLock());
        // Any kind other than ICON_BIG uses the small slot. The previous icon is returned so the
        // caller can dispose of it.
        HICON& slot = wp == ICON_BIG ? w->iconBig : w->iconSmall;
        before = std::exchange(slot, reinterpret_cast<HICON>(lp));
        topLevel = !(w->style & WS_CHILD);
      }
      // A desktop shows the window by its icon (its task-bar entry, the switcher).
      if (topLevel) NotifyPresenter(hwnd);
      return reinterpret_cast<LRESULT>(before);
    }
    case WM_GETICON: {
      Guard g(UiLock());
      return reinterpret_cast<LRESULT>(wp == ICON_BIG ? w->iconBig : w->iconSmall);
    }
    case WM_CANCELMODE:
      // Losing the capture also ends a RunMouseLoop on this window, at its next message.
      if (GetCapture() == hwnd) ReleaseCapture();
      return 0;
    case WM_MOUSEWHEEL:
      if ((w->style & WS_CHILD) && w->parent) return SendMessageW(w->parent, msg, wp, lp);
      return 0;
    default: return 0;
  }
}
