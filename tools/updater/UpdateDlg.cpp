#include "UpdateDlg.h"

#include <cstdlib>
#include <filesystem>

#include "CtrelmLogger.h"
#include "DownloadProgram.h"
#include "PackageCheck.h"
#include "PackageDownload.h"
#include "SignatureCheck.h"
#include "UpdateApp.h"
#include "MemDC.h"
#include "platform/ui/ResourceStore.h"
#include "platform/win/UiThreadRule.h"

namespace {

constexpr int kDownloadAttempts = 3;
constexpr DWORD kWorkerJoinMs = 2000;
constexpr DWORD kAfterPostMs = 100;

}  // namespace

BEGIN_MESSAGE_MAP(CtrelmUpdateDlg, CDialog)
  ON_WM_ERASEBKGND()
  ON_WM_QUERYDRAGICON()
  ON_BN_CLICKED(IDOK, &CtrelmUpdateDlg::OnBnClickedOk)
  ON_MESSAGE(CtrelmUpdateDlg::WM_FLOW_ENDED, &CtrelmUpdateDlg::OnFlowEnded)
END_MESSAGE_MAP()

CtrelmUpdateDlg::CtrelmUpdateDlg(CWnd* parent) : CDialog(IDD, parent) {
  m_hIcon = LoadIconW(AfxGetInstanceHandle(), MAKEINTRESOURCEW(kUpdateIcon));
  auto* log = CtrelmLogger::Instance();
  log->Log(3, "trelmUpdateVersion [%s]", kUpdaterVersion);
  wchar_t appData[MAX_PATH] = {};
  if (SHGetSpecialFolderPathW(nullptr, appData, CSIDL_APPDATA, TRUE)) {
    std::wstring folder = std::wstring(appData) + L"\\TrelmDownLoad";
    if (GetFileAttributesW(folder.c_str()) == INVALID_FILE_ATTRIBUTES) CreateDirectoryW(folder.c_str(), nullptr);
    m_strDownloadDir = folder;
  } else {
    log->Log(3, "没有找到Application Data文件夹或相关文件夹创建失败");
  }
}

BOOL CtrelmUpdateDlg::OnInitDialog() {
  CDialog::OnInitDialog();
  SetIcon(m_hIcon, TRUE);
  SetIcon(m_hIcon, FALSE);
  // Never a taskbar button.
  ModifyStyleEx(WS_EX_APPWINDOW, WS_EX_TOOLWINDOW);
  ShowWindow(SW_HIDE);
  return TRUE;
}

BOOL CtrelmUpdateDlg::OnEraseBkgnd(CDC* dc) {
  CDialog::OnEraseBkgnd(dc);
  RECT rect;
  GetClientRect(&rect);
  CMemDC memory(dc->GetSafeHdc(), &rect, true);
  return TRUE;
}

HCURSOR CtrelmUpdateDlg::OnQueryDragIcon() { return reinterpret_cast<HCURSOR>(m_hIcon); }

void CtrelmUpdateDlg::OnBnClickedOk() {
  if (m_hFlowThread) return;
  // The flow waits for the server, the other download program and the client: it runs on
  // a worker, and its end (posted) ends the program.
  m_hFlowThread = CreateThread(nullptr, 0, &CtrelmUpdateDlg::ThreadUpdateFlow, this, 0, nullptr);
  if (!m_hFlowThread) OnFlowEnded(static_cast<WPARAM>(-1), 0);
}

DWORD CtrelmUpdateDlg::ThreadUpdateFlow(LPVOID param) {
  auto* dlg = static_cast<CtrelmUpdateDlg*>(param);
  const int code = EndSecondDownloadProgram() ? dlg->RunUpdateFlow() : 0;
  ::PostMessageW(dlg->m_hWnd, WM_FLOW_ENDED, static_cast<WPARAM>(code), 0);
  return 0;
}

LRESULT CtrelmUpdateDlg::OnFlowEnded(WPARAM code, LPARAM) {
  if (m_hFlowThread) {
    // The program ends: the worker posted its end as its last act, and its teardown is
    // let finish before the process's.
    const plat::rules::AllowBlocking exit(plat::rules::AllowedWait::ProgramEnd);
    WaitForSingleObject(m_hFlowThread, kWorkerJoinMs);
    CloseHandle(m_hFlowThread);
    m_hFlowThread = nullptr;
  }
  // The window goes before the process ends, not in the thread's teardown.
  if (m_hWnd) DestroyWindow();
  std::exit(static_cast<int>(code));
}

void CtrelmUpdateDlg::ClearDownloadFolder() {
  // Only what an update leaves behind; the client keeps its firmware image here.
  static const std::wstring kNames[] = {kPackageName, kDownloadMember, kSetupMember,
                                        std::wstring(kDownloadMember) + kSignatureSuffix};
  std::error_code ec;
  std::filesystem::directory_iterator it(plat::NativePath(m_strDownloadDir), ec), end;
  for (; !ec && it != end; it.increment(ec)) {
    std::wstring name = plat::Utf8ToWide(it->path().filename().string());
    for (const auto& own : kNames)
      if (name == own) DeleteFileW((m_strDownloadDir + L"\\" + name).c_str());
  }
}

int CtrelmUpdateDlg::DownloadPackage() {
  std::wstring target = m_strDownloadDir + L"\\" + kPackageName;
  std::wstring address;
  char dir[kUrlDirBytes];
  if (ReadUpdateUrlBase(dir, g_strLogDir)) {
    address = plat::GbkToWide(dir) + kPackageName;
    CtrelmLogger::Instance()->Log(3, "DownLoad URL is %s.", plat::WideToUtf8(address).c_str());
  } else {
    address = DefaultPackageAddress();
  }
  int result = 0;
  for (int attempt = 0; attempt < kDownloadAttempts && result != 1; ++attempt) result = DownloadPackageFile(address, target);
  return result;
}

int CtrelmUpdateDlg::RunUpdateFlow() {
  auto* log = CtrelmLogger::Instance();
  log->Log(3, "@OnBnClickedOk");
  ClearDownloadFolder();
  const int downloaded = DownloadPackage();

  HWND client = FindWindowW(nullptr, kClientWindowTitle);
  if (downloaded != 1) {
    if (client) {
      ::SetForegroundWindow(client);
      ::ShowWindow(client, SW_SHOW);
      // Nothing waits for the client's answer.
      ::PostMessageW(client, kClientMessage, kCodeShowYourself, 0);
    }
    log->Log(3, "DownLoad trelmUpdatePackage.zip fail");
    return -1;
  }
  log->Log(3, "DownLoad trelmUpdatePackage.zip success!!!");

  // The package is unpacked and checked while the client still runs: a bad package
  // leaves it running and untouched.
  std::wstring program = m_strDownloadDir + L"\\" + kDownloadMember;
  if (!UnpackAndCheckPackage(m_strDownloadDir, m_strDownloadDir + L"\\" + kPackageName)) return -1;

  client = FindWindowW(nullptr, kClientWindowTitle);
  if (client) ::PostMessageW(client, kClientMessage, kCodePackageDownloaded, 0);
  Sleep(kAfterPostMs);

  if (DWORD error = StartDownloadProgram(program); error != 0) {
    log->Log(3, "CreateProcess() failed@trelmUpdateDownload.exe,error code=%d", static_cast<int>(error));
    return -1;
  }
  return 0;
}
