#pragma once
// The services other programs provide on a screen by owning a selection: a window
// manager (WM_S<n>), a tray manager (_NET_SYSTEM_TRAY_S<n>) and a compositing manager
// (_NET_WM_CM_S<n>). Owners are re-read when X says a selection changed hands (XFixes),
// a new manager announces itself (MANAGER on the root window) or an owner's window goes.
#include <array>
#include <atomic>

#include "platform/ui/x11/XAtoms.h"

namespace plat::ui::x11 {

class DesktopServices {
 public:
  enum Service { kWindowManager, kTray, kCompositor, kServiceCount };

  // Reads the owners now and watches them from then on.
  DesktopServices(Display* display, ::Window root, const Atoms& atoms);

  // Whether the event was about the services; `changed` gets a bit (1 << Service) for
  // each whose owner changed.
  bool Handle(const XEvent& event, unsigned& changed);

  ::Window Owner(Service service) const { return owner_[service]; }
  // What told of the last change, for the presenter's record.
  const char* Told() const { return told_; }
  bool Runs(Service service) const { return owner_[service] != 0; }

 private:
  unsigned Refresh();
  void Follow(int service, ::Window owner);

  Display* display_;
  ::Window root_;
  Atom manager_;
  std::array<Atom, kServiceCount> selection_;
  std::array<std::atomic<::Window>, kServiceCount> owner_{};
  int fixesEvent_ = -1;  // XFixes' first event number, -1 without the extension
  char told_[96] = "";
};

}  // namespace plat::ui::x11
