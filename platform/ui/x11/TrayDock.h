#pragma once
// Notification-area icons on X11 through the freedesktop system tray (XEmbed): each
// icon of the tray model gets a small X window that asks the tray manager to dock it,
// shows the icon's picture scaled to the size the tray gives it and carries the tip as
// its name. Presses on it reach the icon's owner as the icon's callback message. Without
// a manager the icons wait, undocked, for the next one.
#include <cairo.h>

#include <memory>
#include <mutex>
#include <vector>

#include "platform/ui/WinUser.h"
#include "platform/ui/x11/XAtoms.h"
#include "platform/win/Lock.h"

namespace plat::ui::x11 {

using Picture = std::shared_ptr<cairo_surface_t>;
// A copy of an icon's pixels that outlives the icon handle; null for no icon.
Picture CopyIconPicture(HICON icon);

class TrayDock {
 public:
  struct Icon {
    HWND owner;
    UINT id;
    UINT callbackMessage;
    Picture picture;
    std::wstring tip;
  };

  TrayDock(Display* display, ::Window root, const Atoms& atoms) : display_(display), root_(root), atoms_(atoms) {}

  // The model's icons now: new ones are docked, changed ones repainted, gone ones removed.
  void Update(std::vector<Icon> icons);
  // The tray manager's window, 0 when none runs.
  void SetManager(::Window manager);
  // Whether the event was for an icon window.
  bool Handle(const XEvent& event);

 private:
  struct Docked {
    Icon icon;
    ::Window xid = 0;
    int width = 0, height = 0;
    unsigned lastButton = 0;  // for double clicks
    Time lastPress = 0;
  };

  void ChooseVisual();
  void Dock(Docked& d);
  void SetSizeHints(Docked& d);
  void Undock(Docked& d);
  void Paint(Docked& d);
  Docked* Find(::Window xid);
  // The message a press or release of a button means, 0 for none.
  UINT MouseMessage(Docked& d, const XButtonEvent& e);

  Display* display_;
  ::Window root_;
  const Atoms& atoms_;
  plat::Lock lock_;
  std::vector<Docked> icons_;
  ::Window manager_ = 0;
  Visual* visual_ = nullptr;  // what the manager asks icons to use
  int depth_ = 0;
  Colormap colormap_ = 0;
};

}  // namespace plat::ui::x11
