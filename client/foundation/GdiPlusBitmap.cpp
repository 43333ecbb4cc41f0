/*
 * Loads pictures from the program's resources into cairo surfaces that the object releases in
 * Empty. The type picks the path: icons are drawn at the asked size, while other types come from
 * the platform's resource pictures or, in the derived class, are decoded from its own copy of the
 * bytes. Load empties the object first, so a failure leaves no earlier picture behind.
 */
#include "GdiPlusBitmap.h"

#include <cwctype>
#include <string>

#include "platform/gdi/Icons.h"
#include "platform/gdi/PictureCache.h"
#include "platform/ui/WinUser.h"

namespace {

bool IsIconType(LPCWSTR type) {
  std::wstring t = type ? type : L"";
  for (auto& c : t) c = static_cast<wchar_t>(std::towupper(c));
  return t == L"ICON";
}

// Paints the icon into a new surface that the caller owns, so the icon can be destroyed before
// returning.
cairo_surface_t* IconPicture(UINT id, int size) {
  HICON icon = static_cast<HICON>(LoadImageW(nullptr, MAKEINTRESOURCEW(id), IMAGE_ICON, size, size, 0));
  if (!icon) return nullptr;
  cairo_surface_t* s = plat::gdi::SurfaceOfIcon(icon);
  cairo_surface_t* copy = nullptr;
  if (s) {
    copy = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, size, size);
    cairo_t* cr = cairo_create(copy);
    double w = cairo_image_surface_get_width(s), h = cairo_image_surface_get_height(s);
    // The scale must come before the source, which takes the matrix in force when it is set: a
    // 32-pixel icon at size 16 is drawn at 0.5.
    if (w > 0 && h > 0) cairo_scale(cr, size / w, size / h);
    cairo_set_source_surface(cr, s, 0, 0);
    cairo_paint(cr);
    cairo_destroy(cr);
  }
  DestroyIcon(icon);
  return copy;
}

}  // namespace

void CGdiPlusBitmap::Empty() {
  if (m_pBitmap) cairo_surface_destroy(m_pBitmap);
  // Cleared so that a repeated Empty does not release the surface twice.
  m_pBitmap = nullptr;
}

bool CGdiPlusBitmap::Load(UINT id, LPCWSTR type, int iconSize) {
  Empty();
  if (IsIconType(type)) {
    m_pBitmap = IconPicture(id, iconSize);
    return m_pBitmap != nullptr;
  }
  m_pBitmap = plat::ui::ResourcePicture(type ? type : L"", id);
  return m_pBitmap != nullptr;
}

int CGdiPlusBitmap::Width() const { return m_pBitmap ? cairo_image_surface_get_width(m_pBitmap) : 0; }
int CGdiPlusBitmap::Height() const { return m_pBitmap ? cairo_image_surface_get_height(m_pBitmap) : 0; }

void CGdiPlusBitmapResource::Empty() {
  CGdiPlusBitmap::Empty();
  m_bytes.clear();
}

bool CGdiPlusBitmapResource::Load(UINT id, LPCWSTR type, int iconSize) {
  Empty();
  // Icons keep no bytes; m_bytes stays empty for them.
  if (IsIconType(type)) return CGdiPlusBitmap::Load(id, type, iconSize);
  const auto* bytes = plat::ui::ResourceBytes(type ? type : L"", id);
  if (!bytes || bytes->empty()) return false;
  m_bytes = *bytes;
  m_pBitmap = plat::gdi::DecodeOwnImage(m_bytes.data(), m_bytes.size());
  if (!m_pBitmap) {
    Empty();
    return false;
  }
  return true;
}
