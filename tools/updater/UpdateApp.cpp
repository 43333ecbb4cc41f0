#include "UpdateApp.h"

#include "CtrelmLogger.h"
#include "UpdateDlg.h"
#include "platform/ui/ResourceStore.h"

std::wstring g_strLogDir;

bool CtrelmUpdateApp::InitLog() {
  wchar_t appData[MAX_PATH] = {};
  if (!SHGetSpecialFolderPathW(nullptr, appData, CSIDL_APPDATA, FALSE)) return true;
  g_strLogDir = std::wstring(appData) + L"\\Trelm_New";
  // The client's ring: the same two files, the same limits.
  ConfigureClientLog();
  return true;
}

BOOL CtrelmUpdateApp::InitInstance() {
  InitLog();
  auto* log = CtrelmLogger::Instance();
  log->Log(1, "@trelmUpdate Version is [%s]", kUpdaterVersion);
  log->Log(1, "@trelmUpdate start");
  // The updater's layouts and icon are its own, as they were inside its executable.
  plat::ui::SetResourceRoot(plat::ui::DefaultResourceRoot() + "/updater");

  static CtrelmUpdateDlg dlg;
  m_pMainWnd = &dlg;
  dlg.Create(CtrelmUpdateDlg::IDD);
  dlg.ShowWindow(SW_HIDE);
  // The flow's worker ends the program once it is done; the message loop runs meanwhile.
  dlg.OnBnClickedOk();
  return TRUE;
}
