/*
 * Ties a C++ object to a window through a window property and a replaced window procedure. Proc
 * looks the object up by that property and hands it each message; what WindowProc leaves alone
 * goes on to the saved procedure. The tie ends in UnsubclassWindow, called by hand, by the
 * destructor or on WM_NCDESTROY.
 */
#include "SubclassedWnd.h"

namespace {
constexpr wchar_t kObjectProp[] = L"TrelmDrawnControl";
}

CSubclassedWnd::~CSubclassedWnd() {
  // Untied first, so the messages of the destruction no longer reach this object.
  HWND h = UnsubclassWindow();
  if (h && IsWindow(h)) DestroyWindow(h);
}

CSubclassedWnd* CSubclassedWnd::FromHandle(HWND hwnd) {
  return hwnd ? static_cast<CSubclassedWnd*>(GetPropW(hwnd, kObjectProp)) : nullptr;
}

bool CSubclassedWnd::SubclassWindow(HWND hwnd) {
  if (!hwnd || !IsWindow(hwnd) || m_hWnd || FromHandle(hwnd)) return false;
  m_hWnd = hwnd;
  // Set before the procedure is swapped, because Proc finds the object through it.
  SetPropW(hwnd, kObjectProp, this);
  PreSubclassWindow();
  m_original = reinterpret_cast<WNDPROC>(SetWindowLongPtrW(hwnd, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(&Proc)));
  return true;
}

bool CSubclassedWnd::Create(LPCWSTR className, LPCWSTR text, DWORD style, const RECT& r, HWND parent, UINT id) {
  HWND h = CreateWindowExW(0, className, text, style, r.left, r.top, r.right - r.left, r.bottom - r.top, parent,
                           reinterpret_cast<HMENU>(static_cast<UINT_PTR>(id)), nullptr, nullptr);
  if (!h) return false;
  if (!SubclassWindow(h)) {
    DestroyWindow(h);
    return false;
  }
  return true;
}

HWND CSubclassedWnd::UnsubclassWindow() {
  HWND h = m_hWnd;
  if (!h) return nullptr;
  if (IsWindow(h)) {
    SetWindowLongPtrW(h, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(m_original));
    RemovePropW(h, kObjectProp);
  }
  m_hWnd = nullptr;
  m_original = nullptr;
  return h;
}

LRESULT CSubclassedWnd::DefWindowProc(UINT msg, WPARAM wp, LPARAM lp) {
  return m_original ? CallWindowProcW(m_original, m_hWnd, msg, wp, lp) : ::DefWindowProcW(m_hWnd, msg, wp, lp);
}

LRESULT CALLBACK CSubclassedWnd::Proc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp) {
  CSubclassedWnd* self = FromHandle(hwnd);
  if (!self) return ::DefWindowProcW(hwnd, msg, wp, lp);
  if (msg == WM_NCDESTROY) {
    // Saved because UnsubclassWindow clears the member, and the control's own procedure must still
    // see this last message.
    WNDPROC original = self->m_original;
    self->UnsubclassWindow();
    return original ? CallWindowProcW(original, hwnd, msg, wp, lp) : ::DefWindowProcW(hwnd, msg, wp, lp);
  }
  return self->WindowProc(msg, wp, lp);
}
