/*
 * Draws a picture button by composing each look once, the picture over a copy of the parent's
 * background, and copying the finished bitmap on later paints. DrawItem picks a look from the
 * current type, the disabled and hover flags and the item state, and has Compose fill that cache
 * entry while it is empty. The background is kept both as a bitmap and as the pixel array that
 * Compose reads. LoadNormalImage comes first: it drops the alternate picture, the cached looks and
 * a captured background. A capture belongs before the first paint, as a composed look is not
 * redone for a new background.
 */
#include "GdipButton.h"

#include <cairo.h>

#include <algorithm>

#include "DrawHelpers.h"
#include "platform/gdi/GdiObjects.h"
#include "platform/ui/CommCtrl.h"
#include "platform/ui/ResourceStore.h"

namespace {

// Colour matrices on premultiplied pixels: bright multiplies by 1.05 and adds 0.05,
// grey takes 0.3 R + 0.59 G + 0.11 B; alpha stays.
void ApplyLook(cairo_surface_t* s, bool grey) {
  // Cairo may hold pending drawing, so the surface is flushed before its pixels are touched
  // directly and marked dirty once they have changed.
  cairo_surface_flush(s);
  const int w = cairo_image_surface_get_width(s), h = cairo_image_surface_get_height(s);
  const int stride = cairo_image_surface_get_stride(s);
  unsigned char* data = cairo_image_surface_get_data(s);
  for (int y = 0; y < h; ++y) {
    auto* row = reinterpret_cast<std::uint32_t*>(data + static_cast<size_t>(y) * stride);
    for (int x = 0; x < w; ++x) {
      const std::uint32_t px = row[x], a = px >> 24;
      // A fully transparent pixel has no colour to change, and the division by alpha below would
      // be by zero.
      if (!a) continue;
      // The matrices apply to plain colour, so the alpha is divided out first and multiplied in
      // again below. With alpha 128 a stored red of 64 becomes 127.5, brightens to 146.625 and is
      // stored as 74.
      double c[3] = {((px >> 16) & 0xFF) * 255.0 / a, ((px >> 8) & 0xFF) * 255.0 / a, (px & 0xFF) * 255.0 / a};
      if (grey) {
        const double l = 0.3 * c[0] + 0.59 * c[1] + 0.11 * c[2];
        c[0] = c[1] = c[2] = l;
      } else {
        for (double& v : c) v = v * 1.05 + 0.05 * 255.0;
      }
      std::uint32_t out = a << 24;
      for (int k = 0; k < 3; ++k) {
        // Clamping before the multiplication keeps each channel at or below alpha, as
        // premultiplied data requires: bright white reaches 280.5 and is cut to 255.
        const auto v = static_cast<std::uint32_t>(std::clamp(c[k], 0.0, 255.0) * a / 255.0 + 0.5);
        out |= v << (16 - 8 * k);
      }
      row[x] = out;
    }
  }
  cairo_surface_mark_dirty(s);
}

}  // namespace

// The DC gets its first bitmap back before it is deleted, because GDI does not delete a bitmap
// that is still selected. The nulls make Empty() true and a second call harmless.
void CGdipButton::StateImage::Free() {
  if (dc) {
    if (old) SelectObject(dc, old);
    DeleteDC(dc);
  }
  if (bitmap) DeleteObject(bitmap);
  dc = nullptr;
  bitmap = nullptr;
  old = nullptr;
}

CGdipButton::~CGdipButton() {
  FreeImages();
  delete m_pStdImage;
  delete m_pAltImage;
}

void CGdipButton::FreeImages() {
  for (StateImage* s : {&m_dcBk, &m_dcStd, &m_dcStdP, &m_dcStdH, &m_dcAlt, &m_dcAltP, &m_dcAltH, &m_dcGS}) s->Free();
  // This points at one of the entries just freed. The emptied background makes the next
  // PrepareImages copy the parent again.
  m_pCurBtn = nullptr;
  m_background.clear();
  m_bgWidth = m_bgHeight = 0;
}

// Everything is reset before the new picture is decoded, so after a failed load m_pStdImage is
// null, PrepareImages stops early and DrawItem paints nothing. The flags go back to the standard,
// enabled look.
BOOL CGdipButton::LoadNormalImage(UINT id, LPCWSTR type, HINSTANCE, int iconSize) {
  FreeImages();
  delete m_pStdImage;
  delete m_pAltImage;
  m_pStdImage = m_pAltImage = nullptr;
  m_bHaveAltImage = 0;
  m_bPrepared = 0;
  m_bIsHovering = 0;
  m_nCurType = STD_TYPE;
  m_bIsDisabled = 0;
  auto* image = new CGdiPlusBitmapResource;
  if (!image->Load(id, type, iconSize)) {
    delete image;
    return FALSE;
  }
  m_pStdImage = image;
  return TRUE;
}

// The alternate picture is decoded when it is first shown (PrepareAlternate): many
// buttons never show theirs.
BOOL CGdipButton::LoadAlternateImage(UINT id, LPCWSTR type) {
  delete m_pAltImage;
  m_pAltImage = nullptr;
  m_altId = id;
  m_altType = type ? type : L"";
  // Only the presence of the resource is tested here; TRUE does not yet mean that it can be
  // decoded.
  m_bHaveAltImage = plat::ui::ResourceBytes(m_altType, id) != nullptr;
  return m_bHaveAltImage;
}

void CGdipButton::PrepareAlternate() {
  // Composing needs the background, which is there only after PrepareImages; an alternate look
  // that is already composed is kept.
  if (!m_bPrepared || !m_bHaveAltImage || !m_dcAlt.Empty()) return;
  if (!m_pAltImage) {
    auto* image = new CGdiPlusBitmapResource;
    if (!image->Load(m_altId, m_altType.c_str(), 16)) {
      delete image;
      // Clearing the flag keeps a picture that fails to decode from being tried again at each
      // paint; DrawItem then stays with the standard one.
      m_bHaveAltImage = 0;
      return;
    }
    m_pAltImage = image;
  }
  RECT client;
  ::GetClientRect(m_hWnd, &client);
  Compose(m_dcAlt, *m_pAltImage, kStretched, client.right, client.bottom);
}

void CGdipButton::SelectImage(int kind) {
  m_nCurType = kind;
  // Any kind other than DIS_TYPE enables the drawing again; the look itself is composed at the
  // next paint.
  m_bIsDisabled = kind == DIS_TYPE;
  ::InvalidateRect(m_hWnd, nullptr, TRUE);
}

void CGdipButton::CopyBackground(HDC from, int x, int y, int w, int h) {
  m_dcBk.Free();
  m_background.clear();
  if (w <= 0 || h <= 0) return;
  m_dcBk.dc = CreateCompatibleDC(from);
  m_dcBk.bitmap = CreateCompatibleBitmap(from, w, h);
  m_dcBk.old = SelectObject(m_dcBk.dc, m_dcBk.bitmap);
  BitBlt(m_dcBk.dc, 0, 0, w, h, from, x, y, SRCCOPY);
  BITMAPINFO bi = drawn::Argb32Info(w, h);
  // White stands in for pixels that GetDIBits does not deliver.
  m_background.assign(static_cast<size_t>(w) * h, 0xFFFFFFFFu);
  // GetDIBits requires that the bitmap is not selected into a DC, so it is taken out for the call
  // and selected again afterwards.
  SelectObject(m_dcBk.dc, m_dcBk.old);
  GetDIBits(m_dcBk.dc, m_dcBk.bitmap, 0, static_cast<UINT>(h), m_background.data(), &bi, DIB_RGB_COLORS);
  m_dcBk.old = SelectObject(m_dcBk.dc, m_dcBk.bitmap);
  for (auto& px : m_background) px |= 0xFF000000u;  // the background is opaque
  m_bgWidth = w;
  m_bgHeight = h;
}

// The button's window rectangle is mapped from screen to parent client coordinates, so the DC
// handed over must have its origin at the parent's client corner.
void CGdipButton::CaptureParentBackground(HDC parentBackground) {
  HWND parent = ::GetParent(m_hWnd);
  RECT r, client;
  ::GetWindowRect(m_hWnd, &r);
  ::MapWindowPoints(nullptr, parent, reinterpret_cast<LPPOINT>(&r), 2);
  ::GetClientRect(m_hWnd, &client);
  CopyBackground(parentBackground, r.left, r.top, client.right, client.bottom);
}

// Rebuilds one look from the background and the picture. An empty size or a failed bitmap leaves
// the entry Empty(), which DrawItem tests before copying.
void CGdipButton::Compose(StateImage& into, const CGdiPlusBitmap& picture, Look look, int w, int h) {
  into.Free();
  if (w <= 0 || h <= 0) return;
  cairo_surface_t* canvas = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, w, h);
  cairo_surface_flush(canvas);
  const int stride = cairo_image_surface_get_stride(canvas);
  unsigned char* data = cairo_image_surface_get_data(canvas);
  for (int y = 0; y < h; ++y) {
    auto* row = reinterpret_cast<std::uint32_t*>(data + static_cast<size_t>(y) * stride);
    // Pixels outside the captured background become opaque white: with a background 80 wide and w
    // = 100, columns 80 to 99 are white.
    for (int x = 0; x < w; ++x)
      row[x] = (x < m_bgWidth && y < m_bgHeight) ? m_background[static_cast<size_t>(y) * m_bgWidth + x] : 0xFFFFFFFFu;
  }
  cairo_surface_mark_dirty(canvas);
  if (cairo_surface_t* src = picture.Surface()) {
    const int pw = picture.Width(), ph = picture.Height();
    cairo_t* cr = cairo_create(canvas);
    // The plain look fills the whole button: a 16 x 16 picture on a 32 x 24 button is scaled by 2
    // and 1.5. The filter belongs to the source pattern, so it is set after the source.
    if (look == kStretched) {
      cairo_scale(cr, static_cast<double>(w) / pw, static_cast<double>(h) / ph);
      cairo_set_source_surface(cr, src, 0, 0);
      cairo_pattern_set_filter(cairo_get_source(cr), CAIRO_FILTER_GOOD);
    } else {
      // The colours are changed on a copy because the decoded picture serves the other looks too.
      // The copy is drawn at its own size from the top left corner.
      cairo_surface_t* copy = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, pw, ph);
      cairo_t* c = cairo_create(copy);
      cairo_set_source_surface(c, src, 0, 0);
      cairo_set_operator(c, CAIRO_OPERATOR_SOURCE);
      cairo_paint(c);
      cairo_destroy(c);
      ApplyLook(copy, look == kGrey);
      cairo_set_source_surface(cr, copy, 0, 0);
      // The drawing context holds its own reference to the copy, so it lives until the paint below
      // is done.
      cairo_surface_destroy(copy);
    }
    cairo_paint(cr);
    cairo_destroy(cr);
  }
  cairo_surface_flush(canvas);

  // The bitmap holds the composed picture itself.
  HDC screen = ::GetDC(nullptr);
  into.bitmap = plat::gdi::BitmapFromSurface(canvas);
  if (into.bitmap) {
    into.dc = CreateCompatibleDC(screen);
    into.old = SelectObject(into.dc, into.bitmap);
  }
  ::ReleaseDC(nullptr, screen);
  cairo_surface_destroy(canvas);
}

void CGdipButton::PrepareImages(HDC) {
  // Runs once for each loaded picture; LoadNormalImage clears the flag.
  if (m_bPrepared || !m_pStdImage) return;
  RECT client;
  ::GetClientRect(m_hWnd, &client);
  const int w = client.right, h = client.bottom;
  // Without a background handed over by the parent, what its window shows now is copied.
  if (m_background.empty()) {
    HWND parent = ::GetParent(m_hWnd);
    RECT r;
    ::GetWindowRect(m_hWnd, &r);
    ::MapWindowPoints(nullptr, parent, reinterpret_cast<LPPOINT>(&r), 2);
    HDC parentDc = ::GetDC(parent);
    CopyBackground(parentDc, r.left, r.top, w, h);
    ::ReleaseDC(parent, parentDc);
  }
  if (m_dcStd.Empty()) Compose(m_dcStd, *m_pStdImage, kStretched, w, h);
  if (!m_pCurBtn) m_pCurBtn = &m_dcStd;
  m_bPrepared = 1;
}

void CGdipButton::DrawItem(LPDRAWITEMSTRUCT dis) {
  PrepareImages(dis->hDC);
  if (!m_bPrepared) return;
  if (m_nCurType == ALT_TYPE) PrepareAlternate();
  // A composed m_dcAlt is the sign that the alternate picture can be used; otherwise the standard
  // one is shown.
  const bool alternate = m_nCurType != STD_TYPE && !m_dcAlt.Empty();
  const CGdiPlusBitmap* shown = alternate ? m_pAltImage : m_pStdImage;
  struct Choice {
    StateImage* image;
    const CGdiPlusBitmap* picture;
    Look look;
  };
  // The order is the precedence: disabled, pressed, hovering, plain. A button pressed under the
  // pointer thus loses the bright look, and the disabled look uses the standard picture even when
  // an alternate exists.
  const Choice choice = m_bIsDisabled                       ? Choice{&m_dcGS, m_pStdImage, kGrey}
                        : (dis->itemState & ODS_SELECTED) ? Choice{alternate ? &m_dcAltP : &m_dcStdP, shown, kStretched}
                        : m_bIsHovering                   ? Choice{alternate ? &m_dcAltH : &m_dcStdH, shown, kBright}
                                                          : Choice{alternate ? &m_dcAlt : &m_dcStd, shown, kStretched};
  RECT client;
  ::GetClientRect(m_hWnd, &client);
  if (choice.image->Empty() && choice.picture) Compose(*choice.image, *choice.picture, choice.look, client.right, client.bottom);
  StateImage* chosen = choice.image;
  if (chosen->Empty()) return;
  m_pCurBtn = chosen;
  BitBlt(dis->hDC, 0, 0, client.right, client.bottom, chosen->dc, 0, 0, SRCCOPY);
}

void CGdipButton::PreSubclassWindow() {
  const LONG_PTR style = ::GetWindowLongPtrW(m_hWnd, GWL_STYLE);
  ::SetWindowLongPtrW(m_hWnd, GWL_STYLE, style | BS_OWNERDRAW);
  ::SetWindowPos(m_hWnd, nullptr, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOZORDER | SWP_FRAMECHANGED);
}

LRESULT CGdipButton::WindowProc(UINT msg, WPARAM wp, LPARAM lp) {
  switch (msg) {
    // The second press of a quick pair arrives as a double click; passed on as a plain press, it
    // counts like the first.
    case WM_LBUTTONDBLCLK: return COwnerDrawButton::WindowProc(WM_LBUTTONDOWN, wp, lp);
    case WM_MOUSEMOVE:
      // A tracking request lasts until the pointer leaves, so one per visit is enough. If the
      // request fails the flag stays 0 and the next move tries again.
      if (!m_bIsTracking) {
        TRACKMOUSEEVENT t{sizeof t, TME_LEAVE | TME_HOVER, m_hWnd, 1};
        m_bIsTracking = TrackMouseEvent(&t);
      }
      return COwnerDrawButton::WindowProc(msg, wp, lp);
    case WM_MOUSEHOVER:
      m_bIsHovering = 1;
      ::InvalidateRect(m_hWnd, nullptr, TRUE);
      return 0;
    case WM_MOUSELEAVE:
      m_bIsTracking = 0;
      m_bIsHovering = 0;
      ::InvalidateRect(m_hWnd, nullptr, TRUE);
      return 0;
    default: return COwnerDrawButton::WindowProc(msg, wp, lp);
  }
}
