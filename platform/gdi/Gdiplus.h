/*
 * Models a picture as a pixel vector with a size, a format and a status in Image; Bitmap adds the
 * ways to fill, read, lock and export it, and Graphics draws one Image onto a device context or
 * another Image. Constructors report failure through GetLastStatus, so callers check that before
 * using an object. The static From functions and Clone return heap objects that the caller
 * deletes. Graphics keeps a plain pointer to its target picture, which therefore has to live
 * longer than the Graphics.
 */
#pragma once
// The GDI+ facade: pictures from files, memory streams and resources (PNG, JPEG, GIF,
// BMP by content), pixel access, and drawing with scaling and a colour matrix, onto
// device contexts or other pictures. Pixels are straight (not premultiplied) ARGB
// unless a picture was made premultiplied.
#include <cstdint>
#include <vector>

#include "platform/gdi/Stream.h"
#include "platform/gdi/WinGdi.h"

namespace Gdiplus {

typedef float REAL;
typedef std::uint32_t ARGB;
typedef int PixelFormat;
typedef int INT;

// The numbers match those of GDI+, so code that compares or logs them as integers keeps working.
enum Status {
  Ok = 0, GenericError = 1, InvalidParameter = 2, OutOfMemory = 3, ObjectBusy = 4, InsufficientBuffer = 5,
  NotImplemented = 6, Win32Error = 7, WrongState = 8, Aborted = 9, FileNotFound = 10, ValueOverflow = 11,
  AccessDenied = 12, UnknownImageFormat = 13
};

// The second-lowest byte is the bits per pixel: 0x18 is 24 and 0x20 is 32. LockBits accepts the
// three 32-bit formats and refuses the 24-bit one.
inline constexpr PixelFormat PixelFormat24bppRGB = 0x00021808, PixelFormat32bppRGB = 0x00022009,
                             PixelFormat32bppARGB = 0x0026200A, PixelFormat32bppPARGB = 0x000E200B;

enum Unit { UnitWorld = 0, UnitDisplay = 1, UnitPixel = 2, UnitPoint = 3, UnitInch = 4, UnitDocument = 5, UnitMillimeter = 6 };
// Drawing distinguishes only nearest neighbour; the other modes share one smooth filter.
enum InterpolationMode { InterpolationModeDefault = 0, InterpolationModeLowQuality = 1, InterpolationModeHighQuality = 2,
                         InterpolationModeBilinear = 3, InterpolationModeBicubic = 4, InterpolationModeNearestNeighbor = 5,
                         InterpolationModeHighQualityBilinear = 6, InterpolationModeHighQualityBicubic = 7 };
enum SmoothingMode { SmoothingModeDefault = 0, SmoothingModeHighSpeed = 1, SmoothingModeHighQuality = 2,
                     SmoothingModeNone = 3, SmoothingModeAntiAlias = 4 };
enum PixelOffsetMode { PixelOffsetModeDefault = 0, PixelOffsetModeHighSpeed = 1, PixelOffsetModeHighQuality = 2,
                       PixelOffsetModeNone = 3, PixelOffsetModeHalf = 4 };
enum CompositingMode { CompositingModeSourceOver = 0, CompositingModeSourceCopy = 1 };
enum CompositingQuality { CompositingQualityDefault = 0, CompositingQualityHighSpeed = 1, CompositingQualityHighQuality = 2 };
enum ColorMatrixFlags { ColorMatrixFlagsDefault = 0, ColorMatrixFlagsSkipGrays = 1, ColorMatrixFlagsAltGray = 2 };
enum ColorAdjustType { ColorAdjustTypeDefault = 0, ColorAdjustTypeBitmap = 1, ColorAdjustTypeBrush = 2 };
// Bit flags: read and write together are 3. UnlockBits tests the write bit to decide whether to
// copy pixels back.
enum ImageLockMode { ImageLockModeRead = 1, ImageLockModeWrite = 2, ImageLockModeUserInputBuf = 4 };

// Accepted for source compatibility; GdiplusStartup reads none of these fields.
struct GdiplusStartupInput {
  std::uint32_t GdiplusVersion = 1;
  void* DebugEventCallback = nullptr;
  BOOL SuppressBackgroundThread = FALSE;
  BOOL SuppressExternalCodecs = FALSE;
};
struct GdiplusStartupOutput {
  void* NotificationHook;
  void* NotificationUnhook;
};
Status GdiplusStartup(ULONG_PTR* token, const GdiplusStartupInput* input, GdiplusStartupOutput* output);
void GdiplusShutdown(ULONG_PTR token);

// One colour packed as 0xAARRGGBB and not premultiplied; a default-constructed one is opaque
// black.
class Color {
 public:
  Color() = default;
  Color(BYTE r, BYTE g, BYTE b) : argb_(MakeARGB(255, r, g, b)) {}
  Color(BYTE a, BYTE r, BYTE g, BYTE b) : argb_(MakeARGB(a, r, g, b)) {}
  explicit Color(ARGB argb) : argb_(argb) {}
  BYTE GetA() const { return static_cast<BYTE>(argb_ >> 24); }
  BYTE GetR() const { return static_cast<BYTE>(argb_ >> 16); }
  BYTE GetG() const { return static_cast<BYTE>(argb_ >> 8); }
  BYTE GetB() const { return static_cast<BYTE>(argb_); }
  ARGB GetValue() const { return argb_; }
  void SetValue(ARGB argb) { argb_ = argb; }
  // Drops alpha and swaps the channel order, since a COLORREF keeps red in its lowest byte where
  // ARGB keeps blue.
  COLORREF ToCOLORREF() const { return RGB(GetR(), GetG(), GetB()); }
  // The result is opaque: COLORREF 0x000000FF, pure red, becomes 0xFFFF0000.
  void SetFromCOLORREF(COLORREF c) { argb_ = MakeARGB(255, GetRValue(c), GetGValue(c), GetBValue(c)); }
  static ARGB MakeARGB(BYTE a, BYTE r, BYTE g, BYTE b) {
    // Each byte is widened to unsigned before shifting; as a promoted int, 255 << 24 would not
    // fit.
    return (static_cast<ARGB>(a) << 24) | (static_cast<ARGB>(r) << 16) | (static_cast<ARGB>(g) << 8) | b;
  }
  // Transparent is white with alpha 0, so it is not equal to a pixel value of 0.
  static constexpr ARGB White = 0xFFFFFFFF, Black = 0xFF000000, Transparent = 0x00FFFFFF;

 private:
  ARGB argb_ = 0xFF000000;
};

struct Point {
  INT X = 0, Y = 0;
};
struct Rect {
  Rect() = default;
  Rect(INT x, INT y, INT w, INT h) : X(x), Y(y), Width(w), Height(h) {}
  INT X = 0, Y = 0, Width = 0, Height = 0;
};
struct RectF {
  RectF() = default;
  RectF(REAL x, REAL y, REAL w, REAL h) : X(x), Y(y), Width(w), Height(h) {}
  REAL X = 0, Y = 0, Width = 0, Height = 0;
};

// Entry m[i][j] is how much input i adds to output j, in the order red, green, blue, alpha, with
// input 4 being the constant 1. So m[4][0] = 0.2 adds 51 to red on the 0..255 scale. The last
// column is not read.
struct ColorMatrix {
  REAL m[5][5];
};

// Settings applied to a source picture while it is being drawn; the picture itself is not changed.
// The colour key acts before the matrix.
class ImageAttributes {
 public:
  Status SetColorMatrix(const ColorMatrix* matrix, ColorMatrixFlags = ColorMatrixFlagsDefault,
                        ColorAdjustType = ColorAdjustTypeDefault);
  Status ClearColorMatrix(ColorAdjustType = ColorAdjustTypeDefault);
  Status SetColorKey(const Color& low, const Color& high, ColorAdjustType = ColorAdjustTypeDefault);
  Status ClearColorKey(ColorAdjustType = ColorAdjustTypeDefault);
  bool hasMatrix = false;
  ColorMatrix matrix{};
  // A separate flag is needed because 0 is a valid key colour.
  bool hasKey = false;
  ARGB keyLow = 0, keyHigh = 0;
};

struct BitmapData {
  UINT Width;
  UINT Height;
  // Bytes from one row to the next, not pixels.
  INT Stride;
  // The type is written with its namespace because the member has the same name.
  Gdiplus::PixelFormat PixelFormat;
  void* Scan0;
  UINT_PTR Reserved;
};

class Image {
 public:
  // Virtual because FromFile, FromStream and Clone return a Bitmap through an Image pointer, which
  // callers delete.
  virtual ~Image() = default;
  // Does not return null for a bad file; the failure is in the new object's status.
  static Image* FromFile(const WCHAR* file, BOOL useIcm = FALSE);
  static Image* FromStream(IStream* stream, BOOL useIcm = FALSE);
  UINT GetWidth() const { return width_; }
  UINT GetHeight() const { return height_; }
  PixelFormat GetPixelFormat() const { return format_; }
  Status GetLastStatus() const { return status_; }
  Image* Clone() const;

  // Inside of the facade: top-down rows of 32-bit pixels.
  std::vector<ARGB>& Pixels() { return pixels_; }
  const std::vector<ARGB>& Pixels() const { return pixels_; }
  // Describes how pixels_ is stored, so each reader or writer of raw pixels has to consult it.
  bool Premultiplied() const { return format_ == PixelFormat32bppPARGB; }

 protected:
  Image() = default;
  bool Decode(const std::uint8_t* data, std::size_t size);
  void Allocate(UINT w, UINT h, PixelFormat format);
  UINT width_ = 0;
  UINT height_ = 0;
  // Holds either straight or premultiplied 32-bit ARGB; other requested formats are turned into
  // straight ARGB before they get here.
  PixelFormat format_ = PixelFormat32bppARGB;
  Status status_ = Ok;
  // Holds width_ * height_ entries without row padding: pixel (x, y) is at y * width_ + x.
  std::vector<ARGB> pixels_;
  // The copy handed out by LockBits; it is non-empty exactly while a lock is open.
  std::vector<ARGB> locked_;
  // Lets Graphics write the painted result back into the target's pixels_.
  friend class Graphics;
};

class Bitmap : public Image {
 public:
  Bitmap(INT width, INT height, PixelFormat format = PixelFormat32bppARGB);
  explicit Bitmap(const WCHAR* file, BOOL useIcm = FALSE);
  explicit Bitmap(IStream* stream, BOOL useIcm = FALSE);
  // The palette is ignored, and the pixels are copied as opaque.
  Bitmap(HBITMAP bitmap, HPALETTE palette);
  explicit Bitmap(HICON icon);
  static Bitmap* FromFile(const WCHAR* file, BOOL useIcm = FALSE) { return new Bitmap(file, useIcm); }
  static Bitmap* FromStream(IStream* stream, BOOL useIcm = FALSE) { return new Bitmap(stream, useIcm); }
  static Bitmap* FromHBITMAP(HBITMAP bitmap, HPALETTE palette) { return new Bitmap(bitmap, palette); }
  static Bitmap* FromHICON(HICON icon) { return new Bitmap(icon); }
  Status GetPixel(INT x, INT y, Color* out) const;
  Status SetPixel(INT x, INT y, const Color& c);
  Status LockBits(const Rect* rect, UINT flags, PixelFormat format, BitmapData* data);
  Status UnlockBits(BitmapData* data);
  // A GDI bitmap of the picture over the background (kept premultiplied when the
  // background is fully transparent).
  Status GetHBITMAP(const Color& background, HBITMAP* out) const;
  Status GetHICON(HICON* out) const;

 private:
  Bitmap() = default;
  friend class Image;
  // Saved by LockBits so that UnlockBits knows where the pixels go and in which format the caller
  // left them.
  Rect lockedRect_;
  UINT lockedFlags_ = 0;
  PixelFormat lockedFormat_ = 0;
};

// A brush is reduced to a single colour, which is all FillRectangle asks of it.
class Brush {
 public:
  virtual ~Brush() = default;
  virtual ARGB ColorValue() const = 0;
};

class SolidBrush : public Brush {
 public:
  explicit SolidBrush(const Color& c) : color_(c) {}
  ARGB ColorValue() const override { return color_.GetValue(); }
  Status SetColor(const Color& c) {
    color_ = c;
    return Ok;
  }

 private:
  Color color_;
};

class Graphics {
 public:
  explicit Graphics(HDC dc);
  explicit Graphics(Image* image);
  ~Graphics();
  Graphics(const Graphics&) = delete;
  Graphics& operator=(const Graphics&) = delete;
  static Graphics* FromHDC(HDC dc) { return new Graphics(dc); }
  static Graphics* FromImage(Image* image) { return new Graphics(image); }

  Status DrawImage(Image* image, INT x, INT y);
  Status DrawImage(Image* image, INT x, INT y, INT w, INT h);
  Status DrawImage(Image* image, REAL x, REAL y, REAL w, REAL h);
  Status DrawImage(Image* image, const Rect& dst);
  Status DrawImage(Image* image, const RectF& dst);
  Status DrawImage(Image* image, const Rect& dst, INT sx, INT sy, INT sw, INT sh, Unit unit,
                   const ImageAttributes* attributes = nullptr);
  Status DrawImage(Image* image, const RectF& dst, REAL sx, REAL sy, REAL sw, REAL sh, Unit unit,
                   const ImageAttributes* attributes = nullptr);
  Status Clear(const Color& c);
  Status FillRectangle(const Brush* brush, INT x, INT y, INT w, INT h);
  Status FillRectangle(const Brush* brush, const Rect& r) { return FillRectangle(brush, r.X, r.Y, r.Width, r.Height); }
  // Only stored here; it affects the drawing calls that follow.
  Status SetInterpolationMode(InterpolationMode m) {
    interpolation_ = m;
    return Ok;
  }
  // Accepted without effect, so callers that set it need no change; the same holds for pixel
  // offset and compositing quality.
  Status SetSmoothingMode(SmoothingMode) { return Ok; }
  Status SetPixelOffsetMode(PixelOffsetMode) { return Ok; }
  Status SetCompositingMode(CompositingMode m) {
    compositing_ = m;
    return Ok;
  }
  Status SetCompositingQuality(CompositingQuality) { return Ok; }
  Status GetLastStatus() const { return status_; }

 private:
  // The one place that paints; the public drawing calls only work out its rectangles.
  Status Draw(Image* image, double x, double y, double w, double h, double sx, double sy, double sw, double sh,
              const ImageAttributes* attributes);
  // A constructor sets either this or image_; Draw tries the device context first.
  HDC dc_ = nullptr;
  Image* image_ = nullptr;
  InterpolationMode interpolation_ = InterpolationModeDefault;
  CompositingMode compositing_ = CompositingModeSourceOver;
  // Set by the constructor and overwritten by each drawing call, so it tells about the latest one,
  // successes included.
  Status status_ = Ok;
};

}  // namespace Gdiplus
