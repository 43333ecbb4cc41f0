#include "platform/ui/x11/TrayDock.h"

#include <cairo-xlib.h>

#include <algorithm>
#include <cstdint>

#include "platform/gdi/Icons.h"

#include <X11/Xatom.h>
#include <X11/Xutil.h>

namespace plat::ui::x11 {
namespace {

constexpr long kRequestDock = 0;   // SYSTEM_TRAY_REQUEST_DOCK
constexpr long kXembedMapped = 1;  // _XEMBED_INFO flag: map me once embedded
constexpr int kInitialSize = 24;   // until the tray says how large icons are

}  // namespace

Picture CopyIconPicture(HICON icon) {
  cairo_surface_t* source = plat::gdi::SurfaceOfIcon(icon);
  if (!source || cairo_surface_get_type(source) != CAIRO_SURFACE_TYPE_IMAGE) return nullptr;
  cairo_surface_t* copy = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, cairo_image_surface_get_width(source),
                                                     cairo_image_surface_get_height(source));
  cairo_t* cr = cairo_create(copy);
  cairo_set_operator(cr, CAIRO_OPERATOR_SOURCE);
  cairo_set_source_surface(cr, source, 0, 0);
  cairo_paint(cr);
  cairo_destroy(cr);
  return Picture(copy, cairo_surface_destroy);
}

void TrayDock::Update(std::vector<Icon> icons) {
  std::lock_guard g(lock_);
  auto same = [](const Icon& a, const Icon& b) { return a.owner == b.owner && a.id == b.id; };
  for (auto it = icons_.begin(); it != icons_.end();) {
    bool kept = std::any_of(icons.begin(), icons.end(), [&](const Icon& i) { return same(i, it->icon); });
    if (kept) {
      ++it;
      continue;
    }
    Undock(*it);
    it = icons_.erase(it);
  }
  for (auto& icon : icons) {
    auto it = std::find_if(icons_.begin(), icons_.end(), [&](const Docked& d) { return same(d.icon, icon); });
    if (it == icons_.end()) {
      icons_.push_back(Docked{std::move(icon)});
      Dock(icons_.back());
      continue;
    }
    bool renamed = it->icon.tip != icon.tip;
    it->icon = std::move(icon);
    if (!it->xid) continue;
    if (renamed) SetWindowName(display_, atoms_, it->xid, it->icon.tip);
    Paint(*it);
  }
  XFlush(display_);
}

void TrayDock::SetManager(::Window manager) {
  std::lock_guard g(lock_);
  if (manager == manager_) return;
  // Icons never move between managers: the old one's windows go (its reparenting
  // may have handed them back to the root window), the new one gets new ones.
  for (auto& d : icons_) Undock(d);
  manager_ = manager;
  ChooseVisual();
  for (auto& d : icons_) Dock(d);
  XFlush(display_);
}

// A manager that composes its icons names a visual with alpha; others take the
// screen's own, and icons draw over the tray's background.
void TrayDock::ChooseVisual() {
  int screen = DefaultScreen(display_);
  if (colormap_ && colormap_ != DefaultColormap(display_, screen)) XFreeColormap(display_, colormap_);
  visual_ = DefaultVisual(display_, screen);
  depth_ = DefaultDepth(display_, screen);
  colormap_ = DefaultColormap(display_, screen);
  if (!manager_) return;
  Atom type;
  int format;
  unsigned long count, after;
  unsigned char* data = nullptr;
  if (XGetWindowProperty(display_, manager_, atoms_.trayVisual, 0, 1, False, XA_VISUALID, &type, &format, &count,
                         &after, &data) != Success)
    return;
  VisualID wanted = data && format == 32 && count == 1 ? static_cast<VisualID>(*reinterpret_cast<long*>(data)) : 0;
  if (data) XFree(data);
  if (!wanted) return;
  XVisualInfo pattern{};
  pattern.visualid = wanted;
  int found = 0;
  XVisualInfo* info = XGetVisualInfo(display_, VisualIDMask, &pattern, &found);
  if (!info) return;
  if (found > 0 && info->depth == 32) {
    visual_ = info->visual;
    depth_ = 32;
    colormap_ = XCreateColormap(display_, root_, visual_, AllocNone);
  }
  XFree(info);
}

void TrayDock::Dock(Docked& d) {
  if (!manager_ || d.xid) return;
  XSetWindowAttributes a{};
  unsigned long mask = CWEventMask | CWBorderPixel | CWColormap;
  a.event_mask = ExposureMask | StructureNotifyMask | ButtonPressMask | ButtonReleaseMask;
  a.colormap = colormap_;
  if (depth_ == 32) {
    a.background_pixel = 0;  // transparent: the tray composes
    mask |= CWBackPixel;
  } else {
    a.background_pixmap = ParentRelative;
    mask |= CWBackPixmap;
  }
  d.xid = XCreateWindow(display_, root_, 0, 0, kInitialSize, kInitialSize, 0, depth_, InputOutput, visual_, mask, &a);
  d.width = d.height = kInitialSize;
  long info[2] = {0, kXembedMapped};  // protocol version 0
  XChangeProperty(display_, d.xid, atoms_.xembedInfo, atoms_.xembedInfo, 32, PropModeReplace,
                  reinterpret_cast<unsigned char*>(info), 2);
  SetWindowName(display_, atoms_, d.xid, d.icon.tip);
  SetWindowClass(display_, d.xid);
  SetSizeHints(d);
  XEvent e{};
  e.xclient.type = ClientMessage;
  e.xclient.window = manager_;
  e.xclient.message_type = atoms_.trayOpcode;
  e.xclient.format = 32;
  e.xclient.data.l[0] = CurrentTime;
  e.xclient.data.l[1] = kRequestDock;
  e.xclient.data.l[2] = static_cast<long>(d.xid);
  XSendEvent(display_, manager_, False, NoEventMask, &e);
}

// Trays built on toolkit sockets size an icon from its normal hints, and give one without
// them a single pixel.
void TrayDock::SetSizeHints(Docked& d) {
  XSizeHints hints{};
  hints.flags = PMinSize | PBaseSize;
  hints.min_width = hints.min_height = kInitialSize;
  hints.base_width = hints.base_height = kInitialSize;
  XSetWMNormalHints(display_, d.xid, &hints);
}

void TrayDock::Undock(Docked& d) {
  if (d.xid) XDestroyWindow(display_, d.xid);
  d.xid = 0;
}

void TrayDock::Paint(Docked& d) {
  if (!d.xid) return;
  XClearWindow(display_, d.xid);
  cairo_surface_t* picture = d.icon.picture.get();
  if (!picture) return;
  int width = cairo_image_surface_get_width(picture), height = cairo_image_surface_get_height(picture);
  if (width <= 0 || height <= 0) return;
  // Scaled to the tray's size, whole and centred; drawn over the window's background
  // by the server (XRender), so a tray without alpha shows the icon over its own look.
  double scale = std::min(static_cast<double>(d.width) / width, static_cast<double>(d.height) / height);
  cairo_surface_t* target = cairo_xlib_surface_create(display_, d.xid, visual_, d.width, d.height);
  cairo_t* cr = cairo_create(target);
  cairo_translate(cr, (d.width - width * scale) / 2, (d.height - height * scale) / 2);
  cairo_scale(cr, scale, scale);
  cairo_set_source_surface(cr, picture, 0, 0);
  cairo_pattern_set_filter(cairo_get_source(cr), CAIRO_FILTER_GOOD);
  cairo_paint(cr);
  cairo_destroy(cr);
  cairo_surface_flush(target);
  cairo_surface_destroy(target);
}

TrayDock::Docked* TrayDock::Find(::Window xid) {
  for (auto& d : icons_)
    if (d.xid && d.xid == xid) return &d;
  return nullptr;
}

UINT TrayDock::MouseMessage(Docked& d, const XButtonEvent& e) {
  bool left = e.button == Button1;
  if (!left && e.button != Button3) return 0;
  if (e.type == ButtonRelease) return left ? WM_LBUTTONUP : WM_RBUTTONUP;
  // Server times are 32-bit milliseconds that wrap.
  bool twice = d.lastButton == e.button && static_cast<std::uint32_t>(e.time - d.lastPress) <= GetDoubleClickTime();
  d.lastButton = twice ? 0 : e.button;
  d.lastPress = e.time;
  if (twice) return left ? WM_LBUTTONDBLCLK : WM_RBUTTONDBLCLK;
  return left ? WM_LBUTTONDOWN : WM_RBUTTONDOWN;
}

bool TrayDock::Handle(const XEvent& e) {
  Icon target;
  UINT message = 0;
  POINT at{};
  {
    std::lock_guard g(lock_);
    Docked* d = Find(e.xany.window);
    if (!d) return false;
    switch (e.type) {
      case Expose:
        if (e.xexpose.count == 0) Paint(*d);
        break;
      case ConfigureNotify:
        if (e.xconfigure.width != d->width || e.xconfigure.height != d->height) {
          d->width = e.xconfigure.width;
          d->height = e.xconfigure.height;
          Paint(*d);
        }
        break;
      case DestroyNotify: d->xid = 0; break;  // the tray took it down
      case ButtonPress:
      case ButtonRelease:
        message = MouseMessage(*d, e.xbutton);
        target = d->icon;
        at = {e.xbutton.x_root, e.xbutton.y_root};
        break;
      default: break;
    }
    XFlush(display_);
  }
  // Like a click anywhere: the owner finds the cursor where the press was (its menu opens there).
  if (message && target.callbackMessage && IsWindow(target.owner)) {
    SetCursorPos(at.x, at.y);
    PostMessageW(target.owner, target.callbackMessage, target.id, static_cast<LPARAM>(message));
  }
  return true;
}

}  // namespace plat::ui::x11
