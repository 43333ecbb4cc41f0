#pragma once
// Image surfaces as large as a window. Each 4 KB page of fresh memory costs the program a
// fault when it is first written, and a window's surface is hundreds of them; a surface
// this large is given whole huge pages instead where the kernel offers them (transparent
// huge pages on request), which come in with one fault each. Elsewhere, or when the kernel
// has none to give, it is an ordinary surface.
#include <cairo.h>

#include <cstddef>

namespace plat::gdi {

// The size from which a surface is given huge pages: the memory rounds up to whole huge
// pages, which a smaller surface would waste most of.
inline constexpr std::size_t kLargeSurfaceBytes = 1536 * 1024;

// A new image surface of `format`, cleared, as cairo_image_surface_create makes it (a
// surface in an error state when it cannot be made).
cairo_surface_t* NewImageSurface(cairo_format_t format, int width, int height);

// Ties memory mapped by hand to a surface made over it: it is unmapped when the surface
// ends. False when the surface cannot take it (in an error state): the mapping stays the
// caller's.
bool UnmapWithSurface(cairo_surface_t* surface, void* base, std::size_t size);

}  // namespace plat::gdi
