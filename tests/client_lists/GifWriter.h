#pragma once
// Builds GIF files in memory with giflib for the tests: frames of solid colours.
#include <cstdint>
#include <vector>

namespace giftest {

struct FrameSpec {
  int left, top, width, height;
  std::uint8_t colour;  // index into the palette below
  int delay;            // hundredths; -1 writes no control extension
  int disposal;
};

// Palette: 0 black, 1 white, 2 red, 3 green, 4 blue, 5 yellow, 6 cyan, 7 magenta.
std::vector<std::uint8_t> MakeGif(int screenWidth, int screenHeight, const std::vector<FrameSpec>& frames);

}  // namespace giftest
