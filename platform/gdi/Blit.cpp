// Block transfers: every ternary raster operation through one per-pixel evaluator (plain
// copies a run at a time), stretching through cairo, colour-keyed and alpha blends.
#include <algorithm>
#include <cstring>

#include "platform/gdi/DeviceContext.h"

using namespace plat::gdi;

namespace {

// The result of a ternary raster operation on 32-bit pixels: bit i of the code says
// what a result bit is for the pattern, source and destination bits (P S D) = i.
std::uint32_t Rop3(std::uint8_t code, std::uint32_t p, std::uint32_t s, std::uint32_t d) {
  std::uint32_t out = 0;
  for (int i = 0; i < 8; ++i) {
    if (!(code & (1u << i))) continue;
    std::uint32_t m = ((i & 4) ? p : ~p) & ((i & 2) ? s : ~s) & ((i & 1) ? d : ~d);
    out |= m;
  }
  return out;
}

struct Pixels {
  std::uint32_t* data = nullptr;
  int stride = 0;  // in pixels
  int width = 0;
  int height = 0;
  std::uint32_t* At(int x, int y) { return data + static_cast<size_t>(y) * stride + x; }
};

Pixels PixelsOf(cairo_surface_t* s) {
  Pixels p;
  if (!s) return p;
  cairo_surface_flush(s);
  p.data = reinterpret_cast<std::uint32_t*>(cairo_image_surface_get_data(s));
  p.stride = cairo_image_surface_get_stride(s) / 4;
  p.width = cairo_image_surface_get_width(s);
  p.height = cairo_image_surface_get_height(s);
  return p;
}

bool IsMonochrome(DeviceContext& dc) {
  auto b = dc.SelectedBitmap();
  return b && b->monochrome;
}

// Source pixels as the destination sees them (GDI's monochrome conversions).
struct SourceReader {
  DeviceContext* src = nullptr;
  Pixels px;
  int dx = 0, dy = 0;  // surface offset for source logical (0,0)
  bool monoToColour = false;
  bool colourToMono = false;
  std::uint32_t fg = 0, bg = 0;  // destination text / background colour for mono sources
  std::uint32_t srcBk = 0;       // source background colour for colour-to-mono
  bool Get(int x, int y, std::uint32_t& out) {
    int sx = x + dx, sy = y + dy;
    if (sx < 0 || sy < 0 || sx >= px.width || sy >= px.height) return false;
    std::uint32_t v = *px.At(sx, sy);
    if (monoToColour) v = (v & 0x00FFFFFF) ? bg : fg;
    else if (colourToMono) v = ((v & 0x00FFFFFF) == (srcBk & 0x00FFFFFF)) ? 0xFFFFFFFFu : 0xFF000000u;
    out = v;
    return true;
  }
};

// Runs `row(pixels, count, x, y)` over each run of destination pixels that the DC's clip
// lets through and its surface holds, (x, y) being the run's first pixel in logical
// coordinates; window surfaces stay opaque whatever the operation wrote.
template <class Row>
BOOL ForEachDestRow(DeviceContext& dst, int x, int y, int w, int h, Row row) {
  cairo_surface_t* target = dst.Target();
  if (!target) return FALSE;
  Pixels px = PixelsOf(target);
  const int offsetX = dst.OffsetX(), offsetY = dst.OffsetY();
  cairo_region_t* clip = dst.EffectiveClip();
  cairo_rectangle_int_t box{x + offsetX, y + offsetY, w, h};
  cairo_region_intersect_rectangle(clip, &box);
  auto selected = dst.SelectedBitmap();
  bool opaque = !dst.memory || !selected || !selected->keepsAlpha;
  int n = cairo_region_num_rectangles(clip);
  for (int i = 0; i < n; ++i) {
    cairo_rectangle_int_t r;
    cairo_region_get_rectangle(clip, i, &r);
    int x0 = std::max(r.x, -dst.originX);
    int x1 = std::min(r.x + r.width, px.width - dst.originX);
    if (x0 >= x1) continue;
    for (int yy = r.y; yy < r.y + r.height; ++yy) {
      int sy = yy + dst.originY;
      if (sy < 0 || sy >= px.height) continue;
      std::uint32_t* p = px.At(x0 + dst.originX, sy);
      row(p, x1 - x0, x0 - offsetX, yy - offsetY);
      if (opaque)
        for (int k = 0; k < x1 - x0; ++k) p[k] |= 0xFF000000u;
    }
  }
  cairo_region_destroy(clip);
  dst.PixelsDone();
  return TRUE;
}

// Runs `op(destPixel, x, y)` over every such pixel.
template <class Op>
BOOL ForEachDestPixel(DeviceContext& dst, int x, int y, int w, int h, Op op) {
  return ForEachDestRow(dst, x, y, w, h, [&](std::uint32_t* p, int count, int lx, int ly) {
    for (int k = 0; k < count; ++k) op(p[k], lx + k, ly);
  });
}

std::uint32_t BrushPixel(DeviceContext& dc) {
  auto b = Find<Brush>(dc.s.brush);
  if (!b || b->style == BS_NULL) return 0;
  return PixelOf(b->style == -1 ? dc.s.dcBrushColour : b->colour);
}

SourceReader ReaderFor(DeviceContext& dst, DeviceContext& src, int dstX, int dstY, int srcX, int srcY) {
  SourceReader r;
  r.src = &src;
  r.px = PixelsOf(src.Target());
  // Destination logical (x, y) maps to source surface (x - dstX + srcX + offsets).
  r.dx = srcX - dstX + src.OffsetX() + src.originX;
  r.dy = srcY - dstY + src.OffsetY() + src.originY;
  bool srcMono = IsMonochrome(src), dstMono = IsMonochrome(dst);
  r.monoToColour = srcMono && !dstMono;
  r.colourToMono = !srcMono && dstMono;
  r.fg = PixelOf(dst.s.textColour);
  r.bg = PixelOf(dst.s.bkColour);
  r.srcBk = PixelOf(src.s.bkColour);
  return r;
}

// SRCCOPY without a colour conversion: whole runs at once, as painting pictures and
// double buffers does all the time. Pixels the source does not cover stay as they were.
BOOL CopyRows(DeviceContext& dst, int x, int y, int w, int h, SourceReader& reader) {
  return ForEachDestRow(dst, x, y, w, h, [&](std::uint32_t* p, int count, int lx, int ly) {
    int sy = ly + reader.dy;
    if (sy < 0 || sy >= reader.px.height) return;
    int sx = lx + reader.dx;
    int from = std::max(0, -sx), to = std::min(count, reader.px.width - sx);
    if (from < to) std::memmove(p + from, reader.px.At(sx + from, sy), static_cast<size_t>(to - from) * 4);
  });
}

BOOL RopBlt(DeviceContext& dst, int x, int y, int w, int h, DeviceContext* src, int sx, int sy, DWORD rop) {
  auto code = static_cast<std::uint8_t>((rop >> 16) & 0xFF);
  std::uint32_t pat = BrushPixel(dst);
  if (!src) return ForEachDestPixel(dst, x, y, w, h, [&](std::uint32_t& d, int, int) { d = Rop3(code, pat, 0, d); });
  if (src == &dst) {
    // Overlapping copy within one surface: read from a snapshot.
    cairo_surface_t* snap = CopyImageSurface(dst.Target());
    SourceReader reader = ReaderFor(dst, dst, x, y, sx, sy);
    reader.px = PixelsOf(snap);
    BOOL ok = code == 0xCC ? CopyRows(dst, x, y, w, h, reader)
                           : ForEachDestPixel(dst, x, y, w, h, [&](std::uint32_t& d, int xx, int yy) {
                               std::uint32_t s;
                               if (reader.Get(xx, yy, s)) d = Rop3(code, pat, s, d);
                             });
    cairo_surface_destroy(snap);
    return ok;
  }
  if (!src->Target()) return FALSE;
  SourceReader reader = ReaderFor(dst, *src, x, y, sx, sy);
  if (code == 0xCC && !reader.monoToColour && !reader.colourToMono) return CopyRows(dst, x, y, w, h, reader);
  return ForEachDestPixel(dst, x, y, w, h, [&](std::uint32_t& d, int xx, int yy) {
    std::uint32_t s;
    if (reader.Get(xx, yy, s)) d = Rop3(code, pat, s, d);
  });
}

// A scaled copy of the source rectangle, as its own memory DC and bitmap.
struct Scaled {
  HDC dc = nullptr;
  HBITMAP bmp = nullptr;
  ~Scaled() {
    if (dc) DeleteDC(dc);
    if (bmp) DeleteObject(bmp);
  }
};

bool ScaleSource(DeviceContext& src, int sx, int sy, int sw, int sh, int w, int h, int mode, Scaled& out) {
  cairo_surface_t* s = src.Target();
  if (!s || sw == 0 || sh == 0 || w <= 0 || h <= 0) return false;
  auto bmp = NewBitmap(w, h);
  bmp->monochrome = IsMonochrome(src);
  cairo_t* cr = cairo_create(bmp->surface);
  cairo_scale(cr, static_cast<double>(w) / sw, static_cast<double>(h) / sh);
  cairo_set_source_surface(cr, s, -(sx + src.OffsetX() + src.originX), -(sy + src.OffsetY() + src.originY));
  cairo_pattern_set_filter(cairo_get_source(cr), mode == HALFTONE ? CAIRO_FILTER_GOOD : CAIRO_FILTER_NEAREST);
  cairo_set_operator(cr, CAIRO_OPERATOR_SOURCE);
  cairo_paint(cr);
  cairo_destroy(cr);
  out.bmp = AddBitmap(bmp);
  out.dc = CreateCompatibleDC(nullptr);
  SelectObject(out.dc, out.bmp);
  if (auto sdc = FindDC(out.dc)) sdc->s.bkColour = src.s.bkColour;
  return true;
}

}  // namespace

BOOL PatBlt(HDC h, int x, int y, int w, int hh, DWORD rop) {
  auto dc = FindDC(h);
  if (!dc) return FALSE;
  if (w < 0) { x += w; w = -w; }
  if (hh < 0) { y += hh; hh = -hh; }
  return RopBlt(*dc, x, y, w, hh, nullptr, 0, 0, rop);
}

BOOL BitBlt(HDC dst, int x, int y, int w, int h, HDC src, int sx, int sy, DWORD rop) {
  auto d = FindDC(dst);
  if (!d) return FALSE;
  auto s = FindDC(src);
  std::uint8_t code = (rop >> 16) & 0xFF;
  bool usesSource = ((code >> 2) & 0x33) != (code & 0x33);
  if (usesSource && !s) return FALSE;
  return RopBlt(*d, x, y, w, h, usesSource ? s.get() : nullptr, sx, sy, rop);
}

BOOL StretchBlt(HDC dst, int x, int y, int w, int h, HDC src, int sx, int sy, int sw, int sh, DWORD rop) {
  if (w == sw && h == sh) return BitBlt(dst, x, y, w, h, src, sx, sy, rop);
  auto d = FindDC(dst);
  auto s = FindDC(src);
  if (!d || !s) return FALSE;
  Scaled scaled;
  if (!ScaleSource(*s, sx, sy, sw, sh, w, h, d->s.stretchMode, scaled)) return FALSE;
  return BitBlt(dst, x, y, w, h, scaled.dc, 0, 0, rop);
}

BOOL TransparentBlt(HDC dst, int x, int y, int w, int h, HDC src, int sx, int sy, int sw, int sh, UINT key) {
  auto d = FindDC(dst);
  auto s = FindDC(src);
  if (!d || !s) return FALSE;
  Scaled scaled;
  DeviceContext* from = s.get();
  int fx = sx, fy = sy;
  if (w != sw || h != sh) {
    if (!ScaleSource(*s, sx, sy, sw, sh, w, h, COLORONCOLOR, scaled)) return FALSE;
    from = FindDC(scaled.dc).get();
    fx = fy = 0;
  }
  SourceReader reader = ReaderFor(*d, *from, x, y, fx, fy);
  return ForEachDestPixel(*d, x, y, w, h, [&](std::uint32_t& dp, int xx, int yy) {
    std::uint32_t sp;
    if (reader.Get(xx, yy, sp) && (ColourOfPixel(sp) & 0xFFFFFF) != (key & 0xFFFFFF))
      dp = sp | 0xFF000000u;
  });
}

BOOL AlphaBlend(HDC dst, int x, int y, int w, int h, HDC src, int sx, int sy, int sw, int sh, BLENDFUNCTION blend) {
  auto d = FindDC(dst);
  auto s = FindDC(src);
  if (!d || !s || w <= 0 || h <= 0 || sw <= 0 || sh <= 0) return FALSE;
  cairo_surface_t* from = s->Target();
  if (!from) return FALSE;
  cairo_surface_t* source = from;
  cairo_surface_t* opaqueCopy = nullptr;
  if (!(blend.AlphaFormat & AC_SRC_ALPHA)) {
    // Without per-pixel alpha the source counts as opaque.
    opaqueCopy = CopyImageSurface(from, CAIRO_FORMAT_RGB24);
    source = opaqueCopy;
  }
  cairo_t* cr = d->Begin();
  if (!cr) {
    if (opaqueCopy) cairo_surface_destroy(opaqueCopy);
    return FALSE;
  }
  cairo_rectangle(cr, x, y, w, h);
  cairo_clip(cr);
  cairo_translate(cr, x, y);
  cairo_scale(cr, static_cast<double>(w) / sw, static_cast<double>(h) / sh);
  cairo_set_source_surface(cr, source, -(sx + s->OffsetX() + s->originX), -(sy + s->OffsetY() + s->originY));
  cairo_pattern_set_filter(cairo_get_source(cr), (w == sw && h == sh) ? CAIRO_FILTER_NEAREST : CAIRO_FILTER_GOOD);
  cairo_paint_with_alpha(cr, blend.SourceConstantAlpha / 255.0);
  d->Done(cr);
  if (opaqueCopy) cairo_surface_destroy(opaqueCopy);
  return TRUE;
}
