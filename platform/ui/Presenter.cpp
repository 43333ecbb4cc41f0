/*
 * Builds pictures of windows and passes word of their changes to the installed presenter, if there
 * is one. A picture starts from the window's painted surface or layered image, and its colour key,
 * region and alpha are worked into an ARGB copy; the screen, owner and see-through variants stack
 * such copies with cairo. Questions about the display first let the X11 presenter install itself,
 * then fall back to headless answers. The presenter pointer is guarded by the UI lock, the
 * lost-display handler by a lock of its own.
 */
#include "platform/ui/Presenter.h"

#include <atomic>
#include <limits>
#include <mutex>

#include "platform/gdi/ImageCodecs.h"
#include "platform/gdi/LargeSurface.h"
#include "platform/ui/Desktop.h"
#include "platform/ui/Window.h"
#include "platform/ui/x11/X11Presenter.h"
#include "platform/win/Lock.h"

namespace plat::ui {
namespace {

// Allocated on first use and never deleted, so no static destructor takes the presenter down at
// exit.
std::unique_ptr<Presenter>& presenter() {
  static auto* p = new std::unique_ptr<Presenter>;
  return *p;
}

}  // namespace

// The previous presenter is destroyed here, under the UI lock; a raw pointer got from Current()
// earlier does not outlive this call.
void SetPresenter(std::unique_ptr<Presenter> p) {
  Guard g(UiLock());
  presenter() = std::move(p);
}

namespace {
plat::Lock g_lostLock;
std::function<void()>& LostHandler() {
  static auto* handler = new std::function<void()>;
  return *handler;
}
}  // namespace

void OnDisplayLost(std::function<void()> handler) {
  std::lock_guard g(g_lostLock);
  LostHandler() = std::move(handler);
}

namespace {
std::atomic<bool> g_lost{false};
}  // namespace

bool DisplayGone() {
  x11::InstallIfDisplay();
  return g_lost;
}

void DisplayLost() {
  // Each connection to the display finds it gone: the program hears it once.
  if (g_lost.exchange(true)) return;
  // The handler is copied under the lock and run after it is released, so it may call
  // OnDisplayLost itself. One set after the loss is not run.
  std::function<void()> handler;
  {
    std::lock_guard g(g_lostLock);
    handler = LostHandler();
  }
  if (handler) handler();
}

namespace {
Presenter* Current() {
  Guard g(UiLock());
  return presenter().get();
}
}  // namespace

void NotifyPresenter(HWND hwnd) {
  if (Presenter* p = Current()) p->WindowChanged(RootOf(hwnd));
}

// The presenter hears of the activation before the record changes: word from the display
// about an earlier one, come meanwhile, is then no news to hand back.
void PresentActivation(HWND hwnd, const std::function<void()>& change) {
  // Fetched once, so both calls reach the same presenter; `change` must not replace it. Without a
  // presenter `change` still runs.
  Presenter* p = Current();
  if (p) p->ActivationComing();
  change();
  if (p) p->Activate(RootOf(hwnd));
}

// Asked before the program's first window: the display's answer all the same.
Presenter* CurrentPresenter() {
  x11::InstallIfDisplay();
  return Current();
}

bool TrayAvailable() {
  Presenter* p = CurrentPresenter();
  return !p || p->TrayAvailable();
}

bool CompositorRunning() {
  Presenter* p = CurrentPresenter();
  return !p || p->CompositorRunning();
}

RECT ScreenRect() {
  Presenter* p = CurrentPresenter();
  return p ? p->ScreenRect() : kHeadlessScreen;
}

RECT WorkArea() {
  Presenter* p = CurrentPresenter();
  return p ? p->WorkArea() : kHeadlessWorkArea;
}

cairo_surface_t* ComposeWindow(HWND hwnd, bool constantAlpha) {
  // An oversized part is clipped to the window's own size, which gives the whole picture.
  return ComposeWindowPart(hwnd, RECT{0, 0, std::numeric_limits<int>::max(), std::numeric_limits<int>::max()},
                           constantAlpha);
}

cairo_surface_t* ComposeWindowPart(HWND hwnd, const RECT& part, bool constantAlpha) {
  auto w = Lookup(hwnd);
  if (!w) return nullptr;
  RootSurface(hwnd);
  Guard g(UiLock());
  // At least 1x1, so a window of no size still yields a picture. For a 300x200 window, a part of
  // {-20, 150, 100, 260} becomes the area {0, 150, 100, 200}, a 100x50 picture.
  const RECT whole{0, 0, std::max<int>(1, w->rect.right - w->rect.left), std::max<int>(1, w->rect.bottom - w->rect.top)};
  RECT area;
  if (!IntersectRect(&area, &part, &whole)) return nullptr;
  const int width = area.right - area.left, height = area.bottom - area.top;
  cairo_surface_t* out = plat::gdi::NewImageSurface(CAIRO_FORMAT_ARGB32, width, height);
  cairo_t* cr = cairo_create(out);
  cairo_set_operator(cr, CAIRO_OPERATOR_SOURCE);
  bool perPixel = w->layeredImage != nullptr;
  cairo_surface_t* source = perPixel ? w->layeredImage : w->surface;
  if (source) {
    // The negative offset brings the area's corner to (0, 0): with area.top 150, window row 150
    // lands in row 0.
    cairo_set_source_surface(cr, source, -area.left, -area.top);
    cairo_paint(cr);
  }
  cairo_destroy(cr);
  // Cairo must finish its drawing before the pixels are touched directly, and be told by
  // mark_dirty afterwards.
  cairo_surface_flush(out);
  auto* data = cairo_image_surface_get_data(out);
  int stride = cairo_image_surface_get_stride(out);
  bool layered = (w->exStyle & WS_EX_LAYERED) != 0;
  DWORD flags = w->layeredFlags;
  // Constant alpha counts only for a layered window and when asked for. A per-pixel picture takes
  // it whatever LWA_ALPHA says; a painted one needs that flag.
  unsigned alpha = !layered || !constantAlpha ? 255u : (perPixel || (flags & LWA_ALPHA)) ? w->alpha : 255u;
  bool keyed = layered && (flags & LWA_COLORKEY) && w->colourKey != CLR_INVALID;
  // COLORREF keeps red in the low byte, the surface keeps it above green and blue: RGB(255, 0,
  // 128), 0x008000FF, becomes the key 0xFFFF0080.
  std::uint32_t key = keyed ? (0xFF000000u | (GetRValue(w->colourKey) << 16) | (GetGValue(w->colourKey) << 8) | GetBValue(w->colourKey)) : 0;
  const bool opaque = !perPixel || (flags & ULW_OPAQUE);
  if (!keyed && !w->shape && alpha == 255) {
    // A plain window, the most common case, needs only its alpha set: whole rows at once.
    if (opaque)
      for (int y = 0; y < height; ++y) {
        auto* row = reinterpret_cast<std::uint32_t*>(data + static_cast<size_t>(y) * stride);
        for (int x = 0; x < width; ++x) row[x] |= 0xFF000000u;
      }
    cairo_surface_mark_dirty(out);
    return out;
  }
  for (int y = 0; y < height; ++y) {
    auto* row = reinterpret_cast<std::uint32_t*>(data + static_cast<size_t>(y) * stride);
    for (int x = 0; x < width; ++x) {
      std::uint32_t p = row[x];
      // A painted window is opaque; only a per-pixel picture carries its own alpha.
      if (opaque) p |= 0xFF000000u;
      // The key is matched before any alpha scaling, which would change the colour. Zero is full
      // transparency in premultiplied pixels.
      if (keyed && (p | 0xFF000000u) == key) p = 0;
      // The region is in window coordinates, so the area's offset is added back.
      if (w->shape && !cairo_region_contains_point(w->shape, area.left + x, area.top + y)) p = 0;
      if (alpha < 255 && p) {
        // All four channels shrink together to stay premultiplied, and 127 rounds to nearest:
        // opaque white at alpha 128 gives (255 * 128 + 127) / 255 = 128 in each, 0x80808080.
        auto scale = [&](int shift) { return ((((p >> shift) & 0xFF) * alpha + 127) / 255) << shift; };
        p = scale(24) | scale(16) | scale(8) | scale(0);
      }
      row[x] = p;
    }
  }
  cairo_surface_mark_dirty(out);
  return out;
}

namespace {
// Paints the visible top-level windows from the bottom of the z-order up to (without)
// `stop`, with the screen point `origin` at the surface's (0, 0).
void PaintWindowsBelow(cairo_t* cr, HWND stop, POINT origin, bool constantAlpha) {
  auto z = TopLevelWindows();  // top first
  // Counts down from the bottom window. With {A, B, C} and stop A, it paints C, then B; a null
  // stop paints them all.
  for (size_t i = z.size(); i-- > 0 && z[i] != stop;) {
    if (!IsWindowVisible(z[i]) || IsIconic(z[i])) continue;
    cairo_surface_t* s = ComposeWindow(z[i], constantAlpha);
    if (!s) continue;
    RECT r;
    GetWindowRect(z[i], &r);
    // A window at (150, 90) with origin (100, 50) is drawn at (50, 40).
    cairo_set_source_surface(cr, s, r.left - origin.x, r.top - origin.y);
    cairo_paint(cr);
    cairo_surface_destroy(s);
  }
}
}  // namespace

cairo_surface_t* ComposeScreen(COLORREF desktop) {
  RECT bounds = ScreenRect();
  cairo_surface_t* screen =
      plat::gdi::NewImageSurface(CAIRO_FORMAT_ARGB32, bounds.right - bounds.left, bounds.bottom - bounds.top);
  cairo_t* cr = cairo_create(screen);
  cairo_set_source_rgb(cr, GetRValue(desktop) / 255.0, GetGValue(desktop) / 255.0, GetBValue(desktop) / 255.0);
  cairo_paint(cr);
  PaintWindowsBelow(cr, nullptr, POINT{0, 0}, true);
  cairo_destroy(cr);
  return screen;
}

namespace {
// The window over what `paintBeneath` paints (given the window's rectangle), black where
// that paints nothing; opaque.
template <typename F>
cairo_surface_t* ComposeOver(HWND hwnd, bool constantAlpha, F&& paintBeneath) {
  cairo_surface_t* own = ComposeWindow(hwnd, constantAlpha);
  if (!own) return nullptr;
  RECT r;
  GetWindowRect(hwnd, &r);
  cairo_surface_t* out = plat::gdi::NewImageSurface(CAIRO_FORMAT_ARGB32, cairo_image_surface_get_width(own),
                                                    cairo_image_surface_get_height(own));
  cairo_t* cr = cairo_create(out);
  // The opaque black base keeps the result opaque, since cairo's default operator blends
  // everything later over it.
  cairo_set_source_rgb(cr, 0, 0, 0);
  cairo_paint(cr);
  paintBeneath(cr, r);
  cairo_set_source_surface(cr, own, 0, 0);
  cairo_paint(cr);
  cairo_destroy(cr);
  cairo_surface_destroy(own);
  return out;
}
}  // namespace

cairo_surface_t* ComposeOverWindowsBelow(HWND hwnd) {
  return ComposeOver(hwnd, false,
                     [&](cairo_t* cr, const RECT& r) { PaintWindowsBelow(cr, hwnd, POINT{r.left, r.top}, false); });
}

cairo_surface_t* ComposeOverOwner(HWND hwnd) {
  HWND owner = GetWindow(hwnd, GW_OWNER);
  if (!owner) return nullptr;
  // The window keeps its constant alpha here, while the owner beneath is taken without its own.
  return ComposeOver(hwnd, true, [&](cairo_t* cr, const RECT& r) {
    RECT o;
    GetWindowRect(owner, &o);
    // Only the owner's part under the window is composed.
    const RECT under{r.left - o.left, r.top - o.top, r.right - o.left, r.bottom - o.top};
    if (cairo_surface_t* beneath = ComposeWindowPart(owner, under, false)) {
      // ComposeWindowPart cuts off what lies outside the owner, so the rest must be moved in.
      // Owner at x 100, window at x 80: under.left is -20, and the owner's part starts at x 20.
      cairo_set_source_surface(cr, beneath, std::max<LONG>(0, -under.left), std::max<LONG>(0, -under.top));
      cairo_paint(cr);
      cairo_surface_destroy(beneath);
    }
  });
}

bool SaveWindowPng(HWND hwnd, const std::string& path) {
  cairo_surface_t* s = ComposeWindow(hwnd);
  bool ok = plat::gdi::WritePng(s, path);
  if (s) cairo_surface_destroy(s);
  return ok;
}

bool SaveScreenPng(const std::string& path, COLORREF desktop) {
  cairo_surface_t* s = ComposeScreen(desktop);
  bool ok = plat::gdi::WritePng(s, path);
  cairo_surface_destroy(s);
  return ok;
}

}  // namespace plat::ui
