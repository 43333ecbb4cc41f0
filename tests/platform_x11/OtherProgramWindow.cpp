/*
 * Creates and drives a plain X window through the test's shared connection. The constructor, Move
 * and Destroy end with XSync, so the server has applied the change when they return.
 */
#include "tests/platform_x11/OtherProgramWindow.h"

#include <unistd.h>

#include "tests/platform_x11/X11TestSupport.h"

namespace x11test {

OtherProgramWindow::OtherProgramWindow(const std::string& utf8Title, int x, int y, bool takesDelete) {
  Display* d = TestDisplay();
  xid_ = XCreateSimpleWindow(d, DefaultRootWindow(d), x, y, kWidth, kHeight, 0, 0, 0xFFFFFF);
  XChangeProperty(d, xid_, AtomOf("_NET_WM_NAME"), AtomOf("UTF8_STRING"), 8, PropModeReplace,
                  reinterpret_cast<const unsigned char*>(utf8Title.data()), static_cast<int>(utf8Title.size()));
  if (takesDelete) {
    Atom del = AtomOf("WM_DELETE_WINDOW");
    XSetWMProtocols(d, xid_, &del, 1);
  }
  XMapWindow(d, xid_);
  XSync(d, False);
}

OtherProgramWindow::~OtherProgramWindow() { Destroy(); }

void OtherProgramWindow::Destroy() {
  // Makes a second call harmless, such as the destructor's after an explicit Destroy.
  if (!xid_) return;
  XDestroyWindow(TestDisplay(), xid_);
  XSync(TestDisplay(), False);
  xid_ = 0;
}

void OtherProgramWindow::Move(int x, int y) {
  XMoveWindow(TestDisplay(), xid_, x, y);
  XSync(TestDisplay(), False);
}

bool OtherProgramWindow::AskedToClose(int ms) {
  Display* d = TestDisplay();
  // Counts only the 10 ms sleeps, so `ms` is approximate; even 0 checks the queue once.
  for (int waited = 0; waited <= ms; waited += 10) {
    XEvent e;
    // Takes this window's client messages off the queue; those with another protocol are dropped.
    while (XCheckTypedWindowEvent(d, xid_, ClientMessage, &e))
      if (static_cast<Atom>(e.xclient.data.l[0]) == AtomOf("WM_DELETE_WINDOW")) return true;
    usleep(10000);
    XSync(d, False);
  }
  return false;
}

}  // namespace x11test
