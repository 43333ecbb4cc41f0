#pragma once
// Top-level windows on an X11 display: each visible one is an X window showing its
// composed picture (with per-pixel alpha where the screen has a 32-bit visual); X
// events come back as the messages a user's mouse, keyboard and window manager cause.
#include <string>

#include "platform/ui/WinUser.h"

namespace plat::ui::x11 {

// Opens the display (null: $DISPLAY) and presents every top-level window from now on;
// false when there is no display.
bool Install(const char* display = nullptr);
// Called as top-level windows appear: installs the presenter when $DISPLAY is set,
// except in tests (TRELM_TEST), which choose their presenter themselves.
void InstallIfDisplay();
// The X window showing a top-level window, 0 when none.
unsigned long XWindowOf(HWND topLevel);
// Whether windows are shown with a 32-bit (ARGB) visual.
bool HasAlphaVisual();

// A keysym as a virtual key, 0 for none.
UINT VirtualKeyOf(unsigned long keysym);

}  // namespace plat::ui::x11
