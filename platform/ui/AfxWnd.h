/*
 * Declares the window class, the device contexts bound to a window, and the thunks that unpack
 * WPARAM and LPARAM for typed handlers. FindEntry picks a message map entry, its thunk calls the
 * member F on the window object, and the bool it returns says whether the message is finished,
 * with the reply in *r. The inline CWnd methods mainly forward m_hWnd to the matching Win32
 * function, and those that return a CWnd go through FromHandle, so the result may be null or a
 * temporary wrapper. The default handlers end in Default and so need a message in progress.
 */
#pragma once
// CWnd, the MFC-shaped window class: it attaches to an HWND (by creation or by
// subclassing), routes messages through the static message maps of its class chain,
// reflects control notifications back to the control, and falls back to the
// window's original procedure. No handler runs once the window is destroyed.
#include "platform/ui/AfxMsgMap.h"
#include "platform/ui/CommCtrl.h"
#include "platform/ui/Menu.h"

class CMenu;
class CScrollBar;
class CDataExchange;

#define afx_msg

class CCmdTarget {
 public:
  virtual ~CCmdTarget() = default;
};

class CWnd : public CCmdTarget {
 public:
  CWnd() = default;
  // A failed Attach is not reported here; m_hWnd then stays null, so test it after construction.
  explicit CWnd(HWND attach) { Attach(attach); }
  ~CWnd() override;
  // Attach records this object's address for the window. A copy would share the handle without
  // being the object that gets the messages.
  CWnd(const CWnd&) = delete;
  CWnd& operator=(const CWnd&) = delete;

  // Null until Attach succeeds and again after Detach, which also runs when the window is
  // destroyed under AfxWndProc.
  HWND m_hWnd = nullptr;
  operator HWND() const { return m_hWnd; }
  HWND GetSafeHwnd() const { return m_hWnd; }
  // Compares handles, not objects: a temporary wrapper equals the permanent object of the same
  // window, and two objects without a window are equal because both hold null.
  bool operator==(const CWnd& other) const { return m_hWnd == other.m_hWnd; }

  // Attachment.
  static CWnd* FromHandle(HWND hwnd);           // permanent or temporary wrapper
  static CWnd* FromHandlePermanent(HWND hwnd);  // the object attached to it, or null
  BOOL Attach(HWND hwnd);
  HWND Detach();
  // On top of Attach this replaces the window procedure, which is what brings messages to the
  // object's map. UnsubclassWindow puts the old procedure back.
  BOOL SubclassWindow(HWND hwnd);
  BOOL SubclassDlgItem(UINT id, CWnd* parent);
  HWND UnsubclassWindow();

  // Creation and destruction.
  virtual BOOL Create(LPCWSTR className, LPCWSTR title, DWORD style, const RECT& rect, CWnd* parent, UINT id,
                      void* context = nullptr);
  virtual BOOL CreateEx(DWORD exStyle, LPCWSTR className, LPCWSTR title, DWORD style, const RECT& rect, CWnd* parent,
                        UINT id, LPVOID param = nullptr);
  BOOL CreateEx(DWORD exStyle, LPCWSTR className, LPCWSTR title, DWORD style, int x, int y, int w, int h, HWND parent,
                HMENU idOrMenu, LPVOID param = nullptr);
  virtual BOOL DestroyWindow();

  // Overridables.
  virtual BOOL PreCreateWindow(CREATESTRUCTW& cs) { return TRUE; }
  virtual void PreSubclassWindow() {}
  virtual BOOL PreTranslateMessage(MSG* msg) { return FALSE; }
  virtual LRESULT WindowProc(UINT msg, WPARAM wp, LPARAM lp);
  virtual LRESULT DefWindowProc(UINT msg, WPARAM wp, LPARAM lp);
  // TRUE means handled, with the reply in *result; FALSE makes WindowProc pass the message to
  // DefWindowProc.
  virtual BOOL OnWndMsg(UINT msg, WPARAM wp, LPARAM lp, LRESULT* result);
  virtual BOOL OnCommand(WPARAM wp, LPARAM lp);
  virtual BOOL OnNotify(WPARAM wp, LPARAM lp, LRESULT* result);
  // Called on the child control with a message its parent received. Returning TRUE ends the
  // parent's handling, so a control can hide a command or notification from the parent's map.
  virtual BOOL OnChildNotify(UINT msg, WPARAM wp, LPARAM lp, LRESULT* result);
  // The last call AfxWndProc makes on the object. m_hWnd is already null, so an override may
  // delete this but cannot use the window any more.
  virtual void PostNcDestroy() {}
  virtual void DoDataExchange(CDataExchange* dx) {}
  BOOL UpdateData(BOOL saveAndValidate = TRUE);
  BOOL ReflectChildNotify(UINT msg, WPARAM wp, LPARAM lp, LRESULT* result);
  LRESULT Default();
  static const MSG* GetCurrentMessage();

  // Window state.
  BOOL ShowWindow(int cmd) { return ::ShowWindow(m_hWnd, cmd); }
  BOOL IsWindowVisible() const { return ::IsWindowVisible(m_hWnd); }
  BOOL EnableWindow(BOOL enable = TRUE) { return ::EnableWindow(m_hWnd, enable); }
  BOOL IsWindowEnabled() const { return ::IsWindowEnabled(m_hWnd); }
  BOOL IsIconic() const { return ::IsIconic(m_hWnd); }
  BOOL IsZoomed() const { return ::IsZoomed(m_hWnd); }
  BOOL IsChild(const CWnd* w) const { return w && ::IsChild(m_hWnd, w->m_hWnd); }
  DWORD GetStyle() const { return static_cast<DWORD>(::GetWindowLongPtrW(m_hWnd, GWL_STYLE)); }
  DWORD GetExStyle() const { return static_cast<DWORD>(::GetWindowLongPtrW(m_hWnd, GWL_EXSTYLE)); }
  BOOL ModifyStyle(DWORD remove, DWORD add, UINT flags = 0);
  BOOL ModifyStyleEx(DWORD remove, DWORD add, UINT flags = 0);
  int GetDlgCtrlID() const { return ::GetDlgCtrlID(m_hWnd); }
  // Returns the previous id, as SetWindowLongPtrW gives back the value it replaced.
  int SetDlgCtrlID(int id) { return static_cast<int>(::SetWindowLongPtrW(m_hWnd, GWLP_ID, id)); }

  // Geometry.
  void GetWindowRect(LPRECT r) const { ::GetWindowRect(m_hWnd, r); }
  void GetClientRect(LPRECT r) const { ::GetClientRect(m_hWnd, r); }
  void MoveWindow(int x, int y, int w, int h, BOOL repaint = TRUE) { ::MoveWindow(m_hWnd, x, y, w, h, repaint); }
  // Turns edges into a size: left 10, top 20, right 110, bottom 70 becomes position 10, 20 with
  // width 100 and height 50.
  void MoveWindow(LPCRECT r, BOOL repaint = TRUE) { MoveWindow(r->left, r->top, r->right - r->left, r->bottom - r->top, repaint); }
  BOOL SetWindowPos(const CWnd* after, int x, int y, int w, int h, UINT flags);
  void ClientToScreen(LPPOINT p) const { ::ClientToScreen(m_hWnd, p); }
  void ClientToScreen(LPRECT r) const;
  void ScreenToClient(LPPOINT p) const { ::ScreenToClient(m_hWnd, p); }
  void ScreenToClient(LPRECT r) const;
  void MapWindowPoints(CWnd* to, LPPOINT p, UINT n) const { ::MapWindowPoints(m_hWnd, to ? to->m_hWnd : nullptr, p, n); }
  // The RECT is read as two POINTs, its top left and bottom right corners, hence the count of 2. A
  // null target maps to screen coordinates.
  void MapWindowPoints(CWnd* to, LPRECT r) const { ::MapWindowPoints(m_hWnd, to ? to->m_hWnd : nullptr, reinterpret_cast<LPPOINT>(r), 2); }
  void CenterWindow(CWnd* alternate = nullptr);
  int SetWindowRgn(HRGN rgn, BOOL redraw) { return ::SetWindowRgn(m_hWnd, rgn, redraw); }
  CWnd* ChildWindowFromPoint(POINT p) const { return FromHandle(::ChildWindowFromPoint(m_hWnd, p)); }
  static CWnd* WindowFromPoint(POINT p) { return FromHandle(::WindowFromPoint(p)); }

  // Text and fonts.
  void SetWindowText(LPCWSTR text) { ::SetWindowTextW(m_hWnd, text); }
  int GetWindowText(LPWSTR buffer, int size) const { return ::GetWindowTextW(m_hWnd, buffer, size); }
  void GetWindowText(CString& out) const;
  int GetWindowTextLength() const { return ::GetWindowTextLengthW(m_hWnd); }
  void SetFont(CFont* font, BOOL redraw = TRUE);
  CFont* GetFont() const;
  HICON SetIcon(HICON icon, BOOL big);
  HICON GetIcon(BOOL big) const;

  // Painting.
  void Invalidate(BOOL erase = TRUE) { ::InvalidateRect(m_hWnd, nullptr, erase); }
  void InvalidateRect(LPCRECT r, BOOL erase = TRUE) { ::InvalidateRect(m_hWnd, r, erase); }
  BOOL SetScrollInfo(int bar, LPSCROLLINFO info, BOOL redraw = TRUE) { return ::SetScrollInfo(m_hWnd, bar, info, redraw) >= 0; }
  BOOL GetScrollInfo(int bar, LPSCROLLINFO info, UINT mask = SIF_ALL) const {
    // Replaces whatever mask the caller put in the structure. cbSize is not filled in here, so the
    // caller must set it first.
    info->fMask = mask;
    return ::GetScrollInfo(m_hWnd, bar, info);
  }
  int GetScrollPos(int bar) const { return ::GetScrollPos(m_hWnd, bar); }
  int SetScrollPos(int bar, int pos, BOOL redraw = TRUE) { return ::SetScrollPos(m_hWnd, bar, pos, redraw); }
  void ShowScrollBar(UINT bar, BOOL show = TRUE) { ::ShowScrollBar(m_hWnd, static_cast<int>(bar), show); }
  void ValidateRect(LPCRECT r) { ::ValidateRect(m_hWnd, r); }
  void UpdateWindow() { ::UpdateWindow(m_hWnd); }
  BOOL RedrawWindow(LPCRECT r = nullptr, CRgn* rgn = nullptr, UINT flags = RDW_INVALIDATE | RDW_UPDATENOW | RDW_ERASE);
  // The object is allocated with new and stays with the caller until ReleaseDC deletes it. Give
  // ReleaseDC only pointers from GetDC or GetWindowDC, and do not use them afterwards.
  CDC* GetDC();
  CDC* GetWindowDC();
  int ReleaseDC(CDC* dc);
  void SetRedraw(BOOL) {}
  BOOL SetLayeredWindowAttributes(COLORREF key, BYTE alpha, DWORD flags) {
    return ::SetLayeredWindowAttributes(m_hWnd, key, alpha, flags);
  }
  BOOL UpdateLayeredWindow(CDC* dst, POINT* pos, SIZE* size, CDC* src, POINT* srcPos, COLORREF key, BLENDFUNCTION* blend,
                           DWORD flags) {
    return ::UpdateLayeredWindow(m_hWnd, dst ? dst->m_hDC : nullptr, pos, size, src ? src->m_hDC : nullptr, srcPos, key,
                                 blend, flags);
  }

  // Messages and timers.
  LRESULT SendMessage(UINT msg, WPARAM wp = 0, LPARAM lp = 0) const { return ::SendMessageW(m_hWnd, msg, wp, lp); }
  BOOL PostMessage(UINT msg, WPARAM wp = 0, LPARAM lp = 0) const { return ::PostMessageW(m_hWnd, msg, wp, lp); }
  UINT_PTR SetTimer(UINT_PTR id, UINT ms, TIMERPROC proc) { return ::SetTimer(m_hWnd, id, ms, proc); }
  BOOL KillTimer(UINT_PTR id) { return ::KillTimer(m_hWnd, id); }

  // Relatives.
  CWnd* GetParent() const { return FromHandle(::GetParent(m_hWnd)); }
  CWnd* SetParent(CWnd* parent) { return FromHandle(::SetParent(m_hWnd, parent ? parent->m_hWnd : nullptr)); }
  // An owned window gives its owner; without an owner the result comes from GetParent, so a child
  // gives its parent.
  CWnd* GetOwner() const { return FromHandle(::GetWindow(m_hWnd, GW_OWNER) ? ::GetWindow(m_hWnd, GW_OWNER) : ::GetParent(m_hWnd)); }
  CWnd* GetTopLevelParent() const { return FromHandle(::GetAncestor(m_hWnd, GA_ROOT)); }
  CWnd* GetWindow(UINT cmd) const { return FromHandle(::GetWindow(m_hWnd, cmd)); }
  CWnd* GetDlgItem(int id) const { return FromHandle(::GetDlgItem(m_hWnd, id)); }
  // Hands out the raw handle, so no wrapper is looked up or created.
  void GetDlgItem(int id, HWND* out) const { *out = ::GetDlgItem(m_hWnd, id); }
  CWnd* GetNextDlgTabItem(CWnd* control, BOOL previous = FALSE) const {
    return FromHandle(::GetNextDlgTabItem(m_hWnd, control ? control->m_hWnd : nullptr, previous));
  }
  void SetDlgItemText(int id, LPCWSTR text) { ::SetDlgItemTextW(m_hWnd, id, text); }
  int GetDlgItemText(int id, CString& out) const;
  UINT GetDlgItemInt(int id, BOOL* ok = nullptr, BOOL isSigned = TRUE) const { return ::GetDlgItemInt(m_hWnd, id, ok, isSigned); }
  void SetDlgItemInt(int id, UINT value, BOOL isSigned = TRUE) { ::SetDlgItemInt(m_hWnd, id, value, isSigned); }
  void CheckDlgButton(int id, UINT check) { ::CheckDlgButton(m_hWnd, id, check); }
  UINT IsDlgButtonChecked(int id) const { return ::IsDlgButtonChecked(m_hWnd, id); }
  static CWnd* FindWindow(LPCWSTR className, LPCWSTR title) { return FromHandle(::FindWindowW(className, title)); }
  // The window's system menu (made on first use); null after a revert.
  CMenu* GetSystemMenu(BOOL revert) const;
  static CWnd* GetDesktopWindow() { return nullptr; }

  // Focus and activation.
  CWnd* SetFocus() { return FromHandle(::SetFocus(m_hWnd)); }
  static CWnd* GetFocus() { return FromHandle(::GetFocus()); }
  CWnd* SetCapture() { return FromHandle(::SetCapture(m_hWnd)); }
  static CWnd* GetCapture() { return FromHandle(::GetCapture()); }
  BOOL SetForegroundWindow() { return ::SetForegroundWindow(m_hWnd); }
  static CWnd* GetForegroundWindow() { return FromHandle(::GetForegroundWindow()); }
  CWnd* SetActiveWindow() { return FromHandle(::SetActiveWindow(m_hWnd)); }
  static CWnd* GetActiveWindow() { return FromHandle(::GetActiveWindow()); }
  void BringWindowToTop() { ::BringWindowToTop(m_hWnd); }
  BOOL FlashWindow(BOOL invert) { return ::FlashWindow(m_hWnd, invert); }
  int MessageBox(LPCWSTR text, LPCWSTR caption = nullptr, UINT type = MB_OK) { return ::MessageBoxW(m_hWnd, text, caption, type); }

  // Default handlers: each passes the current message to the window's procedure.
  afx_msg void OnPaint() { Default(); }
  afx_msg void OnNcPaint() { Default(); }
  afx_msg BOOL OnEraseBkgnd(CDC*) { return static_cast<BOOL>(Default()); }
  afx_msg void OnTimer(UINT_PTR) { Default(); }
  afx_msg void OnLButtonDown(UINT, CPoint) { Default(); }
  afx_msg void OnLButtonUp(UINT, CPoint) { Default(); }
  afx_msg void OnLButtonDblClk(UINT, CPoint) { Default(); }
  afx_msg void OnRButtonDown(UINT, CPoint) { Default(); }
  afx_msg void OnRButtonUp(UINT, CPoint) { Default(); }
  afx_msg void OnMouseMove(UINT, CPoint) { Default(); }
  afx_msg void OnMouseHover(UINT, CPoint) { Default(); }
  afx_msg void OnMouseLeave() { Default(); }
  afx_msg BOOL OnMouseWheel(UINT, short, CPoint) { return static_cast<BOOL>(Default()); }
  afx_msg void OnNcLButtonDown(UINT, CPoint) { Default(); }
  afx_msg LRESULT OnNcHitTest(CPoint) { return Default(); }
  afx_msg BOOL OnSetCursor(CWnd*, UINT, UINT) { return static_cast<BOOL>(Default()); }
  afx_msg HBRUSH OnCtlColor(CDC* dc, CWnd* wnd, UINT ctlColor);
  afx_msg void OnDrawItem(int id, LPDRAWITEMSTRUCT dis);
  afx_msg void OnMeasureItem(int id, LPMEASUREITEMSTRUCT mis);
  // The procedure's reply is passed on as it is; -1 makes the creation of the window fail.
  afx_msg int OnCreate(LPCREATESTRUCT) { return static_cast<int>(Default()); }
  afx_msg void OnDestroy() { Default(); }
  afx_msg void OnClose() { Default(); }
  afx_msg void OnSize(UINT, int, int) { Default(); }
  afx_msg void OnMove(int, int) { Default(); }
  afx_msg void OnMoving(UINT, LPRECT) { Default(); }
  afx_msg void OnActivate(UINT, CWnd*, BOOL) { Default(); }
  afx_msg void OnSysCommand(UINT, LPARAM) { Default(); }
  afx_msg void OnKillFocus(CWnd*) { Default(); }
  afx_msg void OnSetFocus(CWnd*) { Default(); }
  afx_msg void OnEnable(BOOL) { Default(); }
  afx_msg void OnChar(UINT, UINT, UINT) { Default(); }
  afx_msg void OnKeyDown(UINT, UINT, UINT) { Default(); }
  afx_msg void OnKeyUp(UINT, UINT, UINT) { Default(); }
  afx_msg UINT OnGetDlgCode() { return static_cast<UINT>(Default()); }
  afx_msg void OnSysColorChange() { Default(); }
  afx_msg void OnCancelMode() { Default(); }
  afx_msg void OnShowWindow(BOOL, UINT) { Default(); }
  afx_msg void OnWindowPosChanging(WINDOWPOS*) { Default(); }
  afx_msg void OnWindowPosChanged(WINDOWPOS*) { Default(); }
  afx_msg void OnNcCalcSize(BOOL, NCCALCSIZE_PARAMS*) { Default(); }
  afx_msg void OnVScroll(UINT, UINT, CScrollBar*) { Default(); }
  afx_msg void OnHScroll(UINT, UINT, CScrollBar*) { Default(); }
  afx_msg HCURSOR OnQueryDragIcon() { return reinterpret_cast<HCURSOR>(Default()); }
  afx_msg BOOL OnDeviceChange(UINT, DWORD_PTR) { return static_cast<BOOL>(Default()); }
  afx_msg LRESULT OnMenuChar(UINT, UINT, CMenu*) { return Default(); }
  afx_msg BOOL OnNcActivate(BOOL) { return static_cast<BOOL>(Default()); }
  afx_msg void OnCaptureChanged(CWnd*) { Default(); }
  afx_msg BOOL OnCopyData(CWnd*, COPYDATASTRUCT*) { return static_cast<BOOL>(Default()); }

 protected:
  static const AFX_MSGMAP* GetThisMessageMap();
  // Virtual so that FindEntry starts at the map of the object's real class; from there the walk
  // follows the base pointers stored in the maps.
  virtual const AFX_MSGMAP* GetMessageMap() const;
  // AfxWndProc resets the protected m_pfnSuper when the window is destroyed.
  friend LRESULT AfxWndProc(HWND, UINT, WPARAM, LPARAM);
  // The procedure the window had before this object took it over.
  WNDPROC m_pfnSuper = nullptr;
  void AttachForCreate(HWND hwnd);
  // Returns null when no map has a match. Code and id count only for commands and notifications,
  // and their reflected forms compare the code alone; other messages match on the number.
  const AFX_MSGMAP_ENTRY* FindEntry(UINT msg, UINT code, UINT id) const;
};

LRESULT AfxWndProc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp);
// A window's whole text into a CString.
void AfxGetWindowText(HWND hwnd, CString& out);
// Runs the PreTranslateMessage chain from the message's window up to its root.
BOOL AfxPreTranslateMessage(MSG* msg);

class CScrollBar : public CWnd {};

// Device contexts of a window.
class CPaintDC : public CDC {
 public:
  // Needs a window, as wnd is dereferenced at once. BeginPaint also validates the update region,
  // so create one only while handling WM_PAINT.
  explicit CPaintDC(CWnd* wnd);
  ~CPaintDC() override;
  // Filled by BeginPaint and handed back to EndPaint, so it has to stay intact for the life of the
  // object.
  PAINTSTRUCT m_ps{};

 protected:
  HWND m_hWnd;
};

class CClientDC : public CDC {
 public:
  // Null is accepted and gives the DC of the whole screen.
  explicit CClientDC(CWnd* wnd);
  ~CClientDC() override;

 protected:
  // Kept apart from the CWnd so that the release goes to the same window even if that object has
  // been detached meanwhile.
  HWND m_hWnd;
};

class CWindowDC : public CDC {
 public:
  explicit CWindowDC(CWnd* wnd);
  ~CWindowDC() override;

 protected:
  HWND m_hWnd;
};

// Thunks that need the full classes.
namespace afx {
template <auto F>
bool QueryDragIcon(CWnd* w, WPARAM, LPARAM, LRESULT* r) {
  *r = reinterpret_cast<LRESULT>((Obj<F>(w)->*F)());
  return true;
}
// The wheel distance is signed and must pass through short: a high word of 0xFF88 is -120, one
// notch towards the user, where the plain word would read 65416.
template <auto F>
bool MouseWheel(CWnd* w, WPARAM wp, LPARAM lp, LRESULT* r) {
  *r = (Obj<F>(w)->*F)(LOWORD(wp), static_cast<short>(HIWORD(wp)), CPoint(GET_X_LPARAM(lp), GET_Y_LPARAM(lp)));
  return true;
}
template <auto F>
bool Timer(CWnd* w, WPARAM wp, LPARAM, LRESULT* r) {
  (Obj<F>(w)->*F)(static_cast<UINT_PTR>(wp));
  *r = 0;
  return true;
}
// The handler's BOOL becomes the reply; nonzero tells the system that the background is already
// erased.
template <auto F>
bool EraseBkgnd(CWnd* w, WPARAM wp, LPARAM, LRESULT* r) {
  *r = (Obj<F>(w)->*F)(TempDC(wp));
  return true;
}
UINT CtlColorKind(UINT msg);
template <auto F>
bool CtlColor(CWnd* w, WPARAM wp, LPARAM lp, LRESULT* r) {
  // The map files all colour messages under WM_CTLCOLOR, so the entry cannot tell which one
  // arrived; the recorded message still has the real number.
  const MSG* m = CWnd::GetCurrentMessage();
  *r = reinterpret_cast<LRESULT>((Obj<F>(w)->*F)(TempDC(wp), TempWnd(lp), CtlColorKind(m->message)));
  return true;
}
template <auto F>
bool CtlColorReflect(CWnd* w, WPARAM wp, LPARAM, LRESULT* r) {
  // ReflectChildNotify recorded the message with WM_REFLECT_BASE added, so it is taken off before
  // the kind is worked out.
  const MSG* m = CWnd::GetCurrentMessage();
  HBRUSH b = (Obj<F>(w)->*F)(TempDC(wp), CtlColorKind(m->message - WM_REFLECT_BASE));
  *r = reinterpret_cast<LRESULT>(b);
  // A null brush counts as not handled, so the parent's OnCtlColor goes on to Default for a brush.
  return b != nullptr;
}
template <auto F>
bool DrawItem(CWnd* w, WPARAM wp, LPARAM lp, LRESULT* r) {
  (Obj<F>(w)->*F)(static_cast<int>(wp), reinterpret_cast<LPDRAWITEMSTRUCT>(lp));
  *r = TRUE;
  return true;
}
template <auto F>
bool MeasureItem(CWnd* w, WPARAM wp, LPARAM lp, LRESULT* r) {
  (Obj<F>(w)->*F)(static_cast<int>(wp), reinterpret_cast<LPMEASUREITEMSTRUCT>(lp));
  *r = TRUE;
  return true;
}
// The control measures itself, so the reflected form drops the id that the parent's handler gets.
// The answer is written into the structure behind lp.
template <auto F>
bool MeasureItemReflect(CWnd* w, WPARAM, LPARAM lp, LRESULT* r) {
  (Obj<F>(w)->*F)(reinterpret_cast<LPMEASUREITEMSTRUCT>(lp));
  *r = TRUE;
  return true;
}
template <auto F>
bool DrawItemReflect(CWnd* w, WPARAM, LPARAM lp, LRESULT* r) {
  (Obj<F>(w)->*F)(reinterpret_cast<LPDRAWITEMSTRUCT>(lp));
  *r = TRUE;
  return true;
}
// Screen coordinates can be negative on a monitor left of or above the primary one, so they are
// extracted as signed values: 0xFFF6 is -10.
template <auto F>
bool NcHitTest(CWnd* w, WPARAM, LPARAM lp, LRESULT* r) {
  *r = static_cast<LRESULT>((Obj<F>(w)->*F)(CPoint(GET_X_LPARAM(lp), GET_Y_LPARAM(lp))));
  return true;
}
// wp is the window under the cursor; lp holds the hit-test code in its low word and the mouse
// message in its high word.
template <auto F>
bool SetCursor(CWnd* w, WPARAM wp, LPARAM lp, LRESULT* r) {
  *r = (Obj<F>(w)->*F)(TempWnd(wp), LOWORD(lp), HIWORD(lp));
  return true;
}
template <auto F>
bool Create(CWnd* w, WPARAM, LPARAM lp, LRESULT* r) {
  *r = (Obj<F>(w)->*F)(reinterpret_cast<LPCREATESTRUCT>(lp));
  return true;
}
// Width and height are never negative, so plain LOWORD and HIWORD do here, unlike the signed
// extraction that Move uses.
template <auto F>
bool Size(CWnd* w, WPARAM wp, LPARAM lp, LRESULT* r) {
  (Obj<F>(w)->*F)(static_cast<UINT>(wp), LOWORD(lp), HIWORD(lp));
  *r = 0;
  return true;
}
template <auto F>
bool Move(CWnd* w, WPARAM, LPARAM lp, LRESULT* r) {
  (Obj<F>(w)->*F)(GET_X_LPARAM(lp), GET_Y_LPARAM(lp));
  *r = 0;
  return true;
}
// The handler may edit the rectangle behind lp in place to change where the window goes; TRUE
// reports the message as processed.
template <auto F>
bool Moving(CWnd* w, WPARAM wp, LPARAM lp, LRESULT* r) {
  (Obj<F>(w)->*F)(static_cast<UINT>(wp), reinterpret_cast<LPRECT>(lp));
  *r = TRUE;
  return true;
}
// The low word says how the window is activated, the high word whether it is minimised. The other
// window may be null.
template <auto F>
bool Activate(CWnd* w, WPARAM wp, LPARAM lp, LRESULT* r) {
  (Obj<F>(w)->*F)(LOWORD(wp), TempWnd(lp), HIWORD(wp));
  *r = 0;
  return true;
}
// For the SC_ commands the system uses the low four bits of wp itself, so handlers should mask the
// id with 0xFFF0 before comparing.
template <auto F>
bool SysCommand(CWnd* w, WPARAM wp, LPARAM lp, LRESULT* r) {
  (Obj<F>(w)->*F)(static_cast<UINT>(wp), lp);
  *r = 0;
  return true;
}
// Serves both focus messages, so the window passed is the one losing the focus or the one gaining
// it, and it can be null.
template <auto F>
bool Focus(CWnd* w, WPARAM wp, LPARAM, LRESULT* r) {
  (Obj<F>(w)->*F)(TempWnd(wp));
  *r = 0;
  return true;
}
template <auto F>
bool Enable(CWnd* w, WPARAM wp, LPARAM, LRESULT* r) {
  (Obj<F>(w)->*F)(static_cast<BOOL>(wp));
  *r = 0;
  return true;
}
// An lp of 0x001E0001 splits into repeat count 1 and flags 0x001E, which hold the scan code and
// the key state bits.
template <auto F>
bool Key(CWnd* w, WPARAM wp, LPARAM lp, LRESULT* r) {
  (Obj<F>(w)->*F)(static_cast<UINT>(wp), LOWORD(lp), HIWORD(lp));
  *r = 0;
  return true;
}
template <auto F>
bool ShowWindow(CWnd* w, WPARAM wp, LPARAM lp, LRESULT* r) {
  (Obj<F>(w)->*F)(static_cast<BOOL>(wp), static_cast<UINT>(lp));
  *r = 0;
  return true;
}
template <auto F>
bool WindowPos(CWnd* w, WPARAM, LPARAM lp, LRESULT* r) {
  (Obj<F>(w)->*F)(reinterpret_cast<WINDOWPOS*>(lp));
  *r = 0;
  return true;
}
// lp points to a full NCCALCSIZE_PARAMS only when wp is TRUE; otherwise it is a single RECT, so a
// handler must test its first argument before reading past the first rectangle.
template <auto F>
bool NcCalcSize(CWnd* w, WPARAM wp, LPARAM lp, LRESULT* r) {
  (Obj<F>(w)->*F)(static_cast<BOOL>(wp), reinterpret_cast<NCCALCSIZE_PARAMS*>(lp));
  *r = 0;
  return true;
}
// The position has only 16 bits, so longer ranges need GetScrollInfo. The window's own scroll bars
// send no handle, and the handler then gets null.
template <auto F>
bool Scroll(CWnd* w, WPARAM wp, LPARAM lp, LRESULT* r) {
  (Obj<F>(w)->*F)(LOWORD(wp), HIWORD(wp), static_cast<CScrollBar*>(TempWnd(lp)));
  *r = 0;
  return true;
}
template <auto F>
bool DeviceChange(CWnd* w, WPARAM wp, LPARAM lp, LRESULT* r) {
  *r = (Obj<F>(w)->*F)(static_cast<UINT>(wp), static_cast<DWORD_PTR>(lp));
  return true;
}
CMenu* TempMenu(LPARAM lp);
// The low word is the character typed and the high word the menu type. The handler's result is
// returned whole, since its high word tells the menu what to do.
template <auto F>
bool MenuChar(CWnd* w, WPARAM wp, LPARAM lp, LRESULT* r) {
  *r = (Obj<F>(w)->*F)(LOWORD(wp), HIWORD(wp), TempMenu(lp));
  return true;
}
// The reply matters when wp is FALSE: returning FALSE then stops the title bar from changing to
// its inactive look.
template <auto F>
bool NcActivate(CWnd* w, WPARAM wp, LPARAM, LRESULT* r) {
  *r = (Obj<F>(w)->*F)(static_cast<BOOL>(wp));
  return true;
}
// The window passed is the one gaining the capture, and it is null when the capture is simply
// released.
template <auto F>
bool CaptureChanged(CWnd* w, WPARAM, LPARAM lp, LRESULT* r) {
  (Obj<F>(w)->*F)(TempWnd(lp));
  *r = 0;
  return true;
}
// The data behind lp belongs to the sender and is valid only during the call, so a handler must
// copy what it wants to keep.
template <auto F>
bool CopyData(CWnd* w, WPARAM wp, LPARAM lp, LRESULT* r) {
  *r = (Obj<F>(w)->*F)(TempWnd(wp), reinterpret_cast<COPYDATASTRUCT*>(lp));
  return true;
}
}  // namespace afx
