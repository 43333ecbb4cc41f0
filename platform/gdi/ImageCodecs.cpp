#include "platform/gdi/ImageCodecs.h"

#include <gif_lib.h>
#include <jpeglib.h>
#include <png.h>

#include <csetjmp>
#include <cstring>
#include <fstream>
#include <iterator>
#include <vector>

#include "platform/gdi/LargeSurface.h"

namespace plat::gdi {

namespace {

std::uint32_t Premultiply(std::uint8_t r, std::uint8_t g, std::uint8_t b, std::uint8_t a) {
  auto m = [a](std::uint8_t c) -> std::uint32_t { return (c * a + 127) / 255; };
  return (static_cast<std::uint32_t>(a) << 24) | (m(r) << 16) | (m(g) << 8) | m(b);
}

// The largest picture we decode. Pictures come from addresses a server names, so each
// decoder reads the size from the header and refuses a larger one before it decodes a
// pixel: a few bytes that claim a huge picture must not cost memory or time.
constexpr long long kMostPixelsAcross = 8192;
constexpr long long kMostPixels = 16LL * 1024 * 1024;

bool SizeAllowed(long long w, long long h) {
  return w > 0 && h > 0 && w <= kMostPixelsAcross && h <= kMostPixelsAcross && w * h <= kMostPixels;
}

cairo_surface_t* NewSurface(int w, int h) {
  if (!SizeAllowed(w, h)) return nullptr;
  cairo_surface_t* s = NewImageSurface(CAIRO_FORMAT_ARGB32, w, h);
  if (cairo_surface_status(s) != CAIRO_STATUS_SUCCESS) {
    cairo_surface_destroy(s);
    return nullptr;
  }
  cairo_surface_flush(s);
  return s;
}

std::uint32_t* Row(cairo_surface_t* s, int y) {
  return reinterpret_cast<std::uint32_t*>(cairo_image_surface_get_data(s) + static_cast<size_t>(y) * cairo_image_surface_get_stride(s));
}

// PNG ------------------------------------------------------------------------
struct PngReader {
  const std::uint8_t* data;
  std::size_t size;
  std::size_t pos;
};

void PngRead(png_structp png, png_bytep out, png_size_t n) {
  auto* r = static_cast<PngReader*>(png_get_io_ptr(png));
  if (n > r->size - r->pos) png_error(png, "truncated");
  std::memcpy(out, r->data + r->pos, n);
  r->pos += n;
}

// The picture being decoded: libpng writes its rows straight into the surface, in the
// surface's own byte order. Owned here so that nothing with a destructor lives in the
// frame that libpng jumps back into.
struct PngPixels {
  cairo_surface_t* surface = nullptr;
  std::vector<png_bytep> rows;
  bool alpha = false;  // the file carries transparency, so the rows want premultiplying
};

// libpng reports a failure by a long jump to the setjmp below, past its own frames; this
// frame holds only plain values, and everything allocated lives in `out`.
bool ReadPng(png_structp png, png_infop info, PngReader* reader, PngPixels& out) {
  if (setjmp(png_jmpbuf(png))) return false;
  png_set_read_fn(png, reader, PngRead);
  png_set_user_limits(png, kMostPixelsAcross, kMostPixelsAcross);
  png_read_info(png, info);
  const png_uint_32 w = png_get_image_width(png, info), h = png_get_image_height(png, info);
  const int type = png_get_color_type(png, info), depth = png_get_bit_depth(png, info);
  if (!SizeAllowed(w, h)) png_error(png, "size");
  out.alpha = (type & PNG_COLOR_MASK_ALPHA) != 0 || png_get_valid(png, info, PNG_INFO_tRNS);
  if (depth == 16) png_set_strip_16(png);
  if (type == PNG_COLOR_TYPE_PALETTE) png_set_palette_to_rgb(png);
  if (type == PNG_COLOR_TYPE_GRAY && depth < 8) png_set_expand_gray_1_2_4_to_8(png);
  if (png_get_valid(png, info, PNG_INFO_tRNS)) png_set_tRNS_to_alpha(png);
  if (type == PNG_COLOR_TYPE_GRAY || type == PNG_COLOR_TYPE_GRAY_ALPHA) png_set_gray_to_rgb(png);
  // ARGB32 is a native 32-bit word: B, G, R, A in memory on a little-endian machine.
#if __BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__
  png_set_bgr(png);
  png_set_filler(png, 0xFF, PNG_FILLER_AFTER);
#else
  png_set_filler(png, 0xFF, PNG_FILLER_BEFORE);
  png_set_swap_alpha(png);
#endif
  png_set_interlace_handling(png);
  png_read_update_info(png, info);
  out.surface = NewSurface(static_cast<int>(w), static_cast<int>(h));
  if (!out.surface) png_error(png, "surface");
  out.rows.resize(h);
  for (png_uint_32 y = 0; y < h; ++y) out.rows[y] = reinterpret_cast<png_bytep>(Row(out.surface, static_cast<int>(y)));
  png_read_image(png, out.rows.data());
  return true;
}

// Straight alpha to premultiplied, in place; an opaque pixel stays as it is.
void PremultiplyRows(cairo_surface_t* surface) {
  const int w = cairo_image_surface_get_width(surface), h = cairo_image_surface_get_height(surface);
  for (int y = 0; y < h; ++y) {
    std::uint32_t* row = Row(surface, y);
    for (int x = 0; x < w; ++x) {
      const std::uint32_t p = row[x], a = p >> 24;
      if (a != 0xFF)
        row[x] = Premultiply(static_cast<std::uint8_t>(p >> 16), static_cast<std::uint8_t>(p >> 8),
                             static_cast<std::uint8_t>(p), static_cast<std::uint8_t>(a));
    }
  }
}

cairo_surface_t* DecodePng(const std::uint8_t* data, std::size_t size) {
  png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  if (!png) return nullptr;
  png_infop info = png_create_info_struct(png);
  PngReader reader{data, size, 0};
  PngPixels pixels;
  const bool read = info && ReadPng(png, info, &reader, pixels);
  png_destroy_read_struct(&png, info ? &info : nullptr, nullptr);
  if (!read) {
    if (pixels.surface) cairo_surface_destroy(pixels.surface);
    return nullptr;
  }
  if (pixels.alpha) PremultiplyRows(pixels.surface);
  cairo_surface_mark_dirty(pixels.surface);
  return pixels.surface;
}

// JPEG -----------------------------------------------------------------------
struct JpegError {
  jpeg_error_mgr mgr;
  std::jmp_buf jump;
};

void JpegFail(j_common_ptr cinfo) { std::longjmp(reinterpret_cast<JpegError*>(cinfo->err)->jump, 1); }

// As for PNG: the surface the lines go into is held by the caller's frame, not by the
// one the error handler jumps back into.
struct JpegPixels {
  cairo_surface_t* surface = nullptr;
};

// The decoder writes ARGB32 words itself: B, G, R and an opaque A in memory on a
// little-endian machine.
#if __BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__
constexpr J_COLOR_SPACE kSurfaceOrder = JCS_EXT_BGRA;
#else
constexpr J_COLOR_SPACE kSurfaceOrder = JCS_EXT_ARGB;
#endif

bool ReadJpeg(jpeg_decompress_struct& cinfo, JpegError& err, const std::uint8_t* data, std::size_t size,
              JpegPixels& out) {
  if (setjmp(err.jump)) return false;
  jpeg_create_decompress(&cinfo);
  jpeg_mem_src(&cinfo, data, static_cast<unsigned long>(size));
  jpeg_read_header(&cinfo, TRUE);
  if (!SizeAllowed(cinfo.image_width, cinfo.image_height)) std::longjmp(err.jump, 1);
  cinfo.out_color_space = kSurfaceOrder;
  jpeg_start_decompress(&cinfo);
  const JDIMENSION w = cinfo.output_width, h = cinfo.output_height;
  if (!SizeAllowed(w, h) || cinfo.output_components != 4) std::longjmp(err.jump, 1);
  out.surface = NewSurface(static_cast<int>(w), static_cast<int>(h));
  if (!out.surface) std::longjmp(err.jump, 1);
  while (cinfo.output_scanline < h) {
    JSAMPROW row = reinterpret_cast<JSAMPROW>(Row(out.surface, static_cast<int>(cinfo.output_scanline)));
    jpeg_read_scanlines(&cinfo, &row, 1);
  }
  jpeg_finish_decompress(&cinfo);
  return true;
}

cairo_surface_t* DecodeJpeg(const std::uint8_t* data, std::size_t size) {
  jpeg_decompress_struct cinfo{};
  JpegError err;
  cinfo.err = jpeg_std_error(&err.mgr);
  err.mgr.error_exit = JpegFail;
  err.mgr.output_message = [](j_common_ptr) {};
  JpegPixels pixels;
  const bool read = ReadJpeg(cinfo, err, data, size, pixels);
  jpeg_destroy_decompress(&cinfo);
  if (!read) {
    if (pixels.surface) cairo_surface_destroy(pixels.surface);
    return nullptr;
  }
  cairo_surface_mark_dirty(pixels.surface);
  return pixels.surface;
}

// GIF ------------------------------------------------------------------------
struct GifReader {
  const std::uint8_t* data;
  std::size_t size;
  std::size_t pos;
};

int GifRead(GifFileType* gif, GifByteType* out, int n) {
  auto* r = static_cast<GifReader*>(gif->UserData);
  std::size_t take = std::min<std::size_t>(static_cast<std::size_t>(n), r->size - r->pos);
  std::memcpy(out, r->data + r->pos, take);
  r->pos += take;
  return static_cast<int>(take);
}

void PaintGifRow(cairo_surface_t* surface, int w, int h, const GifImageDesc& d, int y, const GifPixelType* line,
                 const ColorMapObject* map, int transparent) {
  const int ty = d.Top + y;
  if (ty < 0 || ty >= h) return;
  std::uint32_t* out = Row(surface, ty);
  for (int x = 0; x < d.Width; ++x) {
    const int tx = d.Left + x;
    if (tx < 0 || tx >= w) continue;
    const int idx = line[x];
    if (idx == transparent || !map || idx >= map->ColorCount) continue;
    const GifColorType& c = map->Colors[idx];
    out[tx] = 0xFF000000u | (c.Red << 16) | (c.Green << 8) | c.Blue;
  }
}

// The frame whose descriptor was just read, on the logical screen (or, without one, on
// the frame's own extent). Its size is checked before giflib decodes a line.
cairo_surface_t* DecodeGifFrame(GifFileType* gif, int transparent) {
  const GifImageDesc& d = gif->Image;
  if (!SizeAllowed(d.Width, d.Height)) return nullptr;
  int w = gif->SWidth, h = gif->SHeight;
  if (w <= 0 || h <= 0) {
    w = d.Left + d.Width;
    h = d.Top + d.Height;
  }
  // A new surface is transparent already: the rows the frame leaves out are never written.
  cairo_surface_t* surface = NewSurface(w, h);
  if (!surface) return nullptr;
  const ColorMapObject* map = d.ColorMap ? d.ColorMap : gif->SColorMap;
  std::vector<GifPixelType> line(static_cast<std::size_t>(d.Width));
  // An interlaced frame comes in four passes of rows.
  constexpr int kPassStart[] = {0, 4, 2, 1}, kPassStep[] = {8, 8, 4, 2};
  const int passes = d.Interlace ? 4 : 1;
  for (int pass = 0; pass < passes; ++pass) {
    const int start = d.Interlace ? kPassStart[pass] : 0, step = d.Interlace ? kPassStep[pass] : 1;
    for (int y = start; y < d.Height; y += step) {
      if (DGifGetLine(gif, line.data(), d.Width) != GIF_OK) {
        cairo_surface_destroy(surface);
        return nullptr;
      }
      PaintGifRow(surface, w, h, d, y, line.data(), map, transparent);
    }
  }
  cairo_surface_mark_dirty(surface);
  return surface;
}

// The first frame, with the transparent colour of the first graphic control before it;
// later frames are never read.
cairo_surface_t* DecodeFirstGifFrame(GifFileType* gif) {
  int transparent = -1;
  bool control = false;
  for (;;) {
    GifRecordType type = UNDEFINED_RECORD_TYPE;
    if (DGifGetRecordType(gif, &type) != GIF_OK) return nullptr;
    if (type == IMAGE_DESC_RECORD_TYPE) {
      if (DGifGetImageDesc(gif) != GIF_OK) return nullptr;
      return DecodeGifFrame(gif, transparent);
    }
    if (type != EXTENSION_RECORD_TYPE) return nullptr;  // the trailer before any frame, or damage
    int code = 0;
    GifByteType* block = nullptr;
    if (DGifGetExtension(gif, &code, &block) != GIF_OK) return nullptr;
    GraphicsControlBlock gcb;
    if (code == GRAPHICS_EXT_FUNC_CODE && block && !control &&
        DGifExtensionToGCB(block[0], block + 1, &gcb) == GIF_OK) {
      transparent = gcb.TransparentColor;
      control = true;
    }
    while (block)
      if (DGifGetExtensionNext(gif, &block) != GIF_OK) return nullptr;
  }
}

cairo_surface_t* DecodeGif(const std::uint8_t* data, std::size_t size) {
  GifReader reader{data, size, 0};
  int error = 0;
  GifFileType* gif = DGifOpen(&reader, GifRead, &error);
  if (!gif) return nullptr;
  cairo_surface_t* surface = DecodeFirstGifFrame(gif);
  DGifCloseFile(gif, &error);
  return surface;
}

// BMP ------------------------------------------------------------------------
std::uint32_t Le32(const std::uint8_t* p) { return p[0] | (p[1] << 8) | (p[2] << 16) | (static_cast<std::uint32_t>(p[3]) << 24); }
std::uint16_t Le16(const std::uint8_t* p) { return static_cast<std::uint16_t>(p[0] | (p[1] << 8)); }

cairo_surface_t* DecodeBmp(const std::uint8_t* data, std::size_t size) {
  if (size < 54) return nullptr;
  std::uint32_t offBits = Le32(data + 10), hdrSize = Le32(data + 14);
  if (hdrSize < 40 || hdrSize > size - 14) return nullptr;
  const auto w = static_cast<std::int32_t>(Le32(data + 18));
  // A negative height means rows from the top; its size is taken wide, as -INT_MIN is
  // no int.
  const auto storedHeight = static_cast<std::int32_t>(Le32(data + 22));
  const bool topDown = storedHeight < 0;
  const long long height = topDown ? -static_cast<long long>(storedHeight) : storedHeight;
  if (!SizeAllowed(w, height)) return nullptr;
  const int h = static_cast<int>(height);
  int bpp = Le16(data + 28);
  std::uint32_t compression = Le32(data + 30), used = Le32(data + 46);
  if (compression != 0 && compression != 3) return nullptr;
  if (bpp != 1 && bpp != 4 && bpp != 8 && bpp != 24 && bpp != 32) return nullptr;
  cairo_surface_t* surface = NewSurface(w, h);
  if (!surface) return nullptr;
  std::size_t paletteAt = 14 + hdrSize;
  std::size_t colours = bpp <= 8 ? (used ? used : (1u << bpp)) : 0;
  if (colours > 256 || paletteAt + colours * 4 > size) {
    cairo_surface_destroy(surface);
    return nullptr;
  }
  std::size_t stride = ((static_cast<std::size_t>(w) * bpp + 31) / 32) * 4;
  if (offBits > size || stride * h > size - offBits) {
    cairo_surface_destroy(surface);
    return nullptr;
  }
  auto paletteColour = [&](std::size_t i) -> std::uint32_t {
    if (i >= colours) return 0xFF000000u;
    const std::uint8_t* q = data + paletteAt + i * 4;
    return 0xFF000000u | (q[2] << 16) | (q[1] << 8) | q[0];
  };
  bool anyAlpha = false;
  for (int y = 0; y < h; ++y) {
    const std::uint8_t* row = data + offBits + stride * static_cast<std::size_t>(topDown ? y : h - 1 - y);
    std::uint32_t* out = Row(surface, y);
    for (int x = 0; x < w; ++x) {
      switch (bpp) {
        case 32: {
          std::uint8_t a = row[x * 4 + 3];
          anyAlpha |= a != 0;
          out[x] = Premultiply(row[x * 4 + 2], row[x * 4 + 1], row[x * 4], a);
          break;
        }
        case 24: out[x] = 0xFF000000u | (row[x * 3 + 2] << 16) | (row[x * 3 + 1] << 8) | row[x * 3]; break;
        case 8: out[x] = paletteColour(row[x]); break;
        case 4: out[x] = paletteColour((row[x / 2] >> ((x % 2) ? 0 : 4)) & 0xF); break;
        case 1: out[x] = paletteColour((row[x / 8] >> (7 - x % 8)) & 1); break;
      }
    }
  }
  if (bpp == 32 && !anyAlpha) {
    // A 32-bit BMP without alpha is opaque.
    for (int y = 0; y < h; ++y) {
      const std::uint8_t* row = data + offBits + stride * static_cast<std::size_t>(topDown ? y : h - 1 - y);
      std::uint32_t* out = Row(surface, y);
      for (int x = 0; x < w; ++x) out[x] = 0xFF000000u | (row[x * 4 + 2] << 16) | (row[x * 4 + 1] << 8) | row[x * 4];
    }
  }
  cairo_surface_mark_dirty(surface);
  return surface;
}

// Entry `index` of an icon file, stored as PNG or as a BMP without file header; null when
// there is no such entry or it does not decode.
cairo_surface_t* DecodeIconEntry(const std::uint8_t* data, std::size_t size, unsigned index) {
  if (size < 6 || index >= Le16(data + 4)) return nullptr;
  const std::size_t at = 6 + std::size_t{16} * index;  // the entry's line of the directory
  if (at + 16 > size) return nullptr;
  std::uint32_t bytes = Le32(data + at + 8), offset = Le32(data + at + 12);
  if (offset > size || bytes > size - offset) return nullptr;
  const std::uint8_t* entry = data + offset;
  if (SniffImage(entry, bytes) == ImageFormat::Png) return DecodePng(entry, bytes);
  if (bytes < 40) return nullptr;
  // A DIB whose height counts the AND mask too: build a BMP view of the colour part.
  std::vector<std::uint8_t> bmp(14 + std::size_t{bytes});  // in 32 bits the sum could wrap
  std::memcpy(bmp.data() + 14, entry, bytes);
  bmp[0] = 'B';
  bmp[1] = 'M';
  auto h = static_cast<std::int32_t>(Le32(entry + 8)) / 2;
  std::memcpy(bmp.data() + 14 + 8, &h, 4);
  int bpp = Le16(entry + 14);
  std::uint32_t colours = bpp <= 8 ? (Le32(entry + 32) ? Le32(entry + 32) : (1u << bpp)) : 0;
  std::uint32_t off = 14 + Le32(entry) + colours * 4;
  std::memcpy(bmp.data() + 10, &off, 4);
  return DecodeBmp(bmp.data(), bmp.size());
}

}  // namespace

ImageFormat SniffImage(const std::uint8_t* d, std::size_t n) {
  if (n >= 8 && std::memcmp(d, "\x89PNG\r\n\x1a\n", 8) == 0) return ImageFormat::Png;
  if (n >= 3 && d[0] == 0xFF && d[1] == 0xD8 && d[2] == 0xFF) return ImageFormat::Jpeg;
  if (n >= 6 && std::memcmp(d, "GIF", 3) == 0) return ImageFormat::Gif;
  if (n >= 2 && d[0] == 'B' && d[1] == 'M') return ImageFormat::Bmp;
  if (n >= 4 && d[0] == 0 && d[1] == 0 && (d[2] == 1 || d[2] == 2) && d[3] == 0) return ImageFormat::Icon;
  return ImageFormat::Unknown;
}

cairo_surface_t* DecodeImage(const std::uint8_t* data, std::size_t size) {
  if (!data) return nullptr;
  switch (SniffImage(data, size)) {
    case ImageFormat::Png: return DecodePng(data, size);
    case ImageFormat::Jpeg: return DecodeJpeg(data, size);
    case ImageFormat::Gif: return DecodeGif(data, size);
    case ImageFormat::Bmp: return DecodeBmp(data, size);
    case ImageFormat::Icon: return DecodeIconEntry(data, size, 0);
    default: return nullptr;
  }
}

std::vector<cairo_surface_t*> DecodeImages(const std::uint8_t* data, std::size_t size) {
  std::vector<cairo_surface_t*> images;
  if (!data) return images;
  if (SniffImage(data, size) != ImageFormat::Icon) {
    if (cairo_surface_t* one = DecodeImage(data, size)) images.push_back(one);
    return images;
  }
  for (unsigned i = 0; size >= 6 && i < Le16(data + 4); ++i)
    if (cairo_surface_t* entry = DecodeIconEntry(data, size, i)) images.push_back(entry);
  return images;
}

cairo_surface_t* DecodeImageFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return nullptr;
  std::vector<std::uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  return DecodeImage(bytes.data(), bytes.size());
}

bool WritePng(cairo_surface_t* surface, const std::string& path) {
  return surface && cairo_surface_write_to_png(surface, path.c_str()) == CAIRO_STATUS_SUCCESS;
}

}  // namespace plat::gdi
