#pragma once
// Inside of the GDI layer: the object table and the objects behind the handles.
// Not part of the Windows-shaped surface; the window model includes it to hand
// windows' surfaces to device contexts.
#include <cairo.h>

#include <utility>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "platform/gdi/WinGdi.h"

namespace plat::gdi {

struct Object {
  explicit Object(int t) : type(t) {}
  virtual ~Object() = default;
  int type;
  bool stock = false;
};

struct Pen : Object {
  Pen() : Object(OBJ_PEN) {}
  int style = PS_SOLID;
  int width = 1;
  COLORREF colour = 0;
};

struct Bitmap;

struct Brush : Object {
  Brush() : Object(OBJ_BRUSH) {}
  int style = BS_SOLID;
  COLORREF colour = 0;
  std::shared_ptr<Bitmap> pattern;
};

struct Font : Object {
  Font() : Object(OBJ_FONT) {}
  LOGFONTW lf{};
};

// A bitmap's pixels live in a premultiplied ARGB32 cairo surface. A DIB section also
// has the caller-visible bits in its own format; they are copied into the surface
// before the bitmap is read and back after it was drawn on.
struct Bitmap : Object {
  Bitmap() : Object(OBJ_BITMAP) {}
  ~Bitmap() override;
  int width = 0;
  int height = 0;
  int bitsPerPixel = 32;
  bool monochrome = false;
  // 32-bit bitmaps carry an alpha byte through raster operations; monochrome ones and
  // window surfaces are opaque.
  bool keepsAlpha = false;
  cairo_surface_t* surface = nullptr;
  // DIB section state.
  bool isDib = false;
  bool topDown = false;
  int dibStride = 0;
  std::vector<RGBQUAD> palette;
  std::unique_ptr<unsigned char[]> dibBits;
  void SyncFromDib();
  void SyncToDib();
};

struct Region : Object {
  Region();
  ~Region() override;
  cairo_region_t* rgn;
};

struct Icon : Object {
  Icon() : Object(OBJ_BITMAP) {}
  std::shared_ptr<Bitmap> image;  // premultiplied ARGB with the icon's transparency
  // Every size of the resource it was loaded from, `image` among them; empty for an icon
  // of one picture.
  std::vector<std::shared_ptr<Bitmap>> sizes;
  int hotX = 0;
  int hotY = 0;
  bool cursor = false;
};

struct DeviceContext;

// Object table. Handles are never reused, so a stale handle finds nothing.
HGDIOBJ AddObject(std::shared_ptr<Object> obj);
std::shared_ptr<Object> FindObject(const void* h);  // any handle type
bool RemoveObject(const void* h);  // false for stock objects and unknown handles
template <class T>
std::shared_ptr<T> Find(const void* h) {
  return std::dynamic_pointer_cast<T>(FindObject(h));
}
std::shared_ptr<DeviceContext> FindDC(HDC dc);

std::shared_ptr<Bitmap> NewBitmap(int w, int h);
HBITMAP AddBitmap(std::shared_ptr<Bitmap> b);
// Wraps a decoded premultiplied ARGB surface (takes a reference).
HBITMAP BitmapFromSurface(cairo_surface_t* surface);
std::shared_ptr<Bitmap> BitmapOf(HBITMAP h);
cairo_surface_t* SurfaceOfBitmap(HBITMAP h);  // borrowed; null when unknown

// A device context on a window's backing surface: drawing lands at (originX,
// originY) of the surface and never outside `visible` (surface coordinates).
HDC CreateSurfaceDC(cairo_surface_t* surface, int originX, int originY, const cairo_region_t* visible);
void SetDCVisibleRegion(HDC dc, const cairo_region_t* visible);

COLORREF SysColour(int index);
std::string Utf8(const wchar_t* text, int count = -1);
std::wstring Wide(const std::string& utf8);

}  // namespace plat::gdi
