#pragma once
// Inside of the window model: the standard controls' window procedures and the
// helpers they share.
#include <memory>

#include "platform/ui/CommCtrl.h"
#include "platform/ui/Window.h"

namespace plat::ui {

LRESULT ButtonProc(HWND, UINT, WPARAM, LPARAM);
LRESULT StaticProc(HWND, UINT, WPARAM, LPARAM);
LRESULT EditProc(HWND, UINT, WPARAM, LPARAM);
LRESULT ComboBoxProc(HWND, UINT, WPARAM, LPARAM);
LRESULT ComboListProc(HWND, UINT, WPARAM, LPARAM);
LRESULT ListViewProc(HWND, UINT, WPARAM, LPARAM);
LRESULT HeaderProc(HWND, UINT, WPARAM, LPARAM);
LRESULT TabProc(HWND, UINT, WPARAM, LPARAM);
LRESULT ProgressProc(HWND, UINT, WPARAM, LPARAM);
LRESULT TooltipProc(HWND, UINT, WPARAM, LPARAM);
LRESULT MenuWindowProc(HWND, UINT, WPARAM, LPARAM);

// The control's state object, made on first use.
template <class S>
std::shared_ptr<S> StateOf(HWND hwnd) {
  auto w = Lookup(hwnd);
  if (!w) return nullptr;
  Guard g(UiLock());
  auto s = std::dynamic_pointer_cast<S>(w->control);
  if (!s) {
    s = std::make_shared<S>();
    w->control = s;
  }
  return s;
}

// Tells the parent: WM_COMMAND with a notification code, or WM_NOTIFY with a record
// whose header is filled here.
void NotifyCommand(HWND control, UINT code);
LRESULT NotifyParent(HWND control, NMHDR* header, int code);

// A window's stored text (what WM_SETTEXT last set), without sending messages.
std::wstring TextOf(HWND hwnd);
// A control's style bits.
DWORD StyleOf(HWND hwnd);

}  // namespace plat::ui
