/*
 * Keeps a palette bitmap as one packed block of header, palette and pixel rows, and draws it
 * through a DIB section. Allocate or CopyFrom fills the block; while it is empty, the pixel and
 * palette calls do nothing or return zero. The section is a second copy: Render makes it when
 * needed and refreshes its pixels, while palette edits drop it so that the next Render builds a
 * new one. m_header repeats the header at the start of the block, so the two must change together.
 */
#include "CeXDib.h"

#include <algorithm>
#include <cstring>

CCeXDib::~CCeXDib() { Free(); }

// Releases the GDI objects but leaves the block alone, so a later Render can build them again. The
// old bitmap is selected back first because a bitmap still selected into a DC cannot be deleted.
void CCeXDib::DropSection() {
  if (m_memDc) {
    if (m_oldBitmap) SelectObject(m_memDc, m_oldBitmap);
    DeleteDC(m_memDc);
  }
  if (m_section) DeleteObject(m_section);
  m_memDc = nullptr;
  m_section = nullptr;
  m_oldBitmap = nullptr;
  m_sectionBits = nullptr;
}

void CCeXDib::Free() {
  DropSection();
  m_block.clear();
  m_header = BITMAPINFOHEADER{};
  m_paletteEntries = 0;
  m_rowSize = 0;
}

void* CCeXDib::Allocate(int width, int height, int bits) {
  Free();
  if (width <= 0 || height <= 0 || (bits != 1 && bits != 4 && bits != 8)) return nullptr;
  m_paletteEntries = 1 << bits;
  // Rows are padded to a multiple of four bytes, as a DIB requires: 10 pixels at 4 bits give (40 +
  // 31) / 32 = 2, so 8 bytes.
  m_rowSize = ((width * bits + 31) / 32) * 4;
  m_header.biSize = sizeof(BITMAPINFOHEADER);
  m_header.biWidth = width;
  // A positive height means the bottom row comes first; SetPixelAt and PixelAt flip y to match.
  m_header.biHeight = height;
  m_header.biPlanes = 1;
  m_header.biBitCount = static_cast<WORD>(bits);
  m_header.biCompression = BI_RGB;
  m_header.biSizeImage = static_cast<DWORD>(m_rowSize) * height;
  m_block.assign(sizeof(BITMAPINFOHEADER) + m_paletteEntries * sizeof(RGBQUAD) + m_header.biSizeImage, 0);
  std::memcpy(m_block.data(), &m_header, sizeof m_header);
  return m_block.data();
}

RGBQUAD* CCeXDib::Palette() { return reinterpret_cast<RGBQUAD*>(m_block.data() + sizeof(BITMAPINFOHEADER)); }
const RGBQUAD* CCeXDib::Palette() const {
  return reinterpret_cast<const RGBQUAD*>(m_block.data() + sizeof(BITMAPINFOHEADER));
}
BYTE* CCeXDib::Bits() { return m_block.data() + sizeof(BITMAPINFOHEADER) + m_paletteEntries * sizeof(RGBQUAD); }

void CCeXDib::TintPalette(COLORREF colour, int percent) {
  if (m_block.empty()) return;
  DropSection();  // the section keeps the palette it was made with
  const int p = std::clamp(percent, 0, 100);
  RGBQUAD* pal = Palette();
  // Weighted average, rounded down: 200 over an own value of 100 at 25 percent gives (5000 + 7500)
  // / 100 = 125. A second call tints the already tinted palette.
  auto mix = [p](int c, int own) { return static_cast<BYTE>((c * p + own * (100 - p)) / 100); };
  for (int i = 0; i < m_paletteEntries; ++i) {
    pal[i].rgbRed = mix(GetRValue(colour), pal[i].rgbRed);
    pal[i].rgbGreen = mix(GetGValue(colour), pal[i].rgbGreen);
    pal[i].rgbBlue = mix(GetBValue(colour), pal[i].rgbBlue);
  }
}

void CCeXDib::SetPaletteEntry(int index, BYTE red, BYTE green, BYTE blue) {
  if (m_block.empty() || index < 0 || index >= m_paletteEntries) return;
  DropSection();
  Palette()[index] = RGBQUAD{blue, green, red, 0};
}

RGBQUAD CCeXDib::PaletteEntry(int index) const {
  if (m_block.empty() || index < 0 || index >= m_paletteEntries) return RGBQUAD{};
  return Palette()[index];
}

void CCeXDib::SetPixelAt(int x, int y, BYTE index) {
  if (m_block.empty() || x < 0 || y < 0 || x >= Width() || y >= Height()) return;
  const int bits = m_header.biBitCount;
  BYTE* row = Bits() + static_cast<size_t>(Height() - 1 - y) * m_rowSize;
  if (bits == 8) {
    row[x] = index;
  } else if (bits == 4) {
    BYTE& b = row[x / 2];
    // Two pixels share a byte, even x in the high half. The neighbour's half is kept, and index
    // bits above the low four are lost.
    b = (x % 2) ? static_cast<BYTE>((b & 0xF0) | (index & 0x0F)) : static_cast<BYTE>((b & 0x0F) | (index << 4));
  } else {
    // The leftmost pixel is the highest bit: x = 10 uses byte 1 and mask 0x80 >> 2 = 0x20.
    BYTE mask = static_cast<BYTE>(0x80 >> (x % 8));
    row[x / 8] = index ? (row[x / 8] | mask) : (row[x / 8] & ~mask);
  }
}

BYTE CCeXDib::PixelAt(int x, int y) const {
  if (m_block.empty() || x < 0 || y < 0 || x >= Width() || y >= Height()) return 0;
  const BYTE* row = m_block.data() + sizeof(BITMAPINFOHEADER) + m_paletteEntries * sizeof(RGBQUAD) +
                    static_cast<size_t>(Height() - 1 - y) * m_rowSize;
  switch (m_header.biBitCount) {
    case 8: return row[x];
    case 4: return (x % 2) ? (row[x / 2] & 0x0F) : (row[x / 2] >> 4);
    default: return (row[x / 8] >> (7 - x % 8)) & 1;
  }
}

// Sets raw bytes, not pixel indexes: at 4 bits, 0x33 gives index 3 everywhere, while 0x03
// alternates 0 and 3.
void CCeXDib::FillBits(BYTE value) {
  if (!m_block.empty()) std::memset(Bits(), value, m_header.biSizeImage);
}

void CCeXDib::Render(HDC dc, int x, int y) {
  if (m_block.empty()) return;
  if (!m_section) {
    m_section = CreateDIBSection(dc, reinterpret_cast<const BITMAPINFO*>(m_block.data()), DIB_RGB_COLORS,
                                 &m_sectionBits, nullptr, 0);
    if (!m_section || !m_sectionBits) {
      DropSection();
      return;
    }
    m_memDc = CreateCompatibleDC(dc);
    m_oldBitmap = SelectObject(m_memDc, m_section);
  }
  // Pixel edits do not drop the section, so its pixels are refreshed before the blit.
  std::memcpy(m_sectionBits, Bits(), m_header.biSizeImage);
  BitBlt(dc, x, y, Width(), Height(), m_memDc, 0, 0, SRCCOPY);
}

void CCeXDib::CopyFrom(const CCeXDib& source) {
  // Must come before Free, which would empty the source as well.
  if (&source == this) return;
  Free();
  if (source.m_block.empty()) return;
  m_block = source.m_block;
  m_header = source.m_header;
  m_paletteEntries = source.m_paletteEntries;
  m_rowSize = source.m_rowSize;
}
