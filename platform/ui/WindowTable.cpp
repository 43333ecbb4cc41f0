// The window table: classes, creation and destruction, styles, text, the window
// tree and z-order. Handles are never reused, so a stale HWND finds nothing.
#include <algorithm>
#include <cstdint>
#include <cstring>
#include <cwctype>
#include <unordered_map>

#include "platform/ui/Desktop.h"
#include "platform/ui/Presenter.h"
#include "platform/ui/Menu.h"
#include "platform/ui/OtherPrograms.h"
#include "platform/ui/Window.h"
#include "platform/ui/x11/X11Presenter.h"
#include "platform/ui/xproc/CrossProcess.h"
#include "platform/win/Lock.h"

namespace plat::ui {
namespace {

// State shared by the UI threads and guarded by UiLock(). The two lists hold handles rather than
// pointers, so each use resolves a handle through `windows` and must cope with finding nothing.
// Classes are shared pointers because a window keeps its class even after the class is
// unregistered.
struct Table {
  std::unordered_map<std::uintptr_t, WindowPtr> windows;
  std::vector<HWND> topLevel;  // z-order, first = top
  std::map<std::wstring, std::shared_ptr<WindowClass>> classes;
  // CreateWindowExW adds 4 before it uses the value, so the first handle is 0x20004. Handles must
  // keep growing, as MustStayAbove reads a larger one as a newer window.
  std::uintptr_t next = 0x20000;
};

Table& table() {
  // Allocated once and never deleted, so threads still running while the process exits can go on
  // using it.
  static Table* t = new Table;
  return *t;
}

// Class names compare without regard to case, so each access to `classes` has to pass its name
// through here first.
std::wstring Key(const std::wstring& s) {
  std::wstring k = s;
  for (auto& c : k) c = static_cast<wchar_t>(std::towlower(c));
  return k;
}

// One slot per thread, so a hook set on one thread cannot fire for a window that another thread
// creates.
thread_local CreationHook creationHook;

// Owned windows stay above their owner, whichever of them moved; among themselves
// they keep their order.
// Whether `w` must stay above `other`: an owned window above its owner, and a modal
// dialog above the older windows of its owner (a popup shown later, a progress overlay),
// so nothing of the program covers the window waiting for the user. A window made after
// it (a notice opened from its loop) is newer and may stand above it. Handles grow.
bool MustStayAbove(const Window& w, HWND self, HWND other) {
  // With an owner 0x20004, a popup 0x20008, a modal dialog 0x2000C and a notice 0x20010, all three
  // owned by the first, the dialog must stay above the owner and the popup, but not above the
  // notice.
  if (w.owner == other) return true;
  if (!w.modal || !w.owner) return false;
  auto o = LookupAny(other);
  return o && o->owner == w.owner && !o->modal &&
         reinterpret_cast<std::uintptr_t>(o->handle) < reinterpret_cast<std::uintptr_t>(self);
}

void KeepOwnedAbove(std::vector<HWND>& z) {
  // Each pass moves at most one window and then scans again from the top. The bound ends the loop
  // even when two windows name each other as owner, which would otherwise swap them forever.
  for (size_t moves = 0; moves < z.size() * z.size(); ++moves) {
    bool moved = false;
    for (size_t i = 0; i < z.size() && !moved; ++i) {
      auto w = LookupAny(z[i]);
      if (!w || !w->owner) continue;
      // Finds the highest window that z[i] has to cover. With z = [A, B, D] and D owned by A, this
      // is A at index 0, and the move gives [D, A, B].
      auto first = std::find_if(z.begin(), z.begin() + static_cast<std::ptrdiff_t>(i),
                                [&](HWND other) { return MustStayAbove(*w, z[i], other); });
      if (first == z.begin() + static_cast<std::ptrdiff_t>(i)) continue;
      HWND owned = z[i];
      // `first` lies before the erased element, so it stays valid for the insert.
      z.erase(z.begin() + static_cast<std::ptrdiff_t>(i));
      z.insert(first, owned);
      moved = true;
    }
    if (!moved) return;
  }
}

// Puts the window at the top of its band, whether it is new or already listed; the caller holds
// the UI lock. A topmost window goes to index 0, another one below the leading run of topmost
// windows.
void InsertTopLevel(HWND hwnd, bool topmost) {
  auto& z = table().topLevel;
  z.erase(std::remove(z.begin(), z.end(), hwnd), z.end());
  auto pos = z.begin();
  if (!topmost) {
    // Below every topmost window.
    while (pos != z.end()) {
      auto w = LookupAny(*pos);
      if (!w || !(w->exStyle & WS_EX_TOPMOST)) break;
      ++pos;
    }
  }
  z.insert(pos, hwnd);
  // The plain insert may have put an owner over its owned windows, so the order is repaired before
  // anyone else can read it.
  KeepOwnedAbove(z);
}

// Frame widths that the default WM_NCCALCSIZE takes from the styles.
RECT DefaultClient(DWORD style, DWORD exStyle, int w, int h) {
  // The result is relative to the window's own corner. With WS_CAPTION and WS_THICKFRAME, b is 1 +
  // 3 = 4; for a 200 by 100 window and a caption height of 20 the client is {4, 24, 196, 96}.
  int b = 0;
  if (exStyle & WS_EX_CLIENTEDGE) b += 2;
  if (exStyle & WS_EX_STATICEDGE) b += 1;
  // WS_CAPTION consists of two bits, one of them WS_BORDER, so only a comparison with the full
  // mask tells a caption from a plain border.
  if ((style & WS_CAPTION) == WS_CAPTION || (style & WS_BORDER)) b += 1;
  if (style & WS_THICKFRAME) b += 3;
  int caption = (style & WS_CAPTION) == WS_CAPTION ? GetSystemMetrics(SM_CYCAPTION) : 0;
  int vscroll = (style & WS_VSCROLL) ? GetSystemMetrics(SM_CXVSCROLL) : 0;
  int hscroll = (style & WS_HSCROLL) ? GetSystemMetrics(SM_CYHSCROLL) : 0;
  // The maxima keep right and bottom from falling below left and top when the window is smaller
  // than its frame: with w = 5 and b = 4, right is 4 and not 1.
  RECT r{b, b + caption, std::max(b, w - b - vscroll), std::max(b + caption, h - b - hscroll)};
  return r;
}

}  // namespace

plat::RecursiveLock& UiLock() {
  // The lock is recursive, and must be: many functions here hold it while they call Lookup or each
  // other, which take it again.
  static plat::RecursiveLock* m = new plat::RecursiveLock;
  return *m;
}

// Runs when the last WindowPtr goes, which can be later than the removal from the table if some
// caller still holds one.
Window::~Window() {
  if (update) cairo_region_destroy(update);
  if (surface) cairo_surface_destroy(surface);
  if (shape) cairo_region_destroy(shape);
  if (layeredImage) cairo_surface_destroy(layeredImage);
}

WindowPtr LookupAny(HWND hwnd) {
  Guard g(UiLock());
  auto& t = table();
  auto it = t.windows.find(reinterpret_cast<std::uintptr_t>(hwnd));
  // The shared pointer keeps the object alive after the lock is released, but not the window:
  // another thread may destroy that in the meantime.
  return it == t.windows.end() ? nullptr : it->second;
}

WindowPtr Lookup(HWND hwnd) {
  auto w = LookupAny(hwnd);
  // A window whose destruction has only begun still counts as found, so its WM_DESTROY and
  // WM_NCDESTROY handlers can use their handle.
  return w && !w->destroyed ? w : nullptr;
}

std::vector<HWND> TopLevelWindows() {
  Guard g(UiLock());
  // Returns a copy, so callers can walk it without the lock while windows come, go or change
  // places.
  return table().topLevel;
}

HWND RootOf(HWND hwnd) {
  Guard g(UiLock());
  auto w = Lookup(hwnd);
  // Climbs parents only, never owners: the root of a control in an owned dialog is the dialog.
  // GetAncestor with GA_ROOTOWNER goes on from there.
  while (w && (w->style & WS_CHILD) && w->parent) {
    auto p = Lookup(w->parent);
    if (!p) break;
    w = p;
  }
  return w ? w->handle : nullptr;
}

// Finds who should be activated in place of a disabled window: the highest visible, enabled window
// whose chain of owners leads to it. If A is disabled by dialog D, and D by its own message box M,
// D is skipped and M is found through M, D, A. Without such a window the handle comes back
// unchanged.
HWND ActivationTarget(HWND top) {
  Guard g(UiLock());
  auto w = Lookup(top);
  if (!w || !(w->style & WS_DISABLED)) return top;
  for (HWND h : table().topLevel) {  // top first
    auto c = Lookup(h);
    if (!c || h == top || !(c->style & WS_VISIBLE) || (c->style & WS_DISABLED)) continue;
    for (auto o = Lookup(c->owner); o; o = Lookup(o->owner))
      if (o->handle == top) return h;
  }
  return top;
}

bool IsAncestorOrSelf(HWND ancestor, HWND hwnd) {
  Guard g(UiLock());
  for (auto w = Lookup(hwnd); w; w = (w->style & WS_CHILD) ? Lookup(w->parent) : nullptr)
    if (w->handle == ancestor) return true;
  return false;
}

POINT OffsetInRoot(HWND hwnd) {
  Guard g(UiLock());
  POINT p{0, 0};
  // A child's rect is relative to its parent's client area, and that area to the parent's corner,
  // so both are added per level. A button at (10, 20) in a panel at (5, 5) with client origin (1,
  // 1), in a root with client origin (4, 24), gives (11, 21) and then (20, 50).
  for (auto w = Lookup(hwnd); w && (w->style & WS_CHILD); w = Lookup(w->parent)) {
    auto parent = Lookup(w->parent);
    if (!parent) break;
    p.x += w->rect.left + parent->client.left;
    p.y += w->rect.top + parent->client.top;
  }
  return p;
}

RECT WindowRectInRoot(HWND hwnd) {
  Guard g(UiLock());
  auto w = Lookup(hwnd);
  if (!w) return {};
  // For a top-level window the offset is (0, 0), so the result is its size placed at the origin
  // and not its place on the screen.
  POINT o = OffsetInRoot(hwnd);
  return {o.x, o.y, o.x + (w->rect.right - w->rect.left), o.y + (w->rect.bottom - w->rect.top)};
}

// The hook serves the next window created on this thread and is then gone.
void SetCreationHook(CreationHook hook) { creationHook = std::move(hook); }

}  // namespace plat::ui

using namespace plat::ui;

ATOM RegisterClassExW(const WNDCLASSEXW* wc) {
  if (!wc || !wc->lpszClassName || !wc->lpfnWndProc) return 0;
  Guard g(UiLock());
  auto& classes = table().classes;
  std::wstring key = Key(wc->lpszClassName);
  if (classes.count(key)) {
    SetLastError(1410);  // ERROR_CLASS_ALREADY_EXISTS
    return 0;
  }
  auto c = std::make_shared<WindowClass>();
  c->name = wc->lpszClassName;
  c->info = *wc;
  // The caller's strings may not outlive the call. The name has been copied into c->name, and the
  // menu name is not kept.
  c->info.lpszClassName = nullptr;
  c->info.lpszMenuName = nullptr;
  // The division rounds down, so one slot more covers the remainder: 20 bytes with an 8-byte
  // LONG_PTR give 2 + 1 = 3 slots.
  c->extra.resize(std::max(0, wc->cbClsExtra) / static_cast<int>(sizeof(LONG_PTR)) + 1);
  classes[key] = c;
  return static_cast<ATOM>(0xC000 + classes.size());
}

ATOM RegisterClassW(const WNDCLASSW* wc) {
  if (!wc) return 0;
  WNDCLASSEXW ex{sizeof(WNDCLASSEXW), wc->style, wc->lpfnWndProc, wc->cbClsExtra, wc->cbWndExtra, wc->hInstance,
                 wc->hIcon, wc->hCursor, wc->hbrBackground, wc->lpszMenuName, wc->lpszClassName, nullptr};
  return RegisterClassExW(&ex);
}

BOOL UnregisterClassW(LPCWSTR name, HINSTANCE) {
  if (!name) return FALSE;
  Guard g(UiLock());
  // Existing windows of the class live on, since each holds its own reference; only new lookups by
  // name fail.
  return table().classes.erase(Key(name)) ? TRUE : FALSE;
}

BOOL GetClassInfoExW(HINSTANCE, LPCWSTR name, WNDCLASSEXW* out) {
  // Makes the built-in classes known even when the program asks before it has created a window.
  RegisterBuiltInClasses();
  if (!name || !out) return FALSE;
  Guard g(UiLock());
  auto it = table().classes.find(Key(name));
  if (it == table().classes.end()) return FALSE;
  *out = it->second->info;
  // The stored pointer was cleared at registration, so the caller gets its own string back, valid
  // as long as that string is.
  out->lpszClassName = name;
  return TRUE;
}

int GetClassNameW(HWND hwnd, LPWSTR buffer, int size) {
  auto w = Lookup(hwnd);
  if (!w || !buffer || size <= 0) return 0;
  // One place is kept for the terminator: a 6-letter name in a buffer of size 5 gives 4 letters
  // and returns 4.
  int n = std::min<int>(static_cast<int>(w->cls->name.size()), size - 1);
  std::wmemcpy(buffer, w->cls->name.c_str(), n);
  buffer[n] = 0;
  return n;
}

ULONG_PTR GetClassLongPtrW(HWND hwnd, int index) {
  auto w = Lookup(hwnd);
  if (!w) return 0;
  Guard g(UiLock());
  switch (index) {
    case GCLP_HBRBACKGROUND: return reinterpret_cast<ULONG_PTR>(w->cls->info.hbrBackground);
    case GCLP_HCURSOR: return reinterpret_cast<ULONG_PTR>(w->cls->info.hCursor);
    case GCLP_HICON: return reinterpret_cast<ULONG_PTR>(w->cls->info.hIcon);
    case GCL_STYLE: return w->cls->info.style;
    default: return 0;
  }
}

ULONG_PTR SetClassLongPtrW(HWND hwnd, int index, LONG_PTR value) {
  auto w = Lookup(hwnd);
  if (!w) return 0;
  Guard g(UiLock());
  ULONG_PTR old = GetClassLongPtrW(hwnd, index);
  switch (index) {
    // The class object is shared, so a change here reaches the existing windows of the class as
    // well as later ones.
    case GCLP_HBRBACKGROUND: w->cls->info.hbrBackground = reinterpret_cast<HBRUSH>(value); break;
    case GCLP_HCURSOR: w->cls->info.hCursor = reinterpret_cast<HCURSOR>(value); break;
    case GCLP_HICON: w->cls->info.hIcon = reinterpret_cast<HICON>(value); break;
    case GCL_STYLE: w->cls->info.style = static_cast<UINT>(value); break;
    default: return 0;
  }
  return old;
}

HWND CreateWindowExW(DWORD exStyle, LPCWSTR className, LPCWSTR title, DWORD style, int x, int y, int cx, int cy,
                     HWND parent, HMENU menuOrId, HINSTANCE instance, LPVOID param) {
  RegisterBuiltInClasses();
  std::shared_ptr<WindowClass> cls;
  // An integer class name becomes "#" and its decimal value, so 0x8002 is looked up as "#32770".
  std::wstring clsName = className ? (IS_INTRESOURCE(className) ? L"#" + std::to_wstring(reinterpret_cast<ULONG_PTR>(className)) : std::wstring(className)) : L"";
  {
    Guard g(UiLock());
    auto it = table().classes.find(Key(clsName));
    if (it == table().classes.end()) {
      SetLastError(1407);  // ERROR_CANNOT_FIND_WND_CLASS
      return nullptr;
    }
    cls = it->second;
  }
  if ((style & WS_CHILD) && !Lookup(parent)) {
    SetLastError(1406);  // ERROR_TLW_WITH_WSCHILD
    return nullptr;
  }
  auto q = CurrentQueue();
  auto w = std::make_shared<Window>();
  w->threadId = GetCurrentThreadId();
  w->cls = cls;
  // A copy per window, so SetWindowLongPtrW can replace the procedure of one window without
  // touching its class.
  w->proc = cls->info.lpfnWndProc;
  // The window stays hidden while its creation messages run; ShowWindow at the end makes it
  // visible.
  w->style = style & ~WS_VISIBLE;
  w->exStyle = exStyle;
  // Only x and cx are tested for the default; y and cy are then replaced whatever the caller
  // passed.
  if (x == CW_USEDEFAULT) x = y = 100;
  if (cx == CW_USEDEFAULT) { cx = 640; cy = 480; }
  w->rect = {x, y, x + std::max(cx, 0), y + std::max(cy, 0)};
  // A first value, so the handler of WM_NCCREATE already finds a client area. The answer to
  // WM_NCCALCSIZE replaces it below.
  w->client = DefaultClient(style, exStyle, cx, cy);
  w->text = title ? title : L"";
  w->extra.resize(static_cast<size_t>(std::max(cls->info.cbWndExtra, 0)) / sizeof(LONG_PTR) + 3);
  HWND hwnd;
  {
    Guard g(UiLock());
    auto& t = table();
    t.next += 4;
    hwnd = reinterpret_cast<HWND>(t.next);
    w->handle = hwnd;
    if (style & WS_CHILD) {
      w->parent = parent;
      w->id = reinterpret_cast<LONG_PTR>(menuOrId);
      // New children go to the end, which is the bottom of their z-order, whereas a new top-level
      // window goes to the top.
      Lookup(parent)->children.push_back(hwnd);
    } else {
      // A top-level window's owner is the root of the given parent.
      w->owner = parent ? RootOf(parent) : nullptr;
      w->id = reinterpret_cast<LONG_PTR>(menuOrId);
    }
    // Must come before InsertTopLevel, which finds the window and its owner through this map to
    // keep it above that owner.
    t.windows[t.next] = w;
    if (!(style & WS_CHILD)) InsertTopLevel(hwnd, exStyle & WS_EX_TOPMOST);
  }
  // The slot is emptied before the hook runs, so windows created inside the hook do not set it off
  // again. The hook sees the handle before the first message does.
  if (auto hook = std::exchange(creationHook, nullptr)) hook(hwnd);
  CREATESTRUCTW cs{param, instance, menuOrId, parent, cy, cx, y, x, static_cast<LONG>(style), title,
                   className, exStyle};
  if (!CallProc(hwnd, WM_NCCREATE, 0, reinterpret_cast<LPARAM>(&cs))) {
    DestroyWindow(hwnd);
    return nullptr;
  }
  // The window procedure chooses the client area.
  NCCALCSIZE_PARAMS nc{};
  nc.rgrc[0] = w->rect;
  CallProc(hwnd, WM_NCCALCSIZE, FALSE, reinterpret_cast<LPARAM>(&nc.rgrc[0]));
  {
    Guard g(UiLock());
    // The procedure answers in the coordinates of w->rect, while `client` is relative to the
    // window's corner: with rect.left 100 and an answer of 104, client.left is 4.
    w->client = {nc.rgrc[0].left - w->rect.left, nc.rgrc[0].top - w->rect.top, nc.rgrc[0].right - w->rect.left,
                 nc.rgrc[0].bottom - w->rect.top};
  }
  // The handler may refuse with -1 or destroy the window itself; in the second case DestroyWindow
  // finds nothing and returns FALSE.
  if (CallProc(hwnd, WM_CREATE, 0, reinterpret_cast<LPARAM>(&cs)) == -1 || !Lookup(hwnd)) {
    DestroyWindow(hwnd);
    return nullptr;
  }
  w->created = true;
  RECT c;
  GetClientRect(hwnd, &c);
  CallProc(hwnd, WM_SIZE, SIZE_RESTORED, MAKELPARAM(c.right, c.bottom));
  CallProc(hwnd, WM_MOVE, 0, MAKELPARAM(w->rect.left + w->client.left, w->rect.top + w->client.top));
  if (!Lookup(hwnd)) return nullptr;
  if (!(style & WS_CHILD)) {
    xproc::Publish();
    x11::InstallIfDisplay();
  }
  // A child is shown without being activated.
  if (style & WS_VISIBLE) ShowWindow(hwnd, (style & WS_CHILD) ? SW_SHOWNA : SW_SHOW);
  // Showing runs the program's handlers too, so the window may be gone by now and its handle must
  // not be returned.
  return Lookup(hwnd) ? hwnd : nullptr;
}

namespace {

// Other threads look windows up by the flag (FindWindowExW, the cross-process listener)
// while this one destroys them: it changes under the UI lock, as they read it.
void MarkDestroying(Window& w) {
  Guard g(UiLock());
  w.destroying = true;
}

bool Destroying(const Window& w) {
  Guard g(UiLock());
  return w.destroying;
}

void SendDestroy(HWND hwnd) {
  auto w = LookupAny(hwnd);
  if (!w) return;
  // Parents hear WM_DESTROY before their children. The child list is read only afterwards, so
  // children that the handler destroyed itself are no longer in it.
  CallProc(hwnd, WM_DESTROY, 0, 0);
  std::vector<HWND> kids;
  {
    Guard g(UiLock());
    kids = w->children;
  }
  for (HWND c : kids) {
    auto cw = LookupAny(c);
    if (cw && !cw->destroyed) {
      // Marked before its message, so a DestroyWindow call on the child from within a handler
      // returns FALSE and does not start a second teardown.
      MarkDestroying(*cw);
      SendDestroy(c);
    }
  }
}

void FinishDestroy(HWND hwnd) {
  auto w = LookupAny(hwnd);
  if (!w || w->destroyed) return;
  std::vector<HWND> kids;
  {
    Guard g(UiLock());
    kids = w->children;
  }
  // The second pass runs the other way, children first, so a parent is still in the table when
  // each child removes itself from the parent's list.
  for (HWND c : kids) FinishDestroy(c);
  CallProc(hwnd, WM_NCDESTROY, 0, 0);
  ForgetWindow(hwnd);
  if (HMENU menu = std::exchange(w->systemMenu, nullptr)) DestroyMenu(menu);
  AnswerSentTo(hwnd);
  Guard g(UiLock());
  // The flag, the lists, the timers and the map entry change under one hold of the lock, so other
  // threads see the window either whole or gone.
  w->destroyed = true;
  auto& t = table();
  if (auto p = LookupAny(w->parent)) p->children.erase(std::remove(p->children.begin(), p->children.end(), hwnd), p->children.end());
  t.topLevel.erase(std::remove(t.topLevel.begin(), t.topLevel.end(), hwnd), t.topLevel.end());
  if (auto q = QueueOf(w->threadId)) {
    q->timers.erase(std::remove_if(q->timers.begin(), q->timers.end(), [&](const Timer& tm) { return tm.hwnd == hwnd; }),
                    q->timers.end());
  }
  DropSurface(*w);
  // Drops only the table's reference; `w` keeps the object valid until this function returns.
  t.windows.erase(reinterpret_cast<std::uintptr_t>(hwnd));
}

}  // namespace

BOOL DestroyWindow(HWND hwnd) {
  auto w = Lookup(hwnd);
  // A nested call for a window already being destroyed, for example from its WM_DESTROY handler,
  // ends here.
  if (!w || Destroying(*w)) return FALSE;
  if (w->threadId != GetCurrentThreadId()) {
    // The teardown messages must run on the window's own thread, so the work is sent there, and
    // success is judged by whether the handle is gone.
    SendMessageW(hwnd, kInternalDestroy, 0, 0);
    return !Lookup(hwnd);
  }
  MarkDestroying(*w);
  // Owned windows go first, as their owner's lifetime bounds theirs.
  for (HWND other : TopLevelWindows()) {
    // The list is a snapshot, and destroying one owned window may take others with it, so each
    // handle is looked up again.
    auto o = Lookup(other);
    if (o && o->owner == hwnd && !Destroying(*o)) DestroyWindow(other);
  }
  bool wasVisible = (w->style & WS_VISIBLE) != 0;
  if (wasVisible) {
    RECT r = w->rect;
    HWND parent = (w->style & WS_CHILD) ? w->parent : nullptr;
    {
      Guard g(UiLock());
      // Hidden before the parent is repainted and a new active window is chosen. The owner comes
      // first, and failing that the highest visible top-level window.
      w->style &= ~WS_VISIBLE;
    }
    if (parent) InvalidateRect(parent, &r, TRUE);
    if (GetActiveWindow() == hwnd || GetForegroundWindow() == hwnd) {
      HWND next = w->owner;
      if (!Lookup(next)) {
        next = nullptr;
        for (HWND t : TopLevelWindows())
          if (t != hwnd && IsWindowVisible(t)) { next = t; break; }
      }
      SetActive(next, false);
    }
  }
  SendDestroy(hwnd);
  FinishDestroy(hwnd);
  NotifyPresenter(hwnd);  // the presenter drops what showed it
  return TRUE;
}

BOOL IsWindow(HWND hwnd) {
  if (Lookup(hwnd)) return TRUE;
  if (xproc::IsRemote(hwnd)) return xproc::Exists(hwnd);
  return IsDesktopWindow(hwnd) ? desktop::Exists(hwnd) : FALSE;
}

BOOL IsWindowVisible(HWND hwnd) {
  Guard g(UiLock());
  // One hidden ancestor makes the window invisible, whatever its own style says.
  for (auto w = Lookup(hwnd); w; w = (w->style & WS_CHILD) ? Lookup(w->parent) : nullptr)
    if (!(w->style & WS_VISIBLE)) return FALSE;
  return Lookup(hwnd) ? TRUE : FALSE;
}

BOOL IsWindowEnabled(HWND hwnd) {
  // The presenter's threads ask too, while the UI thread changes the style.
  Guard g(UiLock());
  auto w = Lookup(hwnd);
  return w && !(w->style & WS_DISABLED);
}

BOOL IsChild(HWND parent, HWND hwnd) { return hwnd != parent && IsAncestorOrSelf(parent, hwnd); }

BOOL IsIconic(HWND hwnd) {
  Guard g(UiLock());
  auto w = Lookup(hwnd);
  return w && (w->style & WS_MINIMIZE);
}

BOOL IsZoomed(HWND hwnd) {
  Guard g(UiLock());
  auto w = Lookup(hwnd);
  return w && (w->style & WS_MAXIMIZE);
}

BOOL EnableWindow(HWND hwnd, BOOL enable) {
  if (xproc::IsRemote(hwnd)) return xproc::Enable(hwnd, enable);
  auto w = Lookup(hwnd);
  if (!w) return FALSE;
  bool wasDisabled;
  {
    Guard g(UiLock());
    wasDisabled = (w->style & WS_DISABLED) != 0;
    // No change means no WM_ENABLE and no count: enabling an enabled window compares false with
    // false and returns. The return value is the former disabled state, not success.
    if (wasDisabled == !enable) return wasDisabled;
    if (enable) w->style &= ~WS_DISABLED;
    else w->style |= WS_DISABLED;
    ++w->enableChanges;
  }
  if (!enable) {
    if (auto q = QueueOf(w->threadId); q && IsAncestorOrSelf(hwnd, q->focus)) {
      // A disabled window cannot keep the keyboard focus.
      if (w->threadId == GetCurrentThreadId()) SetFocus(nullptr);
    }
  }
  // Sent after the lock is released. The window may belong to another thread, whose handler needs
  // the lock while this one waits for the answer.
  SendMessageW(hwnd, WM_ENABLE, enable, 0);
  InvalidateRect(hwnd, nullptr, TRUE);
  return wasDisabled;
}

LONG_PTR GetWindowLongPtrW(HWND hwnd, int index) {
  auto w = Lookup(hwnd);
  if (!w) return 0;
  Guard g(UiLock());
  switch (index) {
    case GWLP_WNDPROC: return reinterpret_cast<LONG_PTR>(w->proc);
    case GWL_STYLE: return static_cast<LONG_PTR>(static_cast<DWORD>(w->style));
    case GWL_EXSTYLE: return static_cast<LONG_PTR>(static_cast<DWORD>(w->exStyle));
    case GWLP_ID: return w->id;
    case GWLP_USERDATA: return w->userData;
    case GWLP_HWNDPARENT: return reinterpret_cast<LONG_PTR>((w->style & WS_CHILD) ? w->parent : w->owner);
    case GWLP_HINSTANCE: return reinterpret_cast<LONG_PTR>(AfxGetInstanceHandle());
    default:
      // The index is a byte offset into slots of LONG_PTR size: with 8 bytes, offset 8 is slot 1.
      // Offsets past the last slot read as 0.
      if (index >= 0 && static_cast<size_t>(index) / sizeof(LONG_PTR) < w->extra.size())
        return w->extra[static_cast<size_t>(index) / sizeof(LONG_PTR)];
      return 0;
  }
}

LONG_PTR SetWindowLongPtrW(HWND hwnd, int index, LONG_PTR value) {
  auto w = Lookup(hwnd);
  if (!w) return 0;
  Guard g(UiLock());
  LONG_PTR old = GetWindowLongPtrW(hwnd, index);
  switch (index) {
    case GWLP_WNDPROC: w->proc = reinterpret_cast<WNDPROC>(value); break;
    case GWL_STYLE: {
      // The visible bit keeps its present value whatever the caller passes, so writing back a
      // style read earlier cannot show or hide the window.
      DWORD visible = w->style & WS_VISIBLE;
      w->style = (static_cast<DWORD>(value) & ~WS_VISIBLE) | visible;
      break;
    }
    case GWL_EXSTYLE: w->exStyle = static_cast<DWORD>(value); break;
    case GWLP_ID: w->id = value; break;
    case GWLP_USERDATA: w->userData = value; break;
    case GWLP_HWNDPARENT:
      if (!(w->style & WS_CHILD)) w->owner = reinterpret_cast<HWND>(value);
      break;
    default:
      if (index >= 0 && static_cast<size_t>(index) / sizeof(LONG_PTR) < w->extra.size())
        w->extra[static_cast<size_t>(index) / sizeof(LONG_PTR)] = value;
      break;
  }
  return old;
}

BOOL SetPropW(HWND hwnd, LPCWSTR name, HANDLE data) {
  auto w = Lookup(hwnd);
  if (!w || !name) return FALSE;
  Guard g(UiLock());
  // GetPropW and RemovePropW build their keys with the same function, so a property is found by
  // the form of name it was set with.
  w->props[ResourceName(name)] = data;
  return TRUE;
}

HANDLE GetPropW(HWND hwnd, LPCWSTR name) {
  auto w = Lookup(hwnd);
  if (!w || !name) return nullptr;
  Guard g(UiLock());
  auto it = w->props.find(ResourceName(name));
  return it == w->props.end() ? nullptr : it->second;
}

HANDLE RemovePropW(HWND hwnd, LPCWSTR name) {
  auto w = Lookup(hwnd);
  if (!w || !name) return nullptr;
  Guard g(UiLock());
  auto it = w->props.find(ResourceName(name));
  if (it == w->props.end()) return nullptr;
  HANDLE h = it->second;
  // Only the entry goes; the handle returns to the caller and is not freed here.
  w->props.erase(it);
  return h;
}

BOOL SetWindowTextW(HWND hwnd, LPCWSTR text) {
  if (!Lookup(hwnd)) return FALSE;
  // Goes through the window procedure, so a control can react to its new text. Null is sent as an
  // empty string.
  auto done = static_cast<BOOL>(SendMessageW(hwnd, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(text ? text : L"")));
  NotifyPresenter(hwnd);
  return done;
}

BOOL SetWindowTextA(HWND hwnd, LPCSTR text) { return SetWindowTextW(hwnd, plat::GbkToWide(text ? text : "").c_str()); }

int GetWindowTextW(HWND hwnd, LPWSTR buffer, int size) {
  auto w = Lookup(hwnd);
  if (!w || !buffer || size <= 0) return 0;
  if (w->threadId == GetCurrentThreadId())
    return static_cast<int>(SendMessageW(hwnd, WM_GETTEXT, static_cast<WPARAM>(size), reinterpret_cast<LPARAM>(buffer)));
  // Another thread reads the stored text without waiting for the owner, as
  // Windows does for other programs' windows.
  Guard g(UiLock());
  int n = std::min<int>(static_cast<int>(w->text.size()), size - 1);
  std::wmemcpy(buffer, w->text.c_str(), n);
  buffer[n] = 0;
  return n;
}

int GetWindowTextA(HWND hwnd, LPSTR buffer, int size) {
  if (!buffer || size <= 0) return 0;
  int n = GetWindowTextLengthW(hwnd);
  std::wstring wide(static_cast<size_t>(n) + 1, L'\0');
  // Trimmed to the count really copied, since the text may have become shorter after its length
  // was asked.
  wide.resize(static_cast<size_t>(GetWindowTextW(hwnd, wide.data(), n + 1)));
  plat::CopyGbk(buffer, static_cast<size_t>(size), plat::WideToGbk(wide));
  return static_cast<int>(std::strlen(buffer));
}

int GetWindowTextLengthW(HWND hwnd) {
  auto w = Lookup(hwnd);
  if (!w) return 0;
  if (w->threadId == GetCurrentThreadId()) return static_cast<int>(SendMessageW(hwnd, WM_GETTEXTLENGTH, 0, 0));
  Guard g(UiLock());
  return static_cast<int>(w->text.size());
}

HWND GetParent(HWND hwnd) {
  auto w = Lookup(hwnd);
  if (!w) return nullptr;
  return (w->style & WS_CHILD) ? w->parent : w->owner;
}

HWND SetParent(HWND hwnd, HWND parent) {
  auto w = Lookup(hwnd);
  if (!w) return nullptr;
  Guard g(UiLock());
  HWND old = (w->style & WS_CHILD) ? w->parent : nullptr;
  if (!(w->style & WS_CHILD)) return nullptr;
  auto np = Lookup(parent);
  if (!np) return nullptr;
  if (auto op = Lookup(old)) op->children.erase(std::remove(op->children.begin(), op->children.end(), hwnd), op->children.end());
  // The window becomes the topmost child of its new parent. Its rect is left alone and from now on
  // counts from the new parent's client area.
  np->children.insert(np->children.begin(), hwnd);
  w->parent = parent;
  return old;
}

HWND GetAncestor(HWND hwnd, UINT flags) {
  auto w = Lookup(hwnd);
  if (!w) return nullptr;
  switch (flags) {
    case GA_PARENT: return (w->style & WS_CHILD) ? w->parent : nullptr;
    case GA_ROOT: return RootOf(hwnd);
    case GA_ROOTOWNER: {
      HWND r = RootOf(hwnd);
      // Alternates between root and owner: for a button in dialog D owned by A, the root is D, its
      // owner is A, and A without an owner ends the loop.
      while (auto rw = Lookup(r)) {
        if (!rw->owner) break;
        r = RootOf(rw->owner);
      }
      return r;
    }
    default: return nullptr;
  }
}

HWND GetWindow(HWND hwnd, UINT cmd) {
  auto w = Lookup(hwnd);
  if (!w) return nullptr;
  Guard g(UiLock());
  if (cmd == GW_CHILD) return w->children.empty() ? nullptr : w->children.front();
  if (cmd == GW_OWNER) return (w->style & WS_CHILD) ? nullptr : w->owner;
  // Points into the live table, so the lock has to be held until the result has been read. The
  // front is the top, so GW_HWNDNEXT goes downwards.
  const std::vector<HWND>* list = &table().topLevel;
  std::vector<HWND> siblings;
  if (w->style & WS_CHILD) {
    auto p = Lookup(w->parent);
    if (!p) return nullptr;
    list = &p->children;
  }
  if (list->empty()) return nullptr;
  auto it = std::find(list->begin(), list->end(), hwnd);
  switch (cmd) {
    case GW_HWNDFIRST: return list->front();
    case GW_HWNDLAST: return list->back();
    case GW_HWNDNEXT: return it == list->end() || it + 1 == list->end() ? nullptr : *(it + 1);
    case GW_HWNDPREV: return it == list->begin() || it == list->end() ? nullptr : *(it - 1);
    default: return nullptr;
  }
}

HWND GetTopWindow(HWND hwnd) {
  if (!hwnd) {
    auto t = TopLevelWindows();
    return t.empty() ? nullptr : t.front();
  }
  return GetWindow(hwnd, GW_CHILD);
}

HWND GetNextWindow(HWND hwnd, UINT cmd) { return GetWindow(hwnd, cmd); }

HWND GetDesktopWindow() { return nullptr; }

namespace {
bool Matches(const WindowPtr& w, LPCWSTR cls, LPCWSTR title) {
  // A null or integer class matches every window, as does a null title. Titles, unlike class
  // names, must agree in case.
  if (cls && !IS_INTRESOURCE(cls) && Key(cls) != Key(w->cls->name)) return false;
  if (title && w->text != title) return false;
  return true;
}

// This program's window of the class and title, after `after` among the children of
// `parent` (the top-level windows without one).
HWND FindLocal(HWND parent, HWND after, LPCWSTR cls, LPCWSTR title) {
  Guard g(UiLock());
  std::vector<HWND> list;
  if (parent) {
    auto p = Lookup(parent);
    if (!p) return nullptr;
    list = p->children;
  } else {
    list = table().topLevel;
  }
  bool started = after == nullptr;
  for (HWND h : list) {
    // Skips up to and including `after`: in [A, B, C] with after = B the search starts at C. If
    // `after` is not in the list, nothing is found.
    if (!started) {
      started = h == after;
      continue;
    }
    auto w = Lookup(h);
    if (w && !w->destroying && Matches(w, cls, title)) return h;
  }
  return nullptr;
}
}  // namespace

HWND FindWindowExW(HWND parent, HWND after, LPCWSTR cls, LPCWSTR title) {
  if (HWND found = FindLocal(parent, after, cls, title)) return found;
  // Another program's window, found by its title alone, only when this program has
  // none of that title.
  if (!parent && !after && !cls && title) return xproc::FindRemote(title);
  return nullptr;
}

// Unlike FindWindowW, this never turns to other programs when the title is not found here.
HWND plat::ui::FindOwnWindow(LPCWSTR title) { return title ? FindLocal(nullptr, nullptr, nullptr, title) : nullptr; }

HWND FindWindowW(LPCWSTR cls, LPCWSTR title) { return FindWindowExW(nullptr, nullptr, cls, title); }

HWND FindWindowA(LPCSTR cls, LPCSTR title) {
  std::wstring c = cls ? plat::GbkToWide(cls) : L"", t = title ? plat::GbkToWide(title) : L"";
  // Null has to stay null: an empty title would match only windows without text, where null
  // matches any.
  return FindWindowW(cls ? c.c_str() : nullptr, title ? t.c_str() : nullptr);
}

BOOL EnumWindows(WNDENUMPROC proc, LPARAM lp) {
  if (!proc) return FALSE;
  // Walks a snapshot and checks each handle again, as the callback may destroy windows further
  // down the list.
  for (HWND h : TopLevelWindows())
    if (IsWindow(h) && !proc(h, lp)) break;
  return TRUE;
}

BOOL EnumChildWindows(HWND parent, WNDENUMPROC proc, LPARAM lp) {
  auto p = Lookup(parent);
  if (!p || !proc) return FALSE;
  std::vector<HWND> kids;
  {
    Guard g(UiLock());
    kids = p->children;
  }
  for (HWND h : kids) {
    if (!IsWindow(h)) continue;
    if (!proc(h, lp)) return TRUE;
    // Depth first: a child is reported before its own children. If the callback destroyed it, the
    // nested call finds no parent and returns at once.
    EnumChildWindows(h, proc, lp);
  }
  return TRUE;
}

DWORD GetWindowThreadProcessId(HWND hwnd, LPDWORD pid) {
  auto w = Lookup(hwnd);
  if (!w) return 0;
  if (pid) *pid = GetCurrentProcessId();
  return w->threadId;
}

HWND GetDlgItem(HWND dialog, int id) {
  auto d = Lookup(dialog);
  if (!d) return nullptr;
  Guard g(UiLock());
  // Looks at direct children only, and if several share an id, the highest in z-order wins.
  for (HWND h : d->children) {
    auto c = Lookup(h);
    if (c && c->id == id) return h;
  }
  return nullptr;
}

int GetDlgCtrlID(HWND hwnd) {
  auto w = Lookup(hwnd);
  return w && (w->style & WS_CHILD) ? static_cast<int>(w->id) : 0;
}

BOOL BringWindowToTop(HWND hwnd) { return SetWindowPos(hwnd, HWND_TOP, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE); }

namespace plat::ui {
// Z-order changes for SetWindowPos; lock held by the caller.
void ChangeZOrder(HWND hwnd, HWND after) {
  auto w = Lookup(hwnd);
  if (!w) return;
  if (!(w->style & WS_CHILD)) {
    // The flag must change before InsertTopLevel is called, since it decides which band the window
    // enters.
    if (after == HWND_TOPMOST) w->exStyle |= WS_EX_TOPMOST;
    else if (after == HWND_NOTOPMOST) w->exStyle &= ~WS_EX_TOPMOST;
    auto& z = table().topLevel;
    if (after == HWND_BOTTOM) {
      z.erase(std::remove(z.begin(), z.end(), hwnd), z.end());
      // An owned window sent to the bottom does not stay there if its owner is listed: [A, D] with
      // D owned by A is turned into [D, A] by KeepOwnedAbove.
      z.push_back(hwnd);
    } else if (after == HWND_TOP || after == HWND_TOPMOST || after == HWND_NOTOPMOST) {
      InsertTopLevel(hwnd, w->exStyle & WS_EX_TOPMOST);
    } else {
      z.erase(std::remove(z.begin(), z.end(), hwnd), z.end());
      auto it = std::find(z.begin(), z.end(), after);
      // Directly below `after`: moving C after A turns [A, B, C] into [A, C, B]. An `after` that
      // is not in the list puts the window at the bottom.
      z.insert(it == z.end() ? z.end() : it + 1, hwnd);
    }
    KeepOwnedAbove(z);
    return;
  }
  auto p = Lookup(w->parent);
  if (!p) return;
  // Children have neither a topmost band nor owners to stay above, so the order asked for is
  // final.
  auto& z = p->children;
  z.erase(std::remove(z.begin(), z.end(), hwnd), z.end());
  if (after == HWND_TOP || after == HWND_TOPMOST || after == HWND_NOTOPMOST) z.insert(z.begin(), hwnd);
  else if (after == HWND_BOTTOM) z.push_back(hwnd);
  else {
    auto it = std::find(z.begin(), z.end(), after);
    z.insert(it == z.end() ? z.end() : it + 1, hwnd);
  }
}
}  // namespace plat::ui
