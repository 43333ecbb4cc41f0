#pragma once
// Pictures from the program's resources, decoded with their alpha (premultiplied ARGB
// cairo surfaces). CGdiPlusBitmapResource keeps the copy of the resource bytes that the
// picture was decoded from for the picture's life.
#include <cairo.h>

#include <cstdint>
#include <vector>

#include "platform/win/Windows.h"

class CGdiPlusBitmap {
 public:
  CGdiPlusBitmap() = default;
  virtual ~CGdiPlusBitmap() { Empty(); }
  CGdiPlusBitmap(const CGdiPlusBitmap&) = delete;
  CGdiPlusBitmap& operator=(const CGdiPlusBitmap&) = delete;

  virtual void Empty();
  // A resource of the program by id and type ("PNG", "JPG", ...; "ICON" in any letter case
  // loads an icon of iconSize x iconSize). False, with the picture empty, on any failure.
  virtual bool Load(UINT id, LPCWSTR type, int iconSize = 16);

  cairo_surface_t* Surface() const { return m_pBitmap; }
  int Width() const;
  int Height() const;

 protected:
  cairo_surface_t* m_pBitmap = nullptr;
};

class CGdiPlusBitmapResource : public CGdiPlusBitmap {
 public:
  void Empty() override;
  bool Load(UINT id, LPCWSTR type, int iconSize = 16) override;

 private:
  std::vector<std::uint8_t> m_bytes;
};
