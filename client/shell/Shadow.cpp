#include "Shadow.h"

#include <algorithm>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>

#include "ClientMessages.h"
#include "CtrelmLogger.h"
#include "DesktopSupport.h"
#include "ProgramEnd.h"
#include "ResourceImage.h"
#include "TopButtonDlg.h"
#include "TrelmApp.h"
#include "Trelm_NewDlg.h"
#include "ZolviTransparentDlg.h"
#include "platform/win/Termination.h"
#include "platform/win/UiThreadRule.h"

namespace {
constexpr UINT kTrayMenu = 140;
constexpr UINT kShadowPicture = 279;
constexpr UINT kIcon = 217;
constexpr COLORREF kTrayMenuBackground = 0xFDE4CB;
}  // namespace

BEGIN_MESSAGE_MAP(CShadow, CDialog)
  ON_MESSAGE(CSimpleTray::kCallbackMessage, &CShadow::OnTrayNotify)
  ON_COMMAND(ID_TRAY_EXIT, &CShadow::OnExit)
  ON_COMMAND(ID_TRAY_HOMEPAGE, &CShadow::OnHomePage)
  ON_COMMAND(ID_TRAY_SHOW, &CShadow::OnShowClient)
  ON_WM_SYSCOMMAND()
END_MESSAGE_MAP()

namespace {
std::mutex g_frameLock;
HWND g_frame = nullptr;
bool g_exitAsked = false;

void ForgetFrame() {
  std::lock_guard lock(g_frameLock);
  g_frame = nullptr;
}
}  // namespace

void RequestClientExit() {
  if (plat::TerminationCause() == plat::EndCause::kDisplayGone)
    CtrelmLogger::Instance()->Log(1, "显示器已断开，会话结束，程序退出");
  else
    CtrelmLogger::Instance()->Log(1, "收到结束信号%d，会话结束，程序退出", plat::TerminationSignal());
  std::lock_guard lock(g_frameLock);
  g_exitAsked = true;
  if (g_frame) ::PostMessage(g_frame, WM_COMMAND, ID_TRAY_EXIT, 0);
}

CShadow::CShadow() : CDialog(IDD, nullptr) { m_hIcon = LoadIconW(AfxGetInstanceHandle(), MAKEINTRESOURCEW(kIcon)); }

CShadow::~CShadow() {
  ForgetFrame();
  delete m_pMainDlg;
  m_pMainDlg = nullptr;
}

void CShadow::RenderShadow() {
  // Without a compositor a soft shadow cannot be drawn, and anything opaque in its place
  // would stand as a block wherever the main window is not: the frame keeps its place
  // and its part in the program, shaped to nothing, so nothing of it shows or takes a
  // click, and it has no picture to make.
  if (m_iInset == 0) {
    SetWindowRgn(CreateRectRgn(0, 0, 0, 0), FALSE);
    return;
  }
  CRect r;
  GetWindowRect(&r);
  const int w = m_shadowImage.GetWidth(), h = m_shadowImage.GetHeight();
  HDC screen = ::GetDC(nullptr);
  HDC memory = CreateCompatibleDC(screen);
  // A screen-compatible bitmap starts transparent black, the premultiplied alpha the
  // shadow is blended onto.
  HBITMAP bitmap = CreateCompatibleBitmap(screen, w, h);
  HGDIOBJ old = SelectObject(memory, bitmap);
  m_shadowImage.AlphaBlend(memory, 0, 0);
  POINT pos{r.left, r.top}, src{0, 0};
  SIZE size{w, h};
  BLENDFUNCTION blend{AC_SRC_OVER, 0, 255, AC_SRC_ALPHA};
  ::UpdateLayeredWindow(m_hWnd, screen, &pos, &size, memory, &src, 0, &blend, ULW_ALPHA);
  SelectObject(memory, old);
  DeleteObject(bitmap);
  DeleteDC(memory);
  ::ReleaseDC(nullptr, screen);
}

BOOL CShadow::OnInitDialog() {
  CDialog::OnInitDialog();
  ModifyStyleEx(WS_EX_APPWINDOW, WS_EX_TOOLWINDOW);
  SetWindowText(kMainWindowTitle);
  SetIcon(m_hIcon, TRUE);
  SetIcon(m_hIcon, FALSE);

  // The shadow is drawn only where a compositor shows it.
  if (!DesktopComposites() || !LoadResourceImage(m_shadowImage, kShadowPicture, L"PNG")) m_iInset = 0;
  ModifyStyleEx(0, WS_EX_LAYERED);

  m_pMainDlg = MakeMainWindow();
  m_pMainDlg->Create(CTrelm_NewDlg::IDD, this);
  // The frame is the shadow picture's size, or the main window's own without the margin.
  CRect frame;
  m_pMainDlg->GetWindowRect(&frame);
  if (m_iInset > 0) MoveWindow(0, 0, m_shadowImage.GetWidth(), m_shadowImage.GetHeight(), FALSE);
  else MoveWindow(0, 0, frame.Width(), frame.Height(), FALSE);
  RenderShadow();

  CRect r;
  GetWindowRect(&r);
  const int inset = m_iInset, top = m_iInset > 2 ? m_iInset - 2 : 0;
  m_pMainDlg->MoveWindow(r.left + inset, r.top + top, r.Width() - 2 * inset, r.Height() - 2 * inset, TRUE);
  m_pMainDlg->ShowWindow(SW_SHOW);

  m_tray.ChangeIcon(m_hIcon);
  m_tray.ChangeTooltip(L"Zolvi网客户端");
  m_tray.ShowIcon();

  CenterWindow();
  m_pMainDlg->CenterWindow(this);
  ShowWindow(SW_SHOW);
  SetForegroundWindow();
  m_pMainDlg->SetForegroundWindow();
  // The window painted whole, and so on the screen, before the work it does not wait for
  // starts: the advert worker's first request loads the network libraries.
  m_pMainDlg->UpdateWindow();
  LogStartShown();
  m_pMainDlg->AfterShown();
  {
    std::lock_guard lock(g_frameLock);
    g_frame = m_hWnd;
    if (g_exitAsked) PostMessage(WM_COMMAND, ID_TRAY_EXIT);
  }
  return TRUE;
}

CTrelm_NewDlg* CShadow::MakeMainWindow() { return new CTrelm_NewDlg(this); }

void CShadow::HideToTray(bool minimiseOnly) {
  if (!m_pMainDlg) return;
  if (!DesktopHasTray() || minimiseOnly) {
    m_pMainDlg->ShowWindow(SW_MINIMIZE);
    ShowWindow(SW_MINIMIZE);
  } else {
    m_pMainDlg->ShowWindow(SW_HIDE);
    ShowWindow(SW_HIDE);
  }
  if (m_pMainDlg->m_pTransparentDlg) m_pMainDlg->m_pTransparentDlg->ShowWindow(SW_HIDE);
  if (m_pMainDlg->m_pTopButtonDlg) m_pMainDlg->m_pTopButtonDlg->ShowWindow(SW_HIDE);
  m_bHiddenToTray = 1;
}

LRESULT CShadow::OnTrayNotify(WPARAM, LPARAM mouseMessage) {
  if (!m_pMainDlg) return 0;
  if (mouseMessage == WM_LBUTTONDOWN) {
    // Minimised, the windows come back through the main window's own restore: where the
    // desktop has no task bar the icon is the only way back to them.
    if (IsIconic() || m_pMainDlg->IsIconic()) RestoreWindows();
    ShowWindow(SW_SHOW);
    SetForegroundWindow();
    m_bHiddenToTray = 0;
    m_pMainDlg->ShowWindow(SW_SHOW);
    m_pMainDlg->SetForegroundWindow();
    if (m_pMainDlg->IsBluetoothIdle() && m_pMainDlg->m_pTopButtonDlg) m_pMainDlg->m_pTopButtonDlg->ShowWindow(SW_SHOW);
    if (m_pMainDlg->m_pTransparentDlg)
      m_pMainDlg->m_pTransparentDlg->ShowWindow(m_pMainDlg->m_bProgressShown ? SW_SHOW : SW_HIDE);
  } else if (mouseMessage == WM_RBUTTONDOWN) {
    ShowTrayMenu();
  }
  return 0;
}

void CShadow::ShowTrayMenu() {
  HMENU menu = LoadMenuW(AfxGetInstanceHandle(), MAKEINTRESOURCEW(kTrayMenu));
  if (!menu) return;
  HMENU popup = GetSubMenu(menu, 0);
  HBRUSH brush = CreateSolidBrush(kTrayMenuBackground);
  MENUINFO info{};
  info.cbSize = sizeof info;
  info.fMask = MIM_BACKGROUND;
  info.hbrBack = brush;
  SetMenuInfo(popup, &info);
  SetForegroundWindow();
  m_pMainDlg->SetForegroundWindow();
  POINT at;
  GetCursorPos(&at);
  TrackPopupMenu(popup, TPM_LEFTBUTTON, at.x, at.y, 0, m_hWnd, nullptr);
  DestroyMenu(menu);
  DeleteObject(brush);
}

void CShadow::RestoreWindows() {
  if (m_pMainDlg->IsIconic()) m_pMainDlg->SendMessage(WM_SYSCOMMAND, SC_RESTORE);
  if (IsIconic()) ShowWindow(SW_RESTORE);
}

void CShadow::OnShowClient() {
  if (!m_pMainDlg) return;
  m_pMainDlg->SetForegroundWindow();
  m_pMainDlg->ShowWindow(SW_SHOW);
  SetForegroundWindow();
  ShowWindow(SW_SHOW);
  m_bHiddenToTray = 0;
  // Either window minimised ("−" minimises the main window and hides this one): both
  // come back, or the frame would stand without the window it surrounds.
  if (IsIconic() || m_pMainDlg->IsIconic()) RestoreWindows();
  m_pMainDlg->SendMessage(WM_MOVE);
  if (m_pMainDlg->IsBluetoothIdle() && m_pMainDlg->m_pTopButtonDlg) m_pMainDlg->m_pTopButtonDlg->ShowWindow(SW_SHOW);
}

void CShadow::OnHomePage() {
  CtrelmLogger::Instance()->Log(1, "OnPopmenuHomepage()");
  if (!m_pMainDlg) return;
  if (m_pMainDlg->m_ZolviControl.m_eState == CTRL_READY) {
    // The service is asked from a worker; the page opens once its answer has come.
    struct Answer {
      bool answered = false;
      char address[128] = {};
    };
    auto answer = std::make_shared<Answer>();
    CTrelm_NewDlg& w = *m_pMainDlg;
    w.RunOffUiThread(
        [&w, answer, token = std::string(w.m_szAccessToken), machine = w.m_MachineInfo] {
          char message[128] = {};
          int code = 0;
          answer->answered = w.m_ZolviControl.AutoLogOn(token.c_str(), machine, "1", answer->address, message, code);
        },
        [answer] {
          if (answer->answered) CClientUtil::OpenUrlInBrowser(answer->address);
        });
    return;
  }
  m_ClientUtil.OpenUrlInBrowser(plat::WideToGbk(L"http://" + WebSiteHost()).c_str());
}

// The exit may be chosen inside any loop of the UI thread: a notice a worker asked, a
// wait for a worker. Here the program's work ends: nothing starts any more, every wait
// of this thread for a worker ends, the notices are asked to close and every loop of
// this thread ends in turn (the quit message), the shadow's own last. What the
// interrupted handlers would still do, they leave. The workers are stopped and joined,
// and the adapter, the ports, the popups and the windows go after them, once the loops
// have ended (EndClient).
void CShadow::OnExit() {
  plat::NoteEndRequested();
  ForgetFrame();
  m_bExitChosen = true;
  theApp.m_bScanBlueTooth = 0;
  if (m_pMainDlg) {
    m_pMainDlg->BeginStop();
    m_pMainDlg->ClosePopupWindows();
    m_pMainDlg->CloseEveryPopup();
  }
  if (HWND helper = ::FindWindowW(nullptr, kDriverAidTitle)) ::PostMessageW(helper, WM_CLOSE, 0, 0);
  PostQuitMessage(0);
  SendMessage(WM_CLOSE);
}

void CShadow::OnSysCommand(UINT id, LPARAM lp) {
  // Where the desktop has no notification area, the window manager's close is the way
  // out, as the tray menu's exit is elsewhere.
  if ((id & 0xFFF0) == SC_CLOSE && !DesktopHasTray()) {
    OnExit();
    return;
  }
  if ((id & 0xFFF0) == SC_CLOSE) {
    HideToTray();
    return;
  }
  Default();
}

BOOL CShadow::DestroyWindow() {
  EndClient();
  return CDialog::DestroyWindow();
}

void CShadow::EndClient() {
  if (!m_pMainDlg) return;
  // What the exit waits for here is its own (the workers' join, then the link, the ports
  // and the windows): nothing waits for this thread's answer any more.
  const plat::rules::AllowBlocking end(plat::rules::AllowedWait::ProgramEnd);
  CTrelm_NewDlg& w = *m_pMainDlg;
  auto* log = CtrelmLogger::Instance();
  const bool joined = w.StopWorkers(kWorkerJoinMs);
  if (joined) log->Log(1, "退出时工作线程均已结束");
  // The link goes after the workers that used it; a worker that outlasts the bound does
  // not keep the adapter linked after the program.
  if (m_bExitChosen && w.m_IsBlueBoothDevice) w.DisconnectBlueTooth();
  // The order objects that keep a port open after their last order let it go, once no
  // worker can be inside their orders.
  if (joined) {
    const plat::dev::Conversation::Hold talk(w.m_deviceConversation);
    for (CZolviHealthPulicOrder* orders : {static_cast<CZolviHealthPulicOrder*>(w.m_pWeightComOperation.Object()),
                                           static_cast<CZolviHealthPulicOrder*>(w.m_pGloComOperation.Object())}) {
      if (!orders) continue;
      orders->HPBlueClosePort();
      orders->HPUsbClosePort();
    }
  }
  if (!joined) {
    // A worker still uses the window: it must not be freed under it.
    log->Log(1, "退出时工作线程未在%d毫秒内结束，进程直接退出", static_cast<int>(kWorkerJoinMs));
    FinishWritesBeforeEnd();
    theApp.ExitInstance();
    LogProgramEnds(true);
    std::_Exit(0);
  }
  if (w.m_hWnd) w.SendMessage(WM_CLOSE);
  auto destroy = [](auto*& popup) {
    if (!popup) return;
    if (popup->m_hWnd) popup->DestroyWindow();
    delete popup;
    popup = nullptr;
  };
  destroy(w.m_pTransparentDlg);
  destroy(w.m_pTopButtonDlg);
  if (w.m_hWnd) w.DestroyWindow();
  delete m_pMainDlg;
  m_pMainDlg = nullptr;
}
