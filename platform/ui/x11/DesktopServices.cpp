/*
 * Keeps the owner windows of three X selections and reports which of them changed. The constructor
 * sets its watches and then reads the owners; after that Handle takes the events, updates owner_
 * and sets one bit per service. Follow stores a new owner and watches its window, so that its
 * DestroyNotify comes back to Handle. Without XFixes, MANAGER messages and destroyed windows are
 * the only signs of change.
 */
#include "platform/ui/x11/DesktopServices.h"

#include <X11/extensions/Xfixes.h>

#include <cstdio>

namespace plat::ui::x11 {

DesktopServices::DesktopServices(Display* display, ::Window root, const Atoms& atoms)
    : display_(display),
      root_(root),
      manager_(atoms.manager),
      selection_{atoms.wmSelection, atoms.traySelection, atoms.compositorSelection} {
  // This replaces the connection's whole event mask on the root, so code wanting more events there
  // has to add to it afterwards.
  XSelectInput(display, root, StructureNotifyMask);  // MANAGER comes with it
  int error;
  if (XFixesQueryExtension(display, &fixesEvent_, &error)) {
    for (Atom selection : selection_)
      XFixesSelectSelectionInput(display, root, selection,
                                 XFixesSetSelectionOwnerNotifyMask | XFixesSelectionWindowDestroyNotifyMask |
                                     XFixesSelectionClientCloseNotifyMask);
  } else {
    fixesEvent_ = -1;
  }
  // Read only once the watches are set: a change of hands in between then arrives as an event.
  Refresh();
}

// Every change of hands counts, even to a window of the same number: a manager that
// restarts at once may get the numbers of the one before.
bool DesktopServices::Handle(const XEvent& e, unsigned& changed) {
  changed = 0;
  if (fixesEvent_ >= 0 && e.type == fixesEvent_ + XFixesSelectionNotify) {
    const auto& n = reinterpret_cast<const XFixesSelectionNotifyEvent&>(e);
    static const char* const kNames[] = {"the window manager's", "the tray's", "the compositor's"};
    const char* name = "another";
    for (int i = 0; i < kServiceCount; ++i)
      if (selection_[i] == n.selection) name = kNames[i];
    std::snprintf(told_, sizeof told_, "%s selection %s 0x%lx", name,
                  n.subtype == XFixesSetSelectionOwnerNotify         ? "set to"
                  : n.subtype == XFixesSelectionWindowDestroyNotify ? "lost with its window, now"
                                                                     : "lost with its client, now",
                  n.owner);
    for (int i = 0; i < kServiceCount; ++i)
      if (selection_[i] == n.selection) {
        Follow(i, n.subtype == XFixesSetSelectionOwnerNotify ? n.owner : 0);
        // Set without comparing owners; a new tray owner (service 1) gives 2.
        changed |= 1u << i;
      }
    return true;
  }
  if (e.type == DestroyNotify) {
    std::snprintf(told_, sizeof told_, "window 0x%lx destroyed", e.xdestroywindow.window);
    for (int i = 0; i < kServiceCount; ++i)
      if (owner_[i] && owner_[i] == e.xdestroywindow.window) {
        owner_[i] = 0;
        changed |= 1u << i;
      }
    // False for windows that own none of the selections, so the caller can still treat the event
    // as its own.
    return changed != 0;
  }
  if (e.type == ClientMessage && e.xclient.window == root_ && e.xclient.message_type == manager_) {
    std::snprintf(told_, sizeof told_, "a manager of selection %ld started: owners asked", e.xclient.data.l[1]);
    // Only owners whose number differs are reported, so this may be 0 although the event was ours.
    changed = Refresh();
    return true;
  }
  return false;
}

unsigned DesktopServices::Refresh() {
  unsigned changed = 0;
  for (int i = 0; i < kServiceCount; ++i) {
    ::Window now = XGetSelectionOwner(display_, selection_[i]);
    if (owner_[i] == now) continue;
    Follow(i, now);
    changed |= 1u << i;
  }
  return changed;
}

void DesktopServices::Follow(int service, ::Window owner) {
  owner_[service] = owner;
  // Its window's end is its end, XFixes or not.
  if (owner) XSelectInput(display_, owner, StructureNotifyMask);
}

}  // namespace plat::ui::x11
