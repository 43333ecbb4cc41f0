#pragma once
// Top-level windows of other programs on the screen, reached the way a pager reaches
// them: found by title among the window manager's client list (among the root's
// children, and their children, where no window manager keeps one), measured in root
// coordinates, asked to close, raised and activated.
#include <functional>
#include <string>

#include "platform/ui/WinUser.h"
#include "platform/ui/x11/XAtoms.h"

namespace plat::ui::x11 {

class ForeignWindows {
 public:
  ForeignWindows(Display* display, ::Window root, const Atoms& atoms);

  // The first window whose title is `title`, alone or followed by " - ", " – " or
  // " — " and more (the program's name); `ours` tells the windows to pass over. 0 when none.
  ::Window Find(const std::wstring& title, const std::function<bool(::Window)>& ours) const;
  // False once the window is gone.
  bool Rect(::Window window, RECT* rect) const;
  // WM_DELETE_WINDOW, as a window manager's close button sends it; false when the
  // window does not take it.
  bool Close(::Window window) const;
  bool Activate(::Window window) const;

  static bool TitleMatches(const std::wstring& shown, const std::wstring& title);

 private:
  std::wstring Title(::Window window) const;

  Display* display_;
  ::Window root_;
  const Atoms& atoms_;
  Atom clientList_, activeWindow_;
};

}  // namespace plat::ui::x11
