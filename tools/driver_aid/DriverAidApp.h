#pragma once
// The driver helper's application object: the look its windows share (colours, the
// 96-DPI flag and four fonts, which the drawn buttons read through AppLook), the
// single-instance rule, and the helper's dialog, run modally.
#include "AppLook.h"
#include "platform/ui/Afx.h"

inline constexpr const wchar_t* kDriverAidMutex = L"CDriverAidApp";

class CDriverAidApp : public CWinApp, public CAppLook {
 public:
  CDriverAidApp();
  ~CDriverAidApp() override;

  BOOL InitInstance() override;
  int ExitInstance() override;

  // The colours and fonts for a screen's logical DPI (start-up passes the screen's).
  void InitDriverLook(int dpiX, int dpiY);

  // What the drawn controls write with: the buttons take the bold sans face.
  HFONT TextFont() const override { return m_fontSong; }
  HFONT BoldTextFont() const override { return m_fontYaHeiBold; }

  COLORREF m_crTheme = RGB(36, 146, 255);
  COLORREF m_crBtnTextIn = RGB(255, 255, 255);
  COLORREF m_crBtnTextOut = RGB(255, 255, 255);
  COLORREF m_crTitleText = RGB(255, 255, 255);
  COLORREF m_crSubtitleText = RGB(51, 51, 51);
  COLORREF m_crFramePen = RGB(102, 102, 102);
  int m_bDpi96 = 1;
  HFONT m_fontYaHei = nullptr;
  HFONT m_fontYaHeiBold = nullptr;
  HFONT m_fontSong = nullptr;
  HFONT m_fontSongBold = nullptr;
  HANDLE m_hMutex = nullptr;

 private:
  void FreeDriverFonts();
};

// Defined by the program (and by the tests, which drive the windows in-process).
extern CDriverAidApp theApp;
