#include "ZolviFWUpdate.h"

#include <cstring>
#include <utility>

#include "AppLook.h"
#include "ClientUtil.h"
#include "CtrelmLogger.h"
#include "DialogStyle.h"
#include "FirmwareImage.h"
#include "Trelm_NewDlg.h"
#include "ZolviFWUpdateTip.h"
#include "ZolviTip.h"
#include "platform/win/UiThreadRule.h"

namespace {

constexpr const wchar_t* kUpdateText = L"立即更新";
constexpr const wchar_t* kRetryText = L"再试一次";
constexpr const wchar_t* kUpdatingText = L"更新中...";
constexpr const wchar_t* kDoneText = L"更新完成";
constexpr const wchar_t* kUpdateHint = L"按住切替键后再点击更新，待设备显示“boot”后松开";
constexpr const wchar_t* kOtherSystemHint = L"请在win10系统下进行软件更新";
constexpr const wchar_t* kUpdatesOffHint = L"固件更新已关闭：未设置固件发布者公钥";
constexpr COLORREF kLabelColour = RGB(51, 51, 51);
constexpr COLORREF kHintColour = RGB(255, 0, 0);
constexpr COLORREF kWhite = RGB(255, 255, 255);
// A press in this band drags the settings window.
constexpr int kDragBand = 50;

// A fixed text of a record, which may fill its field without a terminator.
template <std::size_t N>
CString FieldText(const char (&field)[N]) {
  char text[N + 1] = {};
  std::memcpy(text, field, N);
  return CClientUtil::AnsiToCString(text);
}

}  // namespace

// The page as the writer's window: codes by message 1792, the watchdog on timer 9.
class CZolviFWUpdate::WriterHost : public CFirmwareWriterHost {
 public:
  explicit WriterHost(CZolviFWUpdate& page) : page_(page), window_(page.m_hWnd) {}
  void Post(WPARAM code, LPARAM value) override { ::PostMessageW(window_, UM_FIRMWARE_PAGE, code, value); }
  void StartWatchdog() override { ::SetTimer(window_, kWatchdogTimer, firmware::kWatchdogMs, nullptr); }
  void StopWatchdog() override { ::KillTimer(window_, kWatchdogTimer); }
  void BeginSearch() override { page_.m_bWriterDone = 0; }
  bool SearchOver() const override { return page_.m_bWriterDone != 0; }
  bool Abandoned() const override { return page_.m_bClosing != 0; }
  bool StillTheRoadsDevice() override { return page_.m_pMainDlg->FirmwareDeviceStillThere(page_.m_road); }
  void EndSearch() override {
    page_.m_bWriterDone = 1;
    page_.m_pMainDlg->m_bFirmwareUpdating = 0;
  }
  void Finished() override { g_bFirmwareUpdateRunning.Release(&page_); }

 private:
  CZolviFWUpdate& page_;
  HWND window_;
};

BEGIN_MESSAGE_MAP(CZolviFWUpdate, CZolviDialogBase)
  ON_BN_CLICKED(CZolviFWUpdate::IDC_UPDATE, &CZolviFWUpdate::OnBnClickedButtonOk)
  ON_MESSAGE(UM_FIRMWARE_PAGE, &CZolviFWUpdate::OnFirmwareMessage)
  ON_WM_TIMER()
  ON_WM_PAINT()
  ON_WM_LBUTTONDOWN()
  ON_WM_CTLCOLOR()
  ON_WM_DESTROY()
END_MESSAGE_MAP()

CZolviFWUpdate::CZolviFWUpdate(CWnd* settings, CTrelm_NewDlg* mainWindow)
    : CZolviDialogBase(IDD, settings, 0), m_pSettings(settings), m_pMainDlg(mainWindow) {
  // A page is part of its window: no fade of its own.
  m_bHasFadeState = false;
}

CZolviFWUpdate::~CZolviFWUpdate() {
  m_bClosing = 1;
  m_stopTransfers.Raise();
  JoinThreads();
}

void CZolviFWUpdate::DoDataExchange(CDataExchange* dx) {
  CZolviDialogBase::DoDataExchange(dx);
  DDX_Control(dx, IDC_PROGRESS, m_progress);
  DDX_Control(dx, IDC_UPDATE, m_btnUpdate);
}

BOOL CZolviFWUpdate::OnInitDialog() {
  CZolviDialogBase::OnInitDialog();
  m_hEndsTo = m_hWnd;
  const CAppLook& look = AppLook();
  m_whiteBrush.CreateSolidBrush(kWhite);

  const CString current = FieldText(m_pMainDlg->m_MachineInfo.firmwareVersion);
  const CString offered = FieldText(m_pMainDlg->m_szFirmwareVersion);
  PlaceControl(IDC_CURRENT, 35, 10, 365, 30);
  SetDlgItemText(IDC_CURRENT, L"软件版本：" + current);
  PlaceControl(IDC_NEWEST, 35, 50, 365, 30);
  SetDlgItemText(IDC_NEWEST, L"最新版本：" + (offered.IsEmpty() ? current : offered));
  PlaceControl(IDC_HINT, 35, 100, 385, 25);
  GetDlgItem(IDC_HINT)->ShowWindow(SW_HIDE);
  PlaceControl(IDC_PROGRESS, 35, 140, 330, 20);
  m_progress.SetRange(0, 100);
  m_progress.ShowWindow(SW_HIDE);
  PlaceControl(IDC_UPDATE, 140, 190, 130, 30);
  ShadeDialogButton(m_btnUpdate, CShadeButtonST::SHS_DIAGSHADE, look.m_themeColor, kWhite, kWhite);
  m_btnUpdate.SetWindowText(kUpdateText);
  m_btnUpdate.ShowWindow(SW_HIDE);

  if (!firmware::UpdatesEnabled()) {
    // Without the publisher's key no image can be checked: the page says updates are off.
    SetDlgItemText(IDC_HINT, kUpdatesOffHint);
    GetDlgItem(IDC_HINT)->ShowWindow(SW_SHOW);
  } else if (m_pMainDlg->m_szFirmwareUrl[0]) {
    const bool allowed = FirmwareUpdateAllowed();
    SetDlgItemText(IDC_HINT, allowed ? kUpdateHint : kOtherSystemHint);
    GetDlgItem(IDC_HINT)->ShowWindow(SW_SHOW);
    if (allowed) m_btnUpdate.ShowWindow(SW_SHOW);
  }
  m_labels.Set(IDC_CURRENT, look.TextFont(), kLabelColour);
  m_labels.Set(IDC_NEWEST, look.TextFont(), kLabelColour);
  m_labels.Set(IDC_HINT, look.TextFont(), kHintColour);
  return TRUE;
}

void CZolviFWUpdate::OnBnClickedButtonOk() {
  Log().Log(1, "CZolviFWUpdate::OnBnClickedButtonOk");
  CString text;
  m_btnUpdate.GetWindowText(text);
  if (text != kUpdateText && text != kRetryText) return;

  // The window is closing: nothing starts any more.
  if (m_bClosing) return;
  // A writer that ended its search after the watchdog may still finish its last port: the
  // update starts once its end has arrived.
  if (m_threadsRunning > 0) {
    m_bStartWhenEnded = true;
    return;
  }
  CloseEndedThreads();
  if (!g_bFirmwareUpdateRunning.Claim(this)) {
    Log().Log(1, "固件更新正在进行，本次更新未开始");
    CZolviTip notice(this, firmware::kUpdateRunningNotice, 0, 0);
    notice.DoModal();
    return;
  }
  m_stopTransfers.Clear();
  m_pMainDlg->m_bFirmwareUpdating = 1;
  m_bStartedUpdate = true;
  m_btnUpdate.SetWindowText(kUpdatingText);
  m_strFirmwarePath = firmware::PrepareDownloadFolder();
  m_offer = firmware::OfferFrom(m_pMainDlg->m_szFirmwareUrl, m_pMainDlg->m_MachineInfo.model,
                                m_pMainDlg->m_szFirmwareVersion);
  // The offer came from the check of the steps after the last upload: it is that road's
  // device's.
  m_road = m_pMainDlg->m_afterUpload;
  m_image = {};

  m_bDownloaded = 0;
  // The image comes on a thread of its own; its end goes on (DownloadEnded), and the page
  // and its window answer meanwhile.
  m_hThreadDownload = StartThread(&CZolviFWUpdate::ThreadDownLoadFirmware);
  if (!m_hThreadDownload) DownloadEnded();
}

HANDLE CZolviFWUpdate::StartThread(LPTHREAD_START_ROUTINE body) {
  ++m_threadsRunning;
  HANDLE thread = CreateThread(nullptr, 0, body, this, 0, nullptr);
  if (!thread) --m_threadsRunning;
  return thread;
}

void CZolviFWUpdate::ThreadEnds(WPARAM code) {
  // The thread's last touch of the page: its end goes by message to the window it
  // captured before.
  const HWND page = m_hEndsTo;
  --m_threadsRunning;
  ::PostMessageW(page, UM_FIRMWARE_PAGE, code, 0);
}

void CZolviFWUpdate::DownloadEnded() {
  // The settings window may have closed while the image came: the update ends here,
  // before the boot order.
  if (m_bClosing || !m_hWnd) {
    g_bFirmwareUpdateRunning.Release(this);
    return;
  }
  if (m_bDownloaded) {
    m_hThreadWriter = StartThread(&CZolviFWUpdate::ThreadFirmwareUpdate);
    if (m_hThreadWriter) return;
    Log().Log(1, "ThreadFirmwareUpdate线程创建失败");
  }
  // No image to write: told like any failed update, so the button offers another try.
  g_bFirmwareUpdateRunning.Release(this);
  PostMessage(UM_FIRMWARE_PAGE, firmware::kCodeFailed, 0);
}

void CZolviFWUpdate::CloseEndedThreads() {
  // Only threads whose end has arrived: what is left of them ends by itself.
  if (m_threadsRunning > 0) return;
  for (HANDLE* thread : {&m_hThreadDownload, &m_hThreadWriter}) {
    if (*thread) CloseHandle(*thread);
    *thread = nullptr;
  }
}

DWORD CZolviFWUpdate::ThreadDownLoadFirmware(LPVOID param) {
  auto& page = *static_cast<CZolviFWUpdate*>(param);
  {
    plat::net::AbortScope transfers(page.m_stopTransfers);
    Log().Log(1, "ThreadDownLoadFirmware");
    page.m_strFirmwarePath = firmware::ImagePathIn(page.m_strFirmwarePath);
    page.m_image = firmware::DownloadImage(page.m_offer, page.m_strFirmwarePath);
    if (!page.m_image.empty()) {
      page.m_bDownloaded = 1;
    } else {
      Log().Log(1, "下载固件失败");
      page.m_pMainDlg->m_bFirmwareUpdating = 0;
    }
  }
  page.ThreadEnds(kCodeDownloadEnded);
  return 0;
}

DWORD CZolviFWUpdate::ThreadFirmwareUpdate(LPVOID param) {
  auto& page = *static_cast<CZolviFWUpdate*>(param);
  WriterHost host(page);
  FirmwareWriteOrder order;
  order.device = &page.m_pMainDlg->m_pComOperation;
  order.path = page.m_road.hid;
  order.image = page.m_image;
  order.model = page.m_offer.model;
  order.version = page.m_offer.version;
  order.serial = page.m_road.serial;
  order.firstLogLine = "WM_USER_COMMANDTHREAD";
  order.postStarted = true;
  RunFirmwareWriter(host, order);
  page.ThreadEnds(kCodeWriterEnded);
  return 0;
}

LRESULT CZolviFWUpdate::OnFirmwareMessage(WPARAM code, LPARAM value) {
  if (code == kCodeDownloadEnded || code == kCodeWriterEnded) {
    if (code == kCodeDownloadEnded) DownloadEnded();
    if (m_threadsRunning > 0) return 0;
    OnThreadsEnded();
    if (std::exchange(m_bStartWhenEnded, false) && !m_bClosing) OnBnClickedButtonOk();
    return 0;
  }
  switch (code) {
    case firmware::kCodeStarted:
      m_progress.SetPos(0);
      m_progress.ShowWindow(SW_SHOW);
      break;
    case firmware::kCodeProgress:
      m_nProgress = static_cast<int>(value);
      m_progress.SetPos(m_nProgress);
      break;
    case firmware::kCodeWritten:
      m_btnUpdate.SetWindowText(kDoneText);
      break;
    case firmware::kCodeFailed:
      Log().Log(1, "固件升级失败");
      m_btnUpdate.SetWindowText(kRetryText);
      // The update guard stays until the writer ends: after the watchdog it may still
      // finish the port it is on.
      ShowFailure();
      break;
    default:
      break;
  }
  return 0;
}

void CZolviFWUpdate::ShowFailure() {
  CZolviTip notice(this, L"更新失败！", 0, 0);
  notice.DoModal();
}

void CZolviFWUpdate::OnTimer(UINT_PTR id) {
  if (id != kWatchdogTimer) {
    CZolviDialogBase::OnTimer(id);
    return;
  }
  Log().Log(1, "CZolviFWUpdate::OnTimer");
  KillTimer(kWatchdogTimer);
  m_bWriterDone = 1;
  PostMessage(UM_FIRMWARE_PAGE, firmware::kCodeFailed, 0);
}

void CZolviFWUpdate::StopUpdate() {
  RequestStop();
  ClearMainWindowMark();
}

void CZolviFWUpdate::RequestStop() {
  // The window ends next: whatever the start still waits for, no writer follows, and a
  // writer yet to send its boot order sends none. A flash under way runs to its end; its
  // search, without the watchdog, ends at its own bound.
  m_bClosing = 1;
  m_stopTransfers.Raise();
  if (m_hWnd) KillTimer(kWatchdogTimer);
}

void CZolviFWUpdate::ClearMainWindowMark() {
  if (!g_bFirmwareUpdateRunning.Held() || g_bFirmwareUpdateRunning.HeldBy(this)) m_pMainDlg->m_bFirmwareUpdating = 0;
  m_pMainDlg->AfterFirmwareUpdate();
}

void CZolviFWUpdate::OnPaint() {
  CPaintDC dc(this);
  CRect client;
  GetClientRect(&client);
  dc.FillSolidRect(&client, kWhite);
}

void CZolviFWUpdate::OnLButtonDown(UINT flags, CPoint point) {
  if (point.y < kDragBand) {
    if (HWND top = ::GetAncestor(m_hWnd, GA_ROOT); top && top != m_hWnd) {
      CPoint screen = point;
      ClientToScreen(&screen);
      ::PostMessageW(top, WM_NCLBUTTONDOWN, HTCAPTION, MAKELPARAM(screen.x, screen.y));
    }
  }
  CDialog::OnLButtonDown(flags, point);
}

HBRUSH CZolviFWUpdate::OnCtlColor(CDC* dc, CWnd* wnd, UINT ctlColor) {
  if (HBRUSH brush = m_labels.Apply(dc, wnd)) return brush;
  dc->SetBkColor(kWhite);
  return m_whiteBrush;
}

void CZolviFWUpdate::OnDestroy() {
  RequestStop();
  // The settings window goes once the threads' ends have arrived (PageWorking), so they
  // have done with the page by now; only a program that ends goes without that.
  JoinThreads();
  // The page goes without the close button's steps too (a close by title): an update it
  // started leaves no mark that would keep the main window deaf to devices.
  if (m_bStartedUpdate) {
    g_bFirmwareUpdateRunning.Release(this);
    ClearMainWindowMark();
    m_bStartedUpdate = false;
  }
  CDialog::OnDestroy();
}

void CZolviFWUpdate::JoinThreads() {
  if (m_threadsRunning > 0) {
    // The program ends with the update under way (its loops ended before the threads'
    // ends arrived): the threads, told to stop, end at their next step, a flash under way
    // at its own end, and the page must not go before them.
    const plat::rules::AllowBlocking end(plat::rules::AllowedWait::ProgramEnd, m_pMainDlg->Stopping());
    for (HANDLE thread : {m_hThreadDownload, m_hThreadWriter})
      if (thread) WaitForSingleObject(thread, INFINITE);
  }
  for (HANDLE* thread : {&m_hThreadDownload, &m_hThreadWriter}) {
    if (*thread) CloseHandle(*thread);
    *thread = nullptr;
  }
}
