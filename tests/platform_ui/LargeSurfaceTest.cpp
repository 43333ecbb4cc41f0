// Surfaces as large as a window come from huge pages where the kernel gives them: each is
// still an ordinary cleared surface of its size that cairo draws on, copies from and ends,
// on both sides of the size that takes huge pages, and a size cairo refuses is refused. A
// decoded picture relies on a new surface being clear.
#include <gtest/gtest.h>

#include <cairo.h>

#include <cstdint>
#include <utility>
#include <vector>

#include "platform/gdi/ImageCodecs.h"
#include "platform/gdi/LargeSurface.h"
#include "tests/platform_ui/PictureFiles.h"

namespace {

TEST(LargeSurface, EachSizeIsAClearedSurfaceThatCairoDrawsOnAndCopies) {
  struct Case {
    cairo_format_t format;
    int width, height;
  } cases[] = {
      {CAIRO_FORMAT_ARGB32, 16, 16},
      {CAIRO_FORMAT_ARGB32, 640, 600},  // just under the huge-page size
      {CAIRO_FORMAT_ARGB32, 640, 615},  // just over it
      {CAIRO_FORMAT_ARGB32, 800, 560},  // the main window
      {CAIRO_FORMAT_RGB24, 1023, 777},  // an odd width, rows padded
      {CAIRO_FORMAT_A8, 1999, 1001},
      {CAIRO_FORMAT_ARGB32, 1920, 2160},  // more than one huge page
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << c.width << "x" << c.height << " format " << c.format);
    cairo_surface_t* s = plat::gdi::NewImageSurface(c.format, c.width, c.height);
    ASSERT_EQ(cairo_surface_status(s), CAIRO_STATUS_SUCCESS);
    ASSERT_EQ(cairo_image_surface_get_width(s), c.width);
    ASSERT_EQ(cairo_image_surface_get_height(s), c.height);
    const int stride = cairo_image_surface_get_stride(s);
    EXPECT_EQ(stride, cairo_format_stride_for_width(c.format, c.width));
    const unsigned char* data = cairo_image_surface_get_data(s);
    bool cleared = true;
    for (long i = 0; i < static_cast<long>(stride) * c.height && cleared; i += 997) cleared = data[i] == 0;
    EXPECT_TRUE(cleared && data[static_cast<long>(stride) * c.height - 1] == 0);

    // Drawn on to its last row, and copied whole into another surface.
    cairo_t* cr = cairo_create(s);
    cairo_set_source_rgb(cr, 1, 1, 1);
    cairo_rectangle(cr, c.width - 3, c.height - 2, 3, 2);
    cairo_fill(cr);
    cairo_destroy(cr);
    cairo_surface_flush(s);
    EXPECT_NE(data[static_cast<long>(stride) * (c.height - 1) + (c.format == CAIRO_FORMAT_A8 ? c.width - 1 : 4 * c.width - 2)], 0);
    cairo_surface_t* copy = plat::gdi::NewImageSurface(c.format, c.width, c.height);
    cr = cairo_create(copy);
    cairo_set_source_surface(cr, s, 0, 0);
    cairo_paint(cr);
    cairo_destroy(cr);
    cairo_surface_flush(copy);
    EXPECT_EQ(cairo_image_surface_get_data(copy)[static_cast<long>(stride) * c.height - 2],
              data[static_cast<long>(stride) * c.height - 2]);
    cairo_surface_destroy(copy);
    cairo_surface_destroy(s);
  }
  cairo_surface_t* refused = plat::gdi::NewImageSurface(CAIRO_FORMAT_ARGB32, 40000, 40000);
  EXPECT_NE(cairo_surface_status(refused), CAIRO_STATUS_SUCCESS);
  cairo_surface_destroy(refused);
}

// A picture whose frame covers only part of its screen, as large as a window: what the
// frame leaves out reads transparent, and the frame red.
TEST(LargeSurface, AFrameSmallerThanItsPictureLeavesTheRestTransparent) {
  for (const auto& [width, height] : {std::pair{110, 60}, std::pair{800, 560}}) {
    SCOPED_TRACE(::testing::Message() << width << "x" << height);
    const std::vector<std::uint8_t> file = picture_files::Gif(width, height, 70, 40);
    cairo_surface_t* s = plat::gdi::DecodeImage(file.data(), file.size());
    ASSERT_NE(s, nullptr);
    ASSERT_EQ(cairo_image_surface_get_width(s), width);
    cairo_surface_flush(s);
    const int stride = cairo_image_surface_get_stride(s);
    auto pixel = [&](int x, int y) {
      return reinterpret_cast<const std::uint32_t*>(cairo_image_surface_get_data(s) + static_cast<long>(y) * stride)[x];
    };
    EXPECT_EQ(pixel(0, 0), 0xFFFF0000u);
    EXPECT_EQ(pixel(69, 39), 0xFFFF0000u);
    int opaque = 0;
    for (int y = 0; y < height; ++y)
      for (int x = 0; x < width; ++x) opaque += (x >= 70 || y >= 40) && pixel(x, y) != 0;
    EXPECT_EQ(opaque, 0);
    cairo_surface_destroy(s);
  }
}

}  // namespace
