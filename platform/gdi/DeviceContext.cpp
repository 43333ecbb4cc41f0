/*
 * Keeps the state of GDI device contexts and maps their drawing onto cairo image surfaces. A
 * window DC draws on a surface it holds a reference to, a memory DC on its selected bitmap. Cairo
 * drawing runs between Begin and Done, while direct pixel access goes through PixelAt and ends
 * with PixelsDone; both endings pass a memory bitmap's changes on to its DIB. Logical coordinates
 * plus OffsetX/OffsetY give device coordinates, and adding originX/originY gives surface
 * coordinates. The handle-based functions below mostly look up the context and read or swap one
 * field of its state.
 */
#include "platform/gdi/DeviceContext.h"

#include <algorithm>
#include <utility>

#include "platform/ui/Desktop.h"

namespace plat::gdi {

// Each saved state owns its own copy of the clip region, made in SaveDC, so every one is freed
// here separately from the current clip. Selected pens, brushes, fonts and bitmaps are plain
// handles and are not deleted with the DC.
DeviceContext::~DeviceContext() {
  if (visible) cairo_region_destroy(visible);
  if (windowSurface) cairo_surface_destroy(windowSurface);
  if (s.clip) cairo_region_destroy(s.clip);
  for (auto& st : saved)
    if (st.clip) cairo_region_destroy(st.clip);
  if (path) cairo_path_destroy(path);
  if (pathRecorder) cairo_destroy(pathRecorder);
}

std::shared_ptr<Bitmap> DeviceContext::SelectedBitmap() const { return memory ? Find<Bitmap>(s.bitmap) : nullptr; }

cairo_surface_t* DeviceContext::Target() const {
  if (!memory) return windowSurface;
  auto b = SelectedBitmap();
  if (!b) return nullptr;
  // Syncing before the surface is handed out lets drawing start from the bitmap's current DIB
  // contents.
  b->SyncFromDib();
  return b->surface;
}

int DeviceContext::Width() const {
  if (!memory) return windowSurface ? cairo_image_surface_get_width(windowSurface) : 0;
  auto b = SelectedBitmap();
  return b ? b->width : 0;
}

int DeviceContext::Height() const {
  if (!memory) return windowSurface ? cairo_image_surface_get_height(windowSurface) : 0;
  auto b = SelectedBitmap();
  return b ? b->height : 0;
}

// The caller owns the returned region and must destroy it. With originX 10 on a surface 100 wide,
// the whole area runs from -10 to 90 in device coordinates, so the surface limits it, not the DC's
// own corner. The visible region is kept in surface coordinates and is shifted by the origin on a
// copy; s.clip is already in device coordinates.
cairo_region_t* DeviceContext::EffectiveClip() const {
  // Device coordinates of this DC: (0,0) is the DC's origin on its surface.
  cairo_rectangle_int_t whole{-originX, -originY, Width(), Height()};
  cairo_region_t* r = cairo_region_create_rectangle(&whole);
  if (visible) {
    cairo_region_t* v = cairo_region_copy(visible);
    cairo_region_translate(v, -originX, -originY);
    cairo_region_intersect(r, v);
    cairo_region_destroy(v);
  }
  if (s.clip) cairo_region_intersect(r, s.clip);
  return r;
}

// Returns null when there is no surface to draw on; otherwise the context must be given to Done.
// The clip is in device coordinates, so it is applied after the origin shift but before the
// logical offset. An empty clip adds no rectangles, and clipping to that empty path blocks all
// drawing.
cairo_t* DeviceContext::Begin() {
  cairo_surface_t* target = Target();
  if (!target) return nullptr;
  cairo_t* cr = cairo_create(target);
  cairo_translate(cr, originX, originY);
  cairo_region_t* clip = EffectiveClip();
  int n = cairo_region_num_rectangles(clip);
  for (int i = 0; i < n; ++i) {
    cairo_rectangle_int_t r;
    cairo_region_get_rectangle(clip, i, &r);
    cairo_rectangle(cr, r.x, r.y, r.width, r.height);
  }
  cairo_region_destroy(clip);
  cairo_clip(cr);
  cairo_translate(cr, OffsetX(), OffsetY());
  cairo_set_antialias(cr, CAIRO_ANTIALIAS_NONE);
  // Difference stands in for inversion: with a white source a channel of 200 becomes 55, and
  // drawing the same again brings back 200.
  if (s.rop2 == R2_XORPEN || s.rop2 == R2_NOT) cairo_set_operator(cr, CAIRO_OPERATOR_DIFFERENCE);
  return cr;
}

void DeviceContext::Done(cairo_t* cr) {
  if (!cr) return;
  // The flush makes cairo's pending drawing land in the pixel memory before the bitmap is copied
  // to its DIB.
  cairo_surface_flush(cairo_get_target(cr));
  cairo_destroy(cr);
  if (memory)
    if (auto b = SelectedBitmap()) b->SyncToDib();
}

// Returns null outside the surface or the clip. The clip, usually from EffectiveClip, is in device
// coordinates, so it is tested before the origin is added: x 2 with offset 5 and origin 10 is
// tested at 7 and read at 17. A null clip skips the test.
std::uint32_t* DeviceContext::PixelAt(int x, int y, cairo_region_t* clip) {
  cairo_surface_t* t = Target();
  if (!t) return nullptr;
  int dx = x + OffsetX(), dy = y + OffsetY();
  if (clip && !cairo_region_contains_point(clip, dx, dy)) return nullptr;
  int sx = dx + originX, sy = dy + originY;
  if (sx < 0 || sy < 0 || sx >= cairo_image_surface_get_width(t) || sy >= cairo_image_surface_get_height(t)) return nullptr;
  cairo_surface_flush(t);
  auto* row = cairo_image_surface_get_data(t) + static_cast<size_t>(sy) * cairo_image_surface_get_stride(t);
  return reinterpret_cast<std::uint32_t*>(row) + sx;
}

void DeviceContext::PixelsDone() {
  // Cairo has to be told that pixels changed outside its own calls, or it may go on using what it
  // cached.
  if (cairo_surface_t* t = Target()) cairo_surface_mark_dirty(t);
  if (memory)
    if (auto b = SelectedBitmap()) b->SyncToDib();
}

// COLORREF holds red in its lowest byte and cairo's pixel holds blue there, so the bytes swap:
// RGB(255, 128, 0) is 0x000080FF and becomes 0xFFFF8000. Alpha is set to opaque.
std::uint32_t PixelOf(COLORREF c) {
  return 0xFF000000u | (static_cast<std::uint32_t>(GetRValue(c)) << 16) | (static_cast<std::uint32_t>(GetGValue(c)) << 8) |
         GetBValue(c);
}

COLORREF ColourOfPixel(std::uint32_t p) {
  // GDI reads the colour bytes as they are; the alpha byte is not its business.
  return RGB((p >> 16) & 0xFF, (p >> 8) & 0xFF, p & 0xFF);
}

void SetSourceColour(cairo_t* cr, COLORREF c, double alpha) {
  cairo_set_source_rgba(cr, GetRValue(c) / 255.0, GetGValue(c) / 255.0, GetBValue(c) / 255.0, alpha);
}

// False means there is nothing to paint with, and the source is left unchanged. Style -1 marks the
// brush whose colour lives in the DC, so it is looked up at each use.
bool SetSourceBrush(cairo_t* cr, DeviceContext& dc, HGDIOBJ brush) {
  auto b = Find<Brush>(brush);
  if (!b || b->style == BS_NULL) return false;
  if (b->style == -1) {
    SetSourceColour(cr, dc.s.dcBrushColour);
    return true;
  }
  if (b->style == BS_PATTERN && b->pattern) {
    b->pattern->SyncFromDib();
    cairo_pattern_t* p = cairo_pattern_create_for_surface(b->pattern->surface);
    cairo_pattern_set_extend(p, CAIRO_EXTEND_REPEAT);
    cairo_set_source(cr, p);
    // The context took its own reference in cairo_set_source, so this drops only the local one.
    cairo_pattern_destroy(p);
    return true;
  }
  SetSourceColour(cr, b->colour);
  return true;
}

std::shared_ptr<Pen> PenOf(DeviceContext& dc) {
  auto p = Find<Pen>(dc.s.pen);
  if (p && p->style == -1) {
    // A fresh pen carries the DC's colour, so the shared pen object is not altered for other DCs.
    auto q = std::make_shared<Pen>();
    q->colour = dc.s.dcPenColour;
    return q;
  }
  return p;
}

// Takes its own reference to the surface and its own copy of the region; the caller keeps and
// releases theirs. With a null surface the DC still exists, but its size is 0 and Begin returns
// null.
HDC CreateSurfaceDC(cairo_surface_t* surface, int originX, int originY, const cairo_region_t* visible) {
  auto dc = std::make_shared<DeviceContext>();
  dc->windowSurface = surface ? cairo_surface_reference(surface) : nullptr;
  dc->originX = originX;
  dc->originY = originY;
  if (visible) dc->visible = cairo_region_copy(visible);
  dc->s.pen = GetStockObject(BLACK_PEN);
  dc->s.brush = GetStockObject(WHITE_BRUSH);
  dc->s.font = GetStockObject(SYSTEM_FONT);
  return reinterpret_cast<HDC>(AddObject(dc));
}

// The region is in surface coordinates and is copied. Null lifts the restriction, leaving the
// surface bounds and the selected clip.
void SetDCVisibleRegion(HDC h, const cairo_region_t* visible) {
  auto dc = FindDC(h);
  if (!dc) return;
  if (dc->visible) cairo_region_destroy(dc->visible);
  dc->visible = visible ? cairo_region_copy(visible) : nullptr;
}

}  // namespace plat::gdi

using namespace plat::gdi;

namespace {
// One 1x1 monochrome bitmap is what a fresh memory DC holds, as in GDI.
HGDIOBJ DefaultBitmap() {
  // Created on first use and then shared by the memory DCs, so the handle has to stay valid for
  // the life of the program.
  static HGDIOBJ h = [] {
    auto b = NewBitmap(1, 1);
    b->monochrome = true;
    b->bitsPerPixel = 1;
    b->stock = true;
    return AddObject(b);
  }();
  return h;
}

// The local shared pointer keeps the context alive while f runs, even if its handle is removed
// meanwhile. An unknown handle gives the fail value without calling f.
template <class T, class F>
T WithDC(HDC h, T fail, F f) {
  auto dc = FindDC(h);
  return dc ? f(*dc) : fail;
}
}  // namespace

// The argument is not used, so null serves as well. Until a bitmap is selected, drawing can reach
// just the one default pixel.
HDC CreateCompatibleDC(HDC) {
  auto dc = std::make_shared<DeviceContext>();
  dc->memory = true;
  dc->s.bitmap = DefaultBitmap();
  dc->s.pen = GetStockObject(BLACK_PEN);
  dc->s.brush = GetStockObject(WHITE_BRUSH);
  dc->s.font = GetStockObject(SYSTEM_FONT);
  return reinterpret_cast<HDC>(AddObject(dc));
}

BOOL DeleteDC(HDC h) {
  auto dc = FindDC(h);
  if (!dc) return FALSE;
  return RemoveObject(h) ? TRUE : FALSE;
}

// Returns the previous handle so that the caller can select it back; null means nothing changed.
// For a region the result is SelectClipRgn's code cast to a handle, not an object.
HGDIOBJ SelectObject(HDC h, HGDIOBJ obj) {
  auto dc = FindDC(h);
  auto o = FindObject(obj);
  if (!dc || !o) return nullptr;
  HGDIOBJ old = nullptr;
  switch (o->type) {
    case OBJ_PEN: old = dc->s.pen; dc->s.pen = obj; break;
    case OBJ_BRUSH: old = dc->s.brush; dc->s.brush = obj; break;
    case OBJ_FONT: old = dc->s.font; dc->s.font = obj; break;
    case OBJ_BITMAP:
      // A window DC draws on its window surface, so it takes no bitmap, and icons are refused even
      // for memory DCs.
      if (!dc->memory || std::dynamic_pointer_cast<Icon>(o)) return nullptr;
      old = dc->s.bitmap;
      dc->s.bitmap = obj;
      break;
    case OBJ_REGION: {
      int r = SelectClipRgn(h, reinterpret_cast<HRGN>(obj));
      return reinterpret_cast<HGDIOBJ>(static_cast<intptr_t>(r));
    }
    default: return nullptr;
  }
  return old;
}

HGDIOBJ GetCurrentObject(HDC h, UINT type) {
  return WithDC<HGDIOBJ>(h, nullptr, [&](DeviceContext& dc) -> HGDIOBJ {
    switch (type) {
      case OBJ_PEN: return dc.s.pen;
      case OBJ_BRUSH: return dc.s.brush;
      case OBJ_FONT: return dc.s.font;
      case OBJ_BITMAP: return dc.s.bitmap;
      default: return nullptr;
    }
  });
}

int SaveDC(HDC h) {
  return WithDC<int>(h, 0, [](DeviceContext& dc) {
    DcState copy = dc.s;
    // Copying the state copies just the clip pointer; without its own region, the saved and
    // current states would both free the same one.
    if (copy.clip) copy.clip = cairo_region_copy(copy.clip);
    dc.saved.push_back(copy);
    return static_cast<int>(dc.saved.size());
  });
}

BOOL RestoreDC(HDC h, int level) {
  return WithDC<BOOL>(h, FALSE, [&](DeviceContext& dc) -> BOOL {
    int n = static_cast<int>(dc.saved.size());
    // Negative levels count back from the newest: with 3 states saved, -1 gives 3 and -3 gives 1.
    // Level 0 gives 0 and is refused.
    int target = level < 0 ? n + level + 1 : level;
    if (target < 1 || target > n) return FALSE;
    // States above the target are dropped for good. Restoring level 1 of 3 frees the clips of 3
    // and 2 and leaves the stack empty.
    while (static_cast<int>(dc.saved.size()) > target) {
      if (dc.saved.back().clip) cairo_region_destroy(dc.saved.back().clip);
      dc.saved.pop_back();
    }
    if (dc.s.clip) cairo_region_destroy(dc.s.clip);
    // The clip's ownership moves to the current state with this copy, so the entry is popped
    // without destroying its region.
    dc.s = dc.saved.back();
    dc.saved.pop_back();
    return TRUE;
  });
}

// The handle is not looked up, so the answers are the same for any DC, and a memory DC reports the
// screen's size. The 96 per inch matches the HIMETRIC conversion in the picture code.
int GetDeviceCaps(HDC h, int index) {
  switch (index) {
    case LOGPIXELSX:
    case LOGPIXELSY: return 96;
    case BITSPIXEL: return 32;
    case PLANES: return 1;
    case RASTERCAPS: return 0;
    case NUMCOLORS: return -1;
    case HORZRES: {
      RECT s = plat::ui::ScreenRect();
      return s.right - s.left;
    }
    case VERTRES: {
      RECT s = plat::ui::ScreenRect();
      return s.bottom - s.top;
    }
    default: return 0;
  }
}

// Defines a setter that returns the previous value and a getter for one state field. For colours
// the fail value is CLR_INVALID, because 0 is a valid black.
#define TRELM_DC_FIELD(Setter, Getter, Type, field, failValue)                            \
  Type Setter(HDC h, Type v) {                                                           \
    return WithDC<Type>(h, failValue, [&](DeviceContext& dc) {                           \
      Type old = dc.s.field;                                                             \
      dc.s.field = v;                                                                    \
      return old;                                                                        \
    });                                                                                  \
  }                                                                                      \
  Type Getter(HDC h) { return WithDC<Type>(h, failValue, [](DeviceContext& dc) { return dc.s.field; }); }
TRELM_DC_FIELD(SetTextColor, GetTextColor, COLORREF, textColour, CLR_INVALID)
TRELM_DC_FIELD(SetBkColor, GetBkColor, COLORREF, bkColour, CLR_INVALID)
TRELM_DC_FIELD(SetBkMode, GetBkMode, int, bkMode, 0)
#undef TRELM_DC_FIELD

int SetROP2(HDC h, int rop) {
  // Begin reads this mode, so a change takes effect at the next Begin and not on a context already
  // open.
  return WithDC<int>(h, 0, [&](DeviceContext& dc) { return std::exchange(dc.s.rop2, rop); });
}
int SetPolyFillMode(HDC h, int mode) {
  return WithDC<int>(h, 0, [&](DeviceContext& dc) { return std::exchange(dc.s.polyFill, mode); });
}
int SetStretchBltMode(HDC h, int mode) {
  // StretchBlt reads the destination's mode: HALFTONE selects smooth scaling, other values the
  // nearest pixel.
  return WithDC<int>(h, 0, [&](DeviceContext& dc) { return std::exchange(dc.s.stretchMode, mode); });
}
UINT SetTextAlign(HDC h, UINT align) {
  return WithDC<UINT>(h, 0, [&](DeviceContext& dc) { return std::exchange(dc.s.textAlign, align); });
}
COLORREF SetDCBrushColor(HDC h, COLORREF c) {
  return WithDC<COLORREF>(h, CLR_INVALID, [&](DeviceContext& dc) { return std::exchange(dc.s.dcBrushColour, c); });
}
COLORREF SetDCPenColor(HDC h, COLORREF c) {
  return WithDC<COLORREF>(h, CLR_INVALID, [&](DeviceContext& dc) { return std::exchange(dc.s.dcPenColour, c); });
}
// Logical units are pixels throughout, so a requested mode is ignored and MM_TEXT reported.
int SetMapMode(HDC, int) { return MM_TEXT; }
BOOL GdiFlush() { return TRUE; }

// The member pointer picks the window or viewport origin. The old value is stored before the
// change: from (10, 20), a relative (5, -5) reports (10, 20) and leaves (15, 15).
static BOOL SetOrigin(HDC h, POINT DcState::*field, int x, int y, LPPOINT old, bool relative) {
  return WithDC<BOOL>(h, FALSE, [&](DeviceContext& dc) {
    POINT& p = dc.s.*field;
    if (old) *old = p;
    p = relative ? POINT{p.x + x, p.y + y} : POINT{x, y};
    return TRUE;
  });
}
BOOL SetWindowOrgEx(HDC h, int x, int y, LPPOINT old) { return SetOrigin(h, &DcState::windowOrg, x, y, old, false); }
BOOL SetViewportOrgEx(HDC h, int x, int y, LPPOINT old) { return SetOrigin(h, &DcState::viewportOrg, x, y, old, false); }
BOOL OffsetViewportOrgEx(HDC h, int x, int y, LPPOINT old) { return SetOrigin(h, &DcState::viewportOrg, x, y, old, true); }
BOOL GetWindowOrgEx(HDC h, LPPOINT out) {
  return WithDC<BOOL>(h, FALSE, [&](DeviceContext& dc) { if (out) *out = dc.s.windowOrg; return TRUE; });
}
BOOL GetViewportOrgEx(HDC h, LPPOINT out) {
  return WithDC<BOOL>(h, FALSE, [&](DeviceContext& dc) { if (out) *out = dc.s.viewportOrg; return TRUE; });
}
// Undoes the offset that LPtoDP adds: with OffsetX 30, device 50 becomes logical 20 and converts
// back to 50. The surface origin plays no part. Points are changed in place.
BOOL DPtoLP(HDC h, LPPOINT pts, int n) {
  return WithDC<BOOL>(h, FALSE, [&](DeviceContext& dc) {
    for (int i = 0; i < n; ++i) { pts[i].x -= dc.OffsetX(); pts[i].y -= dc.OffsetY(); }
    return TRUE;
  });
}
BOOL LPtoDP(HDC h, LPPOINT pts, int n) {
  return WithDC<BOOL>(h, FALSE, [&](DeviceContext& dc) {
    for (int i = 0; i < n; ++i) { pts[i].x += dc.OffsetX(); pts[i].y += dc.OffsetY(); }
    return TRUE;
  });
}
