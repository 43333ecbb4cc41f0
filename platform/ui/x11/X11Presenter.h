#pragma once
// Top-level windows on an X11 display: each visible one is an X window showing its
// composed picture (translucent ones with a 32-bit visual while a compositor runs,
// opaque otherwise); X events come back as the messages a user's mouse, keyboard and
// window manager cause. Owned windows are dialogs transient for their owner, without a
// task-bar entry, but for the main window its frame owns; an owned window that is never
// activated is drawn within its owner's X window, as a part of it; tool windows leave
// the task bar while a tray runs; the tray model's icons dock in that tray. A display
// that goes away runs what the program set for it (OnDisplayLost, Desktop.h).
//
// One thread uses the connection: the program's threads hand it their changes and go on,
// and what they ask of the display (another program's window) they wait for a few
// seconds at most. So no thread of the program is ever caught inside Xlib when the
// display goes, and the connection's own thread leaves it once it finds the display gone.
#include <string>

#include "platform/ui/WinUser.h"

namespace plat::ui::x11 {

// Opens the display (null: $DISPLAY) and presents every top-level window from now on;
// false when there is no display.
bool Install(const char* display = nullptr);
// Called as top-level windows appear: installs the presenter when $DISPLAY is set,
// except in tests (TRELM_TEST), which choose their presenter themselves; a display that
// cannot be opened is a display gone (DisplayLost).
void InstallIfDisplay();
// The X window showing a top-level window, 0 when none, once the presenter has shown
// what the program had changed before the call.
unsigned long XWindowOf(HWND topLevel);
// What the presenter asked of the display about mapping its windows and what the server
// and the window manager answered, the latest lines (MapRecord.h); empty without one.
std::string MappingRecord();
// Whether the screen has a 32-bit (ARGB) visual for translucent windows.
bool HasAlphaVisual();

// A keysym as a virtual key, 0 for none.
UINT VirtualKeyOf(unsigned long keysym);

}  // namespace plat::ui::x11
