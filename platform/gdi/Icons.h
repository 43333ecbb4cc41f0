#pragma once
// Inside of the GDI layer: icons made from decoded pictures.
#include <cairo.h>

#include "platform/gdi/WinGdi.h"

namespace plat::gdi {

// An icon (or cursor) showing the surface with its alpha; takes a reference.
HICON IconFromSurface(cairo_surface_t* surface, bool cursor = false);
cairo_surface_t* SurfaceOfIcon(HICON icon);  // borrowed; null when unknown

}  // namespace plat::gdi
