// Picture sizes: every decoder reads the size from the header and refuses a side over
// 8,192 pixels or more than 16 megapixels before it decodes; the program's own pictures
// and an advert of 1920 x 1080 still decode.
#include <cairo.h>
#include <gif_lib.h>
#include <gtest/gtest.h>
#include <jpeglib.h>
#include <png.h>

#include <climits>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/gdi/ImageCodecs.h"

namespace {

using Bytes = std::vector<std::uint8_t>;

// A grey PNG of one bit a pixel: large pictures stay small files.
Bytes Png(int w, int h) {
  Bytes out;
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png_create_info_struct(png);
  png_set_write_fn(
      png, &out,
      [](png_structp p, png_bytep data, png_size_t n) {
        auto* bytes = static_cast<Bytes*>(png_get_io_ptr(p));
        bytes->insert(bytes->end(), data, data + n);
      },
      nullptr);
  png_set_IHDR(png, info, w, h, 1, PNG_COLOR_TYPE_GRAY, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
               PNG_FILTER_TYPE_DEFAULT);
  png_write_info(png, info);
  std::vector<png_byte> row((w + 7) / 8, 0xFF);
  for (int y = 0; y < h; ++y) png_write_row(png, row.data());
  png_write_end(png, nullptr);
  png_destroy_write_struct(&png, &info);
  return out;
}

Bytes Jpeg(int w, int h) {
  jpeg_compress_struct cinfo;
  jpeg_error_mgr err;
  cinfo.err = jpeg_std_error(&err);
  jpeg_create_compress(&cinfo);
  unsigned char* out = nullptr;
  unsigned long size = 0;
  jpeg_mem_dest(&cinfo, &out, &size);
  cinfo.image_width = static_cast<JDIMENSION>(w);
  cinfo.image_height = static_cast<JDIMENSION>(h);
  cinfo.input_components = 3;
  cinfo.in_color_space = JCS_RGB;
  jpeg_set_defaults(&cinfo);
  jpeg_start_compress(&cinfo, TRUE);
  std::vector<unsigned char> row(static_cast<std::size_t>(w) * 3);
  for (int x = 0; x < w; ++x) row[x * 3] = static_cast<unsigned char>(x), row[x * 3 + 2] = 200;
  while (cinfo.next_scanline < cinfo.image_height) {
    JSAMPROW r = row.data();
    jpeg_write_scanlines(&cinfo, &r, 1);
  }
  jpeg_finish_compress(&cinfo);
  jpeg_destroy_compress(&cinfo);
  Bytes bytes(out, out + size);
  free(out);
  return bytes;
}

// One frame of w x h in colour 1 on a screen of sw x sh.
Bytes Gif(int sw, int sh, int w, int h) {
  Bytes out;
  int error = 0;
  GifFileType* gif = EGifOpen(&out,
                              [](GifFileType* g, const GifByteType* data, int n) {
                                auto* bytes = static_cast<Bytes*>(g->UserData);
                                bytes->insert(bytes->end(), data, data + n);
                                return n;
                              },
                              &error);
  const GifColorType colours[2] = {{0, 0, 0}, {255, 0, 0}};
  ColorMapObject* map = GifMakeMapObject(2, colours);
  EGifSetGifVersion(gif, true);
  EGifPutScreenDesc(gif, sw, sh, 1, 0, map);
  EGifPutImageDesc(gif, 0, 0, w, h, false, nullptr);
  std::vector<GifPixelType> line(static_cast<std::size_t>(w), 1);
  for (int y = 0; y < h; ++y) EGifPutLine(gif, line.data(), w);
  EGifCloseFile(gif, &error);
  GifFreeMapObject(map);
  return out;
}

void Le32(Bytes& b, std::size_t at, std::uint32_t v) {
  for (int i = 0; i < 4; ++i) b[at + i] = static_cast<std::uint8_t>(v >> (8 * i));
}

// A 24-bit BMP whose header says w x storedHeight, with the rows of w x |h| pixels when
// they are few enough to write.
Bytes Bmp(std::int32_t w, std::int32_t storedHeight) {
  const long long rows = storedHeight < 0 ? -static_cast<long long>(storedHeight) : storedHeight;
  const std::size_t stride = w > 0 ? ((static_cast<std::size_t>(w) * 24 + 31) / 32) * 4 : 0;
  const std::size_t pixels = rows <= 16 ? stride * static_cast<std::size_t>(rows) : 0;
  Bytes b(54 + pixels, 0);
  b[0] = 'B';
  b[1] = 'M';
  Le32(b, 2, static_cast<std::uint32_t>(b.size()));
  Le32(b, 10, 54);
  Le32(b, 14, 40);
  Le32(b, 18, static_cast<std::uint32_t>(w));
  Le32(b, 22, static_cast<std::uint32_t>(storedHeight));
  b[26] = 1;
  b[28] = 24;
  return b;
}

// The frame of 64,511 x 23,296 pixels that a 39-byte file may claim.
Bytes ClaimedHugeGif() {
  return {'G', 'I', 'F', '8', '9', 'a', 1, 0, 1, 0, 0x80, 0, 0,       // 1 x 1 screen, two colours
          0, 0, 0, 255, 255, 255,                                    // the colours
          0x2C, 0, 0, 0, 0, 0xFF, 0xFB, 0x00, 0x5B, 0,               // the frame's descriptor
          2, 6, 0x84, 0x8F, 0xA9, 0xCB, 0xED, 0x0F, 0, 0x3B};        // a little image data
}

struct Decoded {
  int w = -1, h = -1;
};

Decoded Decode(const Bytes& bytes) {
  Decoded d;
  if (cairo_surface_t* s = plat::gdi::DecodeImage(bytes.data(), bytes.size())) {
    d.w = cairo_image_surface_get_width(s);
    d.h = cairo_image_surface_get_height(s);
    cairo_surface_destroy(s);
  }
  return d;
}

TEST(PictureSize, PicturesBeyondTheLimitsAreRefusedFromTheirHeader) {
  ASSERT_EQ(ClaimedHugeGif().size(), 39u);
  struct Case {
    const char* name;
    Bytes bytes;
  };
  const Case cases[] = {
      {"png 8193 wide", Png(8193, 1)},
      {"png 8193 high", Png(1, 8193)},
      {"png over 16 megapixels", Png(4097, 4096)},
      {"jpeg 8193 wide", Jpeg(8193, 8)},
      {"gif 8193 wide", Gif(8193, 1, 8193, 1)},
      {"gif frame wider than the limit on a small screen", Gif(1, 1, 9000, 1)},
      {"gif frame claiming 64511 x 23296", ClaimedHugeGif()},
      {"bmp 8193 wide", Bmp(8193, 1)},
      {"bmp 8193 high from the top", Bmp(1, -8193)},
      {"bmp height INT_MIN", Bmp(1, INT_MIN)},
      {"bmp width INT_MIN", Bmp(INT_MIN, 1)},
  };
  for (const Case& c : cases) {
    const Decoded d = Decode(c.bytes);
    EXPECT_EQ(d.w, -1) << c.name;
  }
}

TEST(PictureSize, PicturesAtTheLimitsAndAnAdvertDecode) {
  struct Case {
    const char* name;
    Bytes bytes;
    int w, h;
  };
  const Case cases[] = {
      {"png 8192 wide", Png(8192, 1), 8192, 1},
      {"png of 16 megapixels", Png(4096, 4096), 4096, 4096},
      {"jpeg advert", Jpeg(1920, 1080), 1920, 1080},
      {"png advert", Png(1920, 1080), 1920, 1080},
      {"gif 8192 high", Gif(1, 8192, 1, 8192), 1, 8192},
      {"bmp 8192 wide", Bmp(8192, 1), 8192, 1},
      {"bmp from the top", Bmp(2, -3), 2, 3},
  };
  for (const Case& c : cases) {
    const Decoded d = Decode(c.bytes);
    EXPECT_EQ(d.w, c.w) << c.name;
    EXPECT_EQ(d.h, c.h) << c.name;
  }
}

TEST(PictureSize, TheProgramsOwnPicturesDecode) {
  int pictures = 0;
  for (const auto& entry : std::filesystem::recursive_directory_iterator(TRELM_CLIENT_RESOURCES)) {
    const std::string extension = entry.path().extension().string();
    if (extension != ".png" && extension != ".jpg" && extension != ".gif" && extension != ".bmp" &&
        extension != ".ico")
      continue;
    ++pictures;
    cairo_surface_t* s = plat::gdi::DecodeImageFile(entry.path().string());
    EXPECT_NE(s, nullptr) << entry.path();
    if (s) cairo_surface_destroy(s);
  }
  EXPECT_GT(pictures, 50);
}

}  // namespace
