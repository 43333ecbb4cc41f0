#pragma once
// CImage: a picture loaded from a file or stream and drawn onto device contexts, with
// its alpha (32-bit pictures blend) or a colour key; and the OLE picture object the
// animated picture control renders frames with (sizes in HIMETRIC, 2540 per inch).
#include <cairo.h>

#include "platform/gdi/AfxGdi.h"
#include "platform/gdi/Stream.h"

class CImage {
 public:
  CImage() = default;
  ~CImage() { Destroy(); }
  CImage(const CImage&) = delete;
  CImage& operator=(const CImage&) = delete;
  HRESULT Load(LPCWSTR file);
  HRESULT Load(IStream* stream);
  // A picture already decoded (a resource's, say); takes over the caller's reference.
  HRESULT LoadPicture(cairo_surface_t* picture);
  void Attach(HBITMAP bitmap);
  HBITMAP Detach();
  void Destroy();
  bool IsNull() const { return bitmap_ == nullptr; }
  int GetWidth() const { return width_; }
  int GetHeight() const { return height_; }
  int GetBPP() const { return 32; }
  operator HBITMAP() const { return bitmap_; }
  BOOL Draw(HDC dc, int x, int y) const { return Draw(dc, x, y, width_, height_); }
  BOOL Draw(HDC dc, int x, int y, int w, int h) const;
  BOOL Draw(HDC dc, const RECT& r) const { return Draw(dc, r.left, r.top, r.right - r.left, r.bottom - r.top); }
  BOOL AlphaBlend(HDC dc, int x, int y, BYTE alpha = 255, BYTE op = AC_SRC_OVER) const;
  BOOL TransparentBlt(HDC dc, int x, int y, int w, int h, UINT key) const;
  BOOL BitBlt(HDC dc, int x, int y, DWORD rop = SRCCOPY) const;

 private:
  BOOL Blit(HDC dc, int x, int y, int w, int h, bool blend, BYTE alpha, UINT key, bool keyed) const;
  HBITMAP bitmap_ = nullptr;
  int width_ = 0;
  int height_ = 0;
  bool alpha_ = false;
};

typedef LONG OLE_XSIZE_HIMETRIC;
typedef LONG OLE_YSIZE_HIMETRIC;
typedef LONG OLE_XPOS_HIMETRIC;
typedef LONG OLE_YPOS_HIMETRIC;

class IPicture {
 public:
  virtual ~IPicture() = default;
  virtual ULONG AddRef() = 0;
  virtual ULONG Release() = 0;
  virtual HRESULT get_Width(OLE_XSIZE_HIMETRIC* width) = 0;
  virtual HRESULT get_Height(OLE_YSIZE_HIMETRIC* height) = 0;
  // Draws the source part (HIMETRIC; a negative height reads bottom up, as OLE
  // pictures are usually rendered) into the destination rectangle (pixels).
  virtual HRESULT Render(HDC dc, LONG x, LONG y, LONG cx, LONG cy, OLE_XPOS_HIMETRIC xSrc, OLE_YPOS_HIMETRIC ySrc,
                         OLE_XSIZE_HIMETRIC cxSrc, OLE_YSIZE_HIMETRIC cySrc, LPCRECT bounds) = 0;
};
typedef IPicture* LPPICTURE;
struct IID_TAG {
  int id;
};
typedef IID_TAG IID;
extern const IID IID_IPicture;

HRESULT OleLoadPicture(IStream* stream, LONG size, BOOL runMode, const IID& iid, void** out);
