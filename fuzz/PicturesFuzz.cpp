// Picture files as the picture controls and the advert pictures take them: decoded by
// their content (PNG, JPEG, GIF, BMP), and a GIF walked frame by frame the way an
// animation is split.
#include <cairo.h>

#include "FuzzInput.h"
#include "GifBlocks.h"
#include "platform/gdi/ImageCodecs.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (cairo_surface_t* picture = plat::gdi::DecodeImage(data, size)) cairo_surface_destroy(picture);
  gif::Frame frame;
  // Each frame starts at or after the end of the last; a walk that does not move on ends.
  for (std::size_t at = gif::FirstBlock(data, size); at > 0 && gif::NextFrame(data, size, at, frame);) {
    if (frame.end <= at) break;
    at = frame.end;
  }
  return 0;
}
