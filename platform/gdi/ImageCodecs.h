#pragma once
// Picture files by content: PNG (libpng), JPEG (libjpeg), GIF (giflib, first frame on
// its logical screen), BMP (own reader), icon files (entries as PNG or BMP; the first
// one unless all are asked for). Results are premultiplied ARGB32 surfaces.
#include <cairo.h>

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace plat::gdi {

enum class ImageFormat { Unknown, Png, Jpeg, Gif, Bmp, Icon };

ImageFormat SniffImage(const std::uint8_t* data, std::size_t size);

// Null when the data is not a picture we read, is damaged, or is larger than 8,192 pixels
// a side or 16 megapixels (2^24 pixels), which is refused from its header; never reads
// past size.
cairo_surface_t* DecodeImage(const std::uint8_t* data, std::size_t size);
cairo_surface_t* DecodeImageFile(const std::string& path);
// Every picture of the data, each as DecodeImage reads one: an icon file's entries in the
// file's order (those that decode), else the one picture; empty when none decodes. The
// caller destroys them.
std::vector<cairo_surface_t*> DecodeImages(const std::uint8_t* data, std::size_t size);

// Writes a surface as PNG (straight alpha, as files hold it).
bool WritePng(cairo_surface_t* surface, const std::string& path);

}  // namespace plat::gdi
