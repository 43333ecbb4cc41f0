// Geometry and visibility: rectangles, SetWindowPos and ShowWindow with their
// messages, coordinate mapping, hit-testing windows by point, system metrics.
#include <algorithm>

#include "platform/ui/Presenter.h"
#include "platform/ui/Desktop.h"
#include "platform/ui/Window.h"
#include "platform/ui/xproc/CrossProcess.h"

namespace plat::ui {
// Declared by hand because Window.h does not have it. The parameter types must match the
// definition, or the call no longer links. SetWindowPos calls it with UiLock held.
void ChangeZOrder(HWND hwnd, HWND after);  // WindowTable.cpp
}

using namespace plat::ui;

namespace {

// The screen position of the top-level window that hwnd lies in, to turn coordinates inside that
// window into screen ones. Gives 0,0 when the root cannot be looked up.
POINT RootOrigin(HWND hwnd) {
  auto root = Lookup(RootOf(hwnd));
  return root ? POINT{root->rect.left, root->rect.top} : POINT{0, 0};
}

// Repaints what a child uncovers. `r` is in the parent's client coordinates, which is how a
// child's rect is stored, so callers pass that rect unchanged. Top-level windows have no parent
// area and are skipped.
void InvalidateParentArea(const WindowPtr& w, const RECT& r) {
  if (!(w->style & WS_CHILD)) return;
  if (Lookup(w->parent)) InvalidateRect(w->parent, &r, TRUE);
}

// A window that leaves the screen (hidden, or minimised to the task bar or the tray) takes the
// pointer's tracking with it: the control the pointer was over hears that the mouse left, as
// when the pointer moves off it, and does not come back with its hover face.
void EndMouseTrackingIn(HWND hwnd, const WindowPtr& w) {
  auto q = QueueOf(w->threadId);
  if (!q) return;
  HWND leave = nullptr;
  {
    Guard g(UiLock());
    // Tracking on a window outside the one that goes away is left as it is.
    if (!q->tracking || !IsAncestorOrSelf(hwnd, q->tracking)) return;
    // The window to tell is noted before the fields are cleared, and the message goes out after
    // the lock is released.
    if (q->trackFlags & TME_LEAVE) leave = q->tracking;
    q->tracking = nullptr;
    q->trackFlags = 0;
  }
  // Posted, not sent: the control may belong to another thread, and its procedure should not run
  // in the middle of ShowWindow.
  if (leave) PostMessageW(leave, WM_MOUSELEAVE, 0, 0);
}

}  // namespace

BOOL GetWindowRect(HWND hwnd, LPRECT r) {
  auto w = Lookup(hwnd);
  // A handle missing from our own table may still be a window of another program on the display,
  // which is asked for its rectangle instead.
  if (!w && r && IsDesktopWindow(hwnd)) return desktop::Rect(hwnd, r);
  if (!w || !r) return FALSE;
  Guard g(UiLock());
  // A child's rectangle is first found inside its top-level window and then moved by that window's
  // screen origin: a child at 10,20 in a root at 100,50 starts at 110,70. A top-level window's
  // rect is in screen coordinates already. The lock is recursive, so the lookups made under it do
  // not block.
  RECT inRoot = WindowRectInRoot(hwnd);
  POINT o = RootOrigin(hwnd);
  if (!(w->style & WS_CHILD)) *r = w->rect;
  else *r = {inRoot.left + o.x, inRoot.top + o.y, inRoot.right + o.x, inRoot.bottom + o.y};
  return TRUE;
}

// `client` is stored relative to the window's corner and is moved to the origin here:
// {1,24,199,149} becomes {0,0,198,125}. Where the frame is larger than the window the size would
// be negative, so it is held at 0.
BOOL GetClientRect(HWND hwnd, LPRECT r) {
  auto w = Lookup(hwnd);
  if (!w || !r) return FALSE;
  Guard g(UiLock());
  *r = {0, 0, std::max<LONG>(0, w->client.right - w->client.left), std::max<LONG>(0, w->client.bottom - w->client.top)};
  return TRUE;
}

BOOL ClientToScreen(HWND hwnd, LPPOINT pt) {
  auto w = Lookup(hwnd);
  if (!w || !pt) return FALSE;
  RECT wr;
  GetWindowRect(hwnd, &wr);
  Guard g(UiLock());
  // Two steps: the window's corner on the screen, then the client area's place inside the window.
  // For a window at 100,50 with its client area at 1,24, the point 5,5 becomes 106,79.
  // ScreenToClient takes the same sums off again.
  pt->x += wr.left + w->client.left;
  pt->y += wr.top + w->client.top;
  return TRUE;
}

BOOL ScreenToClient(HWND hwnd, LPPOINT pt) {
  auto w = Lookup(hwnd);
  if (!w || !pt) return FALSE;
  RECT wr;
  GetWindowRect(hwnd, &wr);
  Guard g(UiLock());
  pt->x -= wr.left + w->client.left;
  pt->y -= wr.top + w->client.top;
  return TRUE;
}

int MapWindowPoints(HWND from, HWND to, LPPOINT pts, UINT count) {
  // a and b become the screen positions of the two client origins, and stay 0,0 for the screen
  // itself. With a at 101,74 and b at 60,50 each point moves by 41,24, so 5,5 becomes 46,29.
  POINT a{0, 0}, b{0, 0};
  if (from) ClientToScreen(from, &a);
  if (to) ClientToScreen(to, &b);
  for (UINT i = 0; i < count; ++i) {
    pts[i].x += a.x - b.x;
    pts[i].y += a.y - b.y;
  }
  return MAKELONG(a.x - b.x, a.y - b.y);
}

BOOL AdjustWindowRectEx(LPRECT r, DWORD style, BOOL, DWORD exStyle) {
  if (!r) return FALSE;
  int b = 0;
  if (exStyle & WS_EX_CLIENTEDGE) b += 2;
  // WS_CAPTION is made of two bits, one of them WS_BORDER, so the full mask has to be compared: a
  // plain & would take a bare border for a caption. With WS_CAPTION and WS_THICKFRAME b is 4 and
  // the caption 23, and {0,0,200,100} grows to {-4,-27,204,104}.
  if ((style & WS_CAPTION) == WS_CAPTION || (style & WS_BORDER)) b += 1;
  if (style & WS_THICKFRAME) b += 3;
  int caption = (style & WS_CAPTION) == WS_CAPTION ? GetSystemMetrics(SM_CYCAPTION) : 0;
  r->left -= b;
  r->right += b;
  r->top -= b + caption;
  r->bottom += b;
  return TRUE;
}

namespace {
// The deepest visible, enabled window under a screen point; top-level windows
// first by z-order, children by theirs, honouring window regions.
HWND Deepest(HWND h, POINT screen) {
  auto w = Lookup(h);
  if (!w || !(w->style & WS_VISIBLE)) return nullptr;
  RECT wr;
  GetWindowRect(h, &wr);
  // A miss here ends the search of the whole subtree, so the part of a child that sticks out of
  // its parent is not hit.
  if (!PtInRect(&wr, screen)) return nullptr;
  {
    Guard g(UiLock());
    if (w->shape && !cairo_region_contains_point(w->shape, screen.x - wr.left, screen.y - wr.top)) return nullptr;
    if (w->layeredImage && (w->layeredFlags & ULW_ALPHA)) {
      // Fully transparent pixels of a per-pixel-alpha window let the mouse through.
      cairo_surface_flush(w->layeredImage);
      int x = screen.x - wr.left, y = screen.y - wr.top;
      // The picture may be smaller than the window; a point beyond it skips the pixel test and
      // counts as a hit. x and y cannot be negative, since the point passed PtInRect.
      if (x < cairo_image_surface_get_width(w->layeredImage) && y < cairo_image_surface_get_height(w->layeredImage)) {
        // The stride is in bytes, so it is applied to the byte pointer before the cast to 32-bit
        // pixels. Alpha is the top byte of a pixel.
        auto* row = reinterpret_cast<std::uint32_t*>(cairo_image_surface_get_data(w->layeredImage) +
                                                     y * cairo_image_surface_get_stride(w->layeredImage));
        if ((row[x] >> 24) == 0) return nullptr;
      }
    }
  }
  std::vector<HWND> kids;
  {
    Guard g(UiLock());
    // Walks a copy of the list, so the lock is not held during the recursion and a change to the
    // children cannot upset the loop.
    kids = w->children;
  }
  for (HWND k : kids) {
    auto kw = Lookup(k);
    if (!kw || !(kw->style & WS_VISIBLE)) continue;
    if (HWND d = Deepest(k, screen)) {
      // The first child hit in z-order decides; siblings below it are not tried. The same test is
      // made at each level on the way up, so under nested disabled windows the mouse goes to the
      // nearest enabled ancestor, or to the top-level window itself even if that is disabled.
      if (IsWindowEnabled(d)) return d;
      return h;  // a disabled control: its parent gets the mouse
    }
  }
  return h;
}
}  // namespace

HWND WindowFromPoint(POINT pt) {
  // A window that is hidden, shaped away or transparent at the point yields null, and the search
  // goes on with the next one below it.
  for (HWND t : TopLevelWindows())
    if (HWND d = Deepest(t, pt)) return d;
  return nullptr;
}

HWND ChildWindowFromPoint(HWND parent, POINT pt) {
  auto p = Lookup(parent);
  if (!p) return nullptr;
  POINT screen = pt;
  ClientToScreen(parent, &screen);
  std::vector<HWND> kids;
  {
    Guard g(UiLock());
    kids = p->children;
  }
  for (HWND k : kids) {
    RECT kr;
    GetWindowRect(k, &kr);
    if (PtInRect(&kr, screen)) return k;
  }
  RECT c;
  GetClientRect(parent, &c);
  // No child was hit. The point is still in client coordinates here, so it is tested against the
  // client rectangle, and a point on the frame gives null.
  return PtInRect(&c, pt) ? parent : nullptr;
}

BOOL SetWindowPos(HWND hwnd, HWND after, int x, int y, int cx, int cy, UINT flags) {
  auto w = Lookup(hwnd);
  if (!w) return FALSE;
  WINDOWPOS pos{hwnd, after, x, y, cx, cy, flags};
  if (!(flags & SWP_NOSENDCHANGING)) SendMessageW(hwnd, WM_WINDOWPOSCHANGING, 0, reinterpret_cast<LPARAM>(&pos));
  // The handler may have destroyed the window. `w` keeps the memory alive but says nothing about
  // that, hence the second lookup.
  if (!Lookup(hwnd)) return FALSE;
  // From here on the handler's flags and numbers count, not the caller's.
  flags = pos.flags;
  RECT old, now;
  bool visible, child;
  {
    Guard g(UiLock());
    child = (w->style & WS_CHILD) != 0;
    old = w->rect;
    now = old;
    if (!(flags & SWP_NOMOVE)) OffsetRect(&now, pos.x - old.left, pos.y - old.top);
    if (!(flags & SWP_NOSIZE)) {
      now.right = now.left + std::max(pos.cx, 0);
      now.bottom = now.top + std::max(pos.cy, 0);
    }
    w->rect = now;
    if (!(flags & SWP_NOZORDER)) ChangeZOrder(hwnd, pos.hwndInsertAfter);
    // Visibility as it was before SWP_SHOWWINDOW is acted on: ShowWindow repaints a window it
    // reveals, so the invalidation below is for windows that were visible already.
    visible = (w->style & WS_VISIBLE) != 0;
  }
  bool moved = old.left != now.left || old.top != now.top;
  bool sized = (old.right - old.left) != (now.right - now.left) || (old.bottom - old.top) != (now.bottom - now.top);
  bool clientResized = false;
  // SWP_FRAMECHANGED asks for the client area again even at an unchanged size, as after a style
  // change that alters the frame. The message is sent without the lock, and the answer is stored
  // under it.
  if (sized || (flags & SWP_FRAMECHANGED)) {
    NCCALCSIZE_PARAMS nc{};
    nc.rgrc[0] = now;
    nc.rgrc[1] = old;
    nc.lppos = &pos;
    SendMessageW(hwnd, WM_NCCALCSIZE, TRUE, reinterpret_cast<LPARAM>(&nc));
    Guard g(UiLock());
    const RECT before = w->client;
    w->client = {nc.rgrc[0].left - now.left, nc.rgrc[0].top - now.top, nc.rgrc[0].right - now.left,
                 nc.rgrc[0].bottom - now.top};
    clientResized = before.right - before.left != w->client.right - w->client.left ||
                    before.bottom - before.top != w->client.bottom - w->client.top;
  }
  if (flags & SWP_SHOWWINDOW) ShowWindow(hwnd, (flags & SWP_NOACTIVATE) ? SW_SHOWNA : SW_SHOW);
  if (flags & SWP_HIDEWINDOW) ShowWindow(hwnd, SW_HIDE);
  if (visible && !(flags & SWP_NOREDRAW) && (moved || sized || (flags & SWP_FRAMECHANGED) || !(flags & SWP_NOZORDER))) {
    // A child draws into its top-level window's picture, so the place it left has to be painted by
    // the parent. A top-level window that merely moves keeps its picture and needs no repaint.
    if (child && (moved || sized)) InvalidateParentArea(w, old);
    if (child || sized || (flags & SWP_FRAMECHANGED)) InvalidateAll(hwnd, true, true);
  }
  // Reports the rectangle that was really set, not the one asked for: with SWP_NOMOVE or
  // SWP_NOSIZE the caller's numbers were ignored.
  pos.x = now.left;
  pos.y = now.top;
  pos.cx = now.right - now.left;
  pos.cy = now.bottom - now.top;
  // A new frame that changes the client area's size is a size change to the window
  // (a scroll bar that comes or goes, for one).
  if (clientResized) pos.flags &= ~SWP_NOSIZE;
  if (moved || sized || (flags & SWP_FRAMECHANGED))
    SendMessageW(hwnd, WM_WINDOWPOSCHANGED, 0, reinterpret_cast<LPARAM>(&pos));
  // Activation goes along with a z-order change, so a plain move or resize with SWP_NOZORDER does
  // not activate the window.
  if (!(flags & SWP_NOACTIVATE) && !child && !(flags & SWP_HIDEWINDOW) && IsWindowVisible(hwnd) &&
      !(flags & SWP_NOZORDER))
    SetActive(hwnd, false);
  if (!child) NotifyPresenter(hwnd);
  return TRUE;
}

BOOL MoveWindow(HWND hwnd, int x, int y, int w, int h, BOOL repaint) {
  // The null insert-after handle has no effect because SWP_NOZORDER is set.
  return SetWindowPos(hwnd, nullptr, x, y, w, h, SWP_NOZORDER | SWP_NOACTIVATE | (repaint ? 0u : static_cast<UINT>(SWP_NOREDRAW)));
}

// Returns whether the window was visible before, not whether the call worked: showing a hidden
// window gives FALSE. Hiding one that is hidden already sends no messages.
BOOL ShowWindow(HWND hwnd, int cmd) {
  if (xproc::IsRemote(hwnd)) return xproc::Show(hwnd, cmd);
  auto w = Lookup(hwnd);
  if (!w) return FALSE;
  bool wasVisible = (w->style & WS_VISIBLE) != 0;
  bool child = (w->style & WS_CHILD) != 0;
  if (cmd == SW_HIDE) {
    if (!wasVisible) return FALSE;
    SendMessageW(hwnd, WM_SHOWWINDOW, FALSE, 0);
    RECT r;
    {
      Guard g(UiLock());
      w->style &= ~WS_VISIBLE;
      r = w->rect;
    }
    InvalidateParentArea(w, r);
    EndMouseTrackingIn(hwnd, w);
    // An active window that hides passes activation to its owner if that is visible, otherwise to
    // no window.
    if (!child && (GetForegroundWindow() == hwnd || GetActiveWindow() == hwnd)) {
      HWND next = Lookup(w->owner) && IsWindowVisible(w->owner) ? w->owner : nullptr;
      SetActive(next, false);
    }
    // Focus must not stay inside a hidden window. It is moved only when the window belongs to the
    // calling thread, since SetFocus works on the caller's own queue.
    if (auto q = QueueOf(w->threadId); q && IsAncestorOrSelf(hwnd, q->focus) && w->threadId == GetCurrentThreadId())
      SetFocus(child ? GetParent(hwnd) : nullptr);
    if (!child) NotifyPresenter(hwnd);
    return TRUE;
  }
  if (!wasVisible) SendMessageW(hwnd, WM_SHOWWINDOW, TRUE, 0);
  if (!Lookup(hwnd)) return FALSE;
  // -1 means that no WM_SIZE is due. It cannot be 0, because SIZE_RESTORED is 0. A repeated
  // minimise, or a restore of a window in its normal state, leaves it at -1.
  int sizeKind = -1;
  {
    Guard g(UiLock());
    w->style |= WS_VISIBLE;
    if (cmd == SW_MINIMIZE || cmd == SW_SHOWMINIMIZED || cmd == SW_SHOWMINNOACTIVE) {
      if (!(w->style & WS_MINIMIZE)) sizeKind = SIZE_MINIMIZED;
      w->style |= WS_MINIMIZE;
    } else if (cmd == SW_RESTORE || cmd == SW_SHOWNORMAL) {
      if (w->style & (WS_MINIMIZE | WS_MAXIMIZE)) sizeKind = SIZE_RESTORED;
      w->style &= ~(WS_MINIMIZE | WS_MAXIMIZE);
    } else if (cmd == SW_MAXIMIZE) {
      w->style |= WS_MAXIMIZE;
    }
  }
  if (sizeKind == SIZE_MINIMIZED) EndMouseTrackingIn(hwnd, w);
  if (sizeKind >= 0) {
    RECT c;
    GetClientRect(hwnd, &c);
    SendMessageW(hwnd, WM_SIZE, static_cast<WPARAM>(sizeKind), MAKELPARAM(c.right, c.bottom));
  }
  // Nothing is painted while a window is minimised (it may even have been resized
  // meanwhile): a window coming back is painted whole.
  if (!wasVisible || sizeKind == SIZE_RESTORED) InvalidateAll(hwnd, true, true);
  bool activate = !child && cmd != SW_SHOWNA && cmd != SW_SHOWNOACTIVATE && cmd != SW_SHOWMINNOACTIVE &&
                  cmd != SW_MINIMIZE && !(w->exStyle & WS_EX_NOACTIVATE);
  if (activate) SetActive(hwnd, false);
  if ((cmd == SW_MINIMIZE || cmd == SW_SHOWMINIMIZED) && GetForegroundWindow() == hwnd) SetActive(nullptr, false);
  if (!child) NotifyPresenter(hwnd);
  return wasVisible;
}

int GetSystemMetrics(int index) {
  switch (index) {
    case SM_CXSCREEN: case SM_CXFULLSCREEN: {
      RECT s = ScreenRect();
      return s.right - s.left;
    }
    case SM_CYSCREEN: case SM_CYFULLSCREEN: {
      RECT s = ScreenRect();
      return s.bottom - s.top;
    }
    case SM_CXVSCROLL: case SM_CYHSCROLL: return 17;
    case SM_CYCAPTION: return 23;
    case SM_CXBORDER: case SM_CYBORDER: return 1;
    case SM_CXDLGFRAME: case SM_CYDLGFRAME: return 3;
    case SM_CXICON: case SM_CYICON: case SM_CXCURSOR: case SM_CYCURSOR: return 32;
    case SM_CYMENU: return 20;
    case SM_CXDOUBLECLK: case SM_CYDOUBLECLK: return 4;
    case SM_CXEDGE: case SM_CYEDGE: return 2;
    case SM_CXSMICON: case SM_CYSMICON: return 16;
    case SM_CXMENUCHECK: case SM_CYMENUCHECK: return 15;
    default: return 0;
  }
}

BOOL SystemParametersInfoW(UINT action, UINT, PVOID out, UINT) {
  if (!out) return FALSE;
  if (action == SPI_GETWORKAREA) {
    *static_cast<RECT*>(out) = WorkArea();
    return TRUE;
  }
  if (action == SPI_GETNONCLIENTMETRICS) {
    auto* m = static_cast<NONCLIENTMETRICSW*>(out);
    LOGFONTW lf{};
    // A negative height asks for a character height of 12 pixels; a positive one would mean the
    // whole line cell.
    lf.lfHeight = -12;
    lf.lfWeight = FW_NORMAL;
    // Copies at most LF_FACESIZE - 1 characters into a zeroed struct, so the name stays
    // terminated.
    std::wcsncpy(lf.lfFaceName, L"宋体", LF_FACESIZE - 1);
    m->iBorderWidth = 1;
    m->iScrollWidth = m->iScrollHeight = 17;
    m->iCaptionWidth = m->iCaptionHeight = 22;
    m->iMenuWidth = m->iMenuHeight = 19;
    m->lfCaptionFont = m->lfSmCaptionFont = m->lfMenuFont = m->lfStatusFont = m->lfMessageFont = lf;
    // Menus in the desktop's own UI face: its Latin letters keep an even pitch, where the
    // Song face's small bitmaps set some of them apart.
    std::wcsncpy(m->lfMenuFont.lfFaceName, L"微软雅黑", LF_FACESIZE - 1);
    return TRUE;
  }
  return FALSE;
}

BOOL GetWindowPlacement(HWND hwnd, WINDOWPLACEMENT* placement) {
  if (!placement) return FALSE;
  auto w = Lookup(hwnd);
  if (!w) return FALSE;
  Guard g(UiLock());
  placement->flags = 0;
  // The order matters: a minimised window keeps WS_VISIBLE and may keep WS_MAXIMIZE too, so the
  // minimised state has to be tested first and plain visibility last.
  if (w->style & WS_MINIMIZE) placement->showCmd = SW_SHOWMINIMIZED;
  else if (w->style & WS_MAXIMIZE) placement->showCmd = SW_SHOWMAXIMIZED;
  else if (w->style & WS_VISIBLE) placement->showCmd = SW_SHOWNORMAL;
  else placement->showCmd = SW_HIDE;
  placement->ptMinPosition = {-1, -1};
  placement->ptMaxPosition = {-1, -1};
  placement->rcNormalPosition = w->rect;
  return TRUE;
}
