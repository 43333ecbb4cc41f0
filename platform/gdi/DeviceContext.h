#pragma once
// Inside of the GDI layer: what a device context holds and how a drawing call
// gets a cairo context that honours its origin, clip and selected objects.
#include <optional>
#include <vector>

#include "platform/gdi/GdiObjects.h"

namespace plat::gdi {

struct DcState {
  HGDIOBJ pen = nullptr;
  HGDIOBJ brush = nullptr;
  HGDIOBJ font = nullptr;
  HGDIOBJ bitmap = nullptr;
  COLORREF textColour = 0;
  COLORREF bkColour = RGB(255, 255, 255);
  COLORREF dcBrushColour = RGB(255, 255, 255);
  COLORREF dcPenColour = 0;
  int bkMode = OPAQUE;
  int rop2 = R2_COPYPEN;
  int polyFill = ALTERNATE;
  int stretchMode = BLACKONWHITE;
  UINT textAlign = TA_LEFT | TA_TOP;
  POINT windowOrg{0, 0};
  POINT viewportOrg{0, 0};
  POINT pos{0, 0};
  cairo_region_t* clip = nullptr;  // user clip, device coordinates of this DC; null = none
};

struct DeviceContext : Object {
  DeviceContext() : Object(OBJ_DC) {}
  ~DeviceContext() override;
  bool memory = false;
  // Window DCs draw on a borrowed surface at an origin; memory DCs on their bitmap.
  cairo_surface_t* windowSurface = nullptr;
  int originX = 0;
  int originY = 0;
  cairo_region_t* visible = nullptr;  // surface coordinates; null = whole surface
  DcState s;
  std::vector<DcState> saved;
  // Path being recorded between BeginPath and EndPath, and the closed result.
  bool recordingPath = false;
  cairo_path_t* path = nullptr;
  cairo_t* pathRecorder = nullptr;

  cairo_surface_t* Target() const;
  std::shared_ptr<Bitmap> SelectedBitmap() const;
  int Width() const;
  int Height() const;
  // Logical to device offset.
  int OffsetX() const { return s.viewportOrg.x - s.windowOrg.x; }
  int OffsetY() const { return s.viewportOrg.y - s.windowOrg.y; }
  // A cairo context translated to logical coordinates and clipped; null when the
  // DC has nothing to draw on. Call Done() after drawing.
  cairo_t* Begin();
  void Done(cairo_t* cr);
  // Effective clip in device coordinates of this DC (visible ∩ user clip ∩ target).
  cairo_region_t* EffectiveClip() const;
  // Direct pixel access for the operations cairo has no operator for (ROPs, XOR
  // focus rectangles, GetPixel). Logical coordinates; null when clipped out.
  std::uint32_t* PixelAt(int x, int y, cairo_region_t* clip);
  void PixelsDone();
};

// A COLORREF as an opaque pixel, and a pixel's colour bytes as GDI reads them.
std::uint32_t PixelOf(COLORREF c);
COLORREF ColourOfPixel(std::uint32_t p);

void SetSourceColour(cairo_t* cr, COLORREF c, double alpha = 1.0);
// Fills with a brush handle (solid, pattern, null, DC brush); false for a null brush.
bool SetSourceBrush(cairo_t* cr, DeviceContext& dc, HGDIOBJ brush);
std::shared_ptr<Pen> PenOf(DeviceContext& dc);

}  // namespace plat::gdi
