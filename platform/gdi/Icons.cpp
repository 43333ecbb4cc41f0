// Icons and cursors: an ARGB image with its transparency and a hot spot.
#include "platform/gdi/DeviceContext.h"
#include "platform/gdi/Icons.h"

#include <algorithm>
#include <cstdlib>
#include <utility>

namespace plat::gdi {

namespace {

// The size LoadIcon gives (SM_CXICON, SM_CYICON).
constexpr int kSystemIconSize = 32;

// Takes its own reference, so the caller still has to release the one it holds.
std::shared_ptr<Bitmap> BitmapOfSurface(cairo_surface_t* surface) {
  auto bmp = std::make_shared<Bitmap>();
  bmp->width = cairo_image_surface_get_width(surface);
  bmp->height = cairo_image_surface_get_height(surface);
  bmp->surface = cairo_surface_reference(surface);
  return bmp;
}

// Stretches the whole picture to the new size, each axis by its own factor: 16 to 32 wide scales
// by 2. The caller owns the result.
cairo_surface_t* Scaled(cairo_surface_t* from, int width, int height) {
  cairo_surface_t* to = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, width, height);
  cairo_t* cr = cairo_create(to);
  cairo_scale(cr, static_cast<double>(width) / cairo_image_surface_get_width(from),
              static_cast<double>(height) / cairo_image_surface_get_height(from));
  cairo_set_source_surface(cr, from, 0, 0);
  cairo_paint(cr);
  cairo_destroy(cr);
  return to;
}

// The hot spot starts at the centre, (16, 16) for a 32 by 32 picture.
std::shared_ptr<Icon> NewIcon(cairo_surface_t* surface, bool cursor) {
  auto icon = std::make_shared<Icon>();
  icon->image = BitmapOfSurface(surface);
  icon->hotX = icon->image->width / 2;
  icon->hotY = icon->image->height / 2;
  icon->cursor = cursor;
  return icon;
}

}  // namespace

// The icon shares the surface instead of copying its pixels, so later drawing on that surface
// would show in the icon.
HICON IconFromSurface(cairo_surface_t* surface, bool cursor) {
  if (!surface) return nullptr;
  return reinterpret_cast<HICON>(AddObject(NewIcon(surface, cursor)));
}

// The result is borrowed from the icon: callers must not destroy it, and they need their own
// reference if it is to outlive the icon.
cairo_surface_t* SurfaceOfIcon(HICON h) {
  auto icon = Find<Icon>(ToGdiObj(h));
  return icon && icon->image ? icon->image->surface : nullptr;
}

// Makes one icon from several pictures of the same subject: `image` is the one shown at the
// requested size, and the full set is kept for IconSizes. The caller keeps its references to the
// surfaces passed in.
HICON IconFromSizes(const std::vector<cairo_surface_t*>& sizes, int width, int height, bool cursor) {
  if (sizes.empty()) return nullptr;
  // Without a requested size, a lone picture keeps its own, and a set is shown at the system icon
  // size.
  if (width <= 0 || height <= 0) {
    width = sizes.size() > 1 ? kSystemIconSize : cairo_image_surface_get_width(sizes[0]);
    height = sizes.size() > 1 ? kSystemIconSize : cairo_image_surface_get_height(sizes[0]);
  }
  // The nearest; of two as near, the larger, which scales down more cleanly than the
  // smaller scales up.
  cairo_surface_t* nearest = nullptr;
  int best = 0;
  for (cairo_surface_t* s : sizes) {
    const int w = cairo_image_surface_get_width(s), h = cairo_image_surface_get_height(s);
    // Distance is the sum of the width and height differences. For a request of 32 by 32, pictures
    // of 16 and 48 are both 32 away, and the tie goes to 48.
    const int off = std::abs(w - width) + std::abs(h - height);
    if (!nearest || off < best || (off == best && w > cairo_image_surface_get_width(nearest))) {
      nearest = s;
      best = off;
    }
  }
  const bool exact = cairo_image_surface_get_width(nearest) == width && cairo_image_surface_get_height(nearest) == height;
  // Either branch yields a reference owned here, so the single destroy below is right for both.
  cairo_surface_t* shown = exact ? cairo_surface_reference(nearest) : Scaled(nearest, width, height);
  auto icon = NewIcon(shown, cursor);
  cairo_surface_destroy(shown);
  // A single picture leaves `sizes` empty, and IconSizes then falls back to `image`.
  if (sizes.size() > 1)
    for (cairo_surface_t* s : sizes) icon->sizes.push_back(BitmapOfSurface(s));
  return reinterpret_cast<HICON>(AddObject(icon));
}

// Returns the distinct sizes from smallest to largest. Each surface carries a new reference that
// the caller must release; an unknown handle gives an empty list.
std::vector<cairo_surface_t*> IconSizes(HICON h) {
  std::vector<cairo_surface_t*> out;
  auto icon = Find<Icon>(ToGdiObj(h));
  if (!icon || !icon->image) return out;
  std::vector<std::shared_ptr<Bitmap>> all = icon->sizes;
  if (all.empty()) all.push_back(icon->image);
  // Sorting by width and then height puts equal sizes next to each other, which the duplicate
  // check below relies on.
  std::sort(all.begin(), all.end(), [](const auto& a, const auto& b) {
    return std::pair(a->width, a->height) < std::pair(b->width, b->height);
  });
  for (size_t i = 0; i < all.size(); ++i)
    if (i == 0 || all[i]->width != all[i - 1]->width || all[i]->height != all[i - 1]->height)
      out.push_back(cairo_surface_reference(all[i]->surface));
  return out;
}

}  // namespace plat::gdi

using namespace plat::gdi;

// Builds the icon from a copy of the pixels, so the caller keeps both bitmaps and may delete them
// afterwards. A colour bitmap is required; the mask is optional.
HICON CreateIconIndirect(ICONINFO* info) {
  if (!info || !info->hbmColor) return nullptr;
  auto colour = BitmapOf(info->hbmColor);
  auto mask = BitmapOf(info->hbmMask);
  if (!colour) return nullptr;
  // For a DIB section the caller's bits are the current ones and must be brought into the surface
  // before it is read.
  colour->SyncFromDib();
  auto img = NewBitmap(colour->width, colour->height);
  cairo_surface_flush(colour->surface);
  cairo_surface_flush(img->surface);
  // Only a partly transparent pixel counts as real alpha. A bitmap whose alpha bytes are all 0 or
  // 255 is treated as having none, because drawing that ignores alpha can leave such values.
  bool hasAlpha = false;
  for (int y = 0; y < colour->height && !hasAlpha; ++y) {
    auto* row = reinterpret_cast<std::uint32_t*>(cairo_image_surface_get_data(colour->surface) +
                                                 static_cast<size_t>(y) * cairo_image_surface_get_stride(colour->surface));
    for (int x = 0; x < colour->width; ++x)
      if ((row[x] >> 24) != 0 && (row[x] >> 24) != 0xFF) hasAlpha = true;
  }
  for (int y = 0; y < colour->height; ++y) {
    auto* in = reinterpret_cast<std::uint32_t*>(cairo_image_surface_get_data(colour->surface) +
                                                static_cast<size_t>(y) * cairo_image_surface_get_stride(colour->surface));
    auto* out = reinterpret_cast<std::uint32_t*>(cairo_image_surface_get_data(img->surface) +
                                                 static_cast<size_t>(y) * cairo_image_surface_get_stride(img->surface));
    for (int x = 0; x < colour->width; ++x) {
      std::uint32_t v = in[x];
      if (!hasAlpha) {
        // Without alpha the mask decides: white mask pixels are transparent.
        bool transparent = false;
        // Pixels beyond a smaller mask, or with no mask at all, stay opaque.
        if (mask && x < mask->width && y < mask->height) {
          auto* m = reinterpret_cast<std::uint32_t*>(cairo_image_surface_get_data(mask->surface) +
                                                     static_cast<size_t>(y) * cairo_image_surface_get_stride(mask->surface));
          // The mask's alpha byte is left out of the test, as black mask pixels may be stored as
          // 0xFF000000.
          transparent = (m[x] & 0x00FFFFFF) != 0;
        }
        // A transparent pixel has its colour cleared too, as premultiplied storage requires.
        v = transparent ? 0 : (v | 0xFF000000u);
      }
      out[x] = v;
    }
  }
  cairo_surface_mark_dirty(img->surface);
  auto icon = std::make_shared<Icon>();
  icon->image = img;
  icon->hotX = static_cast<int>(info->xHotspot);
  icon->hotY = static_cast<int>(info->yHotspot);
  icon->cursor = !info->fIcon;
  // The caller's hot spot is honoured for cursors only; an icon uses its centre.
  if (info->fIcon) {
    icon->hotX = img->width / 2;
    icon->hotY = img->height / 2;
  }
  return reinterpret_cast<HICON>(AddObject(icon));
}

BOOL GetIconInfo(HICON h, ICONINFO* info) {
  auto icon = Find<Icon>(ToGdiObj(h));
  if (!icon || !info || !icon->image) return FALSE;
  info->fIcon = icon->cursor ? FALSE : TRUE;
  info->xHotspot = static_cast<DWORD>(icon->hotX);
  info->yHotspot = static_cast<DWORD>(icon->hotY);
  // Copies the caller owns, as GDI hands them out.
  auto colour = NewBitmap(icon->image->width, icon->image->height);
  cairo_t* cr = cairo_create(colour->surface);
  cairo_set_source_surface(cr, icon->image->surface, 0, 0);
  // Copies the pixels with their alpha as they are, whatever the new bitmap holds.
  cairo_set_operator(cr, CAIRO_OPERATOR_SOURCE);
  cairo_paint(cr);
  cairo_destroy(cr);
  auto mask = NewBitmap(icon->image->width, icon->image->height);
  mask->monochrome = true;
  mask->bitsPerPixel = 1;
  cairo_surface_flush(icon->image->surface);
  cairo_surface_flush(mask->surface);
  for (int y = 0; y < mask->height; ++y) {
    auto* in = reinterpret_cast<std::uint32_t*>(cairo_image_surface_get_data(icon->image->surface) +
                                                static_cast<size_t>(y) * cairo_image_surface_get_stride(icon->image->surface));
    auto* out = reinterpret_cast<std::uint32_t*>(cairo_image_surface_get_data(mask->surface) +
                                                 static_cast<size_t>(y) * cairo_image_surface_get_stride(mask->surface));
    // Follows the convention CreateIconIndirect reads: white where alpha is 0, black for any other
    // alpha. A pixel with alpha 1 therefore counts as opaque in the mask.
    for (int x = 0; x < mask->width; ++x) out[x] = (in[x] >> 24) ? 0xFF000000u : 0xFFFFFFFFu;
  }
  cairo_surface_mark_dirty(mask->surface);
  // The handles are created last, once both bitmaps are filled. The caller has to delete both.
  info->hbmColor = AddBitmap(colour);
  info->hbmMask = AddBitmap(mask);
  return TRUE;
}

// The lookup by type comes first, so the handle of another kind of object is not removed. Stock
// icons are refused by RemoveObject, and the result is then FALSE.
BOOL DestroyIcon(HICON h) {
  auto icon = Find<Icon>(ToGdiObj(h));
  return icon && RemoveObject(ToGdiObj(h)) ? TRUE : FALSE;
}

BOOL DestroyCursor(HCURSOR h) { return DestroyIcon(h); }

HICON CopyIcon(HICON h) {
  auto icon = Find<Icon>(ToGdiObj(h));
  if (!icon) return nullptr;
  // Copies the icon's fields but shares its pictures through their shared pointers, so destroying
  // either icon leaves the other usable.
  auto copy = std::make_shared<Icon>(*icon);
  // Without this, the copy of a stock icon could not be destroyed.
  copy->stock = false;
  return reinterpret_cast<HICON>(AddObject(copy));
}

// Draws the icon scaled to w by hh, where zero or less on an axis means the picture's own size on
// that axis. The frame number is ignored.
BOOL DrawIconEx(HDC h, int x, int y, HICON hi, int w, int hh, UINT, HBRUSH flicker, UINT flags) {
  auto dc = FindDC(h);
  auto icon = Find<Icon>(ToGdiObj(hi));
  if (!dc || !icon || !icon->image) return FALSE;
  int iw = icon->image->width, ih = icon->image->height;
  if (w <= 0) w = iw;
  if (hh <= 0) hh = ih;
  cairo_t* cr = dc->Begin();
  if (!cr) return FALSE;
  // The brush fills the rectangle first, so it shows through the icon's transparent parts.
  if (flicker) {
    if (SetSourceBrush(cr, *dc, ToGdiObj(flicker))) {
      cairo_rectangle(cr, x, y, w, hh);
      cairo_fill(cr);
    }
  }
  // Flags of 0 also draw the picture. Other flags without the DI_IMAGE bit draw nothing beyond the
  // brush, yet the call still succeeds.
  if (flags & DI_IMAGE || flags == 0) {
    cairo_rectangle(cr, x, y, w, hh);
    // Clipping before the scaling keeps the limit in the context's units, so smoothing at the
    // edges cannot paint outside the rectangle.
    cairo_clip(cr);
    cairo_translate(cr, x, y);
    // A 32-pixel picture drawn 16 wide is scaled by 0.5.
    cairo_scale(cr, static_cast<double>(w) / iw, static_cast<double>(hh) / ih);
    cairo_set_source_surface(cr, icon->image->surface, 0, 0);
    cairo_paint(cr);
  }
  // Every successful Begin has to be matched by Done on the same cairo context.
  dc->Done(cr);
  return TRUE;
}

// The zero width and height select the picture's own size.
BOOL DrawIcon(HDC h, int x, int y, HICON icon) { return DrawIconEx(h, x, y, icon, 0, 0, 0, nullptr, DI_NORMAL); }
