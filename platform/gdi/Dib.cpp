// Device-dependent and device-independent bitmaps. A DIB keeps its bits in the
// caller's format (1, 4, 8, 24 or 32 bits, bottom-up or top-down) next to the surface.
#include <algorithm>
#include <cstring>

#include "platform/gdi/DeviceContext.h"

namespace plat::gdi {

namespace {

// DIB rows are padded to a multiple of 4 bytes. A row of 5 pixels at 24 bits has 120 bits: (120 +
// 31) / 32 = 4 words, so 16 bytes, of which the last is padding.
int RowBytes(int width, int bpp) { return ((width * bpp + 31) / 32) * 4; }

// Turns one pixel of a DIB row into the 32-bit word the ARGB32 surface stores. A 32-bit source is
// copied with its alpha byte as it is; the other supported depths have no alpha and come out
// opaque. An unsupported depth yields 0.
std::uint32_t ReadDibPixel(const unsigned char* row, int x, int bpp, const std::vector<RGBQUAD>& palette) {
  auto fromPalette = [&](unsigned idx) -> std::uint32_t {
    // A palette may hold fewer entries than the depth can address, so an index past its end
    // becomes opaque black instead of reading outside the vector.
    if (idx >= palette.size()) return 0xFF000000u;
    const RGBQUAD& q = palette[idx];
    return 0xFF000000u | (q.rgbRed << 16) | (q.rgbGreen << 8) | q.rgbBlue;
  };
  switch (bpp) {
    case 32: {
      std::uint32_t v;
      std::memcpy(&v, row + x * 4, 4);
      return v;
    }
    case 24: return 0xFF000000u | (row[x * 3 + 2] << 16) | (row[x * 3 + 1] << 8) | row[x * 3];
    case 8: return fromPalette(row[x]);
    // Two pixels share a byte and the left one sits in the high half: x = 2 takes byte 1 shifted
    // by 4, x = 3 takes the low half of the same byte.
    case 4: return fromPalette((row[x / 2] >> ((x % 2) ? 0 : 4)) & 0xF);
    // The leftmost pixel is the highest bit: x = 10 reads byte 1 and shifts it by 5.
    case 1: return fromPalette((row[x / 8] >> (7 - x % 8)) & 1);
    default: return 0;
  }
}

// The reverse of ReadDibPixel for 24 and 32 bits. At 24 bits the alpha byte is dropped and the
// colour bytes go out in the order blue, green, red.
void WriteDibPixel(unsigned char* row, int x, int bpp, std::uint32_t v) {
  switch (bpp) {
    case 32: std::memcpy(row + x * 4, &v, 4); break;
    case 24:
      row[x * 3] = v & 0xFF;
      row[x * 3 + 1] = (v >> 8) & 0xFF;
      row[x * 3 + 2] = (v >> 16) & 0xFF;
      break;
    default: break;  // palette formats are written by their owner only
  }
}

// Copies the colour table that follows the header, so the caller's BITMAPINFO need not outlive the
// call. The table must really hold the number of entries worked out here.
std::vector<RGBQUAD> PaletteOf(const BITMAPINFO* info) {
  std::vector<RGBQUAD> pal;
  int bpp = info->bmiHeader.biBitCount;
  if (bpp > 8) return pal;
  // A biClrUsed of zero stands for the full table, 16 entries at 4 bits. The next line caps a
  // larger count, so 300 at 8 bits becomes 256.
  size_t n = info->bmiHeader.biClrUsed ? info->bmiHeader.biClrUsed : (1u << bpp);
  n = std::min<size_t>(n, 1u << bpp);
  pal.assign(info->bmiColors, info->bmiColors + n);
  return pal;
}

}  // namespace

// Rebuilds the whole surface from the DIB bits. The owner of the bits can write them through a
// plain pointer without notice, so functions here call this before they read the surface. Whatever
// was drawn on the surface and not yet stored by SyncToDib is overwritten.
void Bitmap::SyncFromDib() {
  if (!isDib || !surface) return;
  cairo_surface_flush(surface);
  auto* data = cairo_image_surface_get_data(surface);
  int stride = cairo_image_surface_get_stride(surface);
  for (int y = 0; y < height; ++y) {
    // Surface rows run from the top, rows of a bottom-up DIB from the bottom: with height 10,
    // surface row 0 comes from DIB row 9.
    const unsigned char* src = dibBits.get() + static_cast<size_t>(topDown ? y : height - 1 - y) * dibStride;
    auto* dst = reinterpret_cast<std::uint32_t*>(data + static_cast<size_t>(y) * stride);
    for (int x = 0; x < width; ++x) dst[x] = ReadDibPixel(src, x, bitsPerPixel, palette);
  }
  // cairo must be told that the pixels changed behind its back, or it may go on using what it
  // cached from them.
  cairo_surface_mark_dirty(surface);
}

// Stores the surface back into the caller's bits, using the same row order as SyncFromDib. Palette
// depths return early, because there is no lookup from a colour back to an index.
void Bitmap::SyncToDib() {
  if (!isDib || !surface || bitsPerPixel < 24) return;
  cairo_surface_flush(surface);
  auto* data = cairo_image_surface_get_data(surface);
  int stride = cairo_image_surface_get_stride(surface);
  for (int y = 0; y < height; ++y) {
    unsigned char* dst = dibBits.get() + static_cast<size_t>(topDown ? y : height - 1 - y) * dibStride;
    auto* src = reinterpret_cast<const std::uint32_t*>(data + static_cast<size_t>(y) * stride);
    for (int x = 0; x < width; ++x) WriteDibPixel(dst, x, bitsPerPixel, src[x]);
  }
}

}  // namespace plat::gdi

using namespace plat::gdi;

HBITMAP CreateCompatibleBitmap(HDC h, int w, int hh) {
  if (w <= 0 || hh <= 0 || w > 32768 || hh > 32768) return nullptr;
  auto b = NewBitmap(w, hh);
  auto dc = FindDC(h);
  // A memory DC still holding its initial 1x1 bitmap makes monochrome bitmaps, as GDI does.
  if (dc && dc->memory)
    if (auto sel = dc->SelectedBitmap(); sel && sel->monochrome) {
      // Just the description changes: the surface made by NewBitmap stays ARGB32 for monochrome
      // bitmaps too.
      b->monochrome = true;
      b->bitsPerPixel = 1;
    }
  // Like screen memory of 32 bits: black with zero alpha bytes, which GDI+ drawing and
  // AlphaBlend use as a premultiplied alpha channel (the shadow window's picture).
  b->keepsAlpha = !b->monochrome;
  return AddBitmap(b);
}

// Builds a bitmap from top-down rows in the caller's format, decoded here at 1, 24 and 32 bits.
// With null bits, or at another depth, the pixels stay opaque black. Rows are padded to 2 bytes,
// unlike the 4 of a DIB: 17 pixels at 1 bit take 4 bytes.
HBITMAP CreateBitmap(int w, int h, UINT planes, UINT bpp, const void* bits) {
  if (w <= 0 || h <= 0 || w > 32768 || h > 32768 || planes != 1) return nullptr;
  auto b = NewBitmap(w, h);
  b->bitsPerPixel = static_cast<int>(bpp);
  b->monochrome = bpp == 1;
  cairo_surface_flush(b->surface);
  auto* data = cairo_image_surface_get_data(b->surface);
  int stride = cairo_image_surface_get_stride(b->surface);
  // Device-dependent rows are word aligned.
  int rowBytes = ((w * static_cast<int>(bpp) + 15) / 16) * 2;
  auto* in = static_cast<const unsigned char*>(bits);
  for (int y = 0; y < h; ++y) {
    auto* dst = reinterpret_cast<std::uint32_t*>(data + static_cast<size_t>(y) * stride);
    for (int x = 0; x < w; ++x) {
      std::uint32_t v = 0xFF000000u;
      if (in) {
        const unsigned char* row = in + static_cast<size_t>(y) * rowBytes;
        if (bpp == 1) v = ((row[x / 8] >> (7 - x % 8)) & 1) ? 0xFFFFFFFFu : 0xFF000000u;
        else if (bpp == 32) std::memcpy(&v, row + x * 4, 4);
        else if (bpp == 24) v = 0xFF000000u | (row[x * 3 + 2] << 16) | (row[x * 3 + 1] << 8) | row[x * 3];
      }
      dst[x] = v;
    }
  }
  cairo_surface_mark_dirty(b->surface);
  return AddBitmap(b);
}

// The bits belong to the Bitmap, and the pointer handed out is good as long as that object lives.
// The surface is not filled here; SyncFromDib does that when it is needed. On failure the caller's
// pointer is null.
HBITMAP CreateDIBSection(HDC, const BITMAPINFO* info, UINT, void** bits, HANDLE, DWORD) {
  if (bits) *bits = nullptr;
  if (!info) return nullptr;
  const BITMAPINFOHEADER& hdr = info->bmiHeader;
  int bpp = hdr.biBitCount;
  // A negative height marks a top-down DIB: -40 gives 40 rows with topDown set below.
  int w = hdr.biWidth, h = hdr.biHeight < 0 ? -hdr.biHeight : hdr.biHeight;
  if (w <= 0 || h <= 0 || w > 32768 || h > 32768) return nullptr;
  // These are the depths ReadDibPixel can decode; others, such as 16 bits, are refused.
  if (bpp != 1 && bpp != 4 && bpp != 8 && bpp != 24 && bpp != 32) return nullptr;
  auto b = NewBitmap(w, h);
  b->isDib = true;
  b->keepsAlpha = bpp == 32;
  b->bitsPerPixel = bpp;
  b->topDown = hdr.biHeight < 0;
  b->dibStride = RowBytes(w, bpp);
  b->palette = PaletteOf(info);
  // Widened before multiplying, since 32768 x 32768 pixels of 4 bytes exceed an int.
  size_t size = static_cast<size_t>(b->dibStride) * h;
  b->dibBits.reset(new unsigned char[size]());
  if (bits) *bits = b->dibBits.get();
  return AddBitmap(b);
}

// Works in two modes. Without a buffer it fills in the header and returns the height; with one it
// copies rows and returns how many. Rows are laid out by the bitmap's own width, not biWidth, so
// the buffer needs RowBytes of that width for each row copied.
int GetDIBits(HDC, HBITMAP hbmp, UINT start, UINT lines, void* out, LPBITMAPINFO info, UINT) {
  auto b = BitmapOf(hbmp);
  if (!b || !info) return 0;
  BITMAPINFOHEADER& hdr = info->bmiHeader;
  if (!out) {
    hdr.biWidth = b->width;
    hdr.biHeight = b->height;
    hdr.biPlanes = 1;
    // A depth the caller has set is kept, and the image size below is computed for it.
    if (hdr.biBitCount == 0) hdr.biBitCount = 32;
    hdr.biCompression = BI_RGB;
    hdr.biSizeImage = RowBytes(b->width, hdr.biBitCount) * b->height;
    return b->height;
  }
  int bpp = hdr.biBitCount;
  if (bpp != 24 && bpp != 32) return 0;
  b->SyncFromDib();
  cairo_surface_flush(b->surface);
  auto* data = cairo_image_surface_get_data(b->surface);
  int stride = cairo_image_surface_get_stride(b->surface);
  bool topDown = hdr.biHeight < 0;
  int rowBytes = RowBytes(b->width, bpp);
  int copied = 0;
  for (UINT i = 0; i < lines; ++i) {
    int dibRow = static_cast<int>(start + i);  // rows counted from the bottom unless top-down
    int y = topDown ? dibRow : b->height - 1 - dibRow;
    // A request running past the bitmap ends early: start 8 with 5 lines on a height of 10 copies
    // 2.
    if (y < 0 || y >= b->height) break;
    auto* src = reinterpret_cast<const std::uint32_t*>(data + static_cast<size_t>(y) * stride);
    // Output begins at the start of the buffer whatever the first row is, hence i and not dibRow.
    unsigned char* dst = static_cast<unsigned char*>(out) + static_cast<size_t>(i) * rowBytes;
    for (int x = 0; x < b->width; ++x) WriteDibPixel(dst, x, bpp, src[x]);
    ++copied;
  }
  return copied;
}

// Source rows are stepped by the width in the header, while only the columns both images have are
// written. Returns the number of rows stored, which is lower than asked when they run past the
// bitmap.
int SetDIBits(HDC, HBITMAP hbmp, UINT start, UINT lines, const void* in, const BITMAPINFO* info, UINT) {
  auto b = BitmapOf(hbmp);
  if (!b || !info || !in) return 0;
  int bpp = info->bmiHeader.biBitCount;
  bool topDown = info->bmiHeader.biHeight < 0;
  auto palette = PaletteOf(info);
  int rowBytes = RowBytes(info->bmiHeader.biWidth, bpp);
  cairo_surface_flush(b->surface);
  auto* data = cairo_image_surface_get_data(b->surface);
  int stride = cairo_image_surface_get_stride(b->surface);
  int w = std::min<int>(b->width, info->bmiHeader.biWidth);
  int copied = 0;
  for (UINT i = 0; i < lines; ++i) {
    int dibRow = static_cast<int>(start + i);
    int y = topDown ? dibRow : b->height - 1 - dibRow;
    if (y < 0 || y >= b->height) break;
    const unsigned char* src = static_cast<const unsigned char*>(in) + static_cast<size_t>(i) * rowBytes;
    auto* dst = reinterpret_cast<std::uint32_t*>(data + static_cast<size_t>(y) * stride);
    for (int x = 0; x < w; ++x) dst[x] = ReadDibPixel(src, x, bpp, palette);
    ++copied;
  }
  cairo_surface_mark_dirty(b->surface);
  // Without this, the next SyncFromDib on a 24- or 32-bit DIB would replace the new rows with the
  // old bits.
  b->SyncToDib();
  return copied;
}

// Wraps the caller's bits in a temporary DIB section, selects it into a memory DC and leaves
// scaling and the raster operation to StretchBlt. The bits must cover the whole image the header
// describes, even when a small part is drawn, because all of it is copied first.
int StretchDIBits(HDC dc, int x, int y, int w, int h, int sx, int sy, int sw, int sh, const void* bits,
                  const BITMAPINFO* info, UINT usage, DWORD rop) {
  if (!info || !bits) return 0;
  void* dibBits = nullptr;
  HBITMAP tmp = CreateDIBSection(dc, info, usage, &dibBits, nullptr, 0);
  if (!tmp) return 0;
  auto b = BitmapOf(tmp);
  std::memcpy(dibBits, bits, static_cast<size_t>(b->dibStride) * b->height);
  HDC mem = CreateCompatibleDC(dc);
  HGDIOBJ old = SelectObject(mem, tmp);
  // Source rows of a bottom-up DIB count from the bottom.
  int top = b->topDown ? sy : b->height - sy - sh;
  // The source row counts from the top: sy 10 and sh 20 in a bottom-up DIB of 100 rows start at
  // 70.
  BOOL ok = StretchBlt(dc, x, y, w, h, mem, sx, top, sw, sh, rop);
  // The temporary bitmap is taken out of the DC before either is deleted, the order GDI asks for.
  SelectObject(mem, old);
  DeleteDC(mem);
  DeleteObject(tmp);
  return ok ? h : 0;
}

// Copies surface pixels, 4 bytes each whatever the bitmap's depth, and returns the bytes written.
// Only whole rows are copied: at width 10, a size of 100 yields two rows, 80 bytes.
LONG GetBitmapBits(HBITMAP hbmp, LONG size, void* out) {
  auto b = BitmapOf(hbmp);
  if (!b || !out) return 0;
  b->SyncFromDib();
  cairo_surface_flush(b->surface);
  auto* data = cairo_image_surface_get_data(b->surface);
  int stride = cairo_image_surface_get_stride(b->surface);
  LONG copied = 0;
  for (int y = 0; y < b->height && copied + b->width * 4 <= size; ++y) {
    std::memcpy(static_cast<unsigned char*>(out) + copied, data + static_cast<size_t>(y) * stride, b->width * 4);
    copied += b->width * 4;
  }
  return copied;
}

BOOL GetBitmapDimensionEx(HBITMAP hbmp, LPSIZE size) {
  auto b = BitmapOf(hbmp);
  if (!b || !size) return FALSE;
  *size = {b->width, b->height};
  return TRUE;
}
