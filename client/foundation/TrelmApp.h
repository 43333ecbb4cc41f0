#pragma once
// The application object's look: what every drawn control reads (the 96-DPI flag, the
// fonts, the colours). The object makes them before the first window exists; the rest of
// the application object comes with the client shell.
#include "platform/ui/WinUser.h"

class CTrelm_NewApp {
 public:
  CTrelm_NewApp();
  ~CTrelm_NewApp();
  CTrelm_NewApp(const CTrelm_NewApp&) = delete;
  CTrelm_NewApp& operator=(const CTrelm_NewApp&) = delete;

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
  // The dialogs' shaded buttons take this colour.
  COLORREF m_themeColor = RGB(36, 146, 255);

  // The fonts the drawn controls use: the text font and the bold text font.
  HFONT TextFont() const { return m_fontBody; }
  HFONT BoldTextFont() const { return m_fontNormalBold; }

 private:
  void FreeFonts();
};

extern CTrelm_NewApp theApp;
CTrelm_NewApp* AfxGetTrelmApp();
