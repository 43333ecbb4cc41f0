// The main window's start: the health-device libraries, the popups, the buttons, the
// skin, the companion program and the first device scan.
#include <cwchar>

#include "ClientMessages.h"
#include "CtrelmLogger.h"
#include "FirmwareFlashRecord.h"
#include "Shadow.h"
#include "TopButtonDlg.h"
#include "TrelmApp.h"
#include "Trelm_NewDlg.h"
#include "ZolviTransparentDlg.h"
#include "platform/shell/Process.h"
#include "platform/shell/ToolHelp.h"

namespace {

constexpr UINT kBackgroundBitmap = 262;
constexpr UINT kStatusControl = 1009;

struct ButtonPlace {
  int id;
  int x, y;
  UINT picture;
};
constexpr ButtonPlace kButtons[] = {
    {1004, 20, 419, 260}, {1281, 151, 419, 258}, {1008, 282, 421, 255},
    {1282, 413, 420, 259}, {1006, 544, 418, 256}, {1007, 675, 419, 257},
};

// Whether a process of the companion program runs: the names of the snapshot, in the
// ANSI code page, compared without regard to case (and to ".exe", which Linux programs
// lack).
bool CompanionRunning() {
  HANDLE snapshot = CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0);
  if (snapshot == INVALID_HANDLE_VALUE) return false;
  PROCESSENTRY32A entry{};
  entry.dwSize = sizeof entry;
  bool found = false;
  for (BOOL more = Process32FirstA(snapshot, &entry); more && !found; more = Process32NextA(snapshot, &entry))
    found = plat::IsProgramNamed(entry.szExeFile, "trelmCOM.exe");
  CloseHandle(snapshot);
  return found;
}

// The companion program lies outside this system; it is started only where it exists.
void StartCompanion() {
  if (CompanionRunning()) return;
  if (WinExec("trelmCOM.exe", SW_HIDE) <= 31) CtrelmLogger::Instance()->Log(1, "trelmCOM.exe不存在，未启动");
}

}  // namespace

int PortNumberOf(const CString& portName) {
  CString name = portName;
  name.MakeUpper();
  if (name.Left(3) != L"COM") return 0;
  return static_cast<int>(std::wcstol(static_cast<const wchar_t*>(name.Mid(3)), nullptr, 10));
}

void CTrelm_NewDlg::DoDataExchange(CDataExchange* dx) {
  CDialog::DoDataExchange(dx);
  DDX_Control(dx, 1004, m_btnHome);
  DDX_Control(dx, 1281, m_btnHealth);
  DDX_Control(dx, 1008, m_btnAssess);
  DDX_Control(dx, 1282, m_btnActivity);
  DDX_Control(dx, 1006, m_btnSettings);
  DDX_Control(dx, 1007, m_btnUpload);
  DDX_Control(dx, kStatusControl, m_StatusGif);
}

void CTrelm_NewDlg::CreatePopups() {
  CRect r;
  GetWindowRect(&r);
  m_pTransparentDlg = new CZolviTransparentDlg(this);
  m_pTransparentDlg->Create(CZolviTransparentDlg::IDD, this);
  m_pTransparentDlg->MoveWindow(r.left + 460, r.top + 295, 55, 25);
  m_pTransparentDlg->ShowWindow(SW_HIDE);
  m_bProgressShown = 0;
  if (CWnd* label = m_pTransparentDlg->GetDlgItem(1161)) label->SendMessage(WM_SETFONT, reinterpret_cast<WPARAM>(theApp.m_fontLarge), TRUE);

  m_pTopButtonDlg = new CTopButtonDlg(this);
  m_pTopButtonDlg->Create(CTopButtonDlg::IDD, this);
  m_pTopButtonDlg->MoveWindow(r.left + (theApp.m_bIs96Dpi ? 381 : 355), r.top + 358, 80, 25);
  m_pTopButtonDlg->ShowWindow(SW_HIDE);
  // Parts of the main window: shown or shown again, they never take the keyboard from a
  // notice or dialog open over the window, nor rise above it.
  m_pTransparentDlg->ModifyStyleEx(0, WS_EX_NOACTIVATE);
  m_pTopButtonDlg->ModifyStyleEx(0, WS_EX_NOACTIVATE);
}

void CTrelm_NewDlg::PlaceButtons() {
  CGdipButton* buttons[] = {&m_btnHome, &m_btnHealth, &m_btnAssess, &m_btnActivity, &m_btnSettings, &m_btnUpload};
  for (size_t i = 0; i < std::size(kButtons); ++i) {
    CGdipButton& b = *buttons[i];
    if (!b.m_hWnd) continue;
    b.MoveWindow(kButtons[i].x, kButtons[i].y, 100, 100);
    b.LoadNormalImage(kButtons[i].picture, L"PNG");
  }
  if (m_btnHome.m_hWnd) m_btnHome.LoadAlternateImage(280, L"PNG");
}

BOOL CTrelm_NewDlg::OnInitDialog() {
  CDialog::OnInitDialog();
  m_uiThread = GetCurrentThreadId();
  {
    std::lock_guard lock(m_uiStepsLock);
    m_hSelf = m_hWnd;
  }
  m_iEdge = GetSystemMetrics(SM_CYEDGE);
  SetWindowText(kMainWindowTitle);
  if (m_bmpBackground.LoadBitmap(kBackgroundBitmap)) {
    BITMAP bm{};
    m_bmpBackground.GetBitmap(&bm);
    MoveWindow(0, 0, bm.bmWidth, bm.bmHeight, FALSE);
  }
  SetIcon(m_hIcon, TRUE);
  SetIcon(m_hIcon, FALSE);

  // No worker has started yet to hold the object.
  MakeBloodObject(3);
  m_hWeightDll = LoadLibraryW(L"BALMA100.dll");
  using WeightFactory = IWeightComOperation* (*)(int);
  auto create = m_hWeightDll ? reinterpret_cast<WeightFactory>(GetProcAddress(m_hWeightDll, "WeightDynamicCreateInstance"))
                             : nullptr;
  if (!create) {
    Log().Log(1, "获取BALMA100.dll的CreateInstance失败");
    return -1;
  }
  m_pWeightComOperation = create(0);

  if (m_StatusGif.m_hWnd) m_StatusGif.MoveWindow(121, 279, 555, 107);
  CreatePopups();
  m_imagesDevice.Create(17, 17, ILC_COLOR32 | ILC_MASK, 7, 1);
  m_imagesPlain.Create(17, 17, ILC_COLOR32 | ILC_MASK, 6, 1);
  LoadMenus();
  PlaceButtons();
  // The main window itself never fades in: the dialogs' switch is always set at start.
  if (!theApp.m_bDialogFadeIn && !theApp.m_bOldWindows) SetTimer(11, 1, nullptr);

  m_afterShown.push_back(StartCompanion);
  m_ZolviControl.ChangeState(CTRL_IDLE);
  if (!LoadSkin()) return 0;

  CRect client;
  GetClientRect(&client);
  m_rcHeader = CRect(0, 0, client.Width(), m_imgHeader.GetHeight());
  m_rcAdvert = CRect(17, 60, 783, 230);
  LoadAdverts();

  Log().Log(1, "客户端状态ZolviIdleState--- %d ", 0);
  Log().Log(1, "客户端版本为---v%s ", kClientVersion);
  auto* version = new CStatic;
  version->Create((CString(L"版本 v") + kClientVersionW).GetString(), WS_CHILD | WS_VISIBLE, CRect(19, 532, 219, 552), this,
                  1010);
  m_labels.push_back(version);
  CString service;
  AfxLoadString(142, service);
  auto* phone = new CStatic;
  phone->Create(service, WS_CHILD | WS_VISIBLE | SS_RIGHT, CRect(client.Width() - 215, 532, client.Width() - 15, 552),
                this, 142);
  m_labels.push_back(phone);

  CenterWindow(m_pShadow);
  SetForegroundWindow();

  // The event exists before the thread that signals it.
  if (!m_hUpdatePicturesEvent) m_hUpdatePicturesEvent = CreateEventW(nullptr, FALSE, FALSE, nullptr);
  m_afterShown.push_back([this] { StartPictureUpdate(); });
  // A flash the last run left unfinished: its boot loader may be waiting already.
  m_afterShown.push_back([this] {
    if (firmware::FlashRecordPresent()) FinishRecordedFlash();
  });
  RegisterDeviceNotify();
  return InitialScan();
}

void CTrelm_NewDlg::StartPictureUpdate() {
  if (StartWorker(Worker::UpdatePictures)) {
    Log().Log(1, "CreateThread() Of ThreadUpdatePictures Successed!");
  } else {
    Log().Log(1, "CreateThread() Of ThreadUpdatePictures Failed!");
  }
}

void CTrelm_NewDlg::AfterShown() {
  std::vector<std::function<void()>> steps;
  steps.swap(m_afterShown);
  for (const auto& step : steps) step();
}

int CTrelm_NewDlg::InitialScan() {
  m_bIsZolviHidDevice = 0;
  char port[16] = {};
  if (ScanForHidDevice()) {
    m_bIsZolviHidDevice = 1;
    ShowStatusPicture(134);
  } else if (m_ZolviControl.SerchDeviceswithoutHWND(port, sizeof port)) {
    Log().Log(1, "The GixPort is %s ", port);
    theApp.g_GixPort = CClientUtil::AnsiToCString(port);
    theApp.g_iGixPortNum = PortNumberOf(theApp.g_GixPort);
    if (theApp.g_GixPort.IsEmpty()) return 0;
  } else {
    // No device: the picture that asks for one.
    NoDeviceLook();
    return 1;
  }
  // Who the device is is asked by the identification worker, as for a device that comes
  // later: the window comes up meanwhile.
  if (!StartRoadWorker(Worker::OperationBegin)) {
    Log().Log(1, "CreateThread() Of ThreadOperationBegin Failed!");
    return 0;
  }
  return 1;
}
