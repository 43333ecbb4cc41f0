/*
 * Binds CWnd objects to HWNDs and turns window messages into handler calls. AfxWndProc finds the
 * attached object, pushes the message on a per-thread stack and calls WindowProc, which tries
 * OnWndMsg and then falls back to the window's earlier procedure. Commands and notifications are
 * offered to the sending control before the parent's message map; owner drawing and colours go to
 * the control only after the parent's map has passed on them. Default reads the top of the stack,
 * so it works only while a message is being handled. The link from window to object is read and
 * written under the UI lock.
 */
#include "platform/ui/AfxWnd.h"

#include <algorithm>
#include <memory>
#include <mutex>
#include <unordered_map>
#include <vector>

#include "platform/ui/AfxMenu.h"
#include "platform/ui/Window.h"
#include "platform/win/Lock.h"

using namespace plat::ui;

namespace {

// The message being handled on this thread, innermost last (CWnd::Default reads it).
thread_local std::vector<MSG> currentMessages;

struct TempWindow : CWnd {
  // With the handle cleared first, the CWnd destructor skips both DestroyWindow and Detach, so
  // dropping a wrapper leaves the window alone.
  ~TempWindow() override { m_hWnd = nullptr; }
};

// Wrappers for windows that no object owns; dropped when their window is gone.
CWnd* Temporary(HWND hwnd) {
  static plat::Lock lock;
  static auto* temps = new std::unordered_map<HWND, std::unique_ptr<TempWindow>>;
  std::lock_guard g(lock);
  // The sweep runs only once more than 256 entries have piled up, and it removes only wrappers
  // whose window is dead. A wrapper keeps its address for as long as its window lives.
  if (temps->size() > 256)
    for (auto it = temps->begin(); it != temps->end();) it = IsWindow(it->first) ? std::next(it) : temps->erase(it);
  auto& slot = (*temps)[hwnd];
  if (!slot) slot = std::make_unique<TempWindow>();
  // Set on each call, since a caller may have detached or changed a wrapper that is now being
  // reused.
  slot->m_hWnd = hwnd;
  return slot.get();
}

const wchar_t* AfxWindowClass() {
  static const wchar_t* name = [] {
    WNDCLASSEXW wc{};
    wc.cbSize = sizeof wc;
    wc.style = CS_DBLCLKS;
    // Messages reach the object only after AttachForCreate replaces this procedure with
    // AfxWndProc.
    wc.lpfnWndProc = DefWindowProcW;
    wc.hCursor = LoadCursorW(nullptr, IDC_ARROW);
    wc.hbrBackground = reinterpret_cast<HBRUSH>(static_cast<INT_PTR>(COLOR_BTNFACE + 1));
    wc.lpszClassName = L"AfxWnd";
    RegisterClassExW(&wc);
    return L"AfxWnd";
  }();
  return name;
}

bool IsCtlColor(UINT msg) { return msg >= WM_CTLCOLORMSGBOX && msg <= WM_CTLCOLORSTATIC; }

}  // namespace

namespace afx {

CDC* TempDC(WPARAM wp) { return CDC::FromHandle(reinterpret_cast<HDC>(wp)); }
CWnd* TempWnd(WPARAM wp) { return CWnd::FromHandle(reinterpret_cast<HWND>(wp)); }
CWnd* TempWnd(LPARAM lp) { return CWnd::FromHandle(reinterpret_cast<HWND>(lp)); }
// The distance from the first colour message is the CTLCOLOR_ constant: WM_CTLCOLORSTATIC gives
// 0x0138 - 0x0132 = 6. A message outside the range gives 0, the same as a message box.
UINT CtlColorKind(UINT msg) { return IsCtlColor(msg) ? msg - WM_CTLCOLORMSGBOX : 0; }
CMenu* TempMenu(LPARAM lp) { return CMenu::FromHandle(reinterpret_cast<HMENU>(lp)); }

}  // namespace afx

// The root of every message map.
const AFX_MSGMAP* CWnd::GetThisMessageMap() {
  // The null thunk is the end mark that FindEntry stops at, so each entry table needs one.
  static const AFX_MSGMAP_ENTRY entries[] = {{0, 0, 0, 0, nullptr}};
  static const AFX_MSGMAP map = {nullptr, entries};
  return &map;
}

const AFX_MSGMAP* CWnd::GetMessageMap() const { return GetThisMessageMap(); }

CWnd::~CWnd() {
  // With AfxWndProc installed, this sends WM_NCDESTROY back to the object, which detaches it and
  // clears m_hWnd. The derived parts are already gone, so virtual calls land in CWnd and a derived
  // PostNcDestroy that deletes the object does not run.
  if (m_hWnd && IsWindow(m_hWnd) && FromHandlePermanent(m_hWnd) == this) {
    // The window goes with its object, as it does in MFC.
    ::DestroyWindow(m_hWnd);
  }
  if (m_hWnd && FromHandlePermanent(m_hWnd) == this) Detach();
}

CWnd* CWnd::FromHandlePermanent(HWND hwnd) {
  auto w = Lookup(hwnd);
  if (!w) return nullptr;
  Guard g(UiLock());
  return static_cast<CWnd*>(w->object);
}

CWnd* CWnd::FromHandle(HWND hwnd) {
  // Null and dead handles are turned away here, so no temporary wrapper is made for them.
  if (!hwnd || !IsWindow(hwnd)) return nullptr;
  if (CWnd* p = FromHandlePermanent(hwnd)) return p;
  return Temporary(hwnd);
}

BOOL CWnd::Attach(HWND hwnd) {
  auto w = Lookup(hwnd);
  if (!w) return FALSE;
  Guard g(UiLock());
  w->object = this;
  m_hWnd = hwnd;
  return TRUE;
}

HWND CWnd::Detach() {
  // The handle is cleared even when no record is found. The record is changed only if it still
  // names this object, so another one attached later keeps its window.
  HWND h = std::exchange(m_hWnd, nullptr);
  if (auto w = LookupAny(h)) {
    Guard g(UiLock());
    if (w->object == this) w->object = nullptr;
  }
  return h;
}

BOOL CWnd::SubclassWindow(HWND hwnd) {
  if (!Attach(hwnd)) return FALSE;
  // m_hWnd is set by now but the procedure is not yet replaced, so an override can query or
  // restyle the window while its messages still go to the old procedure.
  PreSubclassWindow();
  auto old = reinterpret_cast<WNDPROC>(SetWindowLongPtrW(hwnd, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(AfxWndProc)));
  // AfxWndProc must not be saved as the old procedure: DefWindowProc would call it, it would call
  // WindowProc again, and an unhandled message would recurse without end.
  if (old != AfxWndProc) m_pfnSuper = old;
  return TRUE;
}

BOOL CWnd::SubclassDlgItem(UINT id, CWnd* parent) {
  HWND c = parent ? ::GetDlgItem(parent->m_hWnd, static_cast<int>(id)) : nullptr;
  return c ? SubclassWindow(c) : FALSE;
}

HWND CWnd::UnsubclassWindow() {
  // Has to come before Detach, which clears the handle this call needs.
  if (m_pfnSuper) SetWindowLongPtrW(m_hWnd, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(m_pfnSuper));
  m_pfnSuper = nullptr;
  return Detach();
}

void CWnd::AttachForCreate(HWND hwnd) {
  Attach(hwnd);
  auto old = reinterpret_cast<WNDPROC>(SetWindowLongPtrW(hwnd, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(AfxWndProc)));
  if (old != AfxWndProc) m_pfnSuper = old;
}

BOOL CWnd::CreateEx(DWORD exStyle, LPCWSTR cls, LPCWSTR title, DWORD style, int x, int y, int w, int h, HWND parent,
                    HMENU idOrMenu, LPVOID param) {
  // CREATESTRUCTW lists its members in the reverse order of the CreateWindowExW arguments, hence
  // height before width and y before x. PreCreateWindow may edit them, so the call below reads cs
  // and not the parameters.
  CREATESTRUCTW cs{param, nullptr, idOrMenu, parent, h, w, y, x, static_cast<LONG>(style), title,
                   cls ? cls : AfxWindowClass(), exStyle};
  if (!PreCreateWindow(cs)) return FALSE;
  // The hook is what sets m_hWnd, through AttachForCreate; the handle returned below only decides
  // the result. It captures this, so it is removed again as soon as the call returns.
  SetCreationHook([this](HWND created) { AttachForCreate(created); });
  HWND hwnd = CreateWindowExW(cs.dwExStyle, cs.lpszClass, cs.lpszName, static_cast<DWORD>(cs.style), cs.x, cs.y, cs.cx,
                              cs.cy, cs.hwndParent, cs.hMenu, nullptr, cs.lpCreateParams);
  SetCreationHook(nullptr);
  return hwnd != nullptr;
}

BOOL CWnd::CreateEx(DWORD exStyle, LPCWSTR cls, LPCWSTR title, DWORD style, const RECT& r, CWnd* parent, UINT id,
                    LPVOID param) {
  return CreateEx(exStyle, cls, title, style, r.left, r.top, r.right - r.left, r.bottom - r.top,
                  parent ? parent->m_hWnd : nullptr, reinterpret_cast<HMENU>(static_cast<UINT_PTR>(id)), param);
}

BOOL CWnd::Create(LPCWSTR cls, LPCWSTR title, DWORD style, const RECT& r, CWnd* parent, UINT id, void*) {
  return CreateEx(0, cls, title, style | WS_CHILD, r, parent, id, nullptr);
}

BOOL CWnd::DestroyWindow() { return m_hWnd ? ::DestroyWindow(m_hWnd) : FALSE; }

const MSG* CWnd::GetCurrentMessage() {
  static thread_local MSG none{};
  // The pointer leads into a vector that grows with nested messages. Read what you need from it at
  // once and do not keep it across a call that may send a message.
  return currentMessages.empty() ? &none : &currentMessages.back();
}

LRESULT CWnd::Default() {
  const MSG* m = GetCurrentMessage();
  return DefWindowProc(m->message, m->wParam, m->lParam);
}

LRESULT CWnd::DefWindowProc(UINT msg, WPARAM wp, LPARAM lp) {
  if (m_pfnSuper) return CallWindowProcW(m_pfnSuper, m_hWnd, msg, wp, lp);
  return ::DefWindowProcW(m_hWnd, msg, wp, lp);
}

LRESULT CWnd::WindowProc(UINT msg, WPARAM wp, LPARAM lp) {
  LRESULT result = 0;
  if (!OnWndMsg(msg, wp, lp, &result)) result = DefWindowProc(msg, wp, lp);
  return result;
}

const AFX_MSGMAP_ENTRY* CWnd::FindEntry(UINT msg, UINT code, UINT id) const {
  for (const AFX_MSGMAP* map = GetMessageMap(); map; map = map->pfnGetBaseMap ? map->pfnGetBaseMap() : nullptr) {
    // The most derived map comes first, so the first match overrides entries of the base classes.
    for (const AFX_MSGMAP_ENTRY* e = map->lpEntries; e->thunk; ++e) {
      if (e->nMessage != msg) continue;
      bool command = msg == WM_COMMAND || msg == WM_NOTIFY;
      bool reflected = msg == WM_REFLECT_BASE + WM_COMMAND || msg == WM_REFLECT_BASE + WM_NOTIFY;
      // Commands and notifications must match the code and fall in the id range: an entry for ids
      // 100 to 110 takes 105 but not 111. Reflected ones match on the code alone, because the
      // control is already known.
      if (command && (e->nCode != code || id < e->nID || id > e->nLastID)) continue;
      if (reflected && e->nCode != code) continue;
      return e;
    }
  }
  return nullptr;
}

BOOL CWnd::OnWndMsg(UINT msg, WPARAM wp, LPARAM lp, LRESULT* result) {
  if (msg == WM_COMMAND) {
    if (OnCommand(wp, lp)) {
      *result = 1;
      return TRUE;
    }
    return FALSE;
  }
  if (msg == WM_NOTIFY) {
    LRESULT r = 0;
    if (OnNotify(wp, lp, &r)) {
      *result = r;
      return TRUE;
    }
    return FALSE;
  }
  UINT key = IsCtlColor(msg) ? WM_CTLCOLOR : msg;
  if (const AFX_MSGMAP_ENTRY* e = FindEntry(key, 0, 0)) {
    // A thunk that returns false has declined, and the message goes on to the built-in handling
    // below or to DefWindowProc.
    if (e->thunk(this, wp, lp, result)) return TRUE;
  }
  // What CWnd itself does for owner drawing and colours: hand it back to the child.
  if (msg == WM_DRAWITEM) {
    OnDrawItem(static_cast<int>(wp), reinterpret_cast<LPDRAWITEMSTRUCT>(lp));
    *result = TRUE;
    return TRUE;
  }
  if (msg == WM_MEASUREITEM) {
    OnMeasureItem(static_cast<int>(wp), reinterpret_cast<LPMEASUREITEMSTRUCT>(lp));
    *result = TRUE;
    return TRUE;
  }
  if (IsCtlColor(msg)) {
    *result = reinterpret_cast<LRESULT>(OnCtlColor(afx::TempDC(wp), afx::TempWnd(lp), afx::CtlColorKind(msg)));
    return TRUE;
  }
  return FALSE;
}

BOOL CWnd::OnCommand(WPARAM wp, LPARAM lp) {
  UINT id = LOWORD(wp), code = HIWORD(wp);
  HWND control = reinterpret_cast<HWND>(lp);
  if (control) {
    if (CWnd* child = FromHandlePermanent(control)) {
      LRESULT r = 0;
      // The control sees its own command first, and if it returns TRUE the parent's map is not
      // searched. Menu commands carry no control handle and go straight to the map.
      if (child->OnChildNotify(WM_COMMAND, wp, lp, &r)) return TRUE;
    }
  }
  if (const AFX_MSGMAP_ENTRY* e = FindEntry(WM_COMMAND, code, id)) {
    LRESULT r = 0;
    return e->thunk(this, wp, lp, &r);
  }
  return FALSE;
}

BOOL CWnd::OnNotify(WPARAM wp, LPARAM lp, LRESULT* result) {
  auto* nm = reinterpret_cast<NMHDR*>(lp);
  if (!nm) return FALSE;
  if (CWnd* child = FromHandlePermanent(nm->hwndFrom))
    if (child != this && child->OnChildNotify(WM_NOTIFY, wp, lp, result)) return TRUE;
  if (const AFX_MSGMAP_ENTRY* e = FindEntry(WM_NOTIFY, nm->code, static_cast<UINT>(nm->idFrom)))
    return e->thunk(this, wp, lp, result);
  return FALSE;
}

BOOL CWnd::OnChildNotify(UINT msg, WPARAM wp, LPARAM lp, LRESULT* result) { return ReflectChildNotify(msg, wp, lp, result); }

BOOL CWnd::ReflectChildNotify(UINT msg, WPARAM wp, LPARAM lp, LRESULT* result) {
  LRESULT r = 0;
  const AFX_MSGMAP_ENTRY* e = nullptr;
  if (msg == WM_COMMAND) e = FindEntry(WM_REFLECT_BASE + WM_COMMAND, HIWORD(wp), 0);
  else if (msg == WM_NOTIFY) e = FindEntry(WM_REFLECT_BASE + WM_NOTIFY, reinterpret_cast<NMHDR*>(lp)->code, 0);
  else e = FindEntry(WM_REFLECT_BASE + (IsCtlColor(msg) ? WM_CTLCOLOR : msg), 0, 0);
  if (!e) return FALSE;
  // The reflected handler sees the message as the control would.
  currentMessages.push_back(MSG{m_hWnd, WM_REFLECT_BASE + msg, wp, lp, 0, {}, 0});
  // The pushed message carries the control's handle and the reflected number, so Default called
  // from the handler goes to the control's procedure and not the parent's.
  bool handled = e->thunk(this, wp, lp, &r);
  currentMessages.pop_back();
  if (handled && result) *result = r;
  return handled;
}

HBRUSH CWnd::OnCtlColor(CDC* dc, CWnd* wnd, UINT) {
  if (wnd && wnd->m_hWnd != m_hWnd) {
    if (CWnd* child = FromHandlePermanent(wnd->m_hWnd)) {
      LRESULT r = 0;
      const MSG* m = GetCurrentMessage();
      // The message on top of the stack is still the parent's own, and its number tells the child
      // which kind of colour is asked for.
      if (child->OnChildNotify(m->message, reinterpret_cast<WPARAM>(dc->m_hDC), reinterpret_cast<LPARAM>(wnd->m_hWnd), &r))
        return reinterpret_cast<HBRUSH>(r);
    }
  }
  return reinterpret_cast<HBRUSH>(Default());
}

void CWnd::OnDrawItem(int, LPDRAWITEMSTRUCT dis) {
  if (dis->CtlType == ODT_MENU) {
    if (CMenu* menu = CMenu::FromHandlePermanent(reinterpret_cast<HMENU>(dis->hwndItem))) {
      menu->DrawItem(dis);
      return;
    }
  } else if (CWnd* child = FromHandlePermanent(dis->hwndItem)) {
    LRESULT r = 0;
    if (child->OnChildNotify(WM_DRAWITEM, 0, reinterpret_cast<LPARAM>(dis), &r)) return;
  }
  Default();
}

void CWnd::OnMeasureItem(int id, LPMEASUREITEMSTRUCT mis) {
  if (mis->CtlType == ODT_MENU) {
    if (CMenu* menu = CMenu::FindOwnerOfItem(mis->itemID)) {
      menu->MeasureItem(mis);
      return;
    }
  } else if (HWND control = ::GetDlgItem(m_hWnd, id)) {
    // MEASUREITEMSTRUCT holds no window handle, so the control has to be found by its id; drawing
    // can use hwndItem instead.
    if (CWnd* child = FromHandlePermanent(control)) {
      LRESULT r = 0;
      if (child->OnChildNotify(WM_MEASUREITEM, static_cast<WPARAM>(id), reinterpret_cast<LPARAM>(mis), &r)) return;
    }
  }
  Default();
}

BOOL CWnd::ModifyStyle(DWORD remove, DWORD add, UINT flags) {
  DWORD style = GetStyle();
  // Bits in both masks end up set, since add is applied last: style 0x6 with remove 0x2 and add
  // 0x3 gives 0x7.
  DWORD updated = (style & ~remove) | add;
  if (style == updated) return FALSE;
  ::SetWindowLongPtrW(m_hWnd, GWL_STYLE, static_cast<LONG_PTR>(updated));
  if (flags) ::SetWindowPos(m_hWnd, nullptr, 0, 0, 0, 0, SWP_NOSIZE | SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE | flags);
  return TRUE;
}

BOOL CWnd::ModifyStyleEx(DWORD remove, DWORD add, UINT flags) {
  DWORD style = GetExStyle();
  DWORD updated = (style & ~remove) | add;
  if (style == updated) return FALSE;
  ::SetWindowLongPtrW(m_hWnd, GWL_EXSTYLE, static_cast<LONG_PTR>(updated));
  if (flags) ::SetWindowPos(m_hWnd, nullptr, 0, 0, 0, 0, SWP_NOSIZE | SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE | flags);
  return TRUE;
}

BOOL CWnd::SetWindowPos(const CWnd* after, int x, int y, int w, int h, UINT flags) {
  HWND insert = nullptr;
  // These special values are small numbers cast to pointers, not objects, so they must be
  // recognised before after is dereferenced. HWND_TOP is null, so a null argument matches here
  // too.
  if (after == reinterpret_cast<const CWnd*>(HWND_TOPMOST) || after == reinterpret_cast<const CWnd*>(HWND_NOTOPMOST) ||
      after == reinterpret_cast<const CWnd*>(HWND_BOTTOM) || after == reinterpret_cast<const CWnd*>(HWND_TOP))
    insert = reinterpret_cast<HWND>(const_cast<CWnd*>(after));
  else if (after)
    insert = after->m_hWnd;
  return ::SetWindowPos(m_hWnd, insert, x, y, w, h, flags);
}

void CWnd::ClientToScreen(LPRECT r) const {
  ::ClientToScreen(m_hWnd, reinterpret_cast<LPPOINT>(&r->left));
  ::ClientToScreen(m_hWnd, reinterpret_cast<LPPOINT>(&r->right));
}

void CWnd::ScreenToClient(LPRECT r) const {
  ::ScreenToClient(m_hWnd, reinterpret_cast<LPPOINT>(&r->left));
  ::ScreenToClient(m_hWnd, reinterpret_cast<LPPOINT>(&r->right));
}

CMenu* CWnd::GetSystemMenu(BOOL revert) const {
  HMENU menu = ::GetSystemMenu(m_hWnd, revert);
  return menu ? CMenu::FromHandle(menu) : nullptr;
}

void CWnd::CenterWindow(CWnd* alternate) {
  RECT me, around;
  GetWindowRect(&me);
  HWND other = alternate ? alternate->m_hWnd : (GetStyle() & WS_CHILD) ? ::GetParent(m_hWnd) : ::GetWindow(m_hWnd, GW_OWNER);
  if (other && ::IsWindowVisible(other) && !::IsIconic(other)) ::GetWindowRect(other, &around);
  else ::SystemParametersInfoW(SPI_GETWORKAREA, 0, &around, 0);
  // Between edges 100 and 900, a window 200 wide gets 100 + (800 - 200) / 2 = 400.
  int x = around.left + ((around.right - around.left) - (me.right - me.left)) / 2;
  int y = around.top + ((around.bottom - around.top) - (me.bottom - me.top)) / 2;
  if (!(GetStyle() & WS_CHILD)) {
    // Inside the work area where it fits, clear of the desktop's panels; a window taller
    // or wider than the work area starts at its top or left, its title and buttons in reach.
    RECT work;
    ::SystemParametersInfoW(SPI_GETWORKAREA, 0, &work, 0);
    // The maximum is taken last so that the left edge wins: with a work area from 0 to 1000 and a
    // width of 1200, the minimum gives at most -200 and the maximum raises it to 0.
    x = std::max<int>(work.left, std::min<int>(x, work.right - (me.right - me.left)));
    y = std::max<int>(work.top, std::min<int>(y, work.bottom - (me.bottom - me.top)));
  }
  if (GetStyle() & WS_CHILD) {
    // x and y are screen coordinates up to here, but a child is positioned in its parent's client
    // coordinates.
    POINT p{x, y};
    ::ScreenToClient(::GetParent(m_hWnd), &p);
    x = p.x;
    y = p.y;
  }
  ::SetWindowPos(m_hWnd, nullptr, x, y, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
}

void AfxGetWindowText(HWND hwnd, CString& out) {
  // The length leaves out the terminating null, hence the extra character in the buffer.
  int n = ::GetWindowTextLengthW(hwnd);
  ::GetWindowTextW(hwnd, out.GetBuffer(n + 1), n + 1);
  out.ReleaseBuffer();
}

void CWnd::GetWindowText(CString& out) const { AfxGetWindowText(m_hWnd, out); }

int CWnd::GetDlgItemText(int id, CString& out) const {
  AfxGetWindowText(::GetDlgItem(m_hWnd, id), out);
  return out.GetLength();
}

void CWnd::SetFont(CFont* font, BOOL redraw) {
  SendMessage(WM_SETFONT, reinterpret_cast<WPARAM>(font ? font->m_hObject : nullptr), redraw);
}

CFont* CWnd::GetFont() const {
  auto f = reinterpret_cast<HFONT>(SendMessage(WM_GETFONT));
  return f ? CFont::FromHandle(f) : nullptr;
}

HICON CWnd::SetIcon(HICON icon, BOOL big) {
  return reinterpret_cast<HICON>(SendMessage(WM_SETICON, big ? ICON_BIG : ICON_SMALL, reinterpret_cast<LPARAM>(icon)));
}

HICON CWnd::GetIcon(BOOL big) const { return reinterpret_cast<HICON>(SendMessage(WM_GETICON, big ? ICON_BIG : ICON_SMALL)); }

BOOL CWnd::RedrawWindow(LPCRECT r, CRgn* rgn, UINT flags) {
  return ::RedrawWindow(m_hWnd, r, rgn ? static_cast<HRGN>(*rgn) : nullptr, flags);
}

namespace {
struct OwnedDC : CDC {
  HWND owner = nullptr;
};
}  // namespace

CDC* CWnd::GetDC() {
  auto* dc = new OwnedDC;
  dc->Attach(::GetDC(m_hWnd));
  dc->owner = m_hWnd;
  return dc;
}

CDC* CWnd::GetWindowDC() {
  auto* dc = new OwnedDC;
  dc->Attach(::GetWindowDC(m_hWnd));
  dc->owner = m_hWnd;
  return dc;
}

int CWnd::ReleaseDC(CDC* dc) {
  if (!dc) return 0;
  delete dc;  // its destructor releases the handle
  return 1;
}

LRESULT AfxWndProc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp) {
  CWnd* w = CWnd::FromHandlePermanent(hwnd);
  // A window whose object has let go may still have AfxWndProc as its procedure, and its remaining
  // messages end here.
  if (!w) return ::DefWindowProcW(hwnd, msg, wp, lp);
  // A handler that sends a message nests another entry on top. Each push is matched by a pop, so
  // the outer message is current again afterwards.
  currentMessages.push_back(MSG{hwnd, msg, wp, lp, 0, {}, 0});
  LRESULT r = w->WindowProc(msg, wp, lp);
  currentMessages.pop_back();
  // The link is read again because a handler may have detached or deleted the object. Only the
  // pointer value is compared until the match shows it is still attached.
  if (msg == WM_NCDESTROY && CWnd::FromHandlePermanent(hwnd) == w) {
    // The object lets go of its window; it may delete itself here.
    WNDPROC super = w->m_pfnSuper;
    w->Detach();
    w->m_pfnSuper = nullptr;
    (void)super;
    // Must stay the last use of w, which an override may delete; the reply is already held in r.
    w->PostNcDestroy();
  }
  return r;
}

BOOL AfxPreTranslateMessage(MSG* msg) {
  // The walk stops at the first window that is not a child, because GetParent would return the
  // owner of a popup and lead into another window tree.
  for (HWND h = msg->hwnd; h; h = (GetWindowLongPtrW(h, GWL_STYLE) & WS_CHILD) ? ::GetParent(h) : nullptr) {
    CWnd* w = CWnd::FromHandlePermanent(h);
    if (w && w->PreTranslateMessage(msg)) return TRUE;
  }
  return FALSE;
}

CPaintDC::CPaintDC(CWnd* wnd) : m_hWnd(wnd->m_hWnd) { Attach(::BeginPaint(m_hWnd, &m_ps)); }
// EndPaint comes before Detach so that the handle is still valid when painting ends; Detach then
// leaves the base class nothing to free.
CPaintDC::~CPaintDC() {
  ::EndPaint(m_hWnd, &m_ps);
  Detach();
}

CClientDC::CClientDC(CWnd* wnd) : m_hWnd(wnd ? wnd->m_hWnd : nullptr) { Attach(::GetDC(m_hWnd)); }
// Detach hands over the handle and empties the base class, so the DC is given back once, to the
// window it came from.
CClientDC::~CClientDC() { ::ReleaseDC(m_hWnd, Detach()); }

CWindowDC::CWindowDC(CWnd* wnd) : m_hWnd(wnd ? wnd->m_hWnd : nullptr) { Attach(::GetWindowDC(m_hWnd)); }
CWindowDC::~CWindowDC() { ::ReleaseDC(m_hWnd, Detach()); }
