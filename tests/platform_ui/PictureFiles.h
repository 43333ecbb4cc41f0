#pragma once
// Picture files made in memory for the decoder tests: a JPEG of one colour, a grey PNG of
// one bit a pixel (large pictures stay small files) and a GIF of one frame.
#include <cstdint>
#include <vector>

namespace picture_files {

std::vector<std::uint8_t> Jpeg(int w, int h, std::uint8_t r, std::uint8_t g, std::uint8_t b);
std::vector<std::uint8_t> Png(int w, int h);
// One frame of w x h in colour 1 (red) on a screen of sw x sh.
std::vector<std::uint8_t> Gif(int sw, int sh, int w, int h);

}  // namespace picture_files
