#pragma once
// The shared shape of the drawn controls: an object that takes over a control's window
// procedure (subclassing) and falls back to the control's own procedure for what it
// does not handle. UI thread only.
#include "platform/ui/WinUser.h"

class CSubclassedWnd {
 public:
  CSubclassedWnd() = default;
  virtual ~CSubclassedWnd();
  CSubclassedWnd(const CSubclassedWnd&) = delete;
  CSubclassedWnd& operator=(const CSubclassedWnd&) = delete;

  // Takes over an existing control; false when the window is unknown or already taken.
  bool SubclassWindow(HWND hwnd);
  // Creates a child control of a window class and takes it over.
  bool Create(LPCWSTR className, LPCWSTR text, DWORD style, const RECT& rect, HWND parent, UINT id);
  HWND UnsubclassWindow();
  HWND GetSafeHwnd() const { return m_hWnd; }
  static CSubclassedWnd* FromHandle(HWND hwnd);

  void Invalidate(BOOL erase = TRUE) const {
    if (m_hWnd) InvalidateRect(m_hWnd, nullptr, erase);
  }

  HWND m_hWnd = nullptr;

 protected:
  virtual void PreSubclassWindow() {}
  virtual LRESULT WindowProc(UINT msg, WPARAM wp, LPARAM lp) { return DefWindowProc(msg, wp, lp); }
  // The control's own handling of a message.
  LRESULT DefWindowProc(UINT msg, WPARAM wp, LPARAM lp);

 private:
  static LRESULT CALLBACK Proc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp);
  WNDPROC m_original = nullptr;
};
