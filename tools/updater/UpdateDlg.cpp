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

std::atomic<bool> g_bDownloadDone{false};

namespace {

constexpr int kDownloadAttempts = 3;
constexpr DWORD kWorkerJoinMs = 2000;
constexpr DWORD kAfterPostMs = 100;

}  // namespace

BEGIN_MESSAGE_MAP(CtrelmUpdateDlg, CDialog)
  ON_WM_ERASEBKGND()
  ON_WM_QUERYDRAGICON()
  ON_BN_CLICKED(IDOK, &CtrelmUpdateDlg::OnBnClickedOk)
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
  int code = RunUpdateFlow();
  // The window goes before the process ends, not in the thread's teardown.
  if (m_hWnd) DestroyWindow();
  std::exit(code);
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

DWORD CtrelmUpdateDlg::ThreadDownloadPackage(LPVOID param) {
  auto* dlg = static_cast<CtrelmUpdateDlg*>(param);
  std::wstring target = dlg->m_strDownloadDir + L"\\" + kPackageName;
  std::wstring address;
  char dir[kUrlDirBytes];
  if (ReadUpdateUrlBase(dir, g_strLogDir)) {
    address = plat::GbkToWide(dir) + kPackageName;
    CtrelmLogger::Instance()->Log(3, "DownLoad URL is %s.", plat::WideToUtf8(address).c_str());
  } else {
    address = DefaultPackageAddress();
  }
  int result = 0;
  for (int attempt = 0; attempt < kDownloadAttempts && result != 1; ++attempt) {
    result = DownloadPackageFile(address, target);
    dlg->m_nDownloadResult.store(result);
  }
  g_bDownloadDone.store(true, std::memory_order_release);
  return static_cast<DWORD>(result);
}

int CtrelmUpdateDlg::RunUpdateFlow() {
  auto* log = CtrelmLogger::Instance();
  log->Log(3, "@OnBnClickedOk");
  m_pDownloadThread = nullptr;
  g_bDownloadDone.store(false);
  ClearDownloadFolder();

  m_pDownloadThread = CreateThread(nullptr, 0, &CtrelmUpdateDlg::ThreadDownloadPackage, this, 0, nullptr);
  if (!m_pDownloadThread) return -1;
  while (!g_bDownloadDone.load(std::memory_order_acquire)) {
    Sleep(1);
    MSG msg;
    if (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
      TranslateMessage(&msg);
      DispatchMessageW(&msg);
    }
  }
  WaitForSingleObject(m_pDownloadThread, kWorkerJoinMs);
  CloseHandle(m_pDownloadThread);
  m_pDownloadThread = nullptr;

  HWND client = FindWindowW(nullptr, kClientWindowTitle);
  if (m_nDownloadResult.load() != 1) {
    if (client) {
      ::SetForegroundWindow(client);
      ::ShowWindow(client, SW_SHOW);
      ::SendMessageW(client, kClientMessage, kCodeShowYourself, 0);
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
