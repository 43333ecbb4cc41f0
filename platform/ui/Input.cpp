// Input: the active window, keyboard focus, mouse capture, hover and leave tracking,
// and the turning of raw mouse and key events into window messages (hit-test,
// WM_SETCURSOR, activation by click, double clicks).
#include <algorithm>
#include <array>
#include <atomic>
#include <utility>

#include "platform/ui/Presenter.h"
#include "platform/ui/Desktop.h"
#include "platform/ui/Window.h"
#include "platform/ui/xproc/CrossProcess.h"
#include "platform/win/Clock.h"

namespace plat::ui {
void ChangeZOrder(HWND hwnd, HWND after);
}

using namespace plat::ui;

namespace {

HWND g_active = nullptr;
POINT g_cursor{0, 0};
HCURSOR g_cursorShape = nullptr;
// Written by the UI thread's input, read by any thread's GetKeyState (the presenter's among them).
std::array<std::atomic<bool>, 256> g_keys{};

// Sends to a window of this thread; another thread's window is told without waiting,
// so activation between threads never blocks on a busy thread.
void Tell(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp) {
  auto w = Lookup(hwnd);
  if (!w) return;
  if (w->threadId == GetCurrentThreadId()) SendMessageW(hwnd, msg, wp, lp);
  else SendNotifyMessageW(hwnd, msg, wp, lp);
}

WPARAM KeyState() {
  WPARAM s = 0;
  if (g_keys[VK_LBUTTON]) s |= MK_LBUTTON;
  if (g_keys[VK_RBUTTON]) s |= MK_RBUTTON;
  if (g_keys[VK_SHIFT]) s |= MK_SHIFT;
  if (g_keys[VK_CONTROL]) s |= MK_CONTROL;
  return s;
}

UINT DefaultHoverTime() { return 400; }

// Where the pointer's messages go from the window of this thread under it, with the hit
// test's answer there: a child that lets the mouse through (a label) hands them to its parent.
HWND ReceiverOf(HWND under, POINT screen, LRESULT& hit) {
  hit = SendMessageW(under, WM_NCHITTEST, 0, MAKELPARAM(screen.x, screen.y));
  if (hit == HTTRANSPARENT && GetParent(under) && (GetWindowLongPtrW(under, GWL_STYLE) & WS_CHILD)) {
    under = GetParent(under);
    hit = SendMessageW(under, WM_NCHITTEST, 0, MAKELPARAM(screen.x, screen.y));
  }
  return under;
}

// The pointer's next message goes to `receiver` (null: to no window of this thread), in its
// client part or not: the tracked window it left hears so. Passing from a window's client
// part onto its caption or frame (a free point that drags the window, too) leaves it as
// going off the window does; a control that lets the mouse through to its window does not.
void EndLeftTracking(Queue& q, HWND receiver, bool inClient) {
  HWND left = nullptr;
  {
    Guard g(UiLock());
    if (q.tracking && (q.trackFlags & TME_LEAVE) && (q.tracking != receiver || !inClient)) {
      left = std::exchange(q.tracking, nullptr);
      q.trackFlags = 0;
    }
  }
  if (left) PostMessageW(left, WM_MOUSELEAVE, 0, 0);
}

}  // namespace

namespace plat::ui {

void SetActive(HWND hwnd, bool byClick) {
  HWND root = hwnd ? RootOf(hwnd) : nullptr;
  HWND old;
  {
    Guard g(UiLock());
    old = g_active;
    if (old == root) return;
    g_active = root;
    if (root) ChangeZOrder(root, HWND_TOP);
  }
  if (root) NotifyPresenter(root);  // its new place in the z-order
  if (old && IsWindow(old)) {
    Tell(old, WM_NCACTIVATE, FALSE, 0);
    Tell(old, WM_ACTIVATE, MAKEWPARAM(WA_INACTIVE, IsIconic(old) ? 1 : 0), reinterpret_cast<LPARAM>(root));
  }
  if (root) {
    Tell(root, WM_NCACTIVATE, TRUE, 0);
    Tell(root, WM_ACTIVATE, MAKEWPARAM(byClick ? WA_CLICKACTIVE : WA_ACTIVE, IsIconic(root) ? 1 : 0),
         reinterpret_cast<LPARAM>(old));
  }
}

void ForgetWindow(HWND hwnd) {
  Guard g(UiLock());
  if (g_active == hwnd) g_active = nullptr;
  if (auto w = LookupAny(hwnd)) {
    if (auto q = QueueOf(w->threadId)) {
      if (q->focus == hwnd) q->focus = nullptr;
      if (q->capture == hwnd) q->capture = nullptr;
      if (q->tracking == hwnd) q->tracking = nullptr;
      if (q->lastClickWnd == hwnd) q->lastClickWnd = nullptr;
    }
  }
}

void CheckHover(Queue& q) {
  HWND target = nullptr;
  POINT pt{};
  {
    Guard g(UiLock());
    if (!q.tracking || !(q.trackFlags & TME_HOVER)) return;
    if (plat::ProgramMilliseconds() - q.hoverStart < q.hoverTime) return;
    target = q.tracking;
    q.trackFlags &= ~TME_HOVER;  // one WM_MOUSEHOVER per request
    pt = g_cursor;
  }
  ScreenToClient(target, &pt);
  PostMessageW(target, WM_MOUSEHOVER, KeyState(), MAKELPARAM(pt.x, pt.y));
}

void QueueInput(HWND hwnd, const InputEvent& ev) {
  auto w = Lookup(hwnd);
  if (!w) return;
  // The mouse goes on to the thread that owns the window under it (or the capture).
  auto q = QueueOf(w->threadId);
  if (!q) return;
  Guard g(UiLock());
  q->input.push_back(ev);
  WakeThread(*q);
}

void ReleaseHeldKeys() {
  for (std::size_t vk = 0; vk < g_keys.size(); ++vk)
    if (vk != VK_LBUTTON && vk != VK_RBUTTON) g_keys[vk] = false;
}

bool TranslateInput(Queue& q, const InputEvent& ev, MSG& out) {
  bool mouse = ev.message >= WM_MOUSEFIRST && ev.message <= WM_MOUSELAST;
  out = {};
  out.time = static_cast<DWORD>(plat::ProgramMilliseconds());
  out.pt = ev.pt;
  if (!mouse) {
    HWND target = ev.target;
    if (!target) {
      Guard g(UiLock());
      target = q.focus ? q.focus : g_active;
    }
    // A key let go is up, whether or not the window it was meant for is still there.
    if (ev.message == WM_KEYUP) g_keys[ev.key & 0xFF] = false;
    if (!Lookup(target)) return false;
    if (ev.message == WM_KEYDOWN) g_keys[ev.key & 0xFF] = true;
    out.hwnd = target;
    out.message = ev.message;
    // Keys pressed with Alt held (and Alt itself) are system keys.
    bool alt = g_keys[VK_MENU] || ev.key == VK_MENU;
    if (alt && ev.message == WM_KEYDOWN) out.message = WM_SYSKEYDOWN;
    if (alt && ev.message == WM_KEYUP) out.message = WM_SYSKEYUP;
    out.wParam = ev.key;
    out.lParam = 1;
    out.lPrivate = static_cast<DWORD>(ev.ch);
    return true;
  }
  {
    Guard g(UiLock());
    g_cursor = ev.pt;
  }
  switch (ev.message) {
    case WM_LBUTTONDOWN: g_keys[VK_LBUTTON] = true; break;
    case WM_LBUTTONUP: g_keys[VK_LBUTTON] = false; break;
    case WM_RBUTTONDOWN: g_keys[VK_RBUTTON] = true; break;
    case WM_RBUTTONUP: g_keys[VK_RBUTTON] = false; break;
    default: break;
  }
  HWND capture;
  {
    Guard g(UiLock());
    capture = q.capture;
  }
  HWND target = capture ? capture : WindowFromPoint(ev.pt);
  {
    Guard g(UiLock());
    if (q.tracking && (q.trackFlags & TME_HOVER) &&
        (std::abs(ev.pt.x - q.hoverPoint.x) > 2 || std::abs(ev.pt.y - q.hoverPoint.y) > 2)) {
      q.hoverStart = plat::ProgramMilliseconds();
      q.hoverPoint = ev.pt;
    }
  }
  auto tw = target ? Lookup(target) : nullptr;
  if (!tw || tw->threadId != q.threadId) {
    EndLeftTracking(q, nullptr, true);
    // Belongs to another thread: hand the event on.
    if (auto other = tw ? QueueOf(tw->threadId) : nullptr) {
      Guard g(UiLock());
      other->input.push_back(ev);
      WakeThread(*other);
    }
    return false;
  }
  HWND root = RootOf(target);
  if (!capture && !IsWindowEnabled(root)) {
    EndLeftTracking(q, target, true);
    // A window disabled by a modal dialog ignores the mouse.
    if (ev.message == WM_LBUTTONDOWN || ev.message == WM_RBUTTONDOWN) MessageBeep(0);
    return false;
  }
  LRESULT hit = HTCLIENT;
  if (!capture) target = ReceiverOf(target, ev.pt, hit);
  EndLeftTracking(q, target, hit == HTCLIENT);
  if (!Lookup(target)) return false;
  UINT msg = ev.message;
  bool down = msg == WM_LBUTTONDOWN || msg == WM_RBUTTONDOWN || msg == WM_MBUTTONDOWN;
  if (down && root != GetForegroundWindow()) {
    LRESULT ma = SendMessageW(target, WM_MOUSEACTIVATE, reinterpret_cast<WPARAM>(root), MAKELPARAM(hit, msg));
    if (ma != MA_NOACTIVATE && ma != MA_NOACTIVATEANDEAT) SetActive(root, true);
    if (ma == MA_ACTIVATEANDEAT || ma == MA_NOACTIVATEANDEAT) return false;
  }
  if (!capture && msg != WM_MOUSEWHEEL)
    SendMessageW(target, WM_SETCURSOR, reinterpret_cast<WPARAM>(target), MAKELPARAM(hit, msg));
  if (!Lookup(target)) return false;
  if (msg == WM_LBUTTONDOWN || msg == WM_RBUTTONDOWN) {
    std::uint64_t now = plat::ProgramMilliseconds();
    bool dblClass = tw->cls && (tw->cls->info.style & CS_DBLCLKS);
    Guard g(UiLock());
    if (dblClass && q.lastClickWnd == target && q.lastClickMsg == msg && now - q.lastClickTime <= GetDoubleClickTime() &&
        std::abs(ev.pt.x - q.lastClickPt.x) <= 2 && std::abs(ev.pt.y - q.lastClickPt.y) <= 2) {
      msg = msg == WM_LBUTTONDOWN ? WM_LBUTTONDBLCLK : WM_RBUTTONDBLCLK;
      q.lastClickWnd = nullptr;
    } else {
      q.lastClickWnd = target;
      q.lastClickMsg = msg;
      q.lastClickTime = now;
      q.lastClickPt = ev.pt;
    }
  }
  out.hwnd = target;
  if (msg == WM_MOUSEWHEEL) {
    out.message = msg;
    out.wParam = MAKEWPARAM(KeyState(), ev.key);
    out.lParam = MAKELPARAM(ev.pt.x, ev.pt.y);
    return true;
  }
  if (hit == HTCLIENT) {
    POINT c = ev.pt;
    ScreenToClient(target, &c);
    out.message = msg;
    out.wParam = KeyState();
    out.lParam = MAKELPARAM(c.x, c.y);
  } else {
    out.message = msg - WM_MOUSEMOVE + WM_NCMOUSEMOVE;
    out.wParam = static_cast<WPARAM>(hit);
    out.lParam = MAKELPARAM(ev.pt.x, ev.pt.y);
  }
  return true;
}

}  // namespace plat::ui

HWND SetFocus(HWND hwnd) {
  std::shared_ptr<Queue> q = CurrentQueue();
  if (hwnd) {
    auto w = Lookup(hwnd);
    if (!w) return nullptr;
    if (w->threadId != GetCurrentThreadId()) q = QueueOf(w->threadId);
    if (!q) return nullptr;
    HWND root = RootOf(hwnd);
    if (root != GetForegroundWindow()) SetActive(root, false);
  }
  HWND old;
  {
    Guard g(UiLock());
    old = q->focus;
    if (old == hwnd) return old;
    q->focus = hwnd;
  }
  if (old && IsWindow(old)) Tell(old, WM_KILLFOCUS, reinterpret_cast<WPARAM>(hwnd), 0);
  if (hwnd && IsWindow(hwnd)) {
    Guard g(UiLock());
    if (q->focus != hwnd) return old;  // the kill-focus handler moved it elsewhere
  }
  if (hwnd && IsWindow(hwnd)) Tell(hwnd, WM_SETFOCUS, reinterpret_cast<WPARAM>(old), 0);
  return old;
}

HWND GetFocus() {
  auto q = CurrentQueue();
  Guard g(UiLock());
  return Lookup(q->focus) ? q->focus : nullptr;
}

HWND SetActiveWindow(HWND hwnd) {
  HWND old = GetActiveWindow();
  SetActive(hwnd, false);
  return old;
}

HWND GetActiveWindow() {
  Guard g(UiLock());
  auto w = Lookup(g_active);
  return w && w->threadId == GetCurrentThreadId() ? g_active : nullptr;
}

BOOL SetForegroundWindow(HWND hwnd) {
  if (xproc::IsRemote(hwnd)) return xproc::Foreground(hwnd);
  if (IsDesktopWindow(hwnd)) return desktop::Activate(hwnd);
  if (!Lookup(hwnd)) return FALSE;
  PresentActivation(hwnd, [hwnd] { SetActive(hwnd, false); });
  return TRUE;
}

HWND GetForegroundWindow() {
  Guard g(UiLock());
  return Lookup(g_active) ? g_active : nullptr;
}

HWND SetCapture(HWND hwnd) {
  auto w = Lookup(hwnd);
  if (!w) return nullptr;
  auto q = QueueOf(w->threadId);
  if (!q) return nullptr;
  HWND old;
  {
    Guard g(UiLock());
    old = q->capture;
    q->capture = hwnd;
  }
  if (old && old != hwnd) SendMessageW(old, WM_CAPTURECHANGED, 0, reinterpret_cast<LPARAM>(hwnd));
  return old;
}

BOOL ReleaseCapture() {
  auto q = CurrentQueue();
  HWND old;
  {
    Guard g(UiLock());
    old = q->capture;
    q->capture = nullptr;
  }
  if (old) SendMessageW(old, WM_CAPTURECHANGED, 0, 0);
  return TRUE;
}

HWND GetCapture() {
  auto q = CurrentQueue();
  Guard g(UiLock());
  return q->capture;
}

BOOL TrackMouseEvent(LPTRACKMOUSEEVENT tme) {
  if (!tme) return FALSE;
  auto q = CurrentQueue();
  if (tme->dwFlags & TME_QUERY) {
    Guard g(UiLock());
    tme->dwFlags = q->trackFlags;
    tme->hwndTrack = q->tracking;
    tme->dwHoverTime = q->hoverTime;
    return TRUE;
  }
  if (tme->dwFlags & TME_CANCEL) {
    Guard g(UiLock());
    if (q->tracking == tme->hwndTrack) q->trackFlags &= ~tme->dwFlags;
    if (!q->trackFlags) q->tracking = nullptr;
    return TRUE;
  }
  if (!Lookup(tme->hwndTrack)) return FALSE;
  POINT cursor;
  GetCursorPos(&cursor);
  HWND under = WindowFromPoint(cursor);
  LRESULT hit = HTCLIENT;
  if (auto w = under ? Lookup(under) : nullptr; w && w->threadId == GetCurrentThreadId()) under = ReceiverOf(under, cursor, hit);
  if (under != tme->hwndTrack || hit != HTCLIENT) {
    // Not over the window's client part: the leave is reported at once.
    if (tme->dwFlags & TME_LEAVE) PostMessageW(tme->hwndTrack, WM_MOUSELEAVE, 0, 0);
    return TRUE;
  }
  Guard g(UiLock());
  q->tracking = tme->hwndTrack;
  q->trackFlags = tme->dwFlags & (TME_HOVER | TME_LEAVE);
  q->hoverTime = tme->dwHoverTime == HOVER_DEFAULT ? DefaultHoverTime() : tme->dwHoverTime;
  q->hoverStart = plat::ProgramMilliseconds();
  q->hoverPoint = cursor;
  q->cv.notify_all();
  return TRUE;
}

BOOL GetCursorPos(LPPOINT pt) {
  if (!pt) return FALSE;
  Guard g(UiLock());
  *pt = g_cursor;
  return TRUE;
}

BOOL SetCursorPos(int x, int y) {
  Guard g(UiLock());
  g_cursor = {x, y};
  return TRUE;
}

HCURSOR SetCursor(HCURSOR c) {
  Guard g(UiLock());
  return std::exchange(g_cursorShape, c);
}

HCURSOR GetCursor() {
  Guard g(UiLock());
  return g_cursorShape;
}

int ShowCursor(BOOL show) { return show ? 0 : -1; }

SHORT GetKeyState(int vk) { return g_keys[vk & 0xFF] ? static_cast<SHORT>(0x8000) : 0; }
SHORT GetAsyncKeyState(int vk) { return GetKeyState(vk); }
UINT GetDoubleClickTime() { return 500; }
BOOL MessageBeep(UINT) { return TRUE; }
BOOL FlashWindow(HWND hwnd, BOOL) { return IsWindow(hwnd); }
