// Lines, rectangles, ellipses, polygons, edges and single pixels, with GDI's pixel
// rules: fills exclude the right and bottom edges, 1-pixel pens hit pixel centres.
#include <algorithm>
#include <cmath>

#include "platform/gdi/DeviceContext.h"

using namespace plat::gdi;

namespace {

// Runs `f` between Begin and Done. When `f` returns early, for want of a pen or brush, Done still
// runs and the result is TRUE; FALSE means an unknown context or no cairo context to draw on.
template <class F>
BOOL Draw(HDC h, F f) {
  auto dc = FindDC(h);
  if (!dc) return FALSE;
  cairo_t* cr = dc->Begin();
  if (!cr) return FALSE;
  f(*dc, cr);
  dc->Done(cr);
  return TRUE;
}

void ApplyPen(cairo_t* cr, const Pen& p) {
  SetSourceColour(cr, p.colour);
  cairo_set_line_width(cr, p.width);
  static const double dash[] = {4, 2}, dot[] = {1, 1}, dashdot[] = {4, 2, 1, 2};
  switch (p.style) {
    case PS_DASH: cairo_set_dash(cr, dash, 2, 0); break;
    case PS_DOT: cairo_set_dash(cr, dot, 2, 0); break;
    case PS_DASHDOT: cairo_set_dash(cr, dashdot, 4, 0); break;
    default: break;
  }
  cairo_set_line_cap(cr, CAIRO_LINE_CAP_SQUARE);
}

// True when there is something to stroke with. `pen` is set in either case, so callers go by the
// result and not by the pointer.
bool HasPen(DeviceContext& dc, std::shared_ptr<Pen>& pen) {
  pen = PenOf(dc);
  return pen && pen->style != PS_NULL;
}

// A path (already built in cr) filled with the brush and outlined with the pen.
void FillAndStroke(DeviceContext& dc, cairo_t* cr, bool fillAllowed = true) {
  // Open arcs pass fillAllowed as false and are only outlined. The fill comes before the stroke so
  // that the outline lies on top.
  if (fillAllowed && SetSourceBrush(cr, dc, dc.s.brush)) {
    cairo_set_fill_rule(cr, dc.s.polyFill == WINDING ? CAIRO_FILL_RULE_WINDING : CAIRO_FILL_RULE_EVEN_ODD);
    cairo_fill_preserve(cr);
  }
  std::shared_ptr<Pen> pen;
  if (HasPen(dc, pen)) {
    ApplyPen(cr, *pen);
    cairo_stroke(cr);
  }
  // Without a pen no stroke has consumed the path, and it would be added to whatever is drawn next
  // on this context.
  cairo_new_path(cr);
}

void FillBox(cairo_t* cr, double l, double t, double r, double b) {
  // A box without area or with reversed edges paints nothing; cairo would fill a rectangle of
  // negative size. Callers can therefore subtract widths without checking the result.
  if (r <= l || b <= t) return;
  cairo_rectangle(cr, l, t, r - l, b - t);
  cairo_fill(cr);
}

// One straight 1-pixel segment without its end point, as GDI draws it.
void PixelLine(cairo_t* cr, int x0, int y0, int x1, int y1) {
  // Horizontal and vertical lines are filled as single boxes. The start pixel is painted and the
  // end pixel left out in both directions: from 2 to 5 paints 2, 3, 4, and from 5 to 2 paints 5,
  // 4, 3.
  if (y0 == y1) {
    FillBox(cr, std::min(x0, x1 + 1), y0, std::max(x0 + 1, x1), y0 + 1);
    if (x1 < x0) FillBox(cr, x1 + 1, y0, x0 + 1, y0 + 1);
    return;
  }
  if (x0 == x1) {
    if (y1 > y0) FillBox(cr, x0, y0, x0 + 1, y1);
    else FillBox(cr, x0, y1 + 1, x0 + 1, y0 + 1);
    return;
  }
  // Bresenham, end point excluded.
  int dx = std::abs(x1 - x0), sx = x0 < x1 ? 1 : -1;
  // dy is kept negative so that one error term serves both axes. From (0, 0) to (4, 2), err starts
  // at 4 - 2 = 2 and the pixels are (0, 0), (1, 1), (2, 1) and (3, 2); the loop stops on reaching
  // (4, 2) without painting it.
  int dy = -std::abs(y1 - y0), sy = y0 < y1 ? 1 : -1;
  int err = dx + dy;
  while (!(x0 == x1 && y0 == y1)) {
    cairo_rectangle(cr, x0, y0, 1, 1);
    int e2 = 2 * err;
    if (e2 >= dy) { err += dy; x0 += sx; }
    if (e2 <= dx) { err += dx; y0 += sy; }
  }
  // The pixels were collected as one path, so the whole line takes a single fill.
  cairo_fill(cr);
}

// A closed shape: recorded while a path is open, else filled and outlined. `build`
// gets the inset that puts 1-pixel outlines on pixel centres.
template <class Build>
BOOL ShapeOrPath(HDC h, Build build) {
  auto dc = FindDC(h);
  // An unknown context falls through to Draw, which returns FALSE for it.
  if (dc && dc->recordingPath) {
    // No inset while recording: UsePath adds the half pixel when the finished path is drawn, and
    // adding it here too would shift the shape twice.
    build(dc->pathRecorder, 0.0);
    return TRUE;
  }
  return Draw(h, [&](DeviceContext& d, cairo_t* cr) {
    build(cr, 0.5);
    FillAndStroke(d, cr);
  });
}

}  // namespace

BOOL MoveToEx(HDC h, int x, int y, LPPOINT old) {
  auto dc = FindDC(h);
  if (!dc) return FALSE;
  // Handed out before it is overwritten; `old` may be null.
  if (old) *old = dc->s.pos;
  dc->s.pos = {x, y};
  // Keeps the recorder's current point in step with s.pos.
  if (dc->recordingPath) cairo_move_to(dc->pathRecorder, x, y);
  return TRUE;
}

BOOL LineTo(HDC h, int x, int y) {
  auto dc = FindDC(h);
  if (!dc) return FALSE;
  if (dc->recordingPath) {
    cairo_line_to(dc->pathRecorder, x, y);
    dc->s.pos = {x, y};
    return TRUE;
  }
  POINT from = dc->s.pos;
  // The position moves on even if nothing is drawn, for example with a null pen, so the old one is
  // saved first for the drawing below.
  dc->s.pos = {x, y};
  return Draw(h, [&](DeviceContext& d, cairo_t* cr) {
    std::shared_ptr<Pen> pen;
    if (!HasPen(d, pen)) return;
    // Thin solid lines are set pixel by pixel and leave out the end pixel, so in a chain of lines
    // each joint is painted by the next segment only.
    if (pen->width <= 1 && pen->style == PS_SOLID) {
      SetSourceColour(cr, pen->colour);
      PixelLine(cr, from.x, from.y, x, y);
      return;
    }
    ApplyPen(cr, *pen);
    // Odd widths are centred on a pixel and even ones on a pixel boundary, which keeps the edges
    // sharp: width 3 at y = 10.5 covers 9 to 12, width 2 at y = 10 covers 9 to 11.
    double off = pen->width % 2 ? 0.5 : 0;
    cairo_move_to(cr, from.x + off, from.y + off);
    cairo_line_to(cr, x + off, y + off);
    cairo_stroke(cr);
  });
}

BOOL Polyline(HDC h, const POINT* pts, int n) {
  if (!pts || n < 2) return FALSE;
  POINT saved;
  // LineTo draws from the current position and moves it, so the position is saved here and put
  // back after the last segment.
  MoveToEx(h, pts[0].x, pts[0].y, &saved);
  for (int i = 1; i < n; ++i) LineTo(h, pts[i].x, pts[i].y);
  MoveToEx(h, saved.x, saved.y, nullptr);
  return TRUE;
}

BOOL Rectangle(HDC h, int l, int t, int r, int b) {
  auto dc = FindDC(h);
  if (dc && dc->recordingPath) {
    cairo_rectangle(dc->pathRecorder, l, t, r - l, b - t);
    return TRUE;
  }
  return Draw(h, [&](DeviceContext& d, cairo_t* cr) {
    std::shared_ptr<Pen> pen;
    bool outline = HasPen(d, pen);
    int w = outline ? pen->width : 0;
    // Without a pen the fill stops one pixel short on the right and bottom.
    if (SetSourceBrush(cr, d, d.s.brush)) FillBox(cr, l + w, t + w, r - (outline ? w : 1), b - (outline ? w : 1));
    if (outline) {
      SetSourceColour(cr, pen->colour);
      // The outline lies wholly inside the box. The top and bottom bars take the corners and the
      // side bars run between them, so no pixel is painted twice. For 0 to 10 with a 1-pixel pen,
      // the bars take columns 0 and 9 and the fill takes 1 to 8.
      FillBox(cr, l, t, r, t + w);
      FillBox(cr, l, b - w, r, b);
      FillBox(cr, l, t + w, l + w, b - w);
      FillBox(cr, r - w, t + w, r, b - w);
    }
  });
}

BOOL RoundRect(HDC h, int l, int t, int r, int b, int ew, int eh) {
  auto build = [=](cairo_t* cr, double inset) {
    // Radii are limited to half the box, so opposite corners meet at most and do not cross.
    double rx = std::min(ew / 2.0, (r - l) / 2.0), ry = std::min(eh / 2.0, (b - t) / 2.0);
    double L = l + inset, T = t + inset, R = r - inset, B = b - inset;
    // Keeps cairo from drawing a line from an earlier current point to the first corner.
    cairo_new_sub_path(cr);
    cairo_save(cr);
    auto corner = [&](double cx, double cy, double a0, double a1) {
      cairo_save(cr);
      cairo_translate(cr, cx, cy);
      // A scale of zero would make the transform impossible to invert and put the context in an
      // error state, so square corners use a tiny radius instead.
      cairo_scale(cr, std::max(rx, 0.01), std::max(ry, 0.01));
      cairo_arc(cr, 0, 0, 1, a0, a1);
      cairo_restore(cr);
    };
    // Runs clockwise from the top right, since angles grow clockwise with y pointing down. cairo
    // joins each arc to the last with a straight line, which makes the sides, so the order of the
    // corners matters.
    corner(R - rx, T + ry, -M_PI / 2, 0);
    corner(R - rx, B - ry, 0, M_PI / 2);
    corner(L + rx, B - ry, M_PI / 2, M_PI);
    corner(L + rx, T + ry, M_PI, 3 * M_PI / 2);
    cairo_close_path(cr);
    cairo_restore(cr);
  };
  return ShapeOrPath(h, build);
}

BOOL Ellipse(HDC h, int l, int t, int r, int b) {
  auto build = [=](cairo_t* cr, double inset) {
    // The inset comes off both sides: 0 to 10 with 0.5 leaves a width of 9 around centre 5, so a
    // 1-pixel outline from 0.5 to 9.5 stays within the box. A box with nothing left adds no path.
    double w = r - l - 2 * inset, hh = b - t - 2 * inset;
    if (w <= 0 || hh <= 0) return;
    cairo_new_sub_path(cr);
    cairo_save(cr);
    cairo_translate(cr, l + inset + w / 2, t + inset + hh / 2);
    cairo_scale(cr, w / 2, hh / 2);
    cairo_arc(cr, 0, 0, 1, 0, 2 * M_PI);
    cairo_restore(cr);
    cairo_close_path(cr);
  };
  return ShapeOrPath(h, build);
}

static void ArcPath(cairo_t* cr, int l, int t, int r, int b, int xs, int ys, int xe, int ye, bool pie, bool lineIn) {
  double cx = (l + r) / 2.0, cy = (t + b) / 2.0, rx = (r - l) / 2.0, ry = (b - t) / 2.0;
  if (rx <= 0 || ry <= 0) return;
  // The two points only give directions from the centre and need not lie on the ellipse. Dividing
  // by the radii measures the angles on the unit circle drawn below. In a 20 by 10 box at the
  // origin, (20, 5) gives 0 and (10, 0) gives -pi/2: the upper right quarter.
  double a0 = std::atan2((ys - cy) / ry, (xs - cx) / rx), a1 = std::atan2((ye - cy) / ry, (xe - cx) / rx);
  // GDI arcs run counter-clockwise on screen, which is decreasing angle here.
  if (pie) cairo_move_to(cr, cx, cy);
  cairo_save(cr);
  cairo_translate(cr, cx, cy);
  cairo_scale(cr, rx, ry);
  // cairo joins an existing current point to the start of the arc. That is wanted for a pie, which
  // starts at the centre, and for lineIn; the other branch starts a new sub-path to avoid it.
  if (lineIn || pie) cairo_arc_negative(cr, 0, 0, 1, a0, a1);
  else {
    cairo_new_sub_path(cr);
    cairo_arc_negative(cr, 0, 0, 1, a0, a1);
  }
  cairo_restore(cr);
  if (pie) cairo_close_path(cr);
}

BOOL Arc(HDC h, int l, int t, int r, int b, int xs, int ys, int xe, int ye) {
  auto dc = FindDC(h);
  if (dc && dc->recordingPath) {
    ArcPath(dc->pathRecorder, l, t, r, b, xs, ys, xe, ye, false, false);
    return TRUE;
  }
  return Draw(h, [&](DeviceContext& d, cairo_t* cr) {
    ArcPath(cr, l, t, r, b, xs, ys, xe, ye, false, false);
    FillAndStroke(d, cr, false);
  });
}

BOOL ArcTo(HDC h, int l, int t, int r, int b, int xs, int ys, int xe, int ye) {
  auto dc = FindDC(h);
  if (!dc) return FALSE;
  if (dc->recordingPath) {
    ArcPath(dc->pathRecorder, l, t, r, b, xs, ys, xe, ye, false, true);
    double x, y;
    // The new position is where the arc really ends, rounded to whole units; (xe, ye) may lie off
    // the ellipse.
    cairo_get_current_point(dc->pathRecorder, &x, &y);
    dc->s.pos = {static_cast<LONG>(std::lround(x)), static_cast<LONG>(std::lround(y))};
    return TRUE;
  }
  return Arc(h, l, t, r, b, xs, ys, xe, ye);
}

BOOL AngleArc(HDC h, int x, int y, DWORD radius, float start, float sweep) {
  auto dc = FindDC(h);
  if (!dc) return FALSE;
  // Angles come in degrees, counter-clockwise, while cairo's grow clockwise on screen, hence the
  // minus signs. Start 0 with sweep 90 runs from 0 to -pi/2, from the right to the top.
  double a0 = -start * M_PI / 180.0, a1 = -(start + sweep) * M_PI / 180.0;
  auto build = [&](cairo_t* cr) {
    // The recorder already has a current point, but a drawing context may not; starting at s.pos
    // gives the line that leads to the arc.
    if (!cairo_has_current_point(cr)) cairo_move_to(cr, dc->s.pos.x, dc->s.pos.y);
    // Each cairo call runs in one direction only and shifts the end angle by full turns to suit,
    // so the sign of the sweep must choose the call.
    if (sweep >= 0) cairo_arc_negative(cr, x, y, radius, a0, a1);
    else cairo_arc(cr, x, y, radius, a0, a1);
    double px, py;
    cairo_get_current_point(cr, &px, &py);
    // The position moves to the end of the arc: centre (50, 50), radius 20 and a sweep of 90 from
    // 0 end at (50, 30).
    dc->s.pos = {static_cast<LONG>(std::lround(px)), static_cast<LONG>(std::lround(py))};
  };
  if (dc->recordingPath) {
    build(dc->pathRecorder);
    return TRUE;
  }
  return Draw(h, [&](DeviceContext& d, cairo_t* cr) {
    build(cr);
    FillAndStroke(d, cr, false);
  });
}

BOOL Pie(HDC h, int l, int t, int r, int b, int xs, int ys, int xe, int ye) {
  return Draw(h, [&](DeviceContext& d, cairo_t* cr) {
    ArcPath(cr, l, t, r, b, xs, ys, xe, ye, true, false);
    FillAndStroke(d, cr);
  });
}

BOOL Polygon(HDC h, const POINT* pts, int n) {
  if (!pts || n < 2) return FALSE;
  auto dc = FindDC(h);
  if (dc && dc->recordingPath) {
    // Recorded on whole coordinates, as in ShapeOrPath; the half pixel is added directly only when
    // drawing at once.
    cairo_move_to(dc->pathRecorder, pts[0].x, pts[0].y);
    for (int i = 1; i < n; ++i) cairo_line_to(dc->pathRecorder, pts[i].x, pts[i].y);
    cairo_close_path(dc->pathRecorder);
    return TRUE;
  }
  return Draw(h, [&](DeviceContext& d, cairo_t* cr) {
    cairo_move_to(cr, pts[0].x + 0.5, pts[0].y + 0.5);
    for (int i = 1; i < n; ++i) cairo_line_to(cr, pts[i].x + 0.5, pts[i].y + 0.5);
    cairo_close_path(cr);
    FillAndStroke(d, cr);
  });
}

int FillRect(HDC h, const RECT* r, HBRUSH brush) {
  if (!r) return 0;
  return Draw(h, [&](DeviceContext& d, cairo_t* cr) {
    if (SetSourceBrush(cr, d, ToGdiObj(brush))) FillBox(cr, r->left, r->top, r->right, r->bottom);
  });
}

int FrameRect(HDC h, const RECT* r, HBRUSH brush) {
  // An empty rectangle is refused here, because the bars below are placed from its edges and could
  // fall outside it.
  if (!r || r->right <= r->left || r->bottom <= r->top) return 0;
  return Draw(h, [&](DeviceContext& d, cairo_t* cr) {
    if (!SetSourceBrush(cr, d, ToGdiObj(brush))) return;
    FillBox(cr, r->left, r->top, r->right, r->top + 1);
    FillBox(cr, r->left, r->bottom - 1, r->right, r->bottom);
    FillBox(cr, r->left, r->top, r->left + 1, r->bottom);
    FillBox(cr, r->right - 1, r->top, r->right, r->bottom);
  });
}

namespace {
// Inverts every pixel that `inside` selects within the rectangle.
template <class F>
BOOL InvertPixels(HDC h, const RECT* r, F inside) {
  auto dc = FindDC(h);
  if (!dc || !r) return FALSE;
  // Fetched once for all pixels and freed after the loop.
  cairo_region_t* clip = dc->EffectiveClip();
  // Only the three colour bytes are inverted and the alpha byte is kept: 0xFF102030 becomes
  // 0xFFEFDFCF, and a second pass restores it. Pixels for which PixelAt gives null are skipped.
  for (int y = r->top; y < r->bottom; ++y)
    for (int x = r->left; x < r->right; ++x)
      if (inside(x, y))
        if (std::uint32_t* p = dc->PixelAt(x, y, clip)) *p = (*p & 0xFF000000u) | (~*p & 0x00FFFFFFu);
  cairo_region_destroy(clip);
  dc->PixelsDone();
  return TRUE;
}
}  // namespace

BOOL InvertRect(HDC h, const RECT* r) {
  return InvertPixels(h, r, [](int, int) { return true; });
}

BOOL DrawFocusRect(HDC h, const RECT* r) {
  if (!r) return FALSE;
  RECT box = *r;
  // Every other pixel of the one-pixel border, XORed, so drawing twice removes it.
  return InvertPixels(h, &box, [&](int x, int y) {
    bool edge = x == box.left || x == box.right - 1 || y == box.top || y == box.bottom - 1;
    // The pattern depends on the coordinates and not on the box's corner, so the same rectangle
    // selects the same pixels each time.
    return edge && ((x + y) % 2 == 0);
  });
}

BOOL DrawEdge(HDC h, LPRECT rc, UINT edge, UINT flags) {
  if (!rc) return FALSE;
  RECT r = *rc;
  struct Ring { UINT raisedBit, sunkenBit; int raisedTL, raisedBR, sunkenTL, sunkenBR; };
  // The one place that knows which system colours make a 3-D edge.
  const Ring rings[2] = {
      {BDR_RAISEDOUTER, BDR_SUNKENOUTER, COLOR_3DLIGHT, COLOR_3DDKSHADOW, COLOR_BTNSHADOW, COLOR_BTNHIGHLIGHT},
      {BDR_RAISEDINNER, BDR_SUNKENINNER, COLOR_BTNHIGHLIGHT, COLOR_BTNSHADOW, COLOR_3DDKSHADOW, COLOR_3DLIGHT}};
  bool flat = flags & BF_FLAT;
  BOOL ok = Draw(h, [&](DeviceContext&, cairo_t* cr) {
    // The outer ring is drawn first, then the inner one in what is left. A ring that `edge` does
    // not ask for is skipped without shrinking r.
    for (const Ring& ring : rings) {
      int tl = -1, br = -1;
      if (edge & ring.raisedBit) { tl = ring.raisedTL; br = ring.raisedBR; }
      else if (edge & ring.sunkenBit) { tl = ring.sunkenTL; br = ring.sunkenBR; }
      if (tl < 0) continue;
      if (flat) tl = br = COLOR_BTNSHADOW;
      SetSourceColour(cr, SysColour(tl));
      if (flags & BF_TOP) FillBox(cr, r.left, r.top, r.right, r.top + 1);
      if (flags & BF_LEFT) FillBox(cr, r.left, r.top, r.left + 1, r.bottom);
      // Bottom and right are painted after top and left, so the shared corner pixels at top right
      // and bottom left take the `br` colour.
      SetSourceColour(cr, SysColour(br));
      if (flags & BF_BOTTOM) FillBox(cr, r.left, r.bottom - 1, r.right, r.bottom);
      if (flags & BF_RIGHT) FillBox(cr, r.right - 1, r.top, r.right, r.bottom);
      // Only sides that were drawn move inwards. Two full rings turn 0 to 20 into 2 to 18, and
      // BF_MIDDLE then fills just that inside.
      if (flags & BF_TOP) ++r.top;
      if (flags & BF_LEFT) ++r.left;
      if (flags & BF_BOTTOM) --r.bottom;
      if (flags & BF_RIGHT) --r.right;
    }
    if (flags & BF_MIDDLE) {
      SetSourceColour(cr, SysColour(COLOR_BTNFACE));
      FillBox(cr, r.left, r.top, r.right, r.bottom);
    }
  });
  // Gives the caller the space left within the edge. If nothing could be drawn, r still equals
  // *rc.
  if (flags & BF_ADJUST) *rc = r;
  return ok;
}

COLORREF SetPixel(HDC h, int x, int y, COLORREF c) {
  auto dc = FindDC(h);
  if (!dc) return CLR_INVALID;
  cairo_region_t* clip = dc->EffectiveClip();
  std::uint32_t* p = dc->PixelAt(x, y, clip);
  // The clip is needed only for the lookup; `p` points into the picture and not into the region,
  // so it stays valid.
  cairo_region_destroy(clip);
  if (!p) return CLR_INVALID;
  *p = PixelOf(c);
  dc->PixelsDone();
  return c;
}

BOOL SetPixelV(HDC h, int x, int y, COLORREF c) { return SetPixel(h, x, y, c) != CLR_INVALID; }

COLORREF GetPixel(HDC h, int x, int y) {
  auto dc = FindDC(h);
  if (!dc) return CLR_INVALID;
  // Reading passes no clip, unlike SetPixel; a pixel that cannot be reached gives CLR_INVALID.
  std::uint32_t* p = dc->PixelAt(x, y, nullptr);
  return p ? ColourOfPixel(*p) : CLR_INVALID;
}
