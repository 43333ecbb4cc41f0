/*
 * Encodes a GIF through giflib's write callback, so the bytes gather in a vector instead of a
 * file. MakeGif hands its vector to giflib as user data, and Append casts it back and extends it.
 */
#include "tests/client_lists/GifWriter.h"

#include <gif_lib.h>

#include <stdexcept>

namespace giftest {
namespace {

// giflib compares the returned count with the count it asked for, so n reports success.
int Append(GifFileType* gif, const GifByteType* data, int n) {
  auto* out = static_cast<std::vector<std::uint8_t>*>(gif->UserData);
  out->insert(out->end(), data, data + n);
  return n;
}

}  // namespace

std::vector<std::uint8_t> MakeGif(int screenWidth, int screenHeight, const std::vector<FrameSpec>& frames) {
  std::vector<std::uint8_t> out;
  int error = 0;
  GifFileType* gif = EGifOpen(&out, Append, &error);
  if (!gif) throw std::runtime_error("EGifOpen");
  GifColorType colours[8] = {{0, 0, 0}, {255, 255, 255}, {255, 0, 0}, {0, 255, 0},
                             {0, 0, 255}, {255, 255, 0}, {0, 255, 255}, {255, 0, 255}};
  ColorMapObject* map = GifMakeMapObject(8, colours);
  // Selects GIF89a, which graphics control extensions require; it must precede the screen
  // descriptor, because the version goes out first.
  EGifSetGifVersion(gif, true);
  if (EGifPutScreenDesc(gif, screenWidth, screenHeight, 8, 0, map) != GIF_OK) throw std::runtime_error("screen");
  for (const FrameSpec& f : frames) {
    if (f.delay >= 0) {
      GraphicsControlBlock gcb{f.disposal, false, f.delay, NO_TRANSPARENT_COLOR};
      GifByteType ext[4];
      EGifGCBToExtension(&gcb, ext);
      EGifPutExtension(gif, GRAPHICS_EXT_FUNC_CODE, 4, ext);
    }
    if (EGifPutImageDesc(gif, f.left, f.top, f.width, f.height, false, nullptr) != GIF_OK)
      throw std::runtime_error("image");
    std::vector<GifPixelType> line(static_cast<size_t>(f.width), f.colour);
    for (int y = 0; y < f.height; ++y) EGifPutLine(gif, line.data(), f.width);
  }
  // Closing writes the trailer, so the vector is complete only after this.
  EGifCloseFile(gif, &error);
  GifFreeMapObject(map);
  return out;
}

}  // namespace giftest
