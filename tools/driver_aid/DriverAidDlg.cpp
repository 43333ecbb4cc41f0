/*
 * Runs the helper's window, which keeps the client's window disabled while it installs the drivers
 * or opens their folder for a manual install. The install and the folder watch have a thread each,
 * and Report sends progress and outcomes to the window, where OnInstallProgress handles them on
 * the UI thread. Automatic install also starts a timer that grows the window until there is room
 * for the progress bar. Closing goes through OnDestroy, which stops both threads first; the client
 * gets its window back there, or already in OnInstallProgress after a successful install.
 */
#include "DriverAidDlg.h"

#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <functional>

#include "AboutDlg.h"
#include "DriverAidApp.h"
#include "MemDC.h"
#include "MyTipsWnd.h"
#include "platform/shell/ShellApi.h"
#include "platform/ui/OtherPrograms.h"
#include "platform/win/UiThreadRule.h"
#include "platform/win/CodePage.h"
#include "platform/win/Folders.h"

namespace {

constexpr UINT kAboutCommand = 16;  // the about entry of the system menu (16 to 31)
constexpr UINT kAboutString = 101, kAutoTipString = 102, kManualTipString = 103;
constexpr UINT kIcon = 128, kBackground = 138;
constexpr UINT kCloseNormal = 167, kClosePressed = 163, kCloseFocus = 165;
constexpr int kAutoButton = 1000, kManualButton = 1002, kProgressBar = 1004, kSubtitle = 1005, kTitle = 1006;
constexpr int kCloseButton = 1048;
constexpr UINT_PTR kSlideTimer = 1;
constexpr UINT kSlideTickMs = 10;
constexpr int kWidth = 400, kClosedHeight = 192, kOpenHeight = 242;
constexpr int kDragBandWidth = 420, kDragBandHeight = 51;
constexpr COLORREF kFrameColour = RGB(65, 105, 225);

// The client is another program: what the helper asks of its window waits for its answer,
// so the errand thread asks (the helper's end waits for it).
void ToClient(std::function<void(HWND client)> ask) {
  // The client's window is looked up when the errand runs, not when it is queued. Where no client
  // is running, the request is dropped without a word.
  plat::ui::RunErrand([ask = std::move(ask)] {
    if (HWND client = ::FindWindowW(nullptr, kClientWindowTitle)) ask(client);
  });
}

void PostToClient(WPARAM code) {
  ToClient([code](HWND client) { ::PostMessageW(client, kClientMessage, code, 0); });
}

// The client's window back, and the client to the front.
void GiveClientItsWindowBack() {
  ToClient([](HWND client) {
    ::EnableWindow(client, TRUE);
    // Nothing waits for the client's answer.
    ::PostMessageW(client, kClientMessage, kCodeComeToFront, 0);
  });
}

CString ResourceText(UINT id) {
  CString text;
  AfxLoadString(id, text);
  return text;
}

}  // namespace

BEGIN_MESSAGE_MAP(CDriverAidDlg, CDialog)
  ON_BN_CLICKED(kAutoButton, &CDriverAidDlg::OnAutoInstall)
  ON_BN_CLICKED(kManualButton, &CDriverAidDlg::OnManualInstall)
  ON_BN_CLICKED(kCloseButton, &CDriverAidDlg::OnCloseButton)
  ON_MESSAGE(WM_INSTALL_PROGRESS, &CDriverAidDlg::OnInstallProgress)
  ON_MESSAGE(WM_PLACE_TIPS, &CDriverAidDlg::OnPlaceTipsWnd)
  ON_WM_SYSCOMMAND()
  ON_WM_PAINT()
  ON_WM_QUERYDRAGICON()
  ON_WM_NCHITTEST()
  ON_WM_CTLCOLOR()
  ON_WM_TIMER()
  ON_WM_DESTROY()
END_MESSAGE_MAP()

CDriverAidDlg::CDriverAidDlg(CWnd* parent) : CDialog(IDD, parent) {
  m_hIcon = LoadIconW(AfxGetInstanceHandle(), MAKEINTRESOURCEW(kIcon));
  // Manual reset: once set, the event stays set, so both workers see it however late they look.
  m_hStop = CreateEventW(nullptr, TRUE, FALSE, nullptr);
}

CDriverAidDlg::~CDriverAidDlg() {
  // After a normal close OnDestroy has done this already and left both handles null, so this call
  // finds nothing to wait for.
  StopWorkers();
  delete m_pBtnClose;
  if (m_hStop) CloseHandle(m_hStop);
}

BOOL CDriverAidDlg::OnInitDialog() {
  CDialog::OnInitDialog();
  // Undone by GiveClientItsWindowBack, which every way of closing the window has to reach, or the
  // client would stay disabled.
  ToClient([](HWND client) { ::EnableWindow(client, FALSE); });

  if (CMenu* system = GetSystemMenu(FALSE)) {
    CString about = ResourceText(kAboutString);
    if (!about.IsEmpty()) {
      system->AppendMenu(MF_SEPARATOR);
      system->AppendMenu(MF_STRING, kAboutCommand, about);
    }
  }
  SetIcon(m_hIcon, TRUE);
  SetIcon(m_hIcon, FALSE);
  SetWindowText(kDriverAidTitle);

  m_bmpBackground.LoadBitmap(kBackground);
  BITMAP bm{};
  m_bmpBackground.GetBitmap(&bm);
  // The window opens 50 pixels shorter than the picture, and the slide timer uncovers the rest.
  // Where the bitmap gives no size, that is 242 - 50 = 192, the closed height.
  MoveWindow(0, 0, bm.bmWidth > 0 ? bm.bmWidth : kWidth, (bm.bmHeight > 0 ? bm.bmHeight : kOpenHeight) - 50);
  CenterWindow();

  // The controls are attached before PlaceControls runs, because it hides the progress bar through
  // m_progress.
  m_btnAuto.SubclassDlgItem(kAutoButton, this);
  m_btnManual.SubclassDlgItem(kManualButton, this);
  m_progress.SubclassDlgItem(kProgressBar, this);
  PlaceControls();
  for (CShadeButtonST* button : {&m_btnAuto, &m_btnManual}) {
    button->BuildShade(CShadeButtonST::SHS_HSHADE, 8, 15, 100, theApp.m_crTheme);
    button->SetStateColor(CButtonST::BTNST_COLOR_FG_IN, theApp.m_crBtnTextIn);
    button->SetStateColor(CButtonST::BTNST_COLOR_FG_OUT, theApp.m_crBtnTextOut);
  }

  m_pBtnClose = new CMyBitButton;
  m_pBtnClose->Create(L"关", WS_CHILD | WS_VISIBLE | BS_OWNERDRAW, CRect(366, 1, 384, 28), this, kCloseButton);
  if (m_pBtnClose->LoadBitmaps(kCloseNormal, kClosePressed, kCloseFocus, kCloseNormal)) m_pBtnClose->SizeToContent();

  m_progress.m_textColor = RGB(255, 0, 0);
  m_progress.m_barColor = RGB(36, 146, 255);
  m_progress.m_restColor = RGB(192, 192, 192);
  m_progress.SetRange(0, 100);
  m_tooltip.Create(this);
  m_tooltip.Activate(TRUE);
  m_tooltip.AddTool(GetDlgItem(kAutoButton), ResourceText(kAutoTipString));
  m_tooltip.AddTool(GetDlgItem(kManualButton), ResourceText(kManualTipString));
  return TRUE;
}

void CDriverAidDlg::PlaceControls() {
  auto place = [this](int id, int x, int y, int w, int h) {
    if (CWnd* control = GetDlgItem(id)) control->MoveWindow(x, y, w, h);
  };
  // The title keeps the size the dialog template gave it; only its position changes, so the screen
  // coordinates of the rectangle don't matter.
  if (CWnd* title = GetDlgItem(kTitle)) {
    CRect r;
    title->GetWindowRect(&r);
    title->MoveWindow(17, 16, r.Width(), r.Height());
  }
  place(kAutoButton, 100, 89, 201, 35);
  place(kManualButton, 100, 135, 201, 35);
  place(kProgressBar, 30, 185, 340, 30);
  // The bar reaches from 185 to 215, past the closed height of 192, so it starts hidden.
  m_progress.ShowWindow(SW_HIDE);
  if (theApp.m_bDpi96)
    place(kSubtitle, 132, 56, 259, 26);
  else
    place(kSubtitle, 120, 57, 201, 35);
}

// Swallows Enter, Escape and Space before the dialog sees them: otherwise Escape would cancel the
// dialog, and Enter or Space could press a button.
BOOL CDriverAidDlg::PreTranslateMessage(MSG* msg) {
  if (msg->message == WM_KEYDOWN && (msg->wParam == VK_RETURN || msg->wParam == VK_ESCAPE || msg->wParam == VK_SPACE))
    return TRUE;
  return CDialog::PreTranslateMessage(msg);
}

LRESULT CDriverAidDlg::WindowProc(UINT msg, WPARAM wp, LPARAM lp) {
  // The base class goes first, so that the frame is drawn over whatever the default handling has
  // just painted.
  LRESULT result = CDialog::WindowProc(msg, wp, lp);
  switch (msg) {
    case WM_MOVE:
    case WM_PAINT:
    case WM_NOTIFY:
    case WM_NCPAINT:
    case WM_NCACTIVATE:
      if (m_hWnd && ::IsWindow(m_hWnd)) DrawWindowFrame();
      break;
    default: break;
  }
  return result;
}

void CDriverAidDlg::DrawWindowFrame() {
  CWindowDC dc(this);
  CRect r;
  GetWindowRect(&r);
  // A window DC counts from the window's own corner, so the screen rectangle is moved to the
  // origin: 300,200 to 700,392 becomes 0,0 to 400,192.
  r.OffsetRect(-r.left, -r.top);
  CBrush brush(RGB(0, 109, 255));
  CBrush* old = dc.SelectObject(&brush);
  dc.Draw3dRect(&r, kFrameColour, kFrameColour);
  // The brush is declared after the DC and so destroyed before it; it must not still be selected
  // by then.
  dc.SelectObject(old);
}

void CDriverAidDlg::OnPaint() {
  CPaintDC dc(this);
  CRect client;
  GetClientRect(&client);
  if (IsIconic()) {
    int x = (client.Width() - GetSystemMetrics(SM_CXICON) + 1) / 2;
    int y = (client.Height() - GetSystemMetrics(SM_CYICON) + 1) / 2;
    dc.DrawIcon(x, y, m_hIcon);
    return;
  }
  CMemDC memory(dc.m_hDC, &client);
  CDC* off = CDC::FromHandle(memory);
  CDC picture;
  picture.CreateCompatibleDC(off);
  CBitmap* old = picture.SelectObject(&m_bmpBackground);
  // The picture at its own scale: the window shows its top part until it has grown.
  off->StretchBlt(0, 0, client.Width(), client.Height(), &picture, 0, 0, client.Width(), client.Height(), SRCCOPY);
  // A bitmap can be selected into one memory DC at a time, so it is released here for the next
  // paint.
  picture.SelectObject(old);
  CBrush frame(theApp.m_crFramePen);
  CRect edge = client;
  // Two nested one-pixel frames give an edge two pixels thick.
  for (int i = 0; i < 2; ++i, edge.DeflateRect(1, 1)) off->FrameRect(&edge, &frame);
}

HCURSOR CDriverAidDlg::OnQueryDragIcon() { return reinterpret_cast<HCURSOR>(m_hIcon); }

// Reports the top 51 pixel rows of the client area as a caption, so that Windows lets the user
// drag the window by them. The close button lies in that band but is a window of its own and still
// gets its clicks.
LRESULT CDriverAidDlg::OnNcHitTest(CPoint point) {
  LRESULT hit = CDialog::OnNcHitTest(point);
  if (hit != HTCLIENT) return hit;
  CPoint inClient = point;
  ScreenToClient(&inClient);
  return CRect(0, 0, kDragBandWidth, kDragBandHeight).PtInRect(inClient) ? HTCAPTION : hit;
}

HBRUSH CDriverAidDlg::OnCtlColor(CDC* dc, CWnd* wnd, UINT ctlColor) {
  const int id = wnd ? wnd->GetDlgCtrlID() : 0;
  // Only the two labels are drawn specially: transparent text and a hollow brush let the
  // background picture show through them.
  if (id != kSubtitle && id != kTitle) return CDialog::OnCtlColor(dc, wnd, ctlColor);
  dc->SetBkMode(TRANSPARENT);
  if (id == kSubtitle) {
    if (CFont* font = GetFont()) dc->SelectObject(font);
    dc->SetTextColor(theApp.m_crSubtitleText);
  } else {
    ::SelectObject(dc->m_hDC, theApp.m_fontSongBold);
    dc->SetTextColor(theApp.m_crTitleText);
  }
  return static_cast<HBRUSH>(GetStockObject(NULL_BRUSH));
}

void CDriverAidDlg::OnSysCommand(UINT id, LPARAM lp) {
  // Windows uses the low four bits of a system command itself, so they are masked off: 16 to 31
  // all open the about box.
  if ((id & 0xFFF0) == kAboutCommand) {
    CAboutDlg about;
    about.DoModal();
    return;
  }
  Default();
}

// Each tick adds one pixel of height, so growing from 192 to 242 takes 50 ticks, half a second at
// the least. The next tick finds the full height, stops the timer and shows the bar; a window that
// has already grown gets there on its first tick.
void CDriverAidDlg::OnTimer(UINT_PTR id) {
  if (id != kSlideTimer) return;
  CRect r;
  GetWindowRect(&r);
  if (r.Height() < kOpenHeight) {
    CRect band(0, kClosedHeight - 1, kWidth, kOpenHeight + 3);
    InvalidateRect(&band);
    UpdateWindow();
    SetWindowPos(nullptr, 0, 0, r.Width(), r.Height() + 1, SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
    return;
  }
  KillTimer(kSlideTimer);
  m_progress.ShowWindow(SW_SHOW);
  m_bSlideDone = true;
}

// A timeout of zero asks without waiting. The handle of a finished thread stays in
// m_hInstallThread until the next install or StopWorkers closes it, so a handle alone doesn't mean
// a running worker.
bool CDriverAidDlg::WorkerRunning() const {
  return m_hInstallThread && WaitForSingleObject(m_hInstallThread, 0) == WAIT_TIMEOUT;
}

// SendMessage returns only once the handler has, so a worker that reports an outcome is held until
// the user has closed the message box. Once closing has begun, nothing more is sent.
void CDriverAidDlg::Report(UINT msg, WPARAM wp, LPARAM lp) {
  if (!m_bClosing && m_hWnd) ::SendMessageW(m_hWnd, msg, wp, lp);
}

void CDriverAidDlg::OnAutoInstall() {
  PostToClient(kCodeUserActivity);
  std::wstring folder;
  BOOL oldShell = FALSE;
  std::error_code ec;
  if (GetDriverFolder(folder, oldShell) && !std::filesystem::is_directory(plat::NativePath(folder), ec))
    Report(WM_INSTALL_PROGRESS, 1, kNoDriverFolder);
  if (WorkerRunning()) {
    MessageBox(L"请稍等，程序正在进行驱动安装...", L"TIPS", MB_OK);
    return;
  }
  if (m_hInstallThread) {
    CloseHandle(m_hInstallThread);
    m_hInstallThread = nullptr;
  }
  SetTimer(kSlideTimer, kSlideTickMs, nullptr);
  std::srand(static_cast<unsigned>(std::time(nullptr)));
  int sum = 0;
  // Three random steps of 0 to 32 and a fourth that fills up to 100: draws of 20, 5 and 32 add up
  // to 57 and leave 43. The three reach 96 at most, so the last step is at least 4.
  for (int i = 0; i < 3; ++i) sum += m_nProgressSteps[i] = std::rand() % 33;
  m_nProgressSteps[3] = 100 - sum;
  m_hInstallThread = CreateThread(nullptr, 0, &CDriverAidDlg::ThreadInstallDrivers, this, 0, nullptr);
  if (!m_hInstallThread) MessageBox(L"内存不足，请重新尝试。", L"TIPS", MB_OK);
}

void CDriverAidDlg::OnManualInstall() {
  PostToClient(kCodeUserActivity);
  // A manual install is refused while the automatic one runs.
  if (WorkerRunning()) {
    MessageBox(L"请稍候，程序正在进行驱动安装...", L"TIPS", MB_OK);
    return;
  }
  std::wstring folder;
  BOOL oldShell = FALSE;
  if (!GetDriverFolder(folder, oldShell)) return;
  std::error_code ec;
  if (!std::filesystem::is_directory(plat::NativePath(folder), ec)) {
    Report(WM_INSTALL_PROGRESS, 1, kNoDriverFolder);
    return;
  }
  // Read once into a local, so that the test and the call below use the same handle even if the
  // member changes in between.
  HWND shown = m_pExplorerWnd;
  if (shown && ::IsWindow(shown)) {
    ::SetForegroundWindow(shown);
    return;
  }
  // One watcher at a time: it reads the folder's names.
  if (m_hWatchThread && WaitForSingleObject(m_hWatchThread, 0) == WAIT_TIMEOUT) return;
  if (oldShell) m_bOldShell = true;
  m_strFolderPath = folder;
  m_strFolderName = std::filesystem::path(plat::NativePath(folder)).filename().wstring();
  // filename() is empty for a path that ends in a separator. Without a name, neither the folder
  // nor its watcher is started.
  if (m_strFolderName.empty()) return;
  ShellExecuteW(m_hWnd, L"open", folder.c_str(), nullptr, nullptr, SW_SHOWNORMAL);
  // Only a finished watcher can be left here, since a running one has returned above; closing its
  // handle just releases it.
  if (m_hWatchThread) CloseHandle(m_hWatchThread);
  m_hWatchThread = CreateThread(nullptr, 0, &CDriverAidDlg::ThreadWatchExplorer, this, 0, nullptr);
}

LRESULT CDriverAidDlg::OnInstallProgress(WPARAM wp, LPARAM lp) {
  // Answers at once while the window closes, so a worker whose report is still under way isn't
  // held up by a message box while StopWorkers waits for it.
  if (m_bClosing) return 0;
  // wp 0 moves the bar on by one; other values leave it alone. The outcome in lp is looked at
  // either way.
  if (wp == 0) {
    m_progress.ShowWindow(SW_SHOW);
    m_progress.SetPos(++m_nProgress);
  }
  switch (lp) {
    case kInstallSucceeded: {
      bool retriggered = ReenumerateDevices();
      int answer = MessageBox(L"安装成功，请插入计步器尝试数据上传。", L"TIPS", MB_OK);
      if (!retriggered && answer != IDOK) return 0;
      GiveClientItsWindowBack();
      // The helper's work is done: it ends without telling the client again.
      m_bFinished = true;
      EndDialog(IDOK);
      return 0;
    }
    // The dialog stays open after a failure, so the user can still take the manual way. Where a
    // root command was recorded, a second box gives it for running in a terminal.
    case kInstallFailed:
      MessageBox(L"驱动安装失败，请尝试手动安装。", AfxGetApp() ? AfxGetApp()->m_pszAppName : L"DriverAid", MB_OK);
      if (!m_strRootCommand.empty()) {
        std::wstring text = L"设备访问规则需要管理员权限，请在终端中运行：\n" + m_strRootCommand;
        MessageBox(text.c_str(), L"TIPS", MB_OK);
      }
      return 0;
    case kNoDriverFolder: MessageBox(L"没有检测到您驱动的文件路径。", L"TIPS", MB_OK); return 0;
    default: return 0;
  }
}

void CDriverAidDlg::OnCloseButton() { EndDialog(IDCANCEL); }

void CDriverAidDlg::StopWorkers() {
  // Set before the event, so that a worker woken by the event finds Report already closed.
  m_bClosing = true;
  if (m_hStop) SetEvent(m_hStop);
  // The helper's window goes with the program: every wait of the workers ends on the stop
  // event, and this wait serves what they send.
  const plat::rules::AllowBlocking end(plat::rules::AllowedWait::ProgramEnd);
  for (HANDLE* worker : {&m_hInstallThread, &m_hWatchThread}) {
    if (!*worker) continue;
    WaitForSingleObject(*worker, INFINITE);
    CloseHandle(*worker);
    *worker = nullptr;
  }
}

void CDriverAidDlg::OnDestroy() {
  // Comes first, while the window still exists, because a worker may be in the middle of sending
  // to it.
  StopWorkers();
  KillTimer(kSlideTimer);
  CDialog::OnDestroy();
  if (!m_bFinished) GiveClientItsWindowBack();
}
