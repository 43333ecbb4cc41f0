/*
 * Makes the fonts and colours that the drawn controls read, and decides which look they get.
 * InitLook may run again: it frees the previous fonts before it makes new ones with PointFont.
 * AppLook() prefers the look registered through SetAppLook and otherwise builds a default one on
 * first use.
 */
#include "AppLook.h"

#include <cstring>

namespace {

constexpr COLORREF kColors[12] = {0xFFFFFF, 0xFFFFFF, 0x968A7C, 0xFD9E3D, 0x333333, 0x666666,
                                  0xFF9224, 0x00CC66, 0xFFFFFF, 0xFFFFFF, 0x858585, 0x0066FF};

}  // namespace

HFONT CAppLook::PointFont(int tenths, const wchar_t* face, int dpi, bool bold) {
  LOGFONTW lf{};
  // The negative height asks for a character height in pixels, rounded from tenths of a point: 90
  // at 96 DPI gives (8640 + 360) / 720 = 12, and 69 at 120 DPI gives 12 too.
  lf.lfHeight = -((tenths * dpi + 360) / 720);
  lf.lfWeight = bold ? FW_BOLD : FW_NORMAL;
  lf.lfCharSet = DEFAULT_CHARSET;
  // lf starts zeroed, so copying at most 31 characters leaves the name terminated.
  std::wcsncpy(lf.lfFaceName, face, LF_FACESIZE - 1);
  return CreateFontIndirectW(&lf);
}

CAppLook::CAppLook() = default;

CAppLook::~CAppLook() { FreeFonts(); }

void CAppLook::FreeFonts() {
  for (HFONT* f : {&m_fontBody, &m_fontLarge, &m_fontBodyBold, &m_fontNormal, &m_fontNormalBold, &m_fontTitle,
                   &m_fontTitleBold, &m_fontMedium}) {
    // Clearing each handle keeps a repeated InitLook or the destructor from deleting it twice.
    if (*f) DeleteObject(*f);
    *f = nullptr;
  }
}

void CAppLook::InitLook() {
  HDC screen = GetDC(nullptr);
  int x = GetDeviceCaps(screen, LOGPIXELSX), y = GetDeviceCaps(screen, LOGPIXELSY);
  ReleaseDC(nullptr, screen);
  InitLook(x, y);
}

void CAppLook::InitLook(int dpiX, int dpiY) {
  FreeFonts();
  std::memcpy(m_colors, kColors, sizeof m_colors);
  m_iFadeStep = 5;
  const bool at96 = dpiX == 96 && dpiY == 96;
  m_bIs96Dpi = at96 ? 1 : 0;
  // The sizes are given for the two cases; the fonts are made at the screen's DPI.
  const int dpi = dpiY > 0 ? dpiY : 96;
  auto size = [at96](int normal, int other) { return at96 ? normal : other; };
  m_fontBody = PointFont(size(90, 69), L"宋体", dpi, false);
  m_fontLarge = PointFont(size(150, 129), L"宋体", dpi, false);
  m_fontBodyBold = PointFont(size(90, 69), L"宋体", dpi, true);
  m_fontNormal = PointFont(size(105, 84), L"微软雅黑", dpi, false);
  m_fontNormalBold = PointFont(size(105, 84), L"微软雅黑", dpi, true);
  m_fontTitle = PointFont(size(130, 109), L"微软雅黑", dpi, false);
  m_fontTitleBold = PointFont(size(130, 109), L"微软雅黑", dpi, true);
  m_fontMedium = PointFont(size(115, 94), L"微软雅黑", dpi, false);
}

namespace {
CAppLook* g_look = nullptr;
}  // namespace

CAppLook& AppLook() {
  if (g_look) return *g_look;
  static CAppLook* fallback = [] {
    auto* look = new CAppLook;  // never freed: controls may draw during exit
    look->InitLook(96, 96);
    return look;
  }();
  return *fallback;
}

void SetAppLook(CAppLook* look) { g_look = look; }
