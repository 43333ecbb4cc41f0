// An icon file holds one picture for each size a desktop draws: every entry decodes (a
// damaged one is left out), an icon loaded from it shows the size nearest to the one asked
// for and keeps all of them, for a window's icon at every size.
#include <cairo.h>
#include <gtest/gtest.h>

#include <cstdint>
#include <utility>
#include <vector>

#include "platform/gdi/Icons.h"
#include "platform/gdi/ImageCodecs.h"
#include "platform/gdi/WinGdi.h"
#include "tests/platform_ui/PictureFiles.h"

namespace {

using IconBytes = std::vector<std::uint8_t>;

void PutLe(IconBytes& b, std::size_t at, std::uint32_t v, int bytes) {
  for (int i = 0; i < bytes; ++i) b[at + i] = static_cast<std::uint8_t>(v >> (8 * i));
}

// An icon file of PNG entries of these sides, in this order; `damaged` names an entry
// whose picture lies past the file's end.
IconBytes IconFile(const std::vector<int>& sides, int damaged = -1) {
  IconBytes file(6 + 16 * sides.size(), 0);
  PutLe(file, 2, 1, 2);
  PutLe(file, 4, static_cast<std::uint32_t>(sides.size()), 2);
  for (std::size_t i = 0; i < sides.size(); ++i) {
    const IconBytes png = picture_files::Png(sides[i], sides[i]);
    const std::size_t entry = 6 + 16 * i;
    file[entry] = file[entry + 1] = static_cast<std::uint8_t>(sides[i]);
    PutLe(file, entry + 8, static_cast<std::uint32_t>(png.size()), 4);
    PutLe(file, entry + 12, static_cast<std::uint32_t>(static_cast<int>(i) == damaged ? 1 << 20 : file.size()), 4);
    file.insert(file.end(), png.begin(), png.end());
  }
  return file;
}

std::vector<int> Sides(const std::vector<cairo_surface_t*>& pictures) {
  std::vector<int> sides;
  for (cairo_surface_t* s : pictures) {
    EXPECT_EQ(cairo_image_surface_get_width(s), cairo_image_surface_get_height(s));
    sides.push_back(cairo_image_surface_get_width(s));
  }
  return sides;
}

std::vector<int> TakeSides(std::vector<cairo_surface_t*> pictures) {
  const std::vector<int> sides = Sides(pictures);
  for (cairo_surface_t* s : pictures) cairo_surface_destroy(s);
  return sides;
}

TEST(IconSizes, EveryEntryOfAnIconFileDecodesAndADamagedOneIsLeftOut) {
  const struct {
    const char* name;
    IconBytes file;
    std::vector<int> sides;
  } cases[] = {
      {"three sizes", IconFile({16, 32, 48}), {16, 32, 48}},
      {"largest first", IconFile({64, 24}), {64, 24}},
      {"the middle one damaged", IconFile({16, 32, 48}, 1), {16, 48}},
      {"a picture that is no icon file", picture_files::Png(20, 20), {20}},
      {"an icon file of no entry", IconFile({}), {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(TakeSides(plat::gdi::DecodeImages(c.file.data(), c.file.size())), c.sides);
  }
  // One picture asked for: the file's first entry.
  const IconBytes file = IconFile({24, 48});
  cairo_surface_t* first = plat::gdi::DecodeImage(file.data(), file.size());
  ASSERT_TRUE(first);
  EXPECT_EQ(cairo_image_surface_get_width(first), 24);
  cairo_surface_destroy(first);
}

TEST(IconSizes, AnIconShowsTheNearestSizeAndKeepsThemAll) {
  const IconBytes file = IconFile({48, 16, 32});
  std::vector<cairo_surface_t*> pictures = plat::gdi::DecodeImages(file.data(), file.size());
  const struct {
    int asked;  // 0: as LoadIcon asks
    int shown;
  } cases[] = {
      {0, 32},   // the system's icon size
      {16, 16},  // a size the file holds
      {17, 17},  // the nearest (16) scaled
      {24, 24},  // 16 and 32 as near: the larger scaled down
      {64, 64},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.asked);
    HICON icon = plat::gdi::IconFromSizes(pictures, c.asked, c.asked);
    ASSERT_TRUE(icon);
    EXPECT_EQ(cairo_image_surface_get_width(plat::gdi::SurfaceOfIcon(icon)), c.shown);
    EXPECT_EQ(TakeSides(plat::gdi::IconSizes(icon)), (std::vector<int>{16, 32, 48})) << "smallest first";
    HICON copy = CopyIcon(icon);
    EXPECT_EQ(TakeSides(plat::gdi::IconSizes(copy)), (std::vector<int>{16, 32, 48}));
    DestroyIcon(copy);
    DestroyIcon(icon);
  }
  // A lone picture keeps its own size unless another is asked for, and is its icon's one size.
  std::vector<cairo_surface_t*> lone{pictures[1]};
  HICON icon = plat::gdi::IconFromSizes(lone, 0, 0);
  EXPECT_EQ(cairo_image_surface_get_width(plat::gdi::SurfaceOfIcon(icon)), 16);
  EXPECT_EQ(TakeSides(plat::gdi::IconSizes(icon)), std::vector<int>{16});
  DestroyIcon(icon);
  EXPECT_EQ(TakeSides(plat::gdi::IconSizes(nullptr)), std::vector<int>{});
  for (cairo_surface_t* s : pictures) cairo_surface_destroy(s);
}

}  // namespace
