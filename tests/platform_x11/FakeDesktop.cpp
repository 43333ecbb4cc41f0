/*
 * Runs small X clients that each hold one desktop selection and answer what other programs send
 * them. Start opens a connection, lets the subclass's Prepare set up its window and event masks,
 * takes the selection, announces it and only then starts the thread. From there Loop hands each
 * event to the subclass's Serve with lock_ held. Docked, Iconified, Framed, Restore and Place run
 * on the caller's thread and take the same lock, because they share the lists or the connection
 * with Serve.
 */
#include "tests/platform_x11/FakeDesktop.h"

#include <poll.h>

#include <algorithm>

#include "tests/platform_x11/X11TestSupport.h"

#include <X11/Xatom.h>
#include <X11/Xutil.h>

namespace x11test {

bool SelectionOwner::Start() {
  display_ = XOpenDisplay(DisplayName().c_str());
  if (!display_) return false;
  Window root = DefaultRootWindow(display_);
  window_ = XCreateSimpleWindow(display_, root, -10, -10, 1, 1, 0, 0, 0);
  // Before the selection is taken, since Prepare may replace window_ (FakeTray does) and the owner
  // must be the final window.
  Prepare();
  Atom selection = XInternAtom(display_, selection_.c_str(), False);
  XSetSelectionOwner(display_, selection, window_, CurrentTime);
  // XSetSelectionOwner does not report a refusal, so the owner is read back. On failure the
  // connection stays open until Stop closes it.
  if (XGetSelectionOwner(display_, selection) != window_) return false;
  XEvent e{};
  e.xclient.type = ClientMessage;
  e.xclient.window = root;
  e.xclient.message_type = XInternAtom(display_, "MANAGER", False);
  e.xclient.format = 32;
  e.xclient.data.l[0] = CurrentTime;
  e.xclient.data.l[1] = static_cast<long>(selection);
  e.xclient.data.l[2] = static_cast<long>(window_);
  XSendEvent(display_, root, False, StructureNotifyMask, &e);
  // The server has handled the selection and the announcement by the time Start returns.
  XSync(display_, False);
  stop_ = false;
  thread_ = std::thread([this] { Loop(); });
  return true;
}

// Joins before closing, because Loop uses the connection until it ends. A second call finds no
// joinable thread and no display, so a subclass destructor and the base one can both call it.
void SelectionOwner::Stop() {
  stop_ = true;
  if (thread_.joinable()) thread_.join();
  if (display_) XCloseDisplay(display_);
  display_ = nullptr;
  window_ = 0;
}

void SelectionOwner::Loop() {
  int fd = ConnectionNumber(display_);
  while (!stop_) {
    pollfd p{fd, POLLIN, 0};
    // The timeout lets the loop see stop_ within about 20 ms when no event comes. It also picks up
    // events that a call on another thread has already read into Xlib's queue, which no longer
    // wake poll.
    poll(&p, 1, 20);
    // Taken after the wait, so callers are not held up while the connection is idle.
    std::lock_guard g(lock_);
    while (XPending(display_)) {
      XEvent e;
      XNextEvent(display_, &e);
      Serve(e);
    }
  }
}

void FakeTray::Prepare() {
  Window root = DefaultRootWindow(display_);
  XDestroyWindow(display_, window_);
  // 560 + 240 puts the right edge at x = 800, and the 8 extra pixels of height leave 4 above and 4
  // below an icon.
  window_ = XCreateSimpleWindow(display_, root, 560, 0, 240, kIconSize + 8, 0, 0, background_);
  // Brings the DestroyNotify of icons embedded in this window, by which Serve forgets them.
  XSelectInput(display_, window_, SubstructureNotifyMask);
  if (alpha_) {
    XVisualInfo vi{};
    if (XMatchVisualInfo(display_, DefaultScreen(display_), 32, TrueColor, &vi)) {
      // Xlib takes format 32 property data as an array of long, whatever the width of long.
      long id = static_cast<long>(vi.visualid);
      XChangeProperty(display_, window_, XInternAtom(display_, "_NET_SYSTEM_TRAY_VISUAL", False), XA_VISUALID, 32,
                      PropModeReplace, reinterpret_cast<unsigned char*>(&id), 1);
    }
  }
  XMapWindow(display_, window_);
}

void FakeTray::Serve(XEvent& e) {
  static const Atom opcode = XInternAtom(display_, "_NET_SYSTEM_TRAY_OPCODE", False);
  // In the system tray protocol opcode 0 asks for docking, and l[2] names the icon's window.
  if (e.type == ClientMessage && e.xclient.message_type == opcode && e.xclient.data.l[1] == 0) {
    auto icon = static_cast<Window>(e.xclient.data.l[2]);
    // Embedded as real trays do: saved from our end, reparented, sized, shown.
    XAddToSaveSet(display_, icon);
    // Each icon takes 36 pixels: with two docked, the next goes to x = 4 + 2 * 36 = 76.
    XReparentWindow(display_, icon, window_, 4 + static_cast<int>(docked_.size()) * (kIconSize + 4), 4);
    XResizeWindow(display_, icon, kIconSize, kIconSize);
    XMapWindow(display_, icon);
    XFlush(display_);
    docked_.push_back(icon);
  } else if (e.type == DestroyNotify) {
    docked_.erase(std::remove(docked_.begin(), docked_.end(), e.xdestroywindow.window), docked_.end());
  }
}

std::vector<Window> FakeTray::Docked() {
  std::lock_guard g(lock_);
  return docked_;
}

void FakeWindowManager::Prepare() {
  // Requests to the root window (iconify, state changes) come with it.
  XSelectInput(display_, DefaultRootWindow(display_), SubstructureNotifyMask);
}

// WM_STATE holds the state and an icon window, here 0 for none. Callers hold lock_ and flush
// afterwards.
void FakeWindowManager::SetState(Window client, long state) {
  static const Atom wmState = XInternAtom(display_, "WM_STATE", False);
  long value[2] = {state, 0};
  XChangeProperty(display_, client, wmState, wmState, 32, PropModeReplace, reinterpret_cast<unsigned char*>(value), 2);
}

void FakeWindowManager::Serve(XEvent& e) {
  if (e.type != ClientMessage) return;
  static const Atom changeState = XInternAtom(display_, "WM_CHANGE_STATE", False);
  static const Atom netWmState = XInternAtom(display_, "_NET_WM_STATE", False);
  Window client = e.xclient.window;
  if (e.xclient.message_type == changeState && e.xclient.data.l[0] == IconicState) {
    XUnmapWindow(display_, client);
    SetState(client, IconicState);
    iconified_.push_back(client);
  } else if (e.xclient.message_type == netWmState) {
    std::vector<Atom> states;
    Atom type;
    int format;
    unsigned long count, after;
    unsigned char* data = nullptr;
    // Reads at most 64 atoms. A window without the property leaves the list empty.
    if (XGetWindowProperty(display_, client, netWmState, 0, 64, False, XA_ATOM, &type, &format, &count, &after, &data) ==
            Success &&
        data)
      states.assign(reinterpret_cast<Atom*>(data), reinterpret_cast<Atom*>(data) + count);
    if (data) XFree(data);
    // One message can change two states, in l[1] and l[2]; a zero atom is skipped. The atom is
    // taken out first, so adding (action 1) never doubles it: A, B with A added becomes B, A.
    for (int i = 1; i <= 2; ++i) {
      auto atom = static_cast<Atom>(e.xclient.data.l[i]);
      if (!atom) continue;
      states.erase(std::remove(states.begin(), states.end(), atom), states.end());
      if (e.xclient.data.l[0] == 1) states.push_back(atom);
    }
    XChangeProperty(display_, client, netWmState, XA_ATOM, 32, PropModeReplace,
                    reinterpret_cast<unsigned char*>(states.data()), static_cast<int>(states.size()));
  }
  XFlush(display_);
}

void FakeWindowManager::Restore(Window client) {
  std::lock_guard g(lock_);
  XMapWindow(display_, client);
  SetState(client, NormalState);
  // Removes every entry of the window, also when it was iconified more than once.
  iconified_.erase(std::remove(iconified_.begin(), iconified_.end(), client), iconified_.end());
  XFlush(display_);
}

std::vector<Window> FakeWindowManager::Iconified() {
  std::lock_guard g(lock_);
  return iconified_;
}

void FramingWindowManager::Prepare() {
  // With the redirect mask other clients' map and configure requests on root children come here as
  // events instead of being carried out. The server grants it to one client at a time.
  XSelectInput(display_, DefaultRootWindow(display_), SubstructureRedirectMask | SubstructureNotifyMask);
}

void FramingWindowManager::Serve(XEvent& e) {
  if (e.type == MapRequest) {
    Window w = e.xmaprequest.window;
    if (grabbing_) {
      XGrabServer(display_);
      // A border to take off again: real ConfigureNotify events where the window stands.
      XSetWindowBorderWidth(display_, w, 1);
      XSetWindowBorderWidth(display_, w, 0);
    }
    XWindowAttributes a{};
    // Read before reparenting, while x and y are still the place on the root that the window asked
    // for.
    XGetWindowAttributes(display_, w, &a);
    Window frame = XCreateSimpleWindow(display_, DefaultRootWindow(display_), 0, 0, a.width, a.height + kTitleBar, 0, 0,
                                       0x336699);
    // Should this connection close, the server puts the window back on the root instead of
    // destroying it with the frame.
    XAddToSaveSet(display_, w);
    XReparentWindow(display_, w, frame, 0, 0);
    // Below the title bar: a real ConfigureNotify, its place within the frame.
    XMoveWindow(display_, w, 0, kTitleBar);
    XMapWindow(display_, w);
    XMapWindow(display_, frame);
    if (grabbing_) XUngrabServer(display_);
    // Not placed yet: the frame stays at 0, 0 until Place, and the wanted position waits here.
    clients_.push_back(Client{w, frame, a.x, a.y, a.width, a.height, false});
  } else if (e.type == ConfigureRequest) {
    auto it = std::find_if(clients_.begin(), clients_.end(),
                           [&](const Client& c) { return c.window == e.xconfigurerequest.window; });
    if (it == clients_.end()) {
      XWindowChanges ch{e.xconfigurerequest.x, e.xconfigurerequest.y, e.xconfigurerequest.width,
                        e.xconfigurerequest.height, 0, 0, 0};
      // The mask is cut to position and size because the other fields of ch are only zero filler.
      XConfigureWindow(display_, e.xconfigurerequest.window,
                       e.xconfigurerequest.value_mask & (CWX | CWY | CWWidth | CWHeight), &ch);
    } else {
      // Only fields named in the mask carry a request; the others keep their recorded value.
      if (e.xconfigurerequest.value_mask & CWX) it->x = e.xconfigurerequest.x;
      if (e.xconfigurerequest.value_mask & CWY) it->y = e.xconfigurerequest.y;
      if (e.xconfigurerequest.value_mask & CWWidth) it->width = e.xconfigurerequest.width;
      if (e.xconfigurerequest.value_mask & CWHeight) it->height = e.xconfigurerequest.height;
      if (it->placed) MoveFrame(*it);
    }
  }
  XFlush(display_);
}

// c.y is the client's top, so the frame starts a title bar higher: a client wanted at 250, 225
// with 300 x 150 gets a frame at 250, 205 with 300 x 170.
void FramingWindowManager::MoveFrame(Client& c) {
  XMoveResizeWindow(display_, c.frame, c.x, c.y - kTitleBar, c.width, c.height + kTitleBar);
  XResizeWindow(display_, c.window, c.width, c.height);
  // Moving the frame leaves the client's place inside it unchanged, so the server sends the client
  // no event about it; this one gives the root position.
  XEvent n{};
  n.xconfigure.type = ConfigureNotify;
  n.xconfigure.event = c.window;
  n.xconfigure.window = c.window;
  n.xconfigure.x = c.x;
  n.xconfigure.y = c.y;
  n.xconfigure.width = c.width;
  n.xconfigure.height = c.height;
  XSendEvent(display_, c.window, False, StructureNotifyMask, &n);
}

void FramingWindowManager::Place(Window client) {
  std::lock_guard g(lock_);
  for (auto& c : clients_)
    if (c.window == client) {
      // From now on Serve carries out the window's configure requests at once. A window that was
      // never framed matches nothing here.
      c.placed = true;
      MoveFrame(c);
    }
  XFlush(display_);
}

std::vector<Window> FramingWindowManager::Framed() {
  std::lock_guard g(lock_);
  std::vector<Window> out;
  for (auto& c : clients_) out.push_back(c.window);
  return out;
}

}  // namespace x11test
