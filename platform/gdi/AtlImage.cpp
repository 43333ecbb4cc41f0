/*
 * Turns encoded images into drawable ones along two routes. CImage decodes a file or stream to a
 * cairo surface, converts it to a GDI bitmap that it owns, and sends its draw calls through Blit,
 * which picks a keyed, blended or plain stretch. OleLoadPicture instead keeps the decoded surface
 * inside a reference-counted IPicture and makes a temporary bitmap for each Render. Both stream
 * routes share DecodeStream, whose null result means failure.
 */
#include "platform/gdi/AtlImage.h"

#include <cstdlib>

#include "platform/gdi/GdiObjects.h"
#include "platform/gdi/ImageCodecs.h"
#include "platform/win/Folders.h"

namespace {

// A pixel's top byte is its alpha, so 0x80FF0000 yields 0x80 and ends the scan at once; a fully
// opaque picture is read to its last pixel.
bool HasAlpha(cairo_surface_t* s) {
  cairo_surface_flush(s);
  int w = cairo_image_surface_get_width(s), h = cairo_image_surface_get_height(s);
  for (int y = 0; y < h; ++y) {
    auto* row = reinterpret_cast<std::uint32_t*>(cairo_image_surface_get_data(s) + static_cast<size_t>(y) * cairo_image_surface_get_stride(s));
    for (int x = 0; x < w; ++x)
      if ((row[x] >> 24) != 0xFF) return true;
  }
  return false;
}

cairo_surface_t* DecodeStream(IStream* stream) {
  std::uint8_t* data = nullptr;
  std::size_t size = 0;
  if (!ReadWholeStream(stream, &data, &size)) return nullptr;
  cairo_surface_t* s = plat::gdi::DecodeImage(data, size);
  std::free(data);
  return s;
}

}  // namespace

HRESULT CImage::Load(LPCWSTR file) {
  // A Windows-shaped path as the platform's other file calls take it.
  return LoadPicture(file ? plat::gdi::DecodeImageFile(plat::NativePath(file)) : nullptr);
}

HRESULT CImage::Load(IStream* stream) { return LoadPicture(DecodeStream(stream)); }

HRESULT CImage::LoadPicture(cairo_surface_t* picture) {
  // The earlier picture goes first, so a failed load leaves the image empty.
  Destroy();
  if (!picture) return E_FAIL;
  Attach(plat::gdi::BitmapFromSurface(picture));
  // Attach resets alpha_ to false, so the flag has to be set after it, while the surface is still
  // there to scan.
  alpha_ = HasAlpha(picture);
  cairo_surface_destroy(picture);
  return bitmap_ ? S_OK : E_FAIL;
}

void CImage::Attach(HBITMAP bitmap) {
  Destroy();
  bitmap_ = bitmap;
  BITMAP bm{};
  if (bitmap_ && ::GetObjectW(bitmap_, sizeof bm, &bm)) {
    width_ = bm.bmWidth;
    height_ = bm.bmHeight;
  }
  alpha_ = false;
}

HBITMAP CImage::Detach() {
  HBITMAP b = std::exchange(bitmap_, nullptr);
  width_ = height_ = 0;
  return b;
}

void CImage::Destroy() {
  // Detach clears the handle and sizes before the delete, so a second Destroy does nothing.
  if (bitmap_) ::DeleteObject(Detach());
}

BOOL CImage::Blit(HDC dc, int x, int y, int w, int h, bool blend, BYTE alpha, UINT key, bool keyed) const {
  if (!bitmap_) return FALSE;
  HDC mem = ::CreateCompatibleDC(dc);
  HGDIOBJ old = ::SelectObject(mem, bitmap_);
  BOOL ok;
  if (keyed) {
    ok = ::TransparentBlt(dc, x, y, w, h, mem, 0, 0, width_, height_, key);
  } else if (blend) {
    // Without alpha_ the format is 0, so only the constant alpha counts and the source pixels are
    // taken as opaque.
    BLENDFUNCTION bf{AC_SRC_OVER, 0, alpha, static_cast<BYTE>(alpha_ ? AC_SRC_ALPHA : 0)};
    ok = ::AlphaBlend(dc, x, y, w, h, mem, 0, 0, width_, height_, bf);
  } else {
    ok = ::StretchBlt(dc, x, y, w, h, mem, 0, 0, width_, height_, SRCCOPY);
  }
  ::SelectObject(mem, old);
  ::DeleteDC(mem);
  return ok;
}

BOOL CImage::Draw(HDC dc, int x, int y, int w, int h) const { return Blit(dc, x, y, w, h, alpha_, 255, 0, false); }
BOOL CImage::AlphaBlend(HDC dc, int x, int y, BYTE alpha, BYTE) const { return Blit(dc, x, y, width_, height_, true, alpha, 0, false); }
BOOL CImage::TransparentBlt(HDC dc, int x, int y, int w, int h, UINT key) const { return Blit(dc, x, y, w, h, false, 255, key, true); }
BOOL CImage::BitBlt(HDC dc, int x, int y, DWORD) const { return Blit(dc, x, y, width_, height_, false, 255, 0, false); }

const IID IID_IPicture{1};

namespace {

class Picture : public IPicture {
 public:
  explicit Picture(cairo_surface_t* s) : surface_(s) {}
  ~Picture() override { cairo_surface_destroy(surface_); }
  ULONG AddRef() override { return ++refs_; }
  ULONG Release() override {
    ULONG left = --refs_;
    if (!left) delete this;
    return left;
  }
  HRESULT get_Width(OLE_XSIZE_HIMETRIC* w) override {
    if (!w) return E_FAIL;
    *w = MulDiv(cairo_image_surface_get_width(surface_), 2540, 96);
    return S_OK;
  }
  HRESULT get_Height(OLE_YSIZE_HIMETRIC* h) override {
    if (!h) return E_FAIL;
    *h = MulDiv(cairo_image_surface_get_height(surface_), 2540, 96);
    return S_OK;
  }
  HRESULT Render(HDC dc, LONG x, LONG y, LONG cx, LONG cy, OLE_XPOS_HIMETRIC xSrc, OLE_YPOS_HIMETRIC ySrc,
                 OLE_XSIZE_HIMETRIC cxSrc, OLE_YSIZE_HIMETRIC cySrc, LPCRECT) override {
    // Bottom-up sources (negative height from the bottom edge) read the same pixels.
    if (cySrc < 0) {
      // With ySrc 2540 and cySrc -2540 the top becomes 0 and the height 2540, which is pixel rows
      // 0 to 95.
      ySrc += cySrc;
      cySrc = -cySrc;
    }
    int sx = MulDiv(xSrc, 96, 2540), sy = MulDiv(ySrc, 96, 2540);
    int sw = MulDiv(cxSrc, 96, 2540), sh = MulDiv(cySrc, 96, 2540);
    // Rounding can empty a small source part: 10 HIMETRIC is 0.38 of a pixel, becomes 0 and fails
    // here.
    if (sw <= 0 || sh <= 0 || cx <= 0 || cy <= 0) return E_FAIL;
    HBITMAP bmp = plat::gdi::BitmapFromSurface(surface_);
    HDC mem = ::CreateCompatibleDC(dc);
    HGDIOBJ old = ::SelectObject(mem, bmp);
    BLENDFUNCTION bf{AC_SRC_OVER, 0, 255, AC_SRC_ALPHA};
    BOOL ok = ::AlphaBlend(dc, x, y, cx, cy, mem, sx, sy, sw, sh, bf);
    ::SelectObject(mem, old);
    ::DeleteDC(mem);
    ::DeleteObject(bmp);
    return ok ? S_OK : E_FAIL;
  }

 private:
  cairo_surface_t* surface_;
  // The creator holds the first reference, so OleLoadPicture hands it on without AddRef, and the
  // last Release frees the surface.
  ULONG refs_ = 1;
};

}  // namespace

// The size and run mode are ignored. A wrong iid leaves *out as it was, while a failed decode
// leaves it null.
HRESULT OleLoadPicture(IStream* stream, LONG, BOOL, const IID& iid, void** out) {
  if (!out || iid.id != IID_IPicture.id) return E_FAIL;
  *out = nullptr;
  cairo_surface_t* s = DecodeStream(stream);
  if (!s) return E_FAIL;
  *out = static_cast<IPicture*>(new Picture(s));
  return S_OK;
}
