/*
 * Claims the CLIPBOARD selection for a tiny unmapped window, then leaves requests unanswered: they
 * are drained from the event queue and kept only as a flag. Without a display both queries return
 * false.
 */
#include "SilentClipboardOwner.h"

#include <X11/Xlib.h>

namespace demo {

SilentClipboardOwner::SilentClipboardOwner(const std::string& display) : display_(XOpenDisplay(display.c_str())) {
  if (!display_) return;
  window_ = XCreateSimpleWindow(display_, DefaultRootWindow(display_), 0, 0, 1, 1, 0, 0, 0);
  clipboard_ = XInternAtom(display_, "CLIPBOARD", False);
  XSetSelectionOwner(display_, clipboard_, window_, CurrentTime);
  // Waits until the server has handled the claim.
  XSync(display_, False);
}

SilentClipboardOwner::~SilentClipboardOwner() {
  if (display_) XCloseDisplay(display_);
}

bool SilentClipboardOwner::Owns() const { return display_ && XGetSelectionOwner(display_, clipboard_) == window_; }

bool SilentClipboardOwner::Asked() {
  while (display_ && XPending(display_) > 0) {
    XEvent e;
    XNextEvent(display_, &e);
    asked_ = asked_ || e.type == SelectionRequest;
  }
  return asked_;
}

}  // namespace demo
