#pragma once
// What the desktop the windows are shown on offers. Headless, everything: the tray
// model is the tray and composition is exact. On a display, what runs there now.
#include <functional>
#include <string>

#include "platform/ui/WinUser.h"

namespace plat::ui {

// Whether notification-area icons can be seen: on X11, while a tray manager owns
// the screen's system-tray selection (icons are docked then, and undocked while none).
bool TrayAvailable();
// Whether per-pixel and constant alpha of top-level windows reach the screen: on X11,
// while a compositing manager owns the screen's compositor selection. Without one,
// translucent windows are shown opaque, their colours composed over black.
bool CompositorRunning();

// The screen's bounds and its work area (the screen less the panels and docks a window
// manager keeps free). Headless, kHeadlessScreen and kHeadlessWorkArea (Presenter.h);
// on X11, the root window's size and the window manager's _NET_WORKAREA for the
// current desktop (the whole screen where none is set), followed as they change.
RECT ScreenRect();
RECT WorkArea();

// A top-level window of another program on the display (a file manager's, say) whose
// title is `title`, alone or followed by a dash and the program's name; null when
// there is none, and always headless. The handle works with IsWindow, GetWindowRect,
// SetForegroundWindow and PostMessage of WM_CLOSE (the window is asked to close).
HWND FindDesktopWindow(const std::wstring& title);
bool IsDesktopWindow(HWND hwnd);

// What the program does when the display its windows are shown on goes away (the X server
// ended with the user's session); it runs once, on the thread of the display's connection
// that found it gone, which touches the display no more (it should only ask the program to
// end). Until one is set, the presenting ends there and the program goes on without a display.
void OnDisplayLost(std::function<void()> handler);
// Whether the display the session named is gone (at the first look, or since): asks it
// first where nothing has yet.
bool DisplayGone();

}  // namespace plat::ui
