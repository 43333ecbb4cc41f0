// The JPEG and GIF decoders' libraries are loaded at their first call, on whichever thread
// makes it: pictures decoded on several worker threads at once, first in their process
// as the start's pictures may be, come out whole and alike.
#include <cairo.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <thread>
#include <vector>

#include "platform/gdi/ImageCodecs.h"
#include "tests/platform_ui/PictureFiles.h"

namespace lazydecoderstest {

using Words = std::vector<std::uint32_t>;

Words DecodedWords(const std::vector<std::uint8_t>& file) {
  Words out;
  cairo_surface_t* s = plat::gdi::DecodeImage(file.data(), file.size());
  if (!s) return out;
  cairo_surface_flush(s);
  const int w = cairo_image_surface_get_width(s), h = cairo_image_surface_get_height(s);
  for (int y = 0; y < h; ++y) {
    const auto* row =
        reinterpret_cast<const std::uint32_t*>(cairo_image_surface_get_data(s) + y * cairo_image_surface_get_stride(s));
    out.insert(out.end(), row, row + w);
  }
  cairo_surface_destroy(s);
  return out;
}

bool Near(std::uint32_t word, std::uint32_t r, std::uint32_t g, std::uint32_t b) {
  auto close = [](std::uint32_t got, std::uint32_t want) { return std::abs(int(got) - int(want)) <= 8; };
  return (word >> 24) == 0xFF && close((word >> 16) & 0xFF, r) && close((word >> 8) & 0xFF, g) && close(word & 0xFF, b);
}

TEST(LazyDecoders, PicturesDecodeOnWorkerThreadsThatMakeTheFirstCalls) {
  const std::vector<std::uint8_t> jpeg = picture_files::Jpeg(24, 16, 200, 30, 40);
  const std::vector<std::uint8_t> gif = picture_files::Gif(6, 5, 3, 2);
  constexpr int kWorkers = 4;
  std::vector<Words> jpegs(kWorkers), gifs(kWorkers);
  std::vector<std::thread> workers;
  for (int i = 0; i < kWorkers; ++i)
    workers.emplace_back([&, i] {
      // Half start with each kind, so both libraries are bound while the other is.
      if (i % 2) gifs[i] = DecodedWords(gif);
      jpegs[i] = DecodedWords(jpeg);
      if (i % 2 == 0) gifs[i] = DecodedWords(gif);
    });
  for (std::thread& t : workers) t.join();

  ASSERT_EQ(jpegs[0].size(), 24u * 16u);
  for (std::uint32_t word : jpegs[0]) ASSERT_TRUE(Near(word, 200, 30, 40)) << std::hex << word;
  ASSERT_EQ(gifs[0].size(), 6u * 5u);
  EXPECT_EQ(std::count(gifs[0].begin(), gifs[0].end(), 0xFFFF0000u), 3 * 2) << "the frame's pixels are red";
  for (int i = 1; i < kWorkers; ++i) {
    EXPECT_EQ(jpegs[i], jpegs[0]) << "worker " << i;
    EXPECT_EQ(gifs[i], gifs[0]) << "worker " << i;
  }
}

}  // namespace lazydecoderstest
