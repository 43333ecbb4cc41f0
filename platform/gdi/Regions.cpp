// Regions (pixel sets kept as cairo regions), clipping and paths.
#include <algorithm>
#include <cmath>
#include <functional>

#include "platform/gdi/DeviceContext.h"

using namespace plat::gdi;

namespace {

// Turns a handle into a counted reference, which keeps the Region alive for the length of the
// call. A handle that names no region gives null, so the functions below test the result before
// touching rgn.
std::shared_ptr<Region> RegionOf(HRGN h) { return Find<Region>(ToGdiObj(h)); }

// Takes ownership of `r`: the caller must not destroy it afterwards. The region that a new Region
// starts with is released first, since `r` replaces it.
HRGN AddRegion(cairo_region_t* r) {
  auto reg = std::make_shared<Region>();
  cairo_region_destroy(reg->rgn);
  reg->rgn = r;
  return reinterpret_cast<HRGN>(AddObject(reg));
}

// Classifies by the number of rectangles cairo needs: a plain box is one and so SIMPLEREGION,
// while an L shape takes two and becomes COMPLEXREGION.
int Complexity(const cairo_region_t* r) {
  int n = cairo_region_num_rectangles(r);
  return n == 0 ? NULLREGION : n == 1 ? SIMPLEREGION : COMPLEXREGION;
}

// Rasterises a path (built by `build` in the given box) into the pixels it covers.
cairo_region_t* Rasterise(int l, int t, int r, int b, cairo_fill_rule_t rule, const std::function<void(cairo_t*)>& build) {
  cairo_region_t* out = cairo_region_create();
  int w = r - l, h = b - t;
  // An empty or reversed box still gives a region, just one without pixels, so callers can pass
  // the result straight to AddRegion.
  if (w <= 0 || h <= 0) return out;
  cairo_surface_t* mask = cairo_image_surface_create(CAIRO_FORMAT_A8, w, h);
  cairo_t* cr = cairo_create(mask);
  // Without antialiasing a pixel is either fully covered or not at all, which lets the 128
  // threshold below decide membership cleanly.
  cairo_set_antialias(cr, CAIRO_ANTIALIAS_NONE);
  cairo_set_fill_rule(cr, rule);
  // Puts the box's top left corner on mask pixel (0, 0), so `build` can draw in the region's own
  // coordinates. The loop below adds l and t back.
  cairo_translate(cr, -l, -t);
  build(cr);
  cairo_fill(cr);
  cairo_destroy(cr);
  // Drawing has to be finished before the mask's bytes are read directly.
  cairo_surface_flush(mask);
  const unsigned char* data = cairo_image_surface_get_data(mask);
  // Rows may be padded beyond w bytes, so they are stepped by the stride and not by the width.
  int stride = cairo_image_surface_get_stride(mask);
  for (int y = 0; y < h; ++y) {
    const unsigned char* row = data + static_cast<size_t>(y) * stride;
    // The loop header does not advance x; each pass does, by one uncovered pixel or by a whole
    // covered run. With l = 10 and columns 2 to 4 covered, start is 2, x ends at 5 and the run is
    // 3 pixels wide from 12. Adding runs and not single pixels keeps the number of unions low.
    for (int x = 0; x < w;) {
      if (row[x] < 128) { ++x; continue; }
      int start = x;
      while (x < w && row[x] >= 128) ++x;
      cairo_rectangle_int_t run{l + start, t + y, x - start, 1};
      cairo_region_union_rectangle(out, &run);
    }
  }
  cairo_surface_destroy(mask);
  return out;
}

// Draws a unit circle under a scaled transform. Points are transformed as they enter the path, so
// the restore puts the caller's transform back without changing the ellipse.
void EllipsePath(cairo_t* cr, double l, double t, double r, double b) {
  if (r <= l || b <= t) return;
  cairo_save(cr);
  cairo_translate(cr, (l + r) / 2, (t + b) / 2);
  cairo_scale(cr, (r - l) / 2, (b - t) / 2);
  cairo_arc(cr, 0, 0, 1, 0, 2 * M_PI);
  cairo_restore(cr);
}

}  // namespace

HRGN CreateRectRgn(int l, int t, int r, int b) {
  // Corners may come in any order: (10, 10, 4, 2) becomes a box at (4, 2), 6 wide and 8 high. When
  // two opposite edges coincide the region is empty, but the handle is still valid.
  cairo_rectangle_int_t rc{std::min(l, r), std::min(t, b), std::abs(r - l), std::abs(b - t)};
  return AddRegion(rc.width > 0 && rc.height > 0 ? cairo_region_create_rectangle(&rc) : cairo_region_create());
}

HRGN CreateRectRgnIndirect(const RECT* r) { return r ? CreateRectRgn(r->left, r->top, r->right, r->bottom) : nullptr; }

HRGN CreateEllipticRgn(int l, int t, int r, int b) {
  return AddRegion(Rasterise(l, t, r, b, CAIRO_FILL_RULE_WINDING, [&](cairo_t* cr) { EllipsePath(cr, l, t, r, b); }));
}

HRGN CreateRoundRectRgn(int l, int t, int r, int b, int w, int h) {
  return AddRegion(Rasterise(l, t, r, b, CAIRO_FILL_RULE_WINDING, [&](cairo_t* cr) {
    // The corner radii are half of w and h, limited to half the box: w = 30 on a box 20 wide gives
    // rx = 10, not 15.
    double rx = std::min(w / 2.0, (r - l) / 2.0), ry = std::min(h / 2.0, (b - t) / 2.0);
    cairo_rectangle(cr, l + rx, t, r - l - 2 * rx, b - t);
    cairo_rectangle(cr, l, t + ry, r - l, b - t - 2 * ry);
    EllipsePath(cr, l, t, l + 2 * rx, t + 2 * ry);
    EllipsePath(cr, r - 2 * rx, t, r, t + 2 * ry);
    EllipsePath(cr, l, b - 2 * ry, l + 2 * rx, b);
    EllipsePath(cr, r - 2 * rx, b - 2 * ry, r, b);
  }));
}

HRGN CreatePolygonRgn(const POINT* pts, int n, int mode) {
  // Too few points give a handle to an empty region, not a null handle.
  if (!pts || n < 3) return AddRegion(cairo_region_create());
  // The bounding box sizes the mask. Its right and bottom are exclusive, which suits the fill: a
  // polygon from x = 0 to 10 covers columns 0 to 9. Points that all share one x or one y leave a
  // box without area and so an empty region.
  int l = pts[0].x, t = pts[0].y, r = l, b = t;
  for (int i = 1; i < n; ++i) {
    l = std::min<int>(l, pts[i].x); r = std::max<int>(r, pts[i].x);
    t = std::min<int>(t, pts[i].y); b = std::max<int>(b, pts[i].y);
  }
  return AddRegion(Rasterise(l, t, r, b, mode == WINDING ? CAIRO_FILL_RULE_WINDING : CAIRO_FILL_RULE_EVEN_ODD,
                             [&](cairo_t* cr) {
                               cairo_move_to(cr, pts[0].x, pts[0].y);
                               for (int i = 1; i < n; ++i) cairo_line_to(cr, pts[i].x, pts[i].y);
                               cairo_close_path(cr);
                             }));
}

int CombineRgn(HRGN dst, HRGN a, HRGN b, int mode) {
  auto d = RegionOf(dst), ra = RegionOf(a), rb = RegionOf(b);
  // RGN_COPY reads only `a`, so `b` may be null in that mode alone.
  if (!d || !ra || (mode != RGN_COPY && !rb)) return ERROR_RGN;
  // Works on a copy, so `dst` may be the same handle as `a` or `b`. The old contents of `dst` are
  // released only once the result is complete, and an unknown mode leaves them as they were.
  cairo_region_t* result = cairo_region_copy(ra->rgn);
  switch (mode) {
    case RGN_AND: cairo_region_intersect(result, rb->rgn); break;
    case RGN_OR: cairo_region_union(result, rb->rgn); break;
    case RGN_XOR: cairo_region_xor(result, rb->rgn); break;
    case RGN_DIFF: cairo_region_subtract(result, rb->rgn); break;
    case RGN_COPY: break;
    default: cairo_region_destroy(result); return ERROR_RGN;
  }
  cairo_region_destroy(d->rgn);
  d->rgn = result;
  return Complexity(result);
}

BOOL SetRectRgn(HRGN h, int l, int t, int r, int b) {
  auto reg = RegionOf(h);
  if (!reg) return FALSE;
  // The contents are replaced inside the existing Region, so the handle stays the same.
  cairo_region_destroy(reg->rgn);
  cairo_rectangle_int_t rc{l, t, r - l, b - t};
  reg->rgn = rc.width > 0 && rc.height > 0 ? cairo_region_create_rectangle(&rc) : cairo_region_create();
  return TRUE;
}

int OffsetRgn(HRGN h, int dx, int dy) {
  auto reg = RegionOf(h);
  if (!reg) return ERROR_RGN;
  cairo_region_translate(reg->rgn, dx, dy);
  return Complexity(reg->rgn);
}

int GetRgnBox(HRGN h, LPRECT out) {
  auto reg = RegionOf(h);
  if (!reg || !out) return ERROR_RGN;
  cairo_rectangle_int_t e;
  // Extents are a position and a size; the RECT written out has exclusive right and bottom edges.
  cairo_region_get_extents(reg->rgn, &e);
  *out = {e.x, e.y, e.x + e.width, e.y + e.height};
  return Complexity(reg->rgn);
}

BOOL PtInRegion(HRGN h, int x, int y) {
  auto reg = RegionOf(h);
  return reg && cairo_region_contains_point(reg->rgn, x, y);
}

BOOL RectInRegion(HRGN h, const RECT* r) {
  auto reg = RegionOf(h);
  if (!reg || !r) return FALSE;
  cairo_rectangle_int_t rc{r->left, r->top, r->right - r->left, r->bottom - r->top};
  // Partial overlap counts as well: both IN and PART give TRUE, and only OUT gives FALSE.
  return cairo_region_contains_rectangle(reg->rgn, &rc) != CAIRO_REGION_OVERLAP_OUT;
}

BOOL EqualRgn(HRGN a, HRGN b) {
  auto ra = RegionOf(a), rb = RegionOf(b);
  return ra && rb && cairo_region_equal(ra->rgn, rb->rgn);
}

BOOL FillRgn(HDC h, HRGN rgn, HBRUSH brush) {
  auto dc = FindDC(h);
  auto reg = RegionOf(rgn);
  if (!dc || !reg) return FALSE;
  cairo_t* cr = dc->Begin();
  if (!cr) return FALSE;
  // Regions are in device units: undo the logical offset.
  cairo_translate(cr, -dc->OffsetX(), -dc->OffsetY());
  // A brush that cannot be set as the source paints nothing, but the call still reaches Done and
  // returns TRUE.
  if (SetSourceBrush(cr, *dc, ToGdiObj(brush))) {
    int n = cairo_region_num_rectangles(reg->rgn);
    for (int i = 0; i < n; ++i) {
      cairo_rectangle_int_t r;
      cairo_region_get_rectangle(reg->rgn, i, &r);
      cairo_rectangle(cr, r.x, r.y, r.width, r.height);
    }
    cairo_fill(cr);
  }
  dc->Done(cr);
  return TRUE;
}

BOOL FrameRgn(HDC h, HRGN rgn, HBRUSH brush, int w, int hh) {
  auto reg = RegionOf(rgn);
  if (!reg) return FALSE;
  // The frame is the region minus the region shrunk by (w, hh) on every side.
  cairo_region_t* inner = cairo_region_copy(reg->rgn);
  // A pixel stays in `inner` only if the region also covers the pixels w to its left and right,
  // and, after the next loop, hh above and below. For columns 0 to 9 and w = 1, the copies cover
  // -1 to 8 and 1 to 10, so `inner` keeps 1 to 8 and the frame gets columns 0 and 9.
  for (int dx : {-w, w}) {
    cairo_region_t* moved = cairo_region_copy(reg->rgn);
    cairo_region_translate(moved, dx, 0);
    cairo_region_intersect(inner, moved);
    cairo_region_destroy(moved);
  }
  for (int dy : {-hh, hh}) {
    cairo_region_t* moved = cairo_region_copy(reg->rgn);
    cairo_region_translate(moved, 0, dy);
    cairo_region_intersect(inner, moved);
    cairo_region_destroy(moved);
  }
  cairo_region_t* frame = cairo_region_copy(reg->rgn);
  cairo_region_subtract(frame, inner);
  cairo_region_destroy(inner);
  // The temporary handle now owns `frame`, so it is given up with DeleteObject and not destroyed
  // here.
  HRGN tmp = AddRegion(frame);
  BOOL ok = FillRgn(h, tmp, brush);
  DeleteObject(tmp);
  return ok;
}

int ExtSelectClipRgn(HDC h, HRGN rgn, int mode) {
  auto dc = FindDC(h);
  if (!dc) return ERROR_RGN;
  auto reg = RegionOf(rgn);
  // A null region with RGN_COPY removes the selected clip; the other modes need a region to
  // combine with and fail.
  if (!reg) {
    if (mode != RGN_COPY) return ERROR_RGN;
    if (dc->s.clip) cairo_region_destroy(dc->s.clip);
    dc->s.clip = nullptr;
    return SIMPLEREGION;
  }
  // Either borrowed from the context or, when no clip is selected, a new region from EffectiveClip
  // that this function must free.
  cairo_region_t* current = dc->s.clip ? dc->s.clip : dc->EffectiveClip();
  // The context gets its own copy, so the caller may change or delete `rgn` afterwards without
  // moving the clip.
  cairo_region_t* result = cairo_region_copy(mode == RGN_COPY ? reg->rgn : current);
  switch (mode) {
    case RGN_AND: cairo_region_intersect(result, reg->rgn); break;
    case RGN_OR: cairo_region_union(result, reg->rgn); break;
    case RGN_XOR: cairo_region_xor(result, reg->rgn); break;
    case RGN_DIFF: cairo_region_subtract(result, reg->rgn); break;
    default: break;
  }
  // This comparison has to come before s.clip is released or replaced: it tells the owned region
  // from the borrowed one, which the next line frees, so neither is freed twice.
  if (current != dc->s.clip) cairo_region_destroy(current);
  if (dc->s.clip) cairo_region_destroy(dc->s.clip);
  dc->s.clip = result;
  return Complexity(result);
}

int SelectClipRgn(HDC h, HRGN rgn) { return ExtSelectClipRgn(h, rgn, RGN_COPY); }

static int ClipWithRect(HDC h, int l, int t, int r, int b, int mode) {
  auto dc = FindDC(h);
  if (!dc) return ERROR_RGN;
  // The clip is kept in device units, so the logical rectangle is shifted first: with an offset of
  // 5, 0 to 10 becomes 5 to 15.
  HRGN tmp = CreateRectRgn(l + dc->OffsetX(), t + dc->OffsetY(), r + dc->OffsetX(), b + dc->OffsetY());
  int result = ExtSelectClipRgn(h, tmp, mode);
  DeleteObject(tmp);
  return result;
}

int IntersectClipRect(HDC h, int l, int t, int r, int b) { return ClipWithRect(h, l, t, r, b, RGN_AND); }
int ExcludeClipRect(HDC h, int l, int t, int r, int b) { return ClipWithRect(h, l, t, r, b, RGN_DIFF); }

int GetClipBox(HDC h, LPRECT out) {
  auto dc = FindDC(h);
  if (!dc || !out) return ERROR_RGN;
  // The effective clip gives a box even when no clip is selected. It is a new region, freed below
  // once its extents and kind are read, and the box is shifted back to logical units.
  cairo_region_t* clip = dc->EffectiveClip();
  cairo_rectangle_int_t e;
  cairo_region_get_extents(clip, &e);
  int kind = Complexity(clip);
  cairo_region_destroy(clip);
  *out = {e.x - dc->OffsetX(), e.y - dc->OffsetY(), e.x + e.width - dc->OffsetX(), e.y + e.height - dc->OffsetY()};
  return kind;
}

int GetClipRgn(HDC h, HRGN rgn) {
  auto dc = FindDC(h);
  auto reg = RegionOf(rgn);
  // Three results: -1 for a bad handle, 0 when no clip is selected (`rgn` is left alone), 1 when
  // `rgn` now holds a copy of the clip, in device units.
  if (!dc || !reg) return -1;
  if (!dc->s.clip) return 0;
  cairo_region_destroy(reg->rgn);
  reg->rgn = cairo_region_copy(dc->s.clip);
  return 1;
}

// Paths are recorded in logical coordinates on a scratch context.
BOOL BeginPath(HDC h) {
  auto dc = FindDC(h);
  if (!dc) return FALSE;
  // Starting again discards both an unfinished recording and a finished path that was not used.
  if (dc->pathRecorder) cairo_destroy(dc->pathRecorder);
  if (dc->path) { cairo_path_destroy(dc->path); dc->path = nullptr; }
  // A cairo context needs a target, but here only its path matters, so one tiny surface serves all
  // recordings.
  static cairo_surface_t* scratch = cairo_image_surface_create(CAIRO_FORMAT_A8, 1, 1);
  dc->pathRecorder = cairo_create(scratch);
  dc->recordingPath = true;
  // Recording starts at the current position, so a LineTo without a MoveToEx before it has a
  // starting point.
  cairo_move_to(dc->pathRecorder, dc->s.pos.x, dc->s.pos.y);
  return TRUE;
}

BOOL CloseFigure(HDC h) {
  auto dc = FindDC(h);
  if (!dc || !dc->recordingPath) return FALSE;
  cairo_close_path(dc->pathRecorder);
  return TRUE;
}

BOOL EndPath(HDC h) {
  auto dc = FindDC(h);
  if (!dc || !dc->recordingPath) return FALSE;
  // The path lives in the recorder, so it must be copied out before the recorder is destroyed.
  // From here on the context owns the copy, until it is used or dropped.
  dc->path = cairo_copy_path(dc->pathRecorder);
  cairo_destroy(dc->pathRecorder);
  dc->pathRecorder = nullptr;
  dc->recordingPath = false;
  return TRUE;
}

BOOL AbortPath(HDC h) {
  auto dc = FindDC(h);
  if (!dc) return FALSE;
  // Also succeeds when nothing is open. Pointers and flag are reset together, because the drawing
  // functions use pathRecorder whenever recordingPath is set.
  if (dc->pathRecorder) cairo_destroy(dc->pathRecorder);
  if (dc->path) cairo_path_destroy(dc->path);
  dc->pathRecorder = nullptr;
  dc->path = nullptr;
  dc->recordingPath = false;
  return TRUE;
}

static BOOL UsePath(HDC h, bool fill, bool stroke) {
  auto dc = FindDC(h);
  if (!dc || !dc->path) return FALSE;
  cairo_t* cr = dc->Begin();
  if (cr) {
    // Shapes are recorded on whole coordinates, so the half pixel is added here: a 1-pixel line at
    // x = 10 then covers 10 to 11, not 9.5 to 10.5.
    cairo_translate(cr, 0.5, 0.5);
    cairo_append_path(cr, dc->path);
    cairo_set_fill_rule(cr, dc->s.polyFill == WINDING ? CAIRO_FILL_RULE_WINDING : CAIRO_FILL_RULE_EVEN_ODD);
    // The path is preserved because the stroke below still needs it.
    if (fill && SetSourceBrush(cr, *dc, dc->s.brush)) cairo_fill_preserve(cr);
    auto pen = PenOf(*dc);
    if (stroke && pen && pen->style != PS_NULL) {
      SetSourceColour(cr, pen->colour);
      cairo_set_line_width(cr, pen->width);
      cairo_stroke(cr);
    }
    dc->Done(cr);
  }
  // The path is used up even when Begin gave no context; a second call returns FALSE until a new
  // path is recorded.
  cairo_path_destroy(dc->path);
  dc->path = nullptr;
  return TRUE;
}

BOOL FillPath(HDC h) { return UsePath(h, true, false); }
BOOL StrokePath(HDC h) { return UsePath(h, false, true); }
BOOL StrokeAndFillPath(HDC h) { return UsePath(h, true, true); }

HRGN PathToRegion(HDC h) {
  auto dc = FindDC(h);
  if (!dc || !dc->path) return nullptr;
  double x1, y1, x2, y2;
  static cairo_surface_t* scratch = cairo_image_surface_create(CAIRO_FORMAT_A8, 1, 1);
  // Path extents do not depend on the size of the surface, so a context on the scratch surface can
  // measure the path.
  cairo_t* probe = cairo_create(scratch);
  cairo_append_path(probe, dc->path);
  cairo_path_extents(probe, &x1, &y1, &x2, &y2);
  cairo_destroy(probe);
  int ox = dc->OffsetX(), oy = dc->OffsetY();
  cairo_path_t* path = dc->path;
  // The box is rounded outwards, with one pixel to spare, and moved to device units: x from 2.3 to
  // 7.6 with an offset of 5 gives 7 to 14.
  HRGN rgn = AddRegion(Rasterise(static_cast<int>(std::floor(x1)) + ox, static_cast<int>(std::floor(y1)) + oy,
                                 static_cast<int>(std::ceil(x2)) + ox + 1, static_cast<int>(std::ceil(y2)) + oy + 1,
                                 dc->s.polyFill == WINDING ? CAIRO_FILL_RULE_WINDING : CAIRO_FILL_RULE_EVEN_ODD,
                                 [&](cairo_t* cr) {
                                   // The path is still in logical units, so it gets the same
                                   // offset as the box.
                                   cairo_translate(cr, ox, oy);
                                   cairo_append_path(cr, path);
                                 }));
  cairo_path_destroy(dc->path);
  dc->path = nullptr;
  return rgn;
}
