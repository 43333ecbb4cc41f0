/*
 * Caches the screen's rectangle and the work area, so that other threads can ask for them without
 * touching the X connection. The constructor watches the root window and reads once; Handle reads
 * again when an event concerns either. Read does its X requests first and takes the lock only to
 * store both results.
 */
#include "platform/ui/x11/ScreenArea.h"

#include <algorithm>
#include <vector>

#include <X11/Xatom.h>

namespace plat::ui::x11 {
namespace {

std::vector<long> Cardinals(Display* display, ::Window window, Atom property) {
  Atom type;
  int format;
  unsigned long count, after;
  unsigned char* data = nullptr;
  std::vector<long> out;
  if (XGetWindowProperty(display, window, property, 0, 1024, False, XA_CARDINAL, &type, &format, &count, &after,
                         &data) == Success &&
      data && type == XA_CARDINAL && format == 32)
    out.assign(reinterpret_cast<long*>(data), reinterpret_cast<long*>(data) + count);
  if (data) XFree(data);
  return out;
}

}  // namespace

ScreenArea::ScreenArea(Display* display, ::Window root, const Atoms& atoms)
    : display_(display), root_(root), workArea_(atoms.netWorkArea), currentDesktop_(atoms.netCurrentDesktop) {
  XWindowAttributes a{};
  // XSelectInput replaces this connection's mask, so the present one is fetched and added to;
  // otherwise events chosen earlier on the root would stop coming.
  long mask = XGetWindowAttributes(display, root, &a) ? a.your_event_mask : 0;
  XSelectInput(display, root, mask | StructureNotifyMask | PropertyChangeMask);
  Read();
}

bool ScreenArea::Handle(const XEvent& e) {
  if (e.xany.window != root_) return false;
  bool ours = e.type == ConfigureNotify ||
              (e.type == PropertyNotify && (e.xproperty.atom == workArea_ || e.xproperty.atom == currentDesktop_));
  if (ours) Read();
  return ours;
}

RECT ScreenArea::Screen() const {
  std::lock_guard g(lock_);
  return screen_;
}

RECT ScreenArea::WorkArea() const {
  std::lock_guard g(lock_);
  return work_;
}

void ScreenArea::Read() {
  XWindowAttributes a{};
  // On failure the last known values stay.
  if (!XGetWindowAttributes(display_, root_, &a)) return;
  RECT screen{0, 0, a.width, a.height};
  // Four numbers (x, y, width, height) for each desktop.
  std::vector<long> areas = Cardinals(display_, root_, workArea_);
  std::vector<long> current = Cardinals(display_, root_, currentDesktop_);
  size_t desktop = current.empty() ? 0 : static_cast<size_t>(current[0]);
  // With two desktops there are 8 numbers, so an index of 2 is out of range and the first
  // desktop's area is used.
  if (desktop >= areas.size() / 4) desktop = 0;
  RECT work = screen;
  if (areas.size() >= 4) {
    const long* w = &areas[desktop * 4];
    RECT asked{static_cast<LONG>(w[0]), static_cast<LONG>(w[1]), static_cast<LONG>(w[0] + w[2]),
               static_cast<LONG>(w[1] + w[3])};
    // One that leaves nothing of the screen is a broken one: the whole screen then.
    RECT inside;
    // The area is clipped to the screen, so work_ never reaches beyond screen_.
    if (IntersectRect(&inside, &asked, &screen)) work = inside;
  }
  std::lock_guard g(lock_);
  screen_ = screen;
  work_ = work;
}

}  // namespace plat::ui::x11
