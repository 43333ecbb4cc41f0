#pragma once
// Picture files made in memory for the decoder tests: a JPEG of one colour, a grey PNG of
// one bit a pixel (large pictures stay small files) and a GIF of one frame.
#include <cstdint>
#include <vector>

namespace picture_files {

std::vector<std::uint8_t> Jpeg(int w, int h, std::uint8_t r, std::uint8_t g, std::uint8_t b);
std::vector<std::uint8_t> Png(int w, int h);
// A PNG of any colour type, depth and interlacing; `rows` hold each row packed as the
// file holds it (16-bit samples high byte first), `palette` RGB triples, `transparency`
// the tRNS chunk as stored (alpha per palette entry, or the transparent colour's samples).
struct PngLayout {
  int width, height, colourType, bitDepth;
  bool interlaced;
  std::vector<std::vector<std::uint8_t>> rows;
  std::vector<std::uint8_t> palette;
  std::vector<std::uint8_t> transparency;
};
std::vector<std::uint8_t> Png(const PngLayout& layout);
// One frame of w x h in colour 1 (red) on a screen of sw x sh.
std::vector<std::uint8_t> Gif(int sw, int sh, int w, int h);

}  // namespace picture_files
