#pragma once
// An in-memory palette bitmap (1, 4 or 8 bits a pixel, rows bottom-up) that renders
// through a DIB section made on first use.
#include <cstdint>
#include <vector>

#include "platform/ui/WinUser.h"

class CCeXDib {
 public:
  CCeXDib() = default;
  ~CCeXDib();
  CCeXDib(const CCeXDib&) = delete;
  CCeXDib& operator=(const CCeXDib&) = delete;

  // The block (header, palette, pixels), or null for a size of zero or less or an
  // unsupported depth.
  void* Allocate(int width, int height, int bits);
  void Free();
  void TintPalette(COLORREF colour, int percent);
  void SetPaletteEntry(int index, BYTE red, BYTE green, BYTE blue);
  RGBQUAD PaletteEntry(int index) const;
  void SetPixelAt(int x, int y, BYTE index);  // y counts from the top
  BYTE PixelAt(int x, int y) const;
  void FillBits(BYTE value);
  void Render(HDC dc, int x, int y);
  void CopyFrom(const CCeXDib& source);

  int Width() const { return m_header.biWidth; }
  int Height() const { return m_header.biHeight; }
  int PaletteSize() const { return m_paletteEntries; }
  bool IsEmpty() const { return m_block.empty(); }

 private:
  RGBQUAD* Palette();
  const RGBQUAD* Palette() const;
  BYTE* Bits();
  void DropSection();

  std::vector<std::uint8_t> m_block;
  BITMAPINFOHEADER m_header{};
  int m_paletteEntries = 0;
  int m_rowSize = 0;
  HDC m_memDc = nullptr;
  HBITMAP m_section = nullptr;
  HGDIOBJ m_oldBitmap = nullptr;
  void* m_sectionBits = nullptr;
};
