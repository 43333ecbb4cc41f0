/*
 * Builds PNG, JPEG and GIF files in memory with libpng, libjpeg and giflib and returns their
 * bytes. The PNG and GIF encoders hand their output piece by piece to a callback that appends it
 * to the result vector, while the JPEG encoder fills a buffer of its own that is copied out at the
 * end. The shorter Png only fills in a layout for the fuller one. Calls share no state.
 */
#include "tests/platform_ui/PictureFiles.h"

#include <cstdio>  // before jpeglib.h, which uses FILE
#include <cstdlib>

#include <gif_lib.h>
#include <jpeglib.h>
#include <png.h>

namespace picture_files {

// The layout must hold at least `height` rows, each long enough for its width and depth, since
// libpng reads that much through bare pointers.
std::vector<std::uint8_t> Png(const PngLayout& layout) {
  std::vector<std::uint8_t> out;
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png_create_info_struct(png);
  png_set_write_fn(
      png, &out,
      [](png_structp p, png_bytep data, png_size_t n) {
        auto* bytes = static_cast<std::vector<std::uint8_t>*>(png_get_io_ptr(p));
        bytes->insert(bytes->end(), data, data + n);
      },
      nullptr);
  png_set_IHDR(png, info, layout.width, layout.height, layout.bitDepth, layout.colourType,
               layout.interlaced ? PNG_INTERLACE_ADAM7 : PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
               PNG_FILTER_TYPE_DEFAULT);
  std::vector<png_color> colours;
  // An incomplete last triple is dropped: 7 bytes give 2 colours.
  for (std::size_t i = 0; i + 2 < layout.palette.size(); i += 3)
    colours.push_back({layout.palette[i], layout.palette[i + 1], layout.palette[i + 2]});
  if (!colours.empty()) png_set_PLTE(png, info, colours.data(), static_cast<int>(colours.size()));
  png_color_16 key{};
  if (!layout.transparency.empty()) {
    if (layout.colourType == PNG_COLOR_TYPE_PALETTE) {
      png_set_tRNS(png, info, layout.transparency.data(), static_cast<int>(layout.transparency.size()), nullptr);
    } else {
      // Joins two stored bytes, high one first: 1 and 44 give 300.
      const auto sample = [&](std::size_t i) {
        return static_cast<png_uint_16>(layout.transparency[2 * i] << 8 | layout.transparency[2 * i + 1]);
      };
      key.gray = sample(0);
      // Six bytes hold red, green and blue samples; two hold a single grey one.
      if (layout.transparency.size() >= 6) {
        key.red = sample(0);
        key.green = sample(1);
        key.blue = sample(2);
      }
      png_set_tRNS(png, info, nullptr, 0, &key);
    }
  }
  png_write_info(png, info);
  std::vector<png_bytep> rows;
  for (const auto& row : layout.rows) rows.push_back(const_cast<png_bytep>(row.data()));
  png_write_image(png, rows.data());
  png_write_end(png, nullptr);
  png_destroy_write_struct(&png, &info);
  return out;
}

std::vector<std::uint8_t> Png(int w, int h) {
  PngLayout layout{w, h, PNG_COLOR_TYPE_GRAY, 1, false, {}, {}, {}};
  // Eight pixels share a byte and a row ends on a whole byte, so 8193 pixels take 1025 bytes; set
  // bits are white.
  layout.rows.assign(static_cast<std::size_t>(h), std::vector<std::uint8_t>(static_cast<std::size_t>((w + 7) / 8), 0xFF));
  return Png(layout);
}

std::vector<std::uint8_t> Jpeg(int w, int h, std::uint8_t r, std::uint8_t g, std::uint8_t b) {
  jpeg_compress_struct cinfo;
  jpeg_error_mgr err;
  cinfo.err = jpeg_std_error(&err);
  jpeg_create_compress(&cinfo);
  unsigned char* out = nullptr;
  unsigned long size = 0;
  // Given a null buffer, libjpeg allocates one itself; pointer and size are final only after
  // jpeg_finish_compress, and the caller frees it.
  jpeg_mem_dest(&cinfo, &out, &size);
  cinfo.image_width = static_cast<JDIMENSION>(w);
  cinfo.image_height = static_cast<JDIMENSION>(h);
  cinfo.input_components = 3;
  cinfo.in_color_space = JCS_RGB;
  jpeg_set_defaults(&cinfo);
  jpeg_set_quality(&cinfo, 95, TRUE);
  jpeg_start_compress(&cinfo, TRUE);
  std::vector<unsigned char> row(static_cast<std::size_t>(w) * 3);
  for (int x = 0; x < w; ++x) row[x * 3] = r, row[x * 3 + 1] = g, row[x * 3 + 2] = b;
  // Writing a line advances next_scanline, which ends the loop; the same row serves for every
  // line.
  while (cinfo.next_scanline < cinfo.image_height) {
    JSAMPROW line = row.data();
    jpeg_write_scanlines(&cinfo, &line, 1);
  }
  jpeg_finish_compress(&cinfo);
  jpeg_destroy_compress(&cinfo);
  std::vector<std::uint8_t> bytes(out, out + size);
  free(out);
  return bytes;
}

std::vector<std::uint8_t> Gif(int sw, int sh, int w, int h) {
  std::vector<std::uint8_t> out;
  int error = 0;
  GifFileType* gif = EGifOpen(&out,
                              [](GifFileType* g, const GifByteType* data, int n) {
                                auto* bytes = static_cast<std::vector<std::uint8_t>*>(g->UserData);
                                bytes->insert(bytes->end(), data, data + n);
                                return n;
                              },
                              &error);
  const GifColorType colours[2] = {{0, 0, 0}, {255, 0, 0}};
  ColorMapObject* map = GifMakeMapObject(2, colours);
  EGifSetGifVersion(gif, true);
  EGifPutScreenDesc(gif, sw, sh, 1, 0, map);
  // Without a colour map of its own the frame uses the screen's, where index 1 is red.
  EGifPutImageDesc(gif, 0, 0, w, h, false, nullptr);
  std::vector<GifPixelType> line(static_cast<std::size_t>(w), 1);
  for (int y = 0; y < h; ++y) EGifPutLine(gif, line.data(), w);
  // Closing writes the file's trailer, so `out` is complete only from here.
  EGifCloseFile(gif, &error);
  GifFreeMapObject(map);
  return out;
}

}  // namespace picture_files
