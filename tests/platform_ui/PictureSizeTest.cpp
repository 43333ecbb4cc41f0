// Picture sizes: every decoder reads the size from the header and refuses a side over
// 8,192 pixels or more than 16 megapixels before it decodes; the program's own pictures
// and an advert of 1920 x 1080 still decode.
#include <cairo.h>
#include <gtest/gtest.h>

#include <climits>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/gdi/ImageCodecs.h"
#include "tests/platform_ui/PictureFiles.h"

namespace {

using Bytes = std::vector<std::uint8_t>;
using picture_files::Gif;
using picture_files::Png;

Bytes Jpeg(int w, int h) { return picture_files::Jpeg(w, h, 40, 90, 200); }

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
