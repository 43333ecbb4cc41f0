#pragma once
// Shared by the X11 tests: the program's own Xvfb with the presenter installed on it,
// and small ways to look at and poke the display.
#include <cairo.h>

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "platform/ui/WinUser.h"

#include <X11/Xlib.h>

namespace x11test {

// Starts Xvfb (no window manager, tray or compositor; an 800x600 screen unless the
// program is built with X11TEST_SCREEN="<w>x<h>x<depth>") on a display number nobody
// uses and installs the X11 presenter on it, once per program; the server ends with
// the program. The test's own connection (to look and to send), null when Xvfb did
// not start.
Display* TestDisplay();
const std::string& DisplayName();

// Runs the calling thread's messages until `done` holds; false after `ms`.
bool PumpUntil(const std::function<bool()>& done, int ms = 20000);

// What the server holds for a window (premultiplied ARGB; opaque for a window without
// alpha), null when it is not viewable. The caller destroys it.
cairo_surface_t* Grab(Window xid);
std::uint32_t PixelAt(cairo_surface_t* s, int x, int y);
// Whether two pixels differ by at most `tolerance` in every channel.
bool Near(std::uint32_t a, std::uint32_t b, int tolerance = 3);
bool Viewable(Window xid);

// A window property: its 32-bit items (atoms, windows, numbers) or its bytes.
std::vector<long> Longs(Window xid, Atom property);
std::string Bytes(Window xid, Atom property);
Atom AtomOf(const char* name);

// Presses or releases a button on a window, at (x, y) in it, as the server would.
void SendButton(Window xid, unsigned button, bool press, int x, int y, int rootX, int rootY, Time time = CurrentTime);

}  // namespace x11test
