/*
 * Starts the driver helper, holds it to a single copy and owns the fonts and colours its windows
 * draw with. The look is built and registered before the check for another copy and before the
 * dialog opens. InitInstance returns FALSE on both ways out, so the program ends with its modal
 * dialog instead of entering a main message loop.
 */
#include "DriverAidApp.h"

#include "CtrelmLogger.h"
#include "DriverAidDlg.h"
#include "platform/ui/ResourceStore.h"
#include "platform/win/UiThreadRule.h"

CDriverAidApp::CDriverAidApp() : CWinApp(L"DriverAid") {}

CDriverAidApp::~CDriverAidApp() {
  FreeDriverFonts();
  if (m_hMutex) CloseHandle(m_hMutex);
}

void CDriverAidApp::FreeDriverFonts() {
  for (HFONT* f : {&m_fontYaHei, &m_fontYaHeiBold, &m_fontSong, &m_fontSongBold}) {
    if (*f) DeleteObject(*f);
    *f = nullptr;
  }
}

void CDriverAidApp::InitDriverLook(int dpiX, int dpiY) {
  // A second call would otherwise leak the four fonts of the first.
  FreeDriverFonts();
  m_crTheme = RGB(36, 146, 255);
  m_crBtnTextIn = m_crBtnTextOut = m_crTitleText = RGB(255, 255, 255);
  m_crSubtitleText = RGB(51, 51, 51);
  m_crFramePen = RGB(102, 102, 102);
  m_bDpi96 = dpiX == 96 && dpiY == 96 ? 1 : 0;
  m_bIs96Dpi = m_bDpi96;
  // At 96 by 96 DPI the sizes are 120 and 120 - 30 = 90; at any other DPI they are 99 and 69.
  const int size = m_bDpi96 ? 120 : 99;
  const int dpi = dpiY > 0 ? dpiY : 96;
  m_fontYaHei = PointFont(size, L"微软雅黑", dpi, false);
  m_fontYaHeiBold = PointFont(size, L"微软雅黑", dpi, true);
  m_fontSong = PointFont(size - 30, L"宋体", dpi, false);
  m_fontSongBold = PointFont(size - 30, L"宋体", dpi, true);
}

BOOL CDriverAidApp::InitInstance() {
  // The helper writes into the client's log ring (the installers' outcome, the devices'
  // re-trigger).
  ConfigureClientLog();
  plat::ui::SetResourceRoot(plat::ui::DefaultResourceRoot() + "/driver_aid");
  HDC screen = GetDC(nullptr);
  InitDriverLook(GetDeviceCaps(screen, LOGPIXELSX), GetDeviceCaps(screen, LOGPIXELSY));
  ReleaseDC(nullptr, screen);
  SetAppLook(this);

  m_hMutex = CreateMutexW(nullptr, TRUE, kDriverAidMutex);
  // Has to come straight after CreateMutexW, which also returns a valid handle when the mutex
  // already exists; only the error code tells the two cases apart.
  if (GetLastError() == ERROR_ALREADY_EXISTS) {
    // Before this copy's first window: nothing can wait for its answer.
    const plat::rules::AllowBlocking start(plat::rules::AllowedWait::ProgramStart);
    if (HWND running = FindWindowW(nullptr, kDriverAidTitle)) {
      SetForegroundWindow(running);
      ShowWindow(running, SW_SHOW);
    }
    CloseHandle(m_hMutex);
    m_hMutex = nullptr;
    return FALSE;
  }
  CDriverAidDlg dlg;
  m_pMainWnd = &dlg;
  dlg.DoModal();
  m_pMainWnd = nullptr;
  return FALSE;
}

int CDriverAidApp::ExitInstance() {
  SetAppLook(nullptr);
  return CWinApp::ExitInstance();
}
