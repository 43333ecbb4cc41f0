#include "platform/ui/x11/WindowIcon.h"

#include <cairo.h>

#include <algorithm>
#include <cstdint>
#include <utility>

#include "platform/gdi/Icons.h"

#include <X11/Xatom.h>

namespace plat::ui::x11 {

std::vector<HICON> ShownIcons(const plat::ui::Window& window) {
  std::vector<HICON> icons;
  const plat::ui::Window* w = &window;
  WindowPtr held;  // keeps an owner looked up alive while it is read
  // A window may own itself no deeper than the table holds windows: the walk ends.
  for (int depth = 0; w && depth < 64; ++depth) {
    for (HICON h : {w->iconBig, w->iconSmall})
      if (h) icons.push_back(h);
    if (w->cls)
      for (HICON h : {w->cls->info.hIcon, w->cls->info.hIconSm})
        if (h) icons.push_back(h);
    if (!icons.empty() || !w->owner) break;
    held = Lookup(w->owner);
    w = held.get();
  }
  return icons;
}

void SetWindowIcon(Display* display, const Atoms& atoms, ::Window window, const std::vector<HICON>& icons) {
  std::vector<std::pair<int, int>> sizes;  // those written already
  std::vector<long> data;  // CARDINALs: width, height, then the pixels, row by row, for each size
  for (HICON icon : icons)
    for (cairo_surface_t* image : plat::gdi::IconSizes(icon)) {
      const int w = cairo_image_surface_get_width(image), h = cairo_image_surface_get_height(image);
      if (cairo_image_surface_get_format(image) == CAIRO_FORMAT_ARGB32 &&
          std::find(sizes.begin(), sizes.end(), std::pair(w, h)) == sizes.end()) {
        sizes.emplace_back(w, h);
        data.push_back(w);
        data.push_back(h);
        const unsigned char* bytes = cairo_image_surface_get_data(image);
        const int stride = cairo_image_surface_get_stride(image);
        for (int y = 0; y < h; ++y) {
          const auto* row = reinterpret_cast<const std::uint32_t*>(bytes + static_cast<size_t>(y) * stride);
          for (int x = 0; x < w; ++x) {
            // The property's colours are not premultiplied, cairo's are.
            const std::uint32_t p = row[x], a = p >> 24;
            std::uint32_t straight = 0;
            if (a == 255) {
              straight = p;
            } else if (a) {
              straight = a << 24;
              for (int shift = 0; shift < 24; shift += 8)
                straight |= std::min<std::uint32_t>(255, (((p >> shift) & 0xFF) * 255 + a / 2) / a) << shift;
            }
            data.push_back(static_cast<long>(straight));
          }
        }
      }
      cairo_surface_destroy(image);
    }
  if (data.empty()) {
    XDeleteProperty(display, window, atoms.netWmIcon);
    return;
  }
  // Format 32 data is passed as longs, whatever their width.
  XChangeProperty(display, window, atoms.netWmIcon, XA_CARDINAL, 32, PropModeReplace,
                  reinterpret_cast<const unsigned char*>(data.data()), static_cast<int>(data.size()));
}

}  // namespace plat::ui::x11
