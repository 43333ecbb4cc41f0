/*
 * Stores each picture as 32-bit pixels in a vector and goes through temporary cairo surfaces
 * whenever it has to decode, blend or hand a picture to GDI. FromSurface and ToSurface are the two
 * gates: the first turns cairo's premultiplied pixels into straight ARGB, the second goes back and
 * applies the colour key and matrix on the way. The DrawImage overloads, Clear and FillRectangle
 * all end in Graphics::Draw, which paints either on a device context or on a surface copy of the
 * target picture that is then read back. Failures are returned as a Status, and constructors leave
 * theirs in status_ for GetLastStatus.
 */
#include "platform/gdi/Gdiplus.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "platform/gdi/DeviceContext.h"
#include "platform/gdi/Icons.h"
#include "platform/gdi/ImageCodecs.h"

namespace Gdiplus {
namespace {

// Divides each colour channel by alpha, rounding to nearest: 0x80400000 has alpha 128 and red 64,
// so red becomes (64 * 255 + 64) / 128 = 128. Alpha 0 returns early because the division would be
// by zero. The cap at 255 keeps a channel larger than its alpha from spilling into the
// neighbouring channel.
ARGB Straight(std::uint32_t p) {
  std::uint32_t a = p >> 24;
  if (a == 0) return 0;
  if (a == 255) return p;
  auto ch = [&](int s) { return std::min<std::uint32_t>(255, (((p >> s) & 0xFF) * 255 + a / 2) / a) << s; };
  return (a << 24) | ch(16) | ch(8) | ch(0);
}

// Inverse of Straight: alpha 128 with red 128 gives (128 * 128 + 127) / 255 = 64. With alpha 0
// every channel comes out as 0, so a transparent pixel loses its colour here.
std::uint32_t Premultiplied(ARGB p) {
  std::uint32_t a = p >> 24;
  if (a == 255) return p;
  auto ch = [&](int s) { return ((((p >> s) & 0xFF) * a + 127) / 255) << s; };
  return (a << 24) | ch(16) | ch(8) | ch(0);
}

// Reads a surface's pixels into straight ARGB.
void FromSurface(cairo_surface_t* s, std::vector<ARGB>& out, UINT& w, UINT& h) {
  // Pending cairo drawing must reach memory before the pixels are read directly.
  cairo_surface_flush(s);
  w = static_cast<UINT>(cairo_image_surface_get_width(s));
  h = static_cast<UINT>(cairo_image_surface_get_height(s));
  out.resize(static_cast<size_t>(w) * h);
  for (UINT y = 0; y < h; ++y) {
    // Rows are located by the surface's stride, which cairo chooses and which need not be width *
    // 4; the output vector is packed without padding.
    auto* row = reinterpret_cast<std::uint32_t*>(cairo_image_surface_get_data(s) + static_cast<size_t>(y) * cairo_image_surface_get_stride(s));
    for (UINT x = 0; x < w; ++x) out[static_cast<size_t>(y) * w + x] = Straight(row[x]);
  }
}

// Maps 0..1 to 0..255 and limits what a matrix pushes outside: 0.5 gives 128, 1.2 gives 306 and is
// cut to 255, and a negative value gives 0.
BYTE Clamp(double v) { return static_cast<BYTE>(std::clamp(std::lround(v * 255.0), 0L, 255L)); }

// The picture as a premultiplied surface, through the colour key and matrix.
cairo_surface_t* ToSurface(const Image& img, const ImageAttributes* attr) {
  // The caller owns the returned surface. It is at least 1 by 1 even for an empty picture, while
  // the loops below still run over the real size and so write nothing in that case.
  UINT w = img.GetWidth(), h = img.GetHeight();
  cairo_surface_t* s = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, static_cast<int>(std::max(w, 1u)), static_cast<int>(std::max(h, 1u)));
  cairo_surface_flush(s);
  const auto& px = img.Pixels();
  for (UINT y = 0; y < h; ++y) {
    auto* row = reinterpret_cast<std::uint32_t*>(cairo_image_surface_get_data(s) + static_cast<size_t>(y) * cairo_image_surface_get_stride(s));
    for (UINT x = 0; x < w; ++x) {
      ARGB p = px[static_cast<size_t>(y) * w + x];
      // The key and matrix work on straight colours, so a premultiplied picture is converted first
      // and converted back when the row is written.
      if (img.Premultiplied()) p = Straight(p);
      if (attr && attr->hasKey) {
        Color c(p), lo(attr->keyLow), hi(attr->keyHigh);
        // The key matches when all three channels lie within their inclusive ranges; alpha takes
        // no part. A match turns the pixel into transparent black.
        if (c.GetR() >= lo.GetR() && c.GetR() <= hi.GetR() && c.GetG() >= lo.GetG() && c.GetG() <= hi.GetG() &&
            c.GetB() >= lo.GetB() && c.GetB() <= hi.GetB())
          p = 0;
      }
      // Pixels equal to 0 skip the matrix, so one just removed by the key stays transparent even
      // if the matrix adds a constant to alpha.
      if (attr && attr->hasMatrix && p) {
        // A row vector of red, green, blue, alpha and 1; the trailing 1 lets the matrix's last row
        // add constants to the results.
        double in[5] = {((p >> 16) & 0xFF) / 255.0, ((p >> 8) & 0xFF) / 255.0, (p & 0xFF) / 255.0, (p >> 24) / 255.0, 1.0};
        double out[4] = {0, 0, 0, 0};
        for (int j = 0; j < 4; ++j)
          for (int i = 0; i < 5; ++i) out[j] += in[i] * attr->matrix.m[i][j];
        p = Color::MakeARGB(Clamp(out[3]), Clamp(out[0]), Clamp(out[1]), Clamp(out[2]));
      }
      row[x] = Premultiplied(p);
    }
  }
  // Tells cairo the memory was changed behind its back, so later drawing from this surface does
  // not use stale cached contents.
  cairo_surface_mark_dirty(s);
  return s;
}

}  // namespace

// There is no library state to set up: the token is just a non-zero value, and GdiplusShutdown has
// nothing to release.
Status GdiplusStartup(ULONG_PTR* token, const GdiplusStartupInput*, GdiplusStartupOutput*) {
  if (token) *token = 1;
  return Ok;
}
void GdiplusShutdown(ULONG_PTR) {}

// Copies the matrix, so the caller's may go away afterwards. The flags and adjust type are
// ignored.
Status ImageAttributes::SetColorMatrix(const ColorMatrix* m, ColorMatrixFlags, ColorAdjustType) {
  if (!m) return InvalidParameter;
  matrix = *m;
  hasMatrix = true;
  return Ok;
}
Status ImageAttributes::ClearColorMatrix(ColorAdjustType) {
  hasMatrix = false;
  return Ok;
}
Status ImageAttributes::SetColorKey(const Color& low, const Color& high, ColorAdjustType) {
  keyLow = low.GetValue();
  keyHigh = high.GetValue();
  hasKey = true;
  return Ok;
}
Status ImageAttributes::ClearColorKey(ColorAdjustType) {
  hasKey = false;
  return Ok;
}

void Image::Allocate(UINT w, UINT h, PixelFormat format) {
  width_ = w;
  height_ = h;
  format_ = format;
  pixels_.assign(static_cast<size_t>(w) * h, 0);
}

// Replaces pixels and size only on success. When decoding fails, the content is sniffed to tell an
// unrecognised format from a recognised one that could not be decoded.
bool Image::Decode(const std::uint8_t* data, std::size_t size) {
  cairo_surface_t* s = plat::gdi::DecodeImage(data, size);
  if (!s) {
    status_ = plat::gdi::SniffImage(data, size) == plat::gdi::ImageFormat::Unknown ? UnknownImageFormat : GenericError;
    return false;
  }
  FromSurface(s, pixels_, width_, height_);
  cairo_surface_destroy(s);
  format_ = PixelFormat32bppARGB;
  status_ = Ok;
  return true;
}

Image* Image::FromFile(const WCHAR* file, BOOL useIcm) { return new Bitmap(file, useIcm); }
Image* Image::FromStream(IStream* stream, BOOL useIcm) { return new Bitmap(stream, useIcm); }

// The constructor supplies size and format, then pixels and status are copied over it, so cloning
// a failed picture gives an equally failed one. A lock held on the source is not carried over. The
// caller owns the result.
Image* Image::Clone() const {
  auto* b = new Bitmap(static_cast<INT>(width_), static_cast<INT>(height_), format_);
  b->pixels_ = pixels_;
  b->status_ = status_;
  return b;
}

// New pixels are all 0, that is, transparent. Any format other than premultiplied ARGB is stored
// as straight ARGB, so GetPixelFormat may differ from what was asked.
Bitmap::Bitmap(INT w, INT h, PixelFormat format) {
  if (w <= 0 || h <= 0) {
    status_ = InvalidParameter;
    return;
  }
  Allocate(static_cast<UINT>(w), static_cast<UINT>(h), format == PixelFormat32bppPARGB ? format : PixelFormat32bppARGB);
}

Bitmap::Bitmap(const WCHAR* file, BOOL) {
  if (!file) {
    status_ = InvalidParameter;
    return;
  }
  // A null surface is reported as FileNotFound, whatever the cause of the failure.
  cairo_surface_t* s = plat::gdi::DecodeImageFile(plat::gdi::Utf8(file));
  if (!s) {
    status_ = FileNotFound;
    return;
  }
  FromSurface(s, pixels_, width_, height_);
  cairo_surface_destroy(s);
}

Bitmap::Bitmap(IStream* stream, BOOL) {
  std::uint8_t* data = nullptr;
  std::size_t size = 0;
  // The stream is read completely into a buffer that this constructor must free; Decode leaves its
  // own outcome in status_.
  if (!ReadWholeStream(stream, &data, &size)) {
    status_ = InvalidParameter;
    return;
  }
  Decode(data, size);
  std::free(data);
}

Bitmap::Bitmap(HBITMAP bitmap, HPALETTE) {
  // The surface is borrowed from the GDI bitmap, so it is copied from and not destroyed here.
  cairo_surface_t* s = plat::gdi::SurfaceOfBitmap(bitmap);
  if (!s) {
    status_ = InvalidParameter;
    return;
  }
  FromSurface(s, pixels_, width_, height_);
  // A GDI bitmap has no alpha for GDI+: it is opaque.
  for (auto& p : pixels_) p |= 0xFF000000u;
  format_ = PixelFormat32bppARGB;
}

Bitmap::Bitmap(HICON icon) {
  cairo_surface_t* s = plat::gdi::SurfaceOfIcon(icon);
  if (!s) {
    status_ = InvalidParameter;
    return;
  }
  FromSurface(s, pixels_, width_, height_);
}

// Always reports straight colour, whatever the storage format; coordinates outside the picture are
// refused before the index is computed.
Status Bitmap::GetPixel(INT x, INT y, Color* out) const {
  if (!out || x < 0 || y < 0 || static_cast<UINT>(x) >= width_ || static_cast<UINT>(y) >= height_) return InvalidParameter;
  ARGB p = pixels_[static_cast<size_t>(y) * width_ + static_cast<size_t>(x)];
  out->SetValue(Premultiplied() ? Straight(p) : p);
  return Ok;
}

Status Bitmap::SetPixel(INT x, INT y, const Color& c) {
  if (x < 0 || y < 0 || static_cast<UINT>(x) >= width_ || static_cast<UINT>(y) >= height_) return InvalidParameter;
  // The free function needs the Gdiplus:: qualifier because the member Premultiplied() hides it
  // inside this class.
  pixels_[static_cast<size_t>(y) * width_ + static_cast<size_t>(x)] = Premultiplied() ? Gdiplus::Premultiplied(c.GetValue()) : c.GetValue();
  return Ok;
}

// Hands out a converted copy of the rectangle, not the picture's own memory. One lock may be open
// at a time, and a non-empty locked_ is what marks it. Scan0 points into locked_, so it is valid
// only until UnlockBits, and its stride is the rectangle's width times 4, not the picture's.
Status Bitmap::LockBits(const Rect* rect, UINT flags, PixelFormat format, BitmapData* data) {
  if (!data || !locked_.empty()) return WrongState;
  Rect r = rect ? *rect : Rect(0, 0, static_cast<INT>(width_), static_cast<INT>(height_));
  if (r.X < 0 || r.Y < 0 || r.Width <= 0 || r.Height <= 0 || static_cast<UINT>(r.X + r.Width) > width_ ||
      static_cast<UINT>(r.Y + r.Height) > height_)
    return InvalidParameter;
  if (format != PixelFormat32bppARGB && format != PixelFormat32bppPARGB && format != PixelFormat32bppRGB) return NotImplemented;
  locked_.resize(static_cast<size_t>(r.Width) * r.Height);
  for (INT y = 0; y < r.Height; ++y)
    for (INT x = 0; x < r.Width; ++x) {
      ARGB p = pixels_[static_cast<size_t>(r.Y + y) * width_ + static_cast<size_t>(r.X + x)];
      // Converts only when storage and requested format disagree about premultiplication.
      if (Premultiplied() && format != PixelFormat32bppPARGB) p = Straight(p);
      else if (!Premultiplied() && format == PixelFormat32bppPARGB) p = Gdiplus::Premultiplied(p);
      locked_[static_cast<size_t>(y) * r.Width + x] = p;
    }
  lockedRect_ = r;
  lockedFlags_ = flags;
  lockedFormat_ = format;
  *data = BitmapData{static_cast<UINT>(r.Width), static_cast<UINT>(r.Height), r.Width * 4, format, locked_.data(), 0};
  return Ok;
}

Status Bitmap::UnlockBits(BitmapData*) {
  if (locked_.empty()) return WrongState;
  // Changes reach the picture only if the lock asked for writing; a read lock discards them. The
  // rectangle and format come from the values saved by LockBits, not from the argument.
  if (lockedFlags_ & ImageLockModeWrite) {
    const Rect& r = lockedRect_;
    for (INT y = 0; y < r.Height; ++y)
      for (INT x = 0; x < r.Width; ++x) {
        ARGB p = locked_[static_cast<size_t>(y) * r.Width + x];
        if (Premultiplied() && lockedFormat_ != PixelFormat32bppPARGB) p = Gdiplus::Premultiplied(p);
        else if (!Premultiplied() && lockedFormat_ == PixelFormat32bppPARGB) p = Straight(p);
        pixels_[static_cast<size_t>(r.Y + y) * width_ + static_cast<size_t>(r.X + x)] = p;
      }
  }
  // Emptying the buffer ends the lock and allows the next LockBits.
  locked_.clear();
  return Ok;
}

Status Bitmap::GetHBITMAP(const Color& background, HBITMAP* out) const {
  if (!out || pixels_.empty()) return InvalidParameter;
  cairo_surface_t* s = ToSurface(*this, nullptr);
  // A background with any alpha is painted first and the picture blended over it; the flattened
  // surface then replaces the first one, which is released.
  if (background.GetA() != 0) {
    cairo_surface_t* flat = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, static_cast<int>(width_), static_cast<int>(height_));
    cairo_t* cr = cairo_create(flat);
    cairo_set_source_rgba(cr, background.GetR() / 255.0, background.GetG() / 255.0, background.GetB() / 255.0, background.GetA() / 255.0);
    cairo_paint(cr);
    cairo_set_source_surface(cr, s, 0, 0);
    cairo_paint(cr);
    cairo_destroy(cr);
    cairo_surface_destroy(s);
    s = flat;
  }
  *out = plat::gdi::BitmapFromSurface(s);
  // The GDI bitmap holds its own reference, so this one is dropped whether or not the call
  // succeeded.
  cairo_surface_destroy(s);
  return *out ? Ok : GenericError;
}

Status Bitmap::GetHICON(HICON* out) const {
  if (!out || pixels_.empty()) return InvalidParameter;
  cairo_surface_t* s = ToSurface(*this, nullptr);
  *out = plat::gdi::IconFromSurface(s);
  cairo_surface_destroy(s);
  return *out ? Ok : GenericError;
}

// The handle is only checked here; Draw looks it up again each time, so a context deleted in
// between makes the drawing fail with InvalidParameter.
Graphics::Graphics(HDC dc) : dc_(dc) {
  if (!plat::gdi::FindDC(dc)) status_ = InvalidParameter;
}

// The target is borrowed and must outlive this object.
Graphics::Graphics(Image* image) : image_(image) {
  if (!image || image->GetLastStatus() != Ok) status_ = InvalidParameter;
}

Graphics::~Graphics() = default;

// Maps the source rectangle (sx, sy, sw, sh) onto the destination (x, y, w, h). The source is
// copied to its own surface before anything is painted, so a picture can be drawn onto itself.
Status Graphics::Draw(Image* image, double x, double y, double w, double h, double sx, double sy, double sw, double sh,
                      const ImageAttributes* attributes) {
  if (!image || image->GetLastStatus() != Ok || sw <= 0 || sh <= 0) return status_ = InvalidParameter;
  cairo_surface_t* src = ToSurface(*image, attributes);
  cairo_surface_t* target = nullptr;
  cairo_t* cr = nullptr;
  std::shared_ptr<plat::gdi::DeviceContext> dc;
  if (dc_) {
    dc = plat::gdi::FindDC(dc_);
    cr = dc ? dc->Begin() : nullptr;
  } else if (image_) {
    target = ToSurface(*image_, nullptr);
    cr = cairo_create(target);
  }
  if (!cr) {
    cairo_surface_destroy(src);
    if (target) cairo_surface_destroy(target);
    return status_ = InvalidParameter;
  }
  cairo_set_antialias(cr, CAIRO_ANTIALIAS_DEFAULT);
  // The clip is set before the translation and scaling, so it is in destination units and confines
  // the painting to the destination rectangle.
  cairo_rectangle(cr, x, y, w, h);
  cairo_clip(cr);
  cairo_translate(cr, x, y);
  cairo_scale(cr, w / sw, h / sh);
  // Shifts the source so that (sx, sy) lands on the destination's corner. With sx 10, sw 20, x 100
  // and w 40 the scale is 2, and destination column 120 reads source column (120 - 100) / 2 + 10 =
  // 20.
  cairo_set_source_surface(cr, src, -sx, -sy);
  // Repeats the border pixels outwards, so that filtering at the picture's edge does not mix in
  // transparency.
  cairo_pattern_set_extend(cairo_get_source(cr), CAIRO_EXTEND_PAD);
  // At 1:1 no filtering is wanted, so nearest is used whatever the mode.
  bool nearest = interpolation_ == InterpolationModeNearestNeighbor || (w == sw && h == sh);
  cairo_pattern_set_filter(cairo_get_source(cr), nearest ? CAIRO_FILTER_NEAREST : CAIRO_FILTER_GOOD);
  // Replaces destination pixels, alpha included, instead of blending over them.
  if (compositing_ == CompositingModeSourceCopy) cairo_set_operator(cr, CAIRO_OPERATOR_SOURCE);
  cairo_paint(cr);
  if (dc) {
    dc->Done(cr);
  } else {
    cairo_destroy(cr);
    UINT tw, th;
    // The read-back yields straight pixels, so a premultiplied target has to be converted again.
    // The size is discarded because the surface was made from this same picture.
    FromSurface(target, image_->pixels_, tw, th);
    if (image_->Premultiplied())
      for (auto& p : image_->pixels_) p = Premultiplied(p);
    cairo_surface_destroy(target);
  }
  cairo_surface_destroy(src);
  return status_ = Ok;
}

Status Graphics::DrawImage(Image* image, INT x, INT y) {
  if (!image) return status_ = InvalidParameter;
  return Draw(image, x, y, image->GetWidth(), image->GetHeight(), 0, 0, image->GetWidth(), image->GetHeight(), nullptr);
}

Status Graphics::DrawImage(Image* image, INT x, INT y, INT w, INT h) {
  if (!image) return status_ = InvalidParameter;
  return Draw(image, x, y, w, h, 0, 0, image->GetWidth(), image->GetHeight(), nullptr);
}

Status Graphics::DrawImage(Image* image, REAL x, REAL y, REAL w, REAL h) {
  if (!image) return status_ = InvalidParameter;
  return Draw(image, x, y, w, h, 0, 0, image->GetWidth(), image->GetHeight(), nullptr);
}

Status Graphics::DrawImage(Image* image, const Rect& d) { return DrawImage(image, d.X, d.Y, d.Width, d.Height); }
Status Graphics::DrawImage(Image* image, const RectF& d) { return DrawImage(image, d.X, d.Y, d.Width, d.Height); }

// The unit is ignored and the source rectangle is taken in pixels. A null picture is caught by
// Draw.
Status Graphics::DrawImage(Image* image, const Rect& d, INT sx, INT sy, INT sw, INT sh, Unit, const ImageAttributes* a) {
  return Draw(image, d.X, d.Y, d.Width, d.Height, sx, sy, sw, sh, a);
}

Status Graphics::DrawImage(Image* image, const RectF& d, REAL sx, REAL sy, REAL sw, REAL sh, Unit, const ImageAttributes* a) {
  return Draw(image, d.X, d.Y, d.Width, d.Height, sx, sy, sw, sh, a);
}

// Stretches a one-pixel picture over the target in copy mode, so that a transparent colour really
// erases, then restores the caller's mode. A device context gets a square from -16384 to 16384 on
// both axes in place of its real size.
Status Graphics::Clear(const Color& c) {
  Bitmap fill(1, 1);
  fill.SetPixel(0, 0, c);
  CompositingMode saved = compositing_;
  compositing_ = CompositingModeSourceCopy;
  Status s;
  if (image_) s = Draw(&fill, 0, 0, image_->GetWidth(), image_->GetHeight(), 0, 0, 1, 1, nullptr);
  else s = Draw(&fill, -16384, -16384, 32768, 32768, 0, 0, 1, 1, nullptr);
  compositing_ = saved;
  return s;
}

// Padding spreads the single pixel over the rectangle. The current compositing mode applies, so a
// half-transparent brush blends by default.
Status Graphics::FillRectangle(const Brush* brush, INT x, INT y, INT w, INT h) {
  if (!brush || w <= 0 || h <= 0) return status_ = InvalidParameter;
  Bitmap fill(1, 1);
  fill.SetPixel(0, 0, Color(brush->ColorValue()));
  return Draw(&fill, x, y, w, h, 0, 0, 1, 1, nullptr);
}

}  // namespace Gdiplus
