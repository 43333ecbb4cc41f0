// The automatic install's worker. It shares with the UI thread the slide-in flag (set
// there once the progress bar shows), the progress steps (written before it starts)
// and the stop event; it reports only by sending WM_INSTALL_PROGRESS, so every box and
// every change of the window happens on the UI thread while it waits. The access
// installer's outcome is written before the final report is sent.
#include "CtrelmLogger.h"
#include "DriverAidDlg.h"
#include "DriverInstallers.h"
#include "platform/win/Folders.h"

namespace {
constexpr DWORD kSlidePollMs = 20;
}  // namespace

DWORD CDriverAidDlg::ThreadInstallDrivers(LPVOID param) {
  auto* dlg = static_cast<CDriverAidDlg*>(param);
  while (!dlg->m_bSlideDone)
    if (WaitForSingleObject(dlg->m_hStop, kSlidePollMs) != WAIT_TIMEOUT) return 0;
  std::wstring folder;
  BOOL oldShell = FALSE;
  if (!dlg->GetDriverFolder(folder, oldShell)) return 0;
  // A file manager showing the folder goes first.
  if (HWND shown = FindFolderWindow(folder)) ::PostMessageW(shown, WM_CLOSE, 0, 0);

  CDriverInstallRunner runner([dlg] { dlg->Report(WM_INSTALL_PROGRESS, 0, 0); }, dlg->m_nProgressSteps, dlg->m_hStop);
  bool ok = runner.RunDriverInstallers(folder, oldShell);
  dlg->m_nAccessStatus = runner.AccessStatus();
  dlg->m_strRootCommand = runner.RootCommand();
  dlg->Report(WM_INSTALL_PROGRESS, 1, ok ? kInstallSucceeded : kInstallFailed);
  return 0;
}

bool CDriverAidDlg::ReenumerateDevices() {
  // The access installer re-triggers udev for the devices already plugged in; what it
  // said of that is the outcome here.
  switch (m_nAccessStatus) {
    case kAccessInstalled:
      CtrelmLogger::Instance()->Log(3, "DriverAid: udev re-triggered the tty and hidraw devices");
      return true;
    case kAccessNotRetriggered:
      CtrelmLogger::Instance()->Log(1, "DriverAid: udev did not re-trigger the tty and hidraw devices; "
                                       "they need plugging in again");
      return false;
    case kAccessInPlace:
      CtrelmLogger::Instance()->Log(3, "DriverAid: the udev rules were in place already; nothing re-triggered");
      return true;
    default: return true;
  }
}
