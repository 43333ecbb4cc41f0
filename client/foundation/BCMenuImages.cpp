// The menu's images: toolbar bitmaps cut into images, their faded and shadow variants,
// the embossed disabled look, and drawing with alpha.
#include <cairo.h>

#include <cstring>

#include "BCMenu.h"
#include "DrawHelpers.h"
#include "platform/ui/ResourceStore.h"

namespace {

// Rounds each channel to nearest after scaling by alpha, giving the premultiplied 0xAARRGGBB form
// that the images hold. A red of 200 at alpha 128 gives (200 * 128 + 127) / 255 = 100.
constexpr std::uint32_t Premultiplied(COLORREF c, std::uint32_t alpha = 255) {
  auto ch = [alpha](std::uint32_t v) { return (v * alpha + 127) / 255; };
  return (alpha << 24) | (ch(GetRValue(c)) << 16) | (ch(GetGValue(c)) << 8) | ch(GetBValue(c));
}

// Undoes Premultiplied by dividing by alpha. Alpha 0 returns early to avoid a division by zero,
// and the cap at 255 covers a channel larger than its alpha. The round trip can lose a step: 200
// at alpha 128 is stored as 100 and comes back as 199.
COLORREF ColourOf(std::uint32_t px) {
  std::uint32_t a = px >> 24;
  if (a == 0) return 0;
  auto un = [a](std::uint32_t v) { return static_cast<BYTE>(std::min<std::uint32_t>(255, (v * 255 + a / 2) / a)); };
  return RGB(un((px >> 16) & 0xFF), un((px >> 8) & 0xFF), un(px & 0xFF));
}

// Every visible pixel replaced by f(colour).
template <class F>
MenuImage MapVisible(const MenuImage& image, F f) {
  // Starting from zeros leaves fully transparent pixels transparent; the others keep their own
  // alpha and change only in colour.
  MenuImage out(image.size(), 0);
  for (size_t i = 0; i < image.size(); ++i)
    if (image[i] >> 24) out[i] = Premultiplied(f(ColourOf(image[i])), image[i] >> 24);
  return out;
}

// The image's shape in one colour: pixels that are neither button face nor highlight.
MenuImage Shape(const MenuImage& image, COLORREF colour) {
  const COLORREF face = GetSysColor(COLOR_BTNFACE), light = GetSysColor(COLOR_BTNHIGHLIGHT);
  MenuImage out(image.size(), 0);
  for (size_t i = 0; i < image.size(); ++i) {
    if (!(image[i] >> 24)) continue;
    COLORREF c = ColourOf(image[i]);
    // The result is written fully opaque, whatever alpha the source pixel had.
    if (c != face && c != light) out[i] = Premultiplied(colour);
  }
  return out;
}

}  // namespace

COLORREF TintTowardWhite(COLORREF colour, double factor) {
  if (!(factor > 0.0 && factor <= 1.0)) return colour;
  auto tint = [factor](int c) { return static_cast<int>(c + factor * (255 - c)); };
  return RGB(tint(GetRValue(colour)), tint(GetGValue(colour)), tint(GetBValue(colour)));
}

// Returns the images in order from left to right, or an empty vector when the picture can't be
// loaded or a size isn't positive.
std::vector<MenuImage> AddResourceImage(int toolbarId, int width, int height, COLORREF mask) {
  std::vector<MenuImage> images;
  cairo_surface_t* s = plat::ui::ResourcePicture(L"BITMAP", static_cast<unsigned>(toolbarId));
  if (!s) return images;
  // Cairo requires a flush before the pixels are read directly, so that pending drawing has
  // reached memory.
  cairo_surface_flush(s);
  const int w = cairo_image_surface_get_width(s), h = cairo_image_surface_get_height(s);
  const int stride = cairo_image_surface_get_stride(s);
  const unsigned char* data = cairo_image_surface_get_data(s);
  // Built with full alpha, so only opaque pixels of exactly this colour become transparent.
  const std::uint32_t maskPx = Premultiplied(mask);
  if (width > 0 && height > 0 && data) {
    // A last piece narrower than width is dropped: a 50 pixel strip cut at 16 gives three images.
    for (int left = 0; left + width <= w; left += width) {
      MenuImage img(static_cast<size_t>(width) * height, 0);
      // When the picture is shorter than height, the missing rows stay transparent.
      for (int y = 0; y < height && y < h; ++y) {
        auto* row = reinterpret_cast<const std::uint32_t*>(data + static_cast<size_t>(y) * stride);
        for (int x = 0; x < width; ++x) {
          std::uint32_t px = row[left + x];
          img[static_cast<size_t>(y) * width + x] = px == maskPx ? 0 : px;
        }
      }
      images.push_back(std::move(img));
    }
  }
  cairo_surface_destroy(s);
  return images;
}

MenuImage MakeFadedImage(const MenuImage& image) {
  return MapVisible(image, [](COLORREF c) { return TintTowardWhite(c, 0.3); });
}

MenuImage MakeShadowImage(const MenuImage& image, bool xpLook) {
  const COLORREF shadow = GetSysColor(COLOR_BTNSHADOW);
  // The non-XP shadow is lightened by 0.49, so a channel of 160 becomes 206.
  return MapVisible(image, [&](COLORREF) { return xpLook ? shadow : TintTowardWhite(shadow, 0.49); });
}

void DrawMenuImage(HDC dc, int x, int y, int width, int height, const MenuImage& image) {
  // The size check keeps the memcpy below within both the image and the bitmap.
  if (width <= 0 || height <= 0 || image.size() != static_cast<size_t>(width) * height) return;
  BITMAPINFO bi = drawn::Argb32Info(width, height);
  void* bits = nullptr;
  HBITMAP bmp = CreateDIBSection(dc, &bi, DIB_RGB_COLORS, &bits, nullptr, 0);
  if (!bmp || !bits) return;
  std::memcpy(bits, image.data(), image.size() * 4);
  HDC mem = CreateCompatibleDC(dc);
  HGDIOBJ old = SelectObject(mem, bmp);
  // AC_SRC_ALPHA expects premultiplied pixels, which is why the images are kept in that form.
  AlphaBlend(dc, x, y, width, height, mem, 0, 0, width, height, BLENDFUNCTION{AC_SRC_OVER, 0, 255, AC_SRC_ALPHA});
  // The bitmap must leave the DC before it can be deleted.
  SelectObject(mem, old);
  DeleteDC(mem);
  DeleteObject(bmp);
}

void EmbossDisabledMask(HDC dc, int x, int y, int width, int height, const MenuImage& image) {
  // The highlight copy goes first, one pixel down and right, so that the shadow copy covers it
  // except along the lower right edges.
  DrawMenuImage(dc, x + 1, y + 1, width, height, Shape(image, GetSysColor(COLOR_BTNHIGHLIGHT)));
  DrawMenuImage(dc, x, y, width, height, Shape(image, GetSysColor(COLOR_BTNSHADOW)));
}

void EmbossDisabledDib(HDC dc, int x, int y, int width, int height, const MenuImage& image, COLORREF background) {
  drawn::FillSolid(dc, RECT{x, y, x + width, y + height}, background);
  EmbossDisabledMask(dc, x, y, width, height, image);
}
