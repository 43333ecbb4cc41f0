/*
 * Turns window messages into calls of typed member functions. The handler is a template argument
 * of its thunk, so a table entry needs just a plain function pointer and no stored member pointer.
 * A thunk casts the CWnd to the handler's class, unpacks the parameters, stores the result and
 * reports whether the message was taken. Tables link to their base through pfnGetBaseMap and end
 * with an entry whose thunk is null.
 */
#pragma once
// Message maps as static tables. Each entry names a message (or a command or
// notification code and a control id range) and a thunk that unpacks WPARAM and
// LPARAM for the handler's typed signature:
//
//   BEGIN_MESSAGE_MAP(CMyDlg, CDialog)
//     ON_WM_PAINT()
//     ON_BN_CLICKED(1037, &CMyDlg::OnOk)
//     ON_MESSAGE(1275, &CMyDlg::OnMyMSG)
//   END_MESSAGE_MAP()
//
// A class lists DECLARE_MESSAGE_MAP() in its declaration. Lookup walks from the most
// derived class's table to its bases'.
#include <type_traits>

#include "platform/gdi/AfxGdi.h"
#include "platform/ui/WinUser.h"

class CWnd;

namespace afx {

// Returns true when the handler took the message; its result goes to *result.
using Thunk = bool (*)(CWnd* target, WPARAM wp, LPARAM lp, LRESULT* result);

// Left undefined, so that a handler which is not a member pointer fails to compile.
template <class T>
struct ClassOf;
// Yields the class that declares the member, not the one written before the colons: if CMyDlg
// merely inherits OnOk from CDialog, &CMyDlg::OnOk gives CDialog.
template <class C, class M>
struct ClassOf<M C::*> {
  using type = C;
};
template <auto F>
using ClassOfT = typename ClassOf<decltype(F)>::type;

// The cast is unchecked, so a table may only be applied to objects of its own class. CWnd must be
// a complete type wherever a thunk is instantiated, which the forward declaration above does not
// provide.
template <auto F>
auto* Obj(CWnd* w) {
  return static_cast<ClassOfT<F>*>(w);
}

}  // namespace afx

struct AFX_MSGMAP_ENTRY {
  UINT nMessage;
  UINT nCode;  // command or notification code
  UINT nID;
  // End of the id range, inclusive, and equal to nID for a single control. Reflected control and
  // notification entries have no id range and hold 0 here, or 1 in their _EX forms.
  UINT nLastID;
  afx::Thunk thunk;
};

struct AFX_MSGMAP {
  // A function rather than a table pointer: the tables are function-local statics, so reaching the
  // base through a call avoids depending on initialisation order between source files.
  const AFX_MSGMAP* (*pfnGetBaseMap)();
  const AFX_MSGMAP_ENTRY* lpEntries;
};

// The virtual GetMessageMap finds the most derived table from an object; the static
// GetThisMessageMap lets a derived table name its base without one. Members declared after this
// macro are public, whatever the access was before it.
#define DECLARE_MESSAGE_MAP()                          \
 protected:                                            \
  static const AFX_MSGMAP* GetThisMessageMap();        \
  const AFX_MSGMAP* GetMessageMap() const override;    \
                                                       \
 public:

// Opens a function and an array that END_MESSAGE_MAP closes, so the two must be paired. The ON_WM_
// macros rely on the ThisClass alias and thus on fixed handler names; it is marked maybe_unused
// because a map may hold only entries that spell out their handler.
#define BEGIN_MESSAGE_MAP(theClass, baseClass)                                 \
  const AFX_MSGMAP* theClass::GetMessageMap() const { return GetThisMessageMap(); } \
  const AFX_MSGMAP* theClass::GetThisMessageMap() {                            \
    using ThisClass [[maybe_unused]] = theClass;                               \
    using TheBaseClass = baseClass;                                            \
    static const AFX_MSGMAP_ENTRY _messageEntries[] = {
// The closing entry also keeps the array valid when a map has no entries of its own.
#define END_MESSAGE_MAP()                                                      \
  {0, 0, 0, 0, nullptr}};                                                      \
  static const AFX_MSGMAP messageMap = {&TheBaseClass::GetThisMessageMap, &_messageEntries[0]}; \
  return &messageMap;                                                          \
  }

// The thunks, one per handler signature.
namespace afx {
CDC* TempDC(WPARAM wp);
CWnd* TempWnd(WPARAM wp);
CWnd* TempWnd(LPARAM lp);
class CMenuRef;

// Serves commands and control notifications as well as plain messages. It reports the message as
// taken whatever the handler did, so a handler that wants the default behaviour must call it
// itself.
template <auto F>
bool VoidNoArgs(CWnd* w, WPARAM, LPARAM, LRESULT* r) {
  (Obj<F>(w)->*F)();
  *r = 0;
  return true;
}
// The handler's value becomes the message result unchanged, so it may be more than 0 or 1, as with
// the flag set of WM_GETDLGCODE.
template <auto F>
bool BoolNoArgs(CWnd* w, WPARAM, LPARAM, LRESULT* r) {
  *r = (Obj<F>(w)->*F)();
  return true;
}
// The GET_ macros keep the sign, which matters for points left of or above the origin: an LPARAM
// of 0x0014FFF6 gives x = -10 and y = 20, where LOWORD would give 65526.
template <auto F>
bool MouseHandler(CWnd* w, WPARAM wp, LPARAM lp, LRESULT* r) {
  (Obj<F>(w)->*F)(static_cast<UINT>(wp), CPoint(GET_X_LPARAM(lp), GET_Y_LPARAM(lp)));
  *r = 0;
  return true;
}
template <auto F>
bool Message(CWnd* w, WPARAM wp, LPARAM lp, LRESULT* r) {
  *r = (Obj<F>(w)->*F)(wp, lp);
  return true;
}
// The result is zeroed before the call, not after it, because the handler writes its own answer
// through r.
template <auto F>
bool Notify(CWnd* w, WPARAM, LPARAM lp, LRESULT* r) {
  *r = 0;
  (Obj<F>(w)->*F)(reinterpret_cast<NMHDR*>(lp), r);
  return true;
}
// Unlike Notify, the handler decides: FALSE reports the message as not taken.
template <auto F>
bool NotifyEx(CWnd* w, WPARAM, LPARAM lp, LRESULT* r) {
  *r = 0;
  return (Obj<F>(w)->*F)(reinterpret_cast<NMHDR*>(lp), r);
}
// Passes the id so that one handler can tell the controls apart: with a range of 1001 to 1003, a
// click on 1002 calls it with 1002.
template <auto F>
bool CommandRange(CWnd* w, WPARAM wp, LPARAM, LRESULT* r) {
  (Obj<F>(w)->*F)(static_cast<UINT>(LOWORD(wp)));
  *r = 0;
  return true;
}
template <auto F>
bool ReflectEx(CWnd* w, WPARAM, LPARAM, LRESULT* r) {
  *r = 0;
  return (Obj<F>(w)->*F)();
}
}  // namespace afx

// The expansion ends in its own comma, so entries are written one after another without
// separators.
#define TRELM_MSG_ENTRY(msg, thunk) {static_cast<UINT>(msg), 0, 0, 0, thunk},

// Windows messages with their MFC handler signatures.
#define ON_WM_PAINT() TRELM_MSG_ENTRY(WM_PAINT, &afx::VoidNoArgs<&ThisClass::OnPaint>)
#define ON_WM_NCPAINT() TRELM_MSG_ENTRY(WM_NCPAINT, &afx::VoidNoArgs<&ThisClass::OnNcPaint>)
#define ON_WM_DESTROY() TRELM_MSG_ENTRY(WM_DESTROY, &afx::VoidNoArgs<&ThisClass::OnDestroy>)
#define ON_WM_CLOSE() TRELM_MSG_ENTRY(WM_CLOSE, &afx::VoidNoArgs<&ThisClass::OnClose>)
#define ON_WM_MOUSELEAVE() TRELM_MSG_ENTRY(WM_MOUSELEAVE, &afx::VoidNoArgs<&ThisClass::OnMouseLeave>)
#define ON_WM_CANCELMODE() TRELM_MSG_ENTRY(WM_CANCELMODE, &afx::VoidNoArgs<&ThisClass::OnCancelMode>)
#define ON_WM_SYSCOLORCHANGE() TRELM_MSG_ENTRY(WM_SYSCOLORCHANGE, &afx::VoidNoArgs<&ThisClass::OnSysColorChange>)
#define ON_WM_GETDLGCODE() TRELM_MSG_ENTRY(WM_GETDLGCODE, &afx::BoolNoArgs<&ThisClass::OnGetDlgCode>)
#define ON_WM_QUERYDRAGICON() TRELM_MSG_ENTRY(WM_QUERYDRAGICON, &afx::QueryDragIcon<&ThisClass::OnQueryDragIcon>)
#define ON_WM_LBUTTONDOWN() TRELM_MSG_ENTRY(WM_LBUTTONDOWN, &afx::MouseHandler<&ThisClass::OnLButtonDown>)
#define ON_WM_LBUTTONUP() TRELM_MSG_ENTRY(WM_LBUTTONUP, &afx::MouseHandler<&ThisClass::OnLButtonUp>)
#define ON_WM_LBUTTONDBLCLK() TRELM_MSG_ENTRY(WM_LBUTTONDBLCLK, &afx::MouseHandler<&ThisClass::OnLButtonDblClk>)
#define ON_WM_RBUTTONDOWN() TRELM_MSG_ENTRY(WM_RBUTTONDOWN, &afx::MouseHandler<&ThisClass::OnRButtonDown>)
#define ON_WM_RBUTTONUP() TRELM_MSG_ENTRY(WM_RBUTTONUP, &afx::MouseHandler<&ThisClass::OnRButtonUp>)
#define ON_WM_MOUSEMOVE() TRELM_MSG_ENTRY(WM_MOUSEMOVE, &afx::MouseHandler<&ThisClass::OnMouseMove>)
#define ON_WM_MOUSEHOVER() TRELM_MSG_ENTRY(WM_MOUSEHOVER, &afx::MouseHandler<&ThisClass::OnMouseHover>)
// For this message the UINT is a hit-test code and the point is in screen coordinates, not client
// ones.
#define ON_WM_NCLBUTTONDOWN() TRELM_MSG_ENTRY(WM_NCLBUTTONDOWN, &afx::MouseHandler<&ThisClass::OnNcLButtonDown>)
#define ON_WM_MOUSEWHEEL() TRELM_MSG_ENTRY(WM_MOUSEWHEEL, &afx::MouseWheel<&ThisClass::OnMouseWheel>)
#define ON_WM_TIMER() TRELM_MSG_ENTRY(WM_TIMER, &afx::Timer<&ThisClass::OnTimer>)
#define ON_WM_ERASEBKGND() TRELM_MSG_ENTRY(WM_ERASEBKGND, &afx::EraseBkgnd<&ThisClass::OnEraseBkgnd>)
#define ON_WM_CTLCOLOR() TRELM_MSG_ENTRY(WM_CTLCOLOR, &afx::CtlColor<&ThisClass::OnCtlColor>)
#define ON_WM_DRAWITEM() TRELM_MSG_ENTRY(WM_DRAWITEM, &afx::DrawItem<&ThisClass::OnDrawItem>)
#define ON_WM_MEASUREITEM() TRELM_MSG_ENTRY(WM_MEASUREITEM, &afx::MeasureItem<&ThisClass::OnMeasureItem>)
#define ON_WM_NCHITTEST() TRELM_MSG_ENTRY(WM_NCHITTEST, &afx::NcHitTest<&ThisClass::OnNcHitTest>)
#define ON_WM_SETCURSOR() TRELM_MSG_ENTRY(WM_SETCURSOR, &afx::SetCursor<&ThisClass::OnSetCursor>)
#define ON_WM_CREATE() TRELM_MSG_ENTRY(WM_CREATE, &afx::Create<&ThisClass::OnCreate>)
#define ON_WM_SIZE() TRELM_MSG_ENTRY(WM_SIZE, &afx::Size<&ThisClass::OnSize>)
#define ON_WM_MOVE() TRELM_MSG_ENTRY(WM_MOVE, &afx::Move<&ThisClass::OnMove>)
#define ON_WM_MOVING() TRELM_MSG_ENTRY(WM_MOVING, &afx::Moving<&ThisClass::OnMoving>)
#define ON_WM_ACTIVATE() TRELM_MSG_ENTRY(WM_ACTIVATE, &afx::Activate<&ThisClass::OnActivate>)
#define ON_WM_SYSCOMMAND() TRELM_MSG_ENTRY(WM_SYSCOMMAND, &afx::SysCommand<&ThisClass::OnSysCommand>)
// One thunk fits both focus messages, since WPARAM names the other window: the one gaining the
// focus here, the one losing it for WM_SETFOCUS.
#define ON_WM_KILLFOCUS() TRELM_MSG_ENTRY(WM_KILLFOCUS, &afx::Focus<&ThisClass::OnKillFocus>)
#define ON_WM_SETFOCUS() TRELM_MSG_ENTRY(WM_SETFOCUS, &afx::Focus<&ThisClass::OnSetFocus>)
#define ON_WM_ENABLE() TRELM_MSG_ENTRY(WM_ENABLE, &afx::Enable<&ThisClass::OnEnable>)
#define ON_WM_CHAR() TRELM_MSG_ENTRY(WM_CHAR, &afx::Key<&ThisClass::OnChar>)
#define ON_WM_KEYDOWN() TRELM_MSG_ENTRY(WM_KEYDOWN, &afx::Key<&ThisClass::OnKeyDown>)
#define ON_WM_KEYUP() TRELM_MSG_ENTRY(WM_KEYUP, &afx::Key<&ThisClass::OnKeyUp>)
#define ON_WM_SHOWWINDOW() TRELM_MSG_ENTRY(WM_SHOWWINDOW, &afx::ShowWindow<&ThisClass::OnShowWindow>)
#define ON_WM_WINDOWPOSCHANGING() TRELM_MSG_ENTRY(WM_WINDOWPOSCHANGING, &afx::WindowPos<&ThisClass::OnWindowPosChanging>)
#define ON_WM_WINDOWPOSCHANGED() TRELM_MSG_ENTRY(WM_WINDOWPOSCHANGED, &afx::WindowPos<&ThisClass::OnWindowPosChanged>)
#define ON_WM_NCCALCSIZE() TRELM_MSG_ENTRY(WM_NCCALCSIZE, &afx::NcCalcSize<&ThisClass::OnNcCalcSize>)
#define ON_WM_VSCROLL() TRELM_MSG_ENTRY(WM_VSCROLL, &afx::Scroll<&ThisClass::OnVScroll>)
#define ON_WM_HSCROLL() TRELM_MSG_ENTRY(WM_HSCROLL, &afx::Scroll<&ThisClass::OnHScroll>)
#define ON_WM_DEVICECHANGE() TRELM_MSG_ENTRY(WM_DEVICECHANGE, &afx::DeviceChange<&ThisClass::OnDeviceChange>)
#define ON_WM_MENUCHAR() TRELM_MSG_ENTRY(WM_MENUCHAR, &afx::MenuChar<&ThisClass::OnMenuChar>)
#define ON_WM_NCACTIVATE() TRELM_MSG_ENTRY(WM_NCACTIVATE, &afx::NcActivate<&ThisClass::OnNcActivate>)
#define ON_WM_CAPTURECHANGED() TRELM_MSG_ENTRY(WM_CAPTURECHANGED, &afx::CaptureChanged<&ThisClass::OnCaptureChanged>)
#define ON_WM_COPYDATA() TRELM_MSG_ENTRY(WM_COPYDATA, &afx::CopyData<&ThisClass::OnCopyData>)

// Commands, notifications and any message.
#define ON_MESSAGE(msg, fn) TRELM_MSG_ENTRY(msg, &afx::Message<fn>)
// Code 0 is what menu choices send and also equals BN_CLICKED, so this entry describes a button
// click with the same id too.
#define ON_COMMAND(id, fn) {WM_COMMAND, 0, static_cast<UINT>(id), static_cast<UINT>(id), &afx::VoidNoArgs<fn>},
#define ON_COMMAND_RANGE(id, last, fn) {WM_COMMAND, 0, static_cast<UINT>(id), static_cast<UINT>(last), &afx::CommandRange<fn>},
#define ON_CONTROL(code, id, fn) {WM_COMMAND, static_cast<UINT>(code), static_cast<UINT>(id), static_cast<UINT>(id), &afx::VoidNoArgs<fn>},
#define ON_BN_CLICKED(id, fn) ON_CONTROL(BN_CLICKED, id, fn)
#define ON_BN_DOUBLECLICKED(id, fn) ON_CONTROL(BN_DOUBLECLICKED, id, fn)
#define ON_EN_CHANGE(id, fn) ON_CONTROL(EN_CHANGE, id, fn)
#define ON_EN_KILLFOCUS(id, fn) ON_CONTROL(EN_KILLFOCUS, id, fn)
#define ON_EN_SETFOCUS(id, fn) ON_CONTROL(EN_SETFOCUS, id, fn)
#define ON_CBN_SELCHANGE(id, fn) ON_CONTROL(CBN_SELCHANGE, id, fn)
#define ON_STN_CLICKED(id, fn) ON_CONTROL(STN_CLICKED, id, fn)
// The casts let negative constants into the braces, where narrowing would be an error; a code of
// -2 is stored as 4294967294.
#define ON_NOTIFY(code, id, fn) {WM_NOTIFY, static_cast<UINT>(code), static_cast<UINT>(id), static_cast<UINT>(id), &afx::Notify<fn>},
#define ON_NOTIFY_RANGE(code, id, last, fn) {WM_NOTIFY, static_cast<UINT>(code), static_cast<UINT>(id), static_cast<UINT>(last), &afx::Notify<fn>},

// Reflected messages: what a control's parent hands back to the control.
#define ON_CONTROL_REFLECT(code, fn) {WM_REFLECT_BASE + WM_COMMAND, static_cast<UINT>(code), 0, 0, &afx::VoidNoArgs<fn>},
// The handler returns a BOOL here; FALSE reports the message as not taken, while the plain form
// above always takes it.
#define ON_CONTROL_REFLECT_EX(code, fn) {WM_REFLECT_BASE + WM_COMMAND, static_cast<UINT>(code), 0, 1, &afx::ReflectEx<fn>},
#define ON_NOTIFY_REFLECT(code, fn) {WM_REFLECT_BASE + WM_NOTIFY, static_cast<UINT>(code), 0, 0, &afx::Notify<fn>},
#define ON_NOTIFY_REFLECT_EX(code, fn) {WM_REFLECT_BASE + WM_NOTIFY, static_cast<UINT>(code), 0, 1, &afx::NotifyEx<fn>},
// The added base keeps reflected messages apart from ordinary ones, so a control can handle
// WM_DRAWITEM for its own children and for itself in one map.
#define ON_WM_CTLCOLOR_REFLECT() TRELM_MSG_ENTRY(WM_REFLECT_BASE + WM_CTLCOLOR, &afx::CtlColorReflect<&ThisClass::CtlColor>)
#define ON_WM_MEASUREITEM_REFLECT() TRELM_MSG_ENTRY(WM_REFLECT_BASE + WM_MEASUREITEM, &afx::MeasureItemReflect<&ThisClass::MeasureItem>)
#define ON_WM_DRAWITEM_REFLECT() TRELM_MSG_ENTRY(WM_REFLECT_BASE + WM_DRAWITEM, &afx::DrawItemReflect<&ThisClass::DrawItem>)
