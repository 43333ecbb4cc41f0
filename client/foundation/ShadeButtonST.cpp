/*
 * Generates the two faces of a button as 8-bit palette pictures and paints one of them. BuildShade
 * measures the window, lays out a palette running from shadow over face to highlight colour, and
 * has FillShade write an index per pixel; the hover face is a lightened copy. Painting then picks
 * a face from the mouse and press state alone, so BuildShade must have run before there is
 * anything to show, and must run again after a resize.
 */
#include "ShadeButtonST.h"

#include <algorithm>
#include <array>
#include <cstdlib>

namespace {

int Channel(COLORREF c, int which) { return which == 0 ? GetRValue(c) : which == 1 ? GetGValue(c) : GetBValue(c); }

// The noise formulas are written for a generator of 0 to 32767; the C library's here
// reaches 2^31 - 1, which would swamp the picture.
int Rand15() { return std::rand() & 0x7FFF; }

}  // namespace

// Index 0 is the darkest and 255 the lightest in the palette of BuildShade. The shades keep their
// base value far enough from both ends for the noise, because `set` keeps just the low byte and a
// value of 256 would turn into 0.
void CShadeButtonST::FillShade(CCeXDib& dib, UINT kind, int g, int W, int H) {
  if (dib.IsEmpty() || W <= 0 || H <= 0) return;
  // Scales Rand15 to 0..2g: with g = 8, Q is 2047 and the largest draw gives 16, so `noise` spans
  // -8 to 8. The test for 0 avoids a division by zero.
  const int Q = 32767 / (g ? 2 * g : 1);
  // The room left beside the noise: with g = 8, F is 239 steps for a ramp and D is 120 to either
  // side of the middle.
  const int F = 255 - 2 * g, D = 128 - g;
  auto noise = [&] { return Rand15() / Q - g; };
  // y counts rows from the bottom of the picture.
  auto set = [&](int x, int y, int v) { dib.SetPixelAt(x, H - 1 - y, static_cast<BYTE>(v & 0xFF)); };
  auto get = [&](int x, int y) { return static_cast<int>(dib.PixelAt(x, H - 1 - y)); };
  switch (kind) {
    case 1:
      for (int y = 0; y < H; ++y)
        for (int x = 0; x < W; ++x) set(x, y, (W - x) * (F / 2) / W + (y * (F / 2)) / H + Rand15() / Q);
      break;
    case 2:
      for (int y = 0; y < H; ++y)
        for (int x = 0; x < W; ++x) set(x, y, g + (y * F) / H + noise());
      break;
    case 3:
      for (int y = 0; y < H; ++y)
        for (int x = 0; x < W; ++x) set(x, y, g + (F * (W - x)) / W + noise());
      break;
    case 4:
      for (int y = 0; y < H; ++y) {
        // t runs from -127 to 127 over the height. Its cube over 16384 stays within -125..125 and
        // is flat around the middle, which gives a broad even band with steep edges.
        const int t = (255 * y) / H - 127;
        for (int x = 0; x < W; ++x) set(x, y, (t * t * t / 16384) * D / 128 + 128 + noise());
      }
      break;
    case 5:
      for (int x = 0; x < W; ++x) {
        const int t = (255 * (W - x)) / W - 127;
        for (int y = 0; y < H; ++y) set(x, y, D * (t * t * t / 16384) / 128 + 128 + noise());
      }
      break;
    case 6:
      for (int y = 0; y < H; ++y) {
        const int ty = (255 * y) / H - 127, a = ty * ty * ty / 16384;
        for (int x = 0; x < W; ++x) {
          // Both bumps add up to twice the range of one, so the sum is clamped to g..255-g before
          // the noise goes on top.
          const int tx = (255 * (W - x)) / W - 127, b = tx * tx * tx / 16384;
          set(x, y, std::clamp((a + b) * D / 128 + 128, g, 255 - g) + noise());
        }
      }
      break;
    case 7: {
      // Smaller than D because the body takes noise twice, here and in the last pass: with g = 8
      // it is 112, the body spans 19 to 237, and 16 more either way still fits a byte.
      const int factor = (64 - g) * 2;
      for (int y = 0; y < H; ++y) {
        const int t = (255 * y) / H - 127;
        for (int x = 0; x < W; ++x) set(x, y, (t * t * t / 16384) * factor / 128 + 128 + noise());
      }
      const int E = std::min(W / 6, 16);
      for (int y = 0; y < H; ++y) {
        const int r = y - H / 2;
        // A parabola bounds the end caps: J is W/2 - E in the middle row and reaches W/2 at the
        // top and bottom, so the caps are E wide at mid-height and taper off. Heights below 2
        // would divide by zero and take the constant.
        const int J = (H * H / 4) ? (E * r) * r / (H * H / 4) + W / 2 - E : W / 2 - E;
        for (int x = 0; x < W; ++x) {
          const int K = x - W / 2;
          if (E > 0 && J < K) set(x, y, g + 128 * (W - x) / E);
          if (E > 0 && K + J < 0) set(x, y, (255 - g) - 128 * x / E);
        }
      }
      for (int y = 0; y < H; ++y)
        for (int x = 0; x < W; ++x) set(x, y, get(x, y) + noise());
      break;
    }
    case 8: {
      dib.FillBits(0);
      const int shortSide = std::min(W, H);
      for (int i = 0; i < 200; ++i) {
        const int x0 = Rand15() / std::max(1, 32767 / W), y0 = Rand15() / std::max(1, 32767 / H);
        const int length = Rand15() / std::max(1, 32767 / shortSide) / 2;
        // Stroke values are 0 to 40; the 215 in A below is what they leave of 255 for the two
        // ramps and the noise.
        const int k = Rand15() / 819;
        // These two strokes count rows from the top.
        for (int j = 0; j < length; ++j) {
          if (x0 - j > 0 && y0 + j < H) dib.SetPixelAt(x0 - j, y0 + j, static_cast<BYTE>(k));
          if (x0 + j < W && y0 - j > 0) dib.SetPixelAt(W - x0 + j, y0 - j, static_cast<BYTE>(k));
        }
      }
      const int A = (215 - 2 * g) / 2;
      for (int y = 0; y < H; ++y)
        for (int x = 0; x < W; ++x) set(x, y, get(x, y) + (W - x) * A / W + (y * A) / H + Rand15() / Q);
      break;
    }
    default:
      for (int y = 0; y < H; ++y)
        for (int x = 0; x < W; ++x) set(x, y, Rand15() / Q - g - 128);
      break;
  }
}

void CShadeButtonST::BuildShade(UINT kind, UINT granularity, UINT highlight, UINT colouring, COLORREF colour) {
  RECT r{};
  ::GetWindowRect(m_hWnd, &r);
  const int W = r.right - r.left, H = r.bottom - r.top;
  m_dNormal.Free();
  m_dOver.Free();
  if (!m_dNormal.Allocate(W, H, 8)) return;

  const COLORREF shadow = GetSysColor(COLOR_BTNSHADOW), face = GetSysColor(COLOR_BTNFACE),
                 light = GetSysColor(COLOR_BTNHIGHLIGHT);
  auto entry = [](COLORREF a, COLORREF b, int i) {
    BYTE c[3];
    for (int k = 0; k < 3; ++k) c[k] = static_cast<BYTE>((i * Channel(b, k) + (128 - i) * Channel(a, k)) / 128);
    return std::array<BYTE, 3>{c[0], c[1], c[2]};
  };
  for (int i = 0; i <= 128; ++i) {
    auto c = entry(shadow, face, i);
    m_dNormal.SetPaletteEntry(i, c[0], c[1], c[2]);
  }
  // Starts at index 128, replacing the pure face colour written there by the first loop with one
  // step towards the highlight; v = 128 puts the full highlight at 255.
  for (int v = 1; v <= 128; ++v) {
    auto c = entry(face, light, v);
    m_dNormal.SetPaletteEntry(127 + v, c[0], c[1], c[2]);
  }
  m_dNormal.TintPalette(colour, static_cast<int>(colouring));
  FillShade(m_dNormal, kind, static_cast<int>(granularity), W, H);

  // Copied after the fill so that both faces share one grain; a second FillShade would draw other
  // random noise.
  m_dOver.CopyFrom(m_dNormal);
  m_dOver.TintPalette(light, static_cast<int>(highlight));
}

DWORD CShadeButtonST::PaintFace(HDC dc, const RECT&) {
  // A press shows only while the mouse is over the button; it moves the hover face one pixel right
  // and down.
  if (!m_bMouseOnButton)
    m_dNormal.Render(dc, 0, 0);
  else if (m_bIsPressed)
    m_dOver.Render(dc, 1, 1);
  else
    m_dOver.Render(dc, 0, 0);
  return BTNST_OK;
}

DWORD CShadeButtonST::PaintFrame(HDC, const RECT&) { return BTNST_OK; }
