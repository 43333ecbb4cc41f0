#pragma once
// Inside of the GDI layer: icons made from decoded pictures.
#include <cairo.h>

#include <vector>

#include "platform/gdi/WinGdi.h"

namespace plat::gdi {

// An icon (or cursor) showing the surface with its alpha; takes a reference.
HICON IconFromSurface(cairo_surface_t* surface, bool cursor = false);
cairo_surface_t* SurfaceOfIcon(HICON icon);  // borrowed; null when unknown

// An icon of several sizes, as an icon resource holds them: it shows the one nearest to
// width x height (scaled to it when none has that size; 0 x 0: the system's icon size)
// and keeps the others for those who show it at another size. Takes references; null
// when there is no picture.
HICON IconFromSizes(const std::vector<cairo_surface_t*>& sizes, int width, int height, bool cursor = false);
// Every size an icon holds, smallest first, each once (references the caller destroys):
// those of the resource it came from, else its one picture; empty when the icon is unknown.
std::vector<cairo_surface_t*> IconSizes(HICON icon);

}  // namespace plat::gdi
