#pragma once
// The client's application object: the single-instance rule, the log, the look every
// window draws with, the proxy values, and the few values the main window and its
// workers share. Its start-up ends by running the shadow frame modally; when that
// ends, the program ends.
#include <atomic>

#include "AppLook.h"
#include "SharedText.h"
#include "platform/ui/Afx.h"
#include "platform/win/Windows.h"

class CTrelm_NewApp : public CWinApp, public CAppLook {
 public:
  CTrelm_NewApp();
  ~CTrelm_NewApp() override;

  BOOL InitInstance() override;
  int ExitInstance() override;

  // The log folder and the rolling log; false when there is no application-data folder.
  bool InitLog();
  // The Windows line of the log and the stored Windows text.
  void DetectWindowsVersion();
  // "ProxyType", "ProxyHost" and "ProxyPort" of the client's key.
  void ReadProxySettings();
  // Another copy runs: brings it forward and tells it (1275/1528). True when one does and
  // answers; one that does not answer is taken over (InstanceTakeover.h).
  bool ActivateRunningInstance();

  // The serial port of the connected device ("COM3"), written by the UI thread; the
  // workers read copies of it.
  CSharedText g_GixPort;
  std::atomic<int> g_iGixPortNum{0};
  CString m_strLogDir;
  int m_bOldWindows = 0;
  const char* m_pszWindowsText = nullptr;  // GBK, one of the Windows lines
  OSVERSIONINFOW m_osVersion{};
  DWORD m_dwProxyType = 0;
  char m_szProxyHost[32] = {};
  char m_szProxyPort[16] = {};
  std::atomic<int> m_bScanBlueTooth{1};
  std::atomic<int> m_bBlueToothConnected{0};
  std::atomic<int> m_bClockPacketsSaved{0};
  HANDLE m_hMutex = nullptr;
  // Set when the program was started to report a crash of the one before.
  bool m_bCrashReportMode = false;
};

extern CTrelm_NewApp theApp;

inline constexpr const wchar_t* kSingleInstanceMutex = L"CTrelm_NewApp-0D57C089-8450-463d-B726-448F1C864E7B";
inline constexpr const wchar_t* kClientKey = L"Software\\ZOLVI-SYSTEMS\\trelm\\";
