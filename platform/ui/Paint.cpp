// Painting: every top-level window keeps a backing surface; its children draw into it
// at their offset, clipped to what of them is visible. Update regions collect
// invalidations; the queue turns them into WM_PAINT when it is idle, parents first.
#include <algorithm>
#include <cwchar>
#include <utility>

#include "platform/gdi/DeviceContext.h"
#include "platform/gdi/LargeSurface.h"
#include "platform/ui/Presenter.h"
#include "platform/ui/Window.h"

namespace plat::ui {
namespace {

cairo_rectangle_int_t ToCairo(const RECT& r) { return {r.left, r.top, r.right - r.left, r.bottom - r.top}; }

// The client rectangle is stored relative to the window's own corner, so the window's offset in
// its root is added. With an offset of (10, 20) and a client area starting at (2, 22), the result
// starts at (12, 42). A window that is gone gives an empty rectangle.
RECT ClientInRoot(HWND hwnd) {
  auto w = Lookup(hwnd);
  if (!w) return {};
  POINT o = OffsetInRoot(hwnd);
  return {o.x + w->client.left, o.y + w->client.top, o.x + w->client.right, o.y + w->client.bottom};
}

}  // namespace

// The region can exist and still be empty, since ValidateRect subtracts from it without dropping
// it, so both cases are tested. A frame alone that is due also counts.
bool NeedsPaint(const Window& w) { return (w.update && !cairo_region_is_empty(w.update)) || w.ncPaint; }

void DropSurface(Window& w) {
  if (w.surface) cairo_surface_destroy(w.surface);
  w.surface = nullptr;
}

// The surface belongs to the root window. A later call after a size change destroys it, so the
// pointer must not be kept across a resize. Sizes below 1 are raised to 1.
cairo_surface_t* RootSurface(HWND hwnd) {
  Guard g(UiLock());
  auto root = Lookup(RootOf(hwnd));
  if (!root) return nullptr;
  int w = std::max<int>(1, root->rect.right - root->rect.left), h = std::max<int>(1, root->rect.bottom - root->rect.top);
  if (root->surface && cairo_image_surface_get_width(root->surface) == w && cairo_image_surface_get_height(root->surface) == h)
    return root->surface;
  cairo_surface_t* s = plat::gdi::NewImageSurface(CAIRO_FORMAT_ARGB32, w, h);
  // The old pixels are carried over at the top left corner, so what children have already drawn
  // survives a resize without each of them painting again.
  if (root->surface) {
    cairo_t* cr = cairo_create(s);
    cairo_set_source_surface(cr, root->surface, 0, 0);
    cairo_paint(cr);
    cairo_destroy(cr);
    cairo_surface_destroy(root->surface);
  }
  root->surface = s;
  NoteDrawnWhole(*root);
  return s;
}

namespace {
// Beyond this many rectangles a changed area is taken as its bounds: composing a few
// more pixels costs less than keeping a ragged region.
constexpr int kMostDrawnRects = 16;

// Works on the root's state without locking; NoteDrawn and GiveBackDrawn hold the UI lock around
// it. A window already marked whole needs no region. Sixteen rectangles are kept as they are; a
// seventeenth collapses them into their one bounding rectangle.
void AddDrawn(Window& root, const cairo_region_t* area) {
  if (root.drawnWhole) return;
  if (!root.drawn) root.drawn.reset(cairo_region_create());
  cairo_region_union(root.drawn.get(), area);
  if (cairo_region_num_rectangles(root.drawn.get()) > kMostDrawnRects) {
    cairo_rectangle_int_t bounds;
    cairo_region_get_extents(root.drawn.get(), &bounds);
    root.drawn.reset(cairo_region_create_rectangle(&bounds));
  }
}
}  // namespace

void NoteDrawn(HWND hwnd, HDC dc) {
  auto d = plat::gdi::FindDC(dc);
  if (!d || !d->windowSurface) return;
  Guard g(UiLock());
  auto root = Lookup(RootOf(hwnd));
  // RootSurface may have replaced the surface since this DC was made. Drawing into the old one no
  // longer shows, and the new one was marked whole when it was created.
  if (!root || root->surface != d->windowSurface) return;
  // What counts as drawn is all the DC's clip allows, not the pixels really touched. A DC without
  // a clip could have reached anywhere.
  if (d->visible) AddDrawn(*root, d->visible);
  else NoteDrawnWhole(*root);
}

void NoteDrawnWhole(Window& root) {
  root.drawnWhole = true;
  root.drawn.reset();
}

// Hands over the drawn area and resets it. True means the whole window, with `area` left empty;
// false with an empty `area` means nothing was drawn. A caller that cannot use what it took must
// return it through GiveBackDrawn, or those pixels count as presented.
bool TakeDrawn(Window& root, std::vector<RECT>& area) {
  area.clear();
  const bool whole = std::exchange(root.drawnWhole, false);
  std::unique_ptr<cairo_region_t, void (*)(cairo_region_t*)> drawn = std::move(root.drawn);
  if (whole || !drawn) return whole;
  for (int i = 0, n = cairo_region_num_rectangles(drawn.get()); i < n; ++i) {
    cairo_rectangle_int_t r;
    cairo_region_get_rectangle(drawn.get(), i, &r);
    area.push_back(RECT{r.x, r.y, r.x + r.width, r.y + r.height});
  }
  return false;
}

// Joins the returned area to whatever was drawn since TakeDrawn, so neither is lost. The window
// may have gone in the meantime, and then there is nothing to do.
void GiveBackDrawn(HWND topLevel, bool whole, const std::vector<RECT>& area) {
  Guard g(UiLock());
  auto root = Lookup(topLevel);
  if (!root) return;
  if (whole) {
    NoteDrawnWhole(*root);
    return;
  }
  cairo_region_t* back = cairo_region_create();
  for (const RECT& r : area) {
    cairo_rectangle_int_t c = ToCairo(r);
    cairo_region_union_rectangle(back, &c);
  }
  AddDrawn(*root, back);
  cairo_region_destroy(back);
}

// The region is in root surface coordinates and the caller must destroy it. A hidden or missing
// window gives an empty region, not null.
cairo_region_t* VisibleRegion(HWND hwnd, bool client) {
  Guard g(UiLock());
  cairo_region_t* r = cairo_region_create();
  auto w = Lookup(hwnd);
  if (!w || !IsWindowVisible(hwnd)) return r;
  RECT box = client ? ClientInRoot(hwnd) : WindowRectInRoot(hwnd);
  cairo_rectangle_int_t b = ToCairo(box);
  cairo_region_union_rectangle(r, &b);
  // Ancestors' client areas bound what a child shows.
  for (auto c = w; c && (c->style & WS_CHILD);) {
    // Each step cuts by one ancestor and then moves up to it, so a window lying over an ancestor
    // hides this one too. A child spanning 0 to 100 in a parent that ends at 80, under a sibling
    // starting at 60, keeps 0 to 60.
    auto p = Lookup(c->parent);
    if (!p) break;
    cairo_rectangle_int_t pc = ToCairo(ClientInRoot(p->handle));
    cairo_region_intersect_rectangle(r, &pc);
    if (c->style & WS_CLIPSIBLINGS) {
      for (HWND s : p->children) {
        if (s == c->handle) break;  // siblings above come first
        auto sw = Lookup(s);
        if (!sw || !(sw->style & WS_VISIBLE)) continue;
        cairo_rectangle_int_t sr = ToCairo(WindowRectInRoot(s));
        cairo_region_subtract_rectangle(r, &sr);
      }
    }
    c = p;
  }
  if (client && (w->style & WS_CLIPCHILDREN)) {
    for (HWND k : w->children) {
      auto kw = Lookup(k);
      if (!kw || !(kw->style & WS_VISIBLE)) continue;
      cairo_rectangle_int_t kr = ToCairo(WindowRectInRoot(k));
      cairo_region_subtract_rectangle(r, &kr);
    }
  }
  return r;
}

void InvalidateAll(HWND hwnd, bool erase, bool children) {
  RECT r;
  GetClientRect(hwnd, &r);
  InvalidateRect(hwnd, &r, erase);
  auto w = Lookup(hwnd);
  if (!w) return;
  {
    Guard g(UiLock());
    // Set apart from the update region, because a window with an empty client area gains no update
    // region but still has a frame to paint.
    w->ncPaint = true;
  }
  if (!children) return;
  std::vector<HWND> kids;
  {
    Guard g(UiLock());
    kids = w->children;
  }
  for (HWND k : kids) InvalidateAll(k, erase, true);
}

namespace {
// The first window of the thread, parents before children, that needs painting (and
// with `firstOnly` has never been painted).
HWND NextToPaint(DWORD tid, bool firstOnly) {
  Guard g(UiLock());
  // A hidden or dying window ends the search of its whole subtree. A window of another thread is
  // only passed over, since its children may belong to this one.
  std::function<HWND(HWND)> visit = [&](HWND h) -> HWND {
    auto w = Lookup(h);
    if (!w || !(w->style & WS_VISIBLE) || w->destroying) return nullptr;
    if (w->threadId == tid && NeedsPaint(*w)) {
      if (w->layeredImage || (w->shape && cairo_region_is_empty(w->shape))) {
        // Windows fed by UpdateLayeredWindow are never asked to paint, nor are windows
        // shaped to nothing, of which nothing shows.
        cairo_region_destroy(w->update);
        // Both marks are cleared, or NeedsPaint would stay true and every later search would stop
        // to deal with this window again. Its children are still searched.
        w->update = nullptr;
        w->ncPaint = false;
      } else if (!firstOnly || !w->painted) {
        return h;
      }
    }
    for (HWND k : w->children)
      if (HWND found = visit(k)) return found;
    return nullptr;
  };
  for (HWND t : TopLevelWindows())
    if (HWND found = visit(t)) return found;
  return nullptr;
}
}  // namespace

// Finding a window does not clear its marks. BeginPaint does that, so a WM_PAINT handler that
// neither calls it nor validates the window leaves it to be found again.
HWND FindWindowToPaint(DWORD tid) { return NextToPaint(tid, false); }
bool FirstPaintDue(DWORD tid) { return NextToPaint(tid, true) != nullptr; }

}  // namespace plat::ui

using namespace plat::ui;

// The rectangle is in client coordinates and null means the whole client area. A null window
// invalidates every top-level window.
BOOL InvalidateRect(HWND hwnd, const RECT* r, BOOL erase) {
  if (!hwnd) {
    for (HWND t : TopLevelWindows()) InvalidateRect(t, nullptr, erase);
    return TRUE;
  }
  auto w = Lookup(hwnd);
  if (!w) return FALSE;
  std::vector<std::pair<HWND, RECT>> kids;
  {
    Guard g(UiLock());
    RECT client{0, 0, w->client.right - w->client.left, w->client.bottom - w->client.top};
    RECT area = client;
    if (r && !IntersectRect(&area, r, &client)) return TRUE;
    cairo_rectangle_int_t a{area.left, area.top, area.right - area.left, area.bottom - area.top};
    if (!w->update) w->update = cairo_region_create();
    cairo_region_union_rectangle(w->update, &a);
    // The request to erase sticks: a later call without it does not cancel it, and it lasts until
    // BeginPaint takes it.
    if (erase) w->erase = true;
    // A parent that does not clip its children paints over them: they repaint too.
    if (!(w->style & WS_CLIPCHILDREN)) {
      for (HWND k : w->children) {
        auto kw = Lookup(k);
        if (!kw || !(kw->style & WS_VISIBLE)) continue;
        RECT kr = kw->rect, hit;
        if (IntersectRect(&hit, &kr, &area)) {
          OffsetRect(&hit, -kr.left - kw->client.left, -kr.top - kw->client.top);
          kids.push_back({k, hit});
        }
      }
    }
    // The window's own thread does the painting and may be asleep in its queue, while any thread
    // may invalidate.
    if (auto q = QueueOf(w->threadId)) q->cv.notify_all();
  }
  for (auto& [k, kr] : kids) {
    // The child repaints in full, frame included, however small the overlap. The call goes on to
    // grandchildren where the child does not clip its own children.
    InvalidateRect(k, nullptr, erase);
    if (auto kw = Lookup(k)) {
      Guard g(UiLock());
      kw->ncPaint = true;
    }
  }
  return TRUE;
}

// Only the region's bounding box is used, so more may be repainted than asked: two squares at 0 to
// 10 and 90 to 100 invalidate everything from 0 to 100. Without a usable region the whole client
// area is taken.
BOOL InvalidateRgn(HWND hwnd, HRGN rgn, BOOL erase) {
  RECT box;
  if (!rgn || GetRgnBox(rgn, &box) == ERROR_RGN) return InvalidateRect(hwnd, nullptr, erase);
  return InvalidateRect(hwnd, &box, erase);
}

// Only the update region shrinks. A frame that is due stays due, so the window can still get a
// WM_PAINT afterwards.
BOOL ValidateRect(HWND hwnd, const RECT* r) {
  auto w = Lookup(hwnd);
  if (!w) return FALSE;
  Guard g(UiLock());
  if (!w->update) return TRUE;
  if (!r) {
    cairo_region_destroy(w->update);
    w->update = nullptr;
    return TRUE;
  }
  cairo_rectangle_int_t a{r->left, r->top, r->right - r->left, r->bottom - r->top};
  cairo_region_subtract_rectangle(w->update, &a);
  return TRUE;
}

// Reports the bounds of the update region and leaves it in place. A window of which only the frame
// is due answers FALSE.
BOOL GetUpdateRect(HWND hwnd, LPRECT r, BOOL) {
  auto w = Lookup(hwnd);
  if (!w) return FALSE;
  Guard g(UiLock());
  if (!w->update || cairo_region_is_empty(w->update)) {
    if (r) SetRectEmpty(r);
    return FALSE;
  }
  cairo_rectangle_int_t e;
  cairo_region_get_extents(w->update, &e);
  if (r) *r = {e.x, e.y, e.x + e.width, e.y + e.height};
  return TRUE;
}

// `limit` is in client coordinates and stays the caller's; null means no limit beyond what is
// visible.
static HDC MakeDC(HWND hwnd, bool client, const cairo_region_t* limit) {
  if (!hwnd) {
    // With no window there is nothing to draw on, so all such DCs share one surface of a single
    // pixel, created once and kept.
    static cairo_surface_t* screen = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, 1, 1);
    return plat::gdi::CreateSurfaceDC(screen, 0, 0, nullptr);
  }
  auto w = Lookup(hwnd);
  if (!w) return nullptr;
  cairo_surface_t* surface = RootSurface(hwnd);
  cairo_region_t* visible = VisibleRegion(hwnd, client);
  POINT o = OffsetInRoot(hwnd);
  if (client) {
    Guard g(UiLock());
    o.x += w->client.left;
    o.y += w->client.top;
  }
  if (limit) {
    cairo_region_t* l = cairo_region_copy(limit);
    // The copy is moved to root coordinates, where `visible` lies. With the origin at (12, 42), a
    // limit running from 0 to 50 across becomes 12 to 62.
    cairo_region_translate(l, o.x, o.y);
    cairo_region_intersect(visible, l);
    cairo_region_destroy(l);
  }
  HDC dc = plat::gdi::CreateSurfaceDC(surface, o.x, o.y, visible);
  cairo_region_destroy(visible);
  NoteDrawn(hwnd, dc);
  if (auto d = plat::gdi::FindDC(dc)) {
    HFONT f = w->font;
    if (f) SelectObject(dc, f);
  }
  return dc;
}

HDC GetDC(HWND hwnd) { return MakeDC(hwnd, true, nullptr); }
HDC GetWindowDC(HWND hwnd) { return MakeDC(hwnd, false, nullptr); }
HDC GetDCEx(HWND hwnd, HRGN, DWORD) { return MakeDC(hwnd, true, nullptr); }

// Drawn at release too: a presenter may have taken the area while the drawing went on.
int ReleaseDC(HWND hwnd, HDC dc) {
  NoteDrawn(hwnd, dc);
  return DeleteDC(dc);
}

// The pending marks are taken out under one lock before anything is painted. An invalidation that
// arrives during painting starts a new region and leads to another WM_PAINT instead of being lost.
HDC BeginPaint(HWND hwnd, LPPAINTSTRUCT ps) {
  auto w = Lookup(hwnd);
  if (!w || !ps) return nullptr;
  *ps = {};
  cairo_region_t* update;
  bool erase, nc;
  {
    Guard g(UiLock());
    update = w->update ? w->update : cairo_region_create();
    w->update = nullptr;
    erase = w->erase;
    w->erase = false;
    nc = w->ncPaint;
    w->ncPaint = false;
  }
  if (nc) SendMessageW(hwnd, WM_NCPAINT, 1, 0);
  // The DC is clipped to the update region. When only the frame was due, that region is empty, so
  // nothing drawn in the client area shows and rcPaint is all zero.
  HDC dc = MakeDC(hwnd, true, update);
  cairo_rectangle_int_t e;
  cairo_region_get_extents(update, &e);
  cairo_region_destroy(update);
  ps->hdc = dc;
  ps->rcPaint = {e.x, e.y, e.x + e.width, e.y + e.height};
  ps->fErase = TRUE;
  // The message carries the clipped DC, so only the update area is erased. A nonzero answer means
  // the handler did the erasing.
  if (erase) ps->fErase = SendMessageW(hwnd, WM_ERASEBKGND, reinterpret_cast<WPARAM>(dc), 0) ? FALSE : TRUE;
  return dc;
}

BOOL EndPaint(HWND hwnd, const PAINTSTRUCT* ps) {
  if (ps && ps->hdc) {
    // The area is noted while the DC still exists, as its clip is read from it, and before the
    // presenter is told.
    NoteDrawn(hwnd, ps->hdc);
    DeleteDC(ps->hdc);
  }
  if (auto w = Lookup(hwnd)) {
    Guard g(UiLock());
    // From here on FirstPaintDue passes this window over.
    w->painted = true;
  }
  NotifyPresenter(hwnd);
  return TRUE;
}

BOOL UpdateWindow(HWND hwnd) {
  auto w = Lookup(hwnd);
  if (!w || w->threadId != GetCurrentThreadId()) return FALSE;
  // Paints the window and its children now, parents first.
  std::function<void(HWND)> paint = [&](HWND h) {
    auto x = Lookup(h);
    if (!x || !IsWindowVisible(h)) return;
    if (NeedsPaint(*x) && !x->layeredImage) SendMessageW(h, WM_PAINT, 0, 0);
    // The children are read only after WM_PAINT has been handled, because the handler may have
    // created or destroyed some.
    std::vector<HWND> kids;
    {
      Guard g(UiLock());
      if (auto y = Lookup(h)) kids = y->children;
    }
    // The list has the topmost sibling first, so walking it backwards paints the upper ones last,
    // over those beneath.
    for (auto it = kids.rbegin(); it != kids.rend(); ++it) paint(*it);
  };
  paint(hwnd);
  return TRUE;
}

BOOL RedrawWindow(HWND hwnd, const RECT* r, HRGN rgn, UINT flags) {
  if (flags & RDW_INVALIDATE) {
    if (rgn) InvalidateRgn(hwnd, rgn, flags & RDW_ERASE);
    else InvalidateRect(hwnd, r, flags & RDW_ERASE);
    if (flags & RDW_FRAME)
      if (auto w = Lookup(hwnd)) {
        Guard g(UiLock());
        w->ncPaint = true;
      }
    if (flags & RDW_ALLCHILDREN) InvalidateAll(hwnd, flags & RDW_ERASE, true);
  }
  if (flags & RDW_VALIDATE) ValidateRect(hwnd, r);
  // Painting comes last, so that it covers just what the invalidating and validating above have
  // left.
  if (flags & (RDW_UPDATENOW | RDW_ERASENOW)) UpdateWindow(hwnd);
  return TRUE;
}

BOOL LockWindowUpdate(HWND) { return TRUE; }

// No pixels are moved; the whole client area is repainted, so the window must draw itself from its
// new scroll position.
BOOL ScrollWindow(HWND hwnd, int, int, const RECT*, const RECT*) { return InvalidateRect(hwnd, nullptr, TRUE); }

// The shape is copied before the caller's region is deleted, and the caller must not use its
// handle afterwards. A null region takes the shape away.
int SetWindowRgn(HWND hwnd, HRGN rgn, BOOL redraw) {
  auto w = Lookup(hwnd);
  if (!w) return 0;
  {
    Guard g(UiLock());
    if (w->shape) cairo_region_destroy(w->shape);
    w->shape = nullptr;
    if (auto reg = plat::gdi::Find<plat::gdi::Region>(rgn)) w->shape = cairo_region_copy(reg->rgn);
    // A new shape hides or reveals pixels that nobody has redrawn, so the whole window has to be
    // presented again.
    NoteDrawnWhole(*w);
  }
  // The window owns the region from now on.
  if (rgn) DeleteObject(rgn);
  if (redraw) InvalidateRect(hwnd, nullptr, TRUE);
  return 1;
}

int GetWindowRgn(HWND hwnd, HRGN rgn) {
  auto w = Lookup(hwnd);
  auto reg = plat::gdi::Find<plat::gdi::Region>(rgn);
  if (!w || !reg) return ERROR_RGN;
  Guard g(UiLock());
  if (!w->shape) return ERROR_RGN;
  // Only the contents are exchanged: the caller's handle stays valid and holds a copy of its own,
  // independent of the window's shape.
  cairo_region_destroy(reg->rgn);
  reg->rgn = cairo_region_copy(w->shape);
  return cairo_region_num_rectangles(w->shape) > 1 ? COMPLEXREGION : SIMPLEREGION;
}

BOOL SetLayeredWindowAttributes(HWND hwnd, COLORREF key, BYTE alpha, DWORD flags) {
  auto w = Lookup(hwnd);
  if (!w || !(w->exStyle & WS_EX_LAYERED)) return FALSE;
  {
    Guard g(UiLock());
    if (flags & LWA_ALPHA) w->alpha = alpha;
    if (flags & LWA_COLORKEY) w->colourKey = key;
    w->layeredFlags = flags;
    // While an image is set, NextToPaint throws paint requests away. Dropping it returns the
    // window to ordinary painting, and the frame mark makes sure a WM_PAINT follows.
    if (w->layeredImage) {
      cairo_surface_destroy(w->layeredImage);
      w->layeredImage = nullptr;
      w->ncPaint = true;
    }
    NoteDrawnWhole(*w);
  }
  NotifyPresenter(hwnd);
  return TRUE;
}

BOOL GetLayeredWindowAttributes(HWND hwnd, COLORREF* key, BYTE* alpha, DWORD* flags) {
  auto w = Lookup(hwnd);
  if (!w || !(w->exStyle & WS_EX_LAYERED)) return FALSE;
  Guard g(UiLock());
  if (key) *key = w->colourKey;
  if (alpha) *alpha = w->alpha;
  if (flags) *flags = w->layeredFlags;
  return TRUE;
}

BOOL UpdateLayeredWindow(HWND hwnd, HDC, POINT* pos, SIZE* size, HDC src, POINT* srcPos, COLORREF key,
                         BLENDFUNCTION* blend, DWORD flags) {
  auto w = Lookup(hwnd);
  if (!w || !(w->exStyle & WS_EX_LAYERED)) return FALSE;
  RECT wr;
  GetWindowRect(hwnd, &wr);
  int cx = size ? size->cx : wr.right - wr.left, cy = size ? size->cy : wr.bottom - wr.top;
  // Refused before the window is moved or an image is made, so a bad size changes nothing.
  if (cx <= 0 || cy <= 0) return FALSE;
  if (pos || size)
    SetWindowPos(hwnd, nullptr, pos ? pos->x : wr.left, pos ? pos->y : wr.top, cx, cy,
                 SWP_NOZORDER | SWP_NOACTIVATE | (pos ? 0 : SWP_NOMOVE));
  // The pixels are copied, so later drawing in `src` does not show until the next call. Without a
  // source the earlier image stays and only position, size and blending change.
  if (src) {
    cairo_surface_t* image = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, cx, cy);
    HDC mem = CreateCompatibleDC(nullptr);
    HBITMAP bmp = plat::gdi::BitmapFromSurface(image);
    HGDIOBJ old = SelectObject(mem, bmp);
    BitBlt(mem, 0, 0, cx, cy, src, srcPos ? srcPos->x : 0, srcPos ? srcPos->y : 0, SRCCOPY);
    // A bitmap must not be deleted while it is selected into a DC, so the old one goes back first.
    SelectObject(mem, old);
    DeleteDC(mem);
    DeleteObject(bmp);
    Guard g(UiLock());
    if (w->layeredImage) cairo_surface_destroy(w->layeredImage);
    w->layeredImage = image;
  }
  {
    Guard g(UiLock());
    w->alpha = blend ? blend->SourceConstantAlpha : 255;
    w->colourKey = key;
    w->layeredFlags = flags;
    NoteDrawnWhole(*w);
  }
  NotifyPresenter(hwnd);
  return TRUE;
}

BOOL DrawStateW(HDC dc, HBRUSH, void*, LPARAM data, WPARAM, int x, int y, int cx, int cy, UINT flags) {
  // The low four bits name the kind and the bits above them the state: DST_ICON with DSS_DISABLED
  // is 0x23, and the mask leaves 3.
  UINT kind = flags & 0xF;
  if (kind == DST_ICON) {
    HICON icon = reinterpret_cast<HICON>(data);
    if (!(flags & DSS_DISABLED)) return DrawIconEx(dc, x, y, icon, cx, cy, 0, nullptr, DI_NORMAL);
    // Disabled: the icon's shape embossed in the highlight and shadow colours.
    ICONINFO info;
    if (!GetIconInfo(icon, &info)) return FALSE;
    BITMAP bm;
    GetObjectW(info.hbmColor, sizeof bm, &bm);
    // These sizes only crop. Pixels are copied one to one, so a size larger than the bitmap does
    // not stretch the icon.
    int w = cx > 0 ? cx : bm.bmWidth, h = cy > 0 ? cy : bm.bmHeight;
    HDC mem = CreateCompatibleDC(dc);
    HGDIOBJ old = SelectObject(mem, info.hbmMask);
    // The highlight goes first, one pixel right and down, and the shadow then covers it in place,
    // leaving a light edge. Black mask pixels are the icon's shape: one at column 5 with x = 10 is
    // lit at 16 and shaded at 15.
    for (int pass = 0; pass < 2; ++pass) {
      COLORREF c = GetSysColor(pass == 0 ? COLOR_BTNHIGHLIGHT : COLOR_BTNSHADOW);
      int off = pass == 0 ? 1 : 0;
      for (int yy = 0; yy < h && yy < bm.bmHeight; ++yy)
        for (int xx = 0; xx < w && xx < bm.bmWidth; ++xx)
          if ((GetPixel(mem, xx, yy) & 0xFFFFFF) == 0) SetPixelV(dc, x + xx + off, y + yy + off, c);
    }
    SelectObject(mem, old);
    DeleteDC(mem);
    // GetIconInfo hands out copies of both bitmaps, which the caller has to delete.
    DeleteObject(info.hbmColor);
    DeleteObject(info.hbmMask);
    return TRUE;
  }
  if (kind == DST_BITMAP) {
    HDC mem = CreateCompatibleDC(dc);
    HGDIOBJ old = SelectObject(mem, reinterpret_cast<HBITMAP>(data));
    BitBlt(dc, x, y, cx, cy, mem, 0, 0, SRCCOPY);
    SelectObject(mem, old);
    DeleteDC(mem);
    return TRUE;
  }
  if (kind == DST_TEXT || kind == DST_PREFIXTEXT) {
    auto text = reinterpret_cast<LPCWSTR>(data);
    // No size given: the text's own extent.
    if (cx <= 0 || cy <= 0) {
      SIZE ext{0, 0};
      // The length comes from the text itself, so it must end in a null character. A size given in
      // one direction is kept and only the other is measured.
      GetTextExtentPoint32W(dc, text, static_cast<int>(std::wcslen(text)), &ext);
      if (cx <= 0) cx = ext.cx;
      if (cy <= 0) cy = ext.cy;
    }
    RECT r{x, y, x + cx, y + cy};
    UINT format = DT_LEFT | (kind == DST_TEXT ? DT_NOPREFIX : 0);
    if (flags & DSS_DISABLED) {
      COLORREF old = SetTextColor(dc, GetSysColor(COLOR_BTNHIGHLIGHT));
      // With an opaque background the grey text drawn second would wipe out the highlight beneath
      // it.
      int mode = SetBkMode(dc, TRANSPARENT);
      RECT shifted = r;
      OffsetRect(&shifted, 1, 1);
      DrawTextW(dc, text, -1, &shifted, format);
      SetTextColor(dc, GetSysColor(COLOR_GRAYTEXT));
      DrawTextW(dc, text, -1, &r, format);
      SetTextColor(dc, old);
      SetBkMode(dc, mode);
      return TRUE;
    }
    return DrawTextW(dc, text, -1, &r, format) != 0;
  }
  return FALSE;
}
