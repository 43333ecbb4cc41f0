/*
 * Finds another program's window by its title and then measures, closes or activates it through X
 * requests. Find gathers candidates, passes over the caller's own windows and compares each title,
 * as Title reads it, using TitleMatches. The window it returns can go away at any moment, so Rect
 * asks the server afresh and Activate begins with that same check. Close and Activate only send
 * requests; neither waits for the other program to act.
 */
#include "platform/ui/x11/ForeignWindows.h"

#include <cwchar>
#include <vector>

#include "platform/win/CodePage.h"

#include <X11/Xatom.h>
#include <X11/Xutil.h>

namespace plat::ui::x11 {
namespace {

// A property's 32-bit items.
std::vector<::Window> WindowList(Display* d, ::Window w, Atom property) {
  std::vector<::Window> out;
  Atom type;
  int format;
  unsigned long count, after;
  unsigned char* data = nullptr;
  if (XGetWindowProperty(d, w, property, 0, 4096, False, XA_WINDOW, &type, &format, &count, &after, &data) == Success &&
      data && format == 32) {
    // Xlib hands over 32-bit items as longs, 8 bytes each on 64-bit Linux, so they are read as
    // unsigned long.
    auto* items = reinterpret_cast<unsigned long*>(data);
    out.assign(items, items + count);
  }
  if (data) XFree(data);
  return out;
}

std::vector<::Window> Children(Display* d, ::Window w) {
  ::Window rootReturn, parent;
  ::Window* kids = nullptr;
  unsigned int count = 0;
  std::vector<::Window> out;
  if (XQueryTree(d, w, &rootReturn, &parent, &kids, &count) && kids) out.assign(kids, kids + count);
  if (kids) XFree(kids);
  return out;
}

}  // namespace

// The atoms are kept by reference and must outlive this object.
ForeignWindows::ForeignWindows(Display* display, ::Window root, const Atoms& atoms)
    : display_(display),
      root_(root),
      atoms_(atoms),
      clientList_(XInternAtom(display, "_NET_CLIENT_LIST", False)),
      activeWindow_(XInternAtom(display, "_NET_ACTIVE_WINDOW", False)) {}

// For the title "Notes", both "Notes" and "Notes - Editor" match, but "Notes2" does not; an empty
// title matches nothing.
bool ForeignWindows::TitleMatches(const std::wstring& shown, const std::wstring& title) {
  if (title.empty() || shown.compare(0, title.size(), title) != 0) return false;
  if (shown.size() == title.size()) return true;
  for (const wchar_t* dash : {L" - ", L" \u2013 ", L" \u2014 "})
    if (shown.compare(title.size(), std::wcslen(dash), dash) == 0) return true;
  return false;
}

std::wstring ForeignWindows::Title(::Window window) const {
  Atom type;
  int format;
  unsigned long count, after;
  unsigned char* data = nullptr;
  std::wstring title;
  if (XGetWindowProperty(display_, window, atoms_.netWmName, 0, 1024, False, atoms_.utf8String, &type, &format, &count,
                         &after, &data) == Success &&
      data && format == 8 && type == atoms_.utf8String)
    title = plat::Utf8ToWide(std::string(reinterpret_cast<char*>(data), count));
  if (data) XFree(data);
  // Only a window without a usable _NET_WM_NAME falls back to the older WM_NAME, whose encoding
  // varies and is converted below.
  if (!title.empty()) return title;
  XTextProperty text{};
  if (XGetWMName(display_, window, &text) && text.value) {
    char** list = nullptr;
    int n = 0;
    // A positive result counts characters that could not be converted; the text is still usable,
    // and only negative results are errors.
    if (Xutf8TextPropertyToTextList(display_, &text, &list, &n) >= Success && list && n > 0)
      title = plat::Utf8ToWide(list[0]);
    if (list) XFreeStringList(list);
    XFree(text.value);
  }
  return title;
}

::Window ForeignWindows::Find(const std::wstring& title, const std::function<bool(::Window)>& ours) const {
  std::vector<::Window> candidates = WindowList(display_, root_, clientList_);
  if (candidates.empty()) {
    // No window manager's list: the root's children, and one level below them for
    // frames that carry no title of their own.
    for (::Window top : Children(display_, root_)) {
      candidates.push_back(top);
      for (::Window inner : Children(display_, top)) candidates.push_back(inner);
    }
  }
  for (::Window w : candidates)
    if (!ours(w) && TitleMatches(Title(w), title)) return w;
  return 0;
}

// A window that is gone raises BadWindow, so false comes back only under an X error handler that
// returns; Xlib's default one ends the program.
bool ForeignWindows::Rect(::Window window, RECT* rect) const {
  XWindowAttributes a{};
  if (!window || !XGetWindowAttributes(display_, window, &a)) return false;
  int x = 0, y = 0;
  ::Window child;
  // The attributes give a position relative to the parent, which may be a window manager's frame,
  // so the window's own origin is translated to the root instead.
  if (!XTranslateCoordinates(display_, window, root_, 0, 0, &x, &y, &child)) return false;
  if (rect) *rect = RECT{x, y, x + a.width, y + a.height};
  return true;
}

bool ForeignWindows::Close(::Window window) const {
  Atom* protocols = nullptr;
  int count = 0;
  bool takes = false;
  if (XGetWMProtocols(display_, window, &protocols, &count)) {
    for (int i = 0; i < count; ++i) takes = takes || protocols[i] == atoms_.wmDeleteWindow;
    XFree(protocols);
  }
  // A window that does not list the protocol would ignore the message, so nothing is sent.
  if (!takes) return false;
  XEvent e{};
  e.xclient.type = ClientMessage;
  e.xclient.window = window;
  e.xclient.message_type = atoms_.wmProtocols;
  e.xclient.format = 32;
  e.xclient.data.l[0] = static_cast<long>(atoms_.wmDeleteWindow);
  e.xclient.data.l[1] = CurrentTime;
  // With an empty event mask the message goes to the client that created the window. True means it
  // was sent, not that the window closed.
  bool sent = XSendEvent(display_, window, False, NoEventMask, &e) != 0;
  XFlush(display_);
  return sent;
}

bool ForeignWindows::Activate(::Window window) const {
  if (!Rect(window, nullptr)) return false;
  // A window manager activates on request (source 2: a pager acting for the user);
  // without one, raising is all there is.
  XEvent e{};
  e.xclient.type = ClientMessage;
  e.xclient.window = window;
  e.xclient.message_type = activeWindow_;
  e.xclient.format = 32;
  e.xclient.data.l[0] = 2;
  e.xclient.data.l[1] = CurrentTime;
  // Sent to the root with these masks because that is where a window manager listens for such
  // requests.
  XSendEvent(display_, root_, False, SubstructureRedirectMask | SubstructureNotifyMask, &e);
  XRaiseWindow(display_, window);
  XFlush(display_);
  return true;
}

}  // namespace plat::ui::x11
