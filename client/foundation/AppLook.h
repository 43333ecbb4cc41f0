#pragma once
// The running program's look: what every drawn control reads (the 96-DPI flag, the
// fonts, the colours). Each program supplies one (the client's application object is
// its look; a helper program may have its own) and registers it before its first
// window exists; until then the controls use a default look of the same values.
#include "platform/ui/WinUser.h"

class CAppLook {
 public:
  CAppLook();
  virtual ~CAppLook();
  CAppLook(const CAppLook&) = delete;
  CAppLook& operator=(const CAppLook&) = delete;

  // Reads the screen's DPI, sets the colours and makes the fonts (again, when called
  // twice). Called by the start-up before any window is created.
  void InitLook();
  // As InitLook for a given logical DPI (tests use it for other screens).
  void InitLook(int dpiX, int dpiY);

  int m_bIs96Dpi = 1;
  // Fonts: body "宋体" 9 pt, large "宋体" 15 pt, normal "微软雅黑" 10.5 pt, title 13 pt,
  // medium 11.5 pt, and bold copies of body, normal and title (smaller off 96 DPI).
  HFONT m_fontBody = nullptr;
  HFONT m_fontLarge = nullptr;
  HFONT m_fontBodyBold = nullptr;
  HFONT m_fontNormal = nullptr;
  HFONT m_fontNormalBold = nullptr;
  HFONT m_fontTitle = nullptr;
  HFONT m_fontTitleBold = nullptr;
  HFONT m_fontMedium = nullptr;
  COLORREF m_colors[12] = {};
  int m_iFadeStep = 5;
  // Dialogs fade in (alpha grows by the fade step per tick) while this is set.
  int m_bDialogFadeIn = 1;
  // The dialogs' shaded buttons take this colour.
  COLORREF m_themeColor = RGB(36, 146, 255);

  // The fonts the drawn controls use: the text font and the bold text font.
  virtual HFONT TextFont() const { return m_fontBody; }
  virtual HFONT BoldTextFont() const { return m_fontNormalBold; }

  // A font of `tenths` tenths of a point at a logical DPI, as the point-font call makes it.
  static HFONT PointFont(int tenths, const wchar_t* face, int dpi, bool bold);

 private:
  void FreeFonts();
};

// The look the controls draw with: the registered one, else the default look (made
// at 96 DPI on first use).
CAppLook& AppLook();
// Registers the program's look (null goes back to the default). The look must outlive
// every window that draws with it.
void SetAppLook(CAppLook* look);
