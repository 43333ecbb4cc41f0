#include "TrelmApp.h"

#include <cstring>
#include <string>

#include "ClientMessages.h"
#include "ClientUtil.h"
#include "CrashHandling.h"
#include "CtrelmLogger.h"
#include "InstanceTakeover.h"
#include "LogGathering.h"
#include "ServiceSettings.h"
#include "Shadow.h"
#include "platform/dev/OrderAbort.h"
#include "platform/shell/ShellApi.h"
#include "platform/ui/Desktop.h"
#include "platform/win/CodePage.h"
#include "platform/win/Folders.h"
#include "platform/win/UiThreadRule.h"

CTrelm_NewApp theApp;

namespace {

// The Windows lines of the log, which are also the stored Windows text.
constexpr const char* kBelowXp = "用户计算机系统低于XP";
constexpr const char* kVista = "系统版本为 Windows Vista";
constexpr const char* kWindows7 = "系统版本为 Windows 7";
constexpr const char* kAbove7 = "系统版本高于 Windows 7";
constexpr const char* kWindows8 = "系统版本为 Windows 8";
constexpr const char* kWindows10 = "系统版本为 Windows 10";

// The texts are kept in GBK, as reports and logs carry them.
const char* StoredText(const char* utf8) {
  static const std::string texts[] = {plat::Utf8ToGbk(kBelowXp), plat::Utf8ToGbk(kVista), plat::Utf8ToGbk(kWindows7),
                                      plat::Utf8ToGbk(kWindows8), plat::Utf8ToGbk(kWindows10)};
  const char* all[] = {kBelowXp, kVista, kWindows7, kWindows8, kWindows10};
  for (int i = 0; i < 5; ++i)
    if (all[i] == utf8) return texts[i].c_str();
  return nullptr;
}

}  // namespace

CTrelm_NewApp::CTrelm_NewApp() : CWinApp(L"trelm") {
  SetAppLook(this);
  m_bDialogFadeIn = 1;
}

CTrelm_NewApp::~CTrelm_NewApp() { SetAppLook(nullptr); }

bool CTrelm_NewApp::ActivateRunningInstance() {
  // Before the program's first window: nothing can wait for this thread's answer yet.
  const plat::rules::AllowBlocking start(plat::rules::AllowedWait::ProgramStart);
  const InstanceClaim claim = ClaimSingleInstance(m_hMutex);
  if (claim != InstanceClaim::kOurs && claim != InstanceClaim::kTakenOver) return true;
  // The running copy now: a later start sees whether it is writing to a device.
  plat::dev::ShowGroupsUnder(kSingleInstanceMutex);
  return false;
}

bool CTrelm_NewApp::InitLog() {
  wchar_t appData[MAX_PATH] = {};
  if (!SHGetSpecialFolderPathW(nullptr, appData, CSIDL_APPDATA, FALSE)) return false;
  m_strLogDir = CString(appData) + L"\\Trelm_New";
  // The ring of two files, threshold Info.
  return ConfigureClientLog();
}

void CTrelm_NewApp::DetectWindowsVersion() {
  auto* log = CtrelmLogger::Instance();
  m_osVersion = {};
  m_osVersion.dwOSVersionInfoSize = sizeof m_osVersion;
  GetVersionExW(&m_osVersion);
  const DWORD major = m_osVersion.dwMajorVersion, minor = m_osVersion.dwMinorVersion;
  const char* line = nullptr;
  if (major <= 5) {
    line = kBelowXp;
    m_bOldWindows = 1;
  } else if (major == 6 && minor == 0) {
    line = kVista;
    m_bOldWindows = 1;
  } else if (major == 6 && minor == 1) {
    line = kWindows7;
    m_bOldWindows = 0;
  } else {
    m_bOldWindows = 0;
    log->Log(1, kAbove7);
    DWORD realMajor = 0, realMinor = 0, build = 0;
    using VersionNumbers = void (*)(LPDWORD, LPDWORD, LPDWORD);
    if (HMODULE ntdll = LoadLibraryW(L"ntdll.dll")) {
      if (auto f = reinterpret_cast<VersionNumbers>(GetProcAddress(ntdll, "RtlGetNtVersionNumbers")))
        f(&realMajor, &realMinor, &build);
    }
    if (realMajor == 6 && realMinor == 3) line = kWindows8;
    if (realMajor == 10 && realMinor == 0) line = kWindows10;
  }
  if (line) {
    log->Log(1, line);
    m_pszWindowsText = StoredText(line);
  }
}

void CTrelm_NewApp::ReadProxySettings() {
  const svc::StoredProxy stored = svc::ReadStoredProxy();
  if (stored.hasType) m_dwProxyType = stored.type;
  // A value that does not fit stays unset rather than cut into another address.
  char text[sizeof m_szProxyHost] = {};
  if (stored.hasHost && svc::ProxyTextToAnsi(stored.host, text, sizeof m_szProxyHost))
    std::memcpy(m_szProxyHost, text, sizeof m_szProxyHost);
  if (stored.hasPort && svc::ProxyTextToAnsi(stored.port, text, sizeof m_szProxyPort))
    std::memcpy(m_szProxyPort, text, sizeof m_szProxyPort);
}

BOOL CTrelm_NewApp::InitInstance() {
  // A crash report is made by a copy the crash handler started: no single-instance
  // rule, no main window.
  if (!m_bCrashReportMode && ActivateRunningInstance()) return FALSE;

  HDC screen = GetDC(nullptr);
  const int dpiX = GetDeviceCaps(screen, LOGPIXELSX), dpiY = GetDeviceCaps(screen, LOGPIXELSY);
  ReleaseDC(nullptr, screen);

  InitLog();
  // A log upload the service took just before the last copy ended is finished here: its
  // lines are not sent again. Only once the running copy is this one (a copy taking over
  // calls InitLog while the other may still gather), and not in a crash report's copy,
  // which runs beside the copy that crashed.
  if (!m_bCrashReportMode) CLogGathering::Recover(plat::NativePath(m_strLogDir.GetString()));
  // What the shell could not open (a page, the help, a folder) goes to the client's log.
  plat::SetShellErrorLog([](const std::string& line) { CtrelmLogger::Instance()->Log(1, "%s", plat::Utf8ToGbk(line).c_str()); });
  m_bDialogFadeIn = 1;
  DetectWindowsVersion();
  InitLook(dpiX, dpiY);
  if (m_bCrashReportMode) {
    RunCrashReport();
    return FALSE;
  }
  InstallCrashHandler();

  INITCOMMONCONTROLSEX icc{sizeof(INITCOMMONCONTROLSEX), ICC_WIN95_CLASSES};
  InitCommonControlsEx(&icc);
  CWinApp::InitInstance();
  ReadProxySettings();
  EnableControlContainer();
  SetRegistryKey(L"应用程序向导生成的本地应用程序");

  // Started by a session whose display has gone already: the start ends here, by the
  // program's own exit, with no window made for a display that is not there.
  if (plat::ui::DisplayGone()) return FALSE;
  CShadow shadow;
  m_pMainWnd = &shadow;
  shadow.DoModal();
  // The workers go before the main window does (see CShadow::EndClient).
  shadow.EndClient();
  m_pMainWnd = nullptr;
  return FALSE;
}

int CTrelm_NewApp::ExitInstance() {
  if (m_hMutex) {
    ReleaseMutex(m_hMutex);
    CloseHandle(m_hMutex);
    m_hMutex = nullptr;
  }
  return CWinApp::ExitInstance();
}
