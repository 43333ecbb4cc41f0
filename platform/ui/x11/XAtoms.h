#pragma once
// The X atoms the presenter speaks, interned in one round trip, and the small
// property chores shared by its windows and tray icons.
#include <string>

#include <X11/Xlib.h>

namespace plat::ui::x11 {

struct Atoms {
  Atoms(Display* display, int screen);

  Atom wmProtocols, wmDeleteWindow, wmState, wmTransientFor;
  Atom netWmName, utf8String, motifWmHints, netWmIcon;
  Atom netWmState, netWmStateSkipTaskbar, netWmStateSkipPager;
  Atom manager;  // the ICCCM announcement of a new selection owner
  Atom wmSelection, traySelection, compositorSelection;  // WM_S<n>, _NET_SYSTEM_TRAY_S<n>, _NET_WM_CM_S<n>
  Atom trayOpcode, trayVisual, xembedInfo;
  Atom netWorkArea, netCurrentDesktop;
  Atom netWmPid, netWmWindowOpacity;
  Atom netWmWindowType, netWmWindowTypeNormal, netWmWindowTypeDialog;
  Atom netClientListStacking;  // the managed windows, bottom first
};

// The window's name as a window manager or tray shows it: _NET_WM_NAME in UTF-8 and
// WM_NAME as a proper text property (STRING for Latin-1, compound text otherwise).
void SetWindowName(Display* display, const Atoms& atoms, ::Window window, const std::wstring& name);

// The class of every window the programs show (WM_CLASS), that of their desktop entry
// (trelm.desktop), with the program's name as the instance.
inline constexpr const char* kWindowClass = "trelm";
void SetWindowClass(Display* display, ::Window window);

// The process that shows the window (_NET_WM_PID) and its machine (WM_CLIENT_MACHINE,
// which gives the number its meaning), so a desktop can tell which program a window is.
void SetWindowProcess(Display* display, const Atoms& atoms, ::Window window);

}  // namespace plat::ui::x11
