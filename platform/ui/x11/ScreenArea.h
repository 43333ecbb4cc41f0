#pragma once
// The screen's size (the root window's) and the work area the window manager leaves
// to windows (_NET_WORKAREA of the current desktop; the whole screen while it sets
// none). Read at start and again when the root window is resized or either property
// changes; asked from any thread.
#include <mutex>

#include "platform/ui/WinUser.h"
#include "platform/ui/x11/XAtoms.h"
#include "platform/win/Lock.h"

namespace plat::ui::x11 {

class ScreenArea {
 public:
  // Adds the root window's property and structure events to what this connection
  // already watches there.
  ScreenArea(Display* display, ::Window root, const Atoms& atoms);

  // Whether the event was about the screen's size or work area (now read again).
  bool Handle(const XEvent& event);

  RECT Screen() const;
  RECT WorkArea() const;

 private:
  void Read();

  Display* display_;
  ::Window root_;
  Atom workArea_, currentDesktop_;
  mutable plat::Lock lock_;
  RECT screen_{}, work_{};
};

}  // namespace plat::ui::x11
