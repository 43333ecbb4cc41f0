#include "ZolviLogInDlg.h"

#include <algorithm>

#include "ClientMessages.h"
#include "CtrelmLogger.h"
#include "ResourceImage.h"
#include "MyBitButton.h"
#include "QrPicture.h"
#include "Trelm_NewDlg.h"
#include "platform/win/UiThreadRule.h"

namespace {

constexpr UINT kBackground = 359;
constexpr UINT kExpiredPicture = 358;
constexpr int kCloseId = 1036;
constexpr int kQrId = 1290;
constexpr COLORREF kGreyText = RGB(102, 102, 102);
constexpr COLORREF kBlueText = RGB(48, 147, 235);

struct Label {
  int id;
  const wchar_t* text;
  int x, y, w, h;
};
constexpr Label kLabels[] = {
    {1287, L"请使用", 130, 290, 50, 30},
    {1288, L"手机客户端Zolvi健康APP", 185, 290, 200, 30},
    {1289, L"扫码登录", 360, 290, 170, 30},
};
constexpr int kHintId = 1292;

}  // namespace

BEGIN_MESSAGE_MAP(CZolviLogInDlg, CZolviDialogBase)
  ON_WM_TIMER()
  ON_BN_CLICKED(kQrId, &CZolviLogInDlg::OnQrButton)
  ON_BN_CLICKED(kCloseId, &CZolviLogInDlg::OnCloseLogin)
  ON_MESSAGE(UM_DIALOG_NOTIFY, &CZolviLogInDlg::OnDialogNotify)
  ON_MESSAGE(CZolviLogInDlg::WM_POLLING_ENDED, &CZolviLogInDlg::OnPollingEnded)
END_MESSAGE_MAP()

CZolviLogInDlg::CZolviLogInDlg(CTrelm_NewDlg* mainDlg, int showForeignHint)
    : CZolviDialogBase(IDD, mainDlg, kBackground), m_pMainDlg(mainDlg), m_iShowForeignHint(showForeignHint) {
  m_bHasFadeState = false;
}

CZolviLogInDlg::~CZolviLogInDlg() {
  // The thread holds this object: it must have done with it before the object goes. The
  // dialog ends once the thread's end has arrived, unless the program ends (its loops end
  // at once): then the thread, told to stop, is waited for.
  m_bPolling = 0;
  m_stopPolling.Raise();
  const plat::rules::AllowBlocking end(plat::rules::AllowedWait::ProgramEnd, m_pMainDlg && m_pMainDlg->Stopping());
  for (HANDLE* thread : {&m_hReservedThread, &m_hThreadScanQR}) {
    if (!*thread) continue;
    if (!ThreadEnded(*thread)) {
      WaitForSingleObject(*thread, INFINITE);
      CloseHandle(*thread);
      *thread = nullptr;
    }
  }
  if (m_hQrBitmap) DeleteObject(m_hQrBitmap);
}

void CZolviLogInDlg::DoDataExchange(CDataExchange* dx) {
  CZolviDialogBase::DoDataExchange(dx);
  DDX_Control(dx, kQrId, m_qrButton);
}

BOOL CZolviLogInDlg::OnInitDialog() {
  CZolviDialogBase::OnInitDialog();
  SetWindowText(L"登录");
  m_font.CreateFont(15, 0, 0, 0, FW_SEMIBOLD, FALSE, FALSE, FALSE, DEFAULT_CHARSET, OUT_DEFAULT_PRECIS,
                     CLIP_DEFAULT_PRECIS, DEFAULT_QUALITY, FF_SWISS, L"宋体");
  LoadBackground();
  SizeToBackground();

  m_btnCloseLogin.Create(L"关", WS_CHILD | WS_VISIBLE | BS_OWNERDRAW | BS_BITMAP, CRect(517, 1, 536, 28), this, kCloseId);
  if (m_btnCloseLogin.LoadBitmaps(167, 161, 163, 167)) m_btnCloseLogin.SizeToContent();
  for (int id : {1287, 1289, kHintId}) m_labels.Set(id, m_font, kGreyText);
  m_labels.Set(1288, m_font, kBlueText);

  for (const Label& l : kLabels) {
    if (CWnd* label = GetDlgItem(l.id)) {
      label->SetWindowText(l.text);
      label->MoveWindow(l.x, l.y, l.w, l.h);
    }
  }
  if (CWnd* qr = GetDlgItem(kQrId)) qr->MoveWindow(185, 95, 180, 180);
  if (CWnd* hint = GetDlgItem(kHintId)) {
    hint->MoveWindow(143, 60, 300, 30);
    hint->ShowWindow(m_iShowForeignHint == 1 ? SW_SHOW : SW_HIDE);
  }

  if (LoadResourceImage(m_expiredImage, kExpiredPicture, L"PNG")) m_hExpiredBitmap = m_expiredImage;

  // The picture is written where the user may write: the application-data folder.
  wchar_t appData[MAX_PATH] = {};
  if (SHGetSpecialFolderPathW(nullptr, appData, CSIDL_APPDATA, TRUE)) m_strProgramDir = CString(appData) + L"\\Trelm_New";
  CreateDirectoryW(m_strProgramDir, nullptr);
  m_strQrPicturePath = m_strProgramDir + L"\\LoginQR.png";

  ShowNewQrCode();
  return TRUE;
}

void CZolviLogInDlg::ShowPicture(HBITMAP bitmap) {
  if (m_qrButton.m_hWnd) m_qrButton.SetBitmap(bitmap);
}

bool CZolviLogInDlg::MakeQrPicture(const char* ticket) {
  const std::string path = plat::NativePath(static_cast<const wchar_t*>(m_strQrPicturePath));
  switch (WriteQrPicture(QrLoginText(ticket), path)) {
    case QrResult::kWritten:
      return true;
    case QrResult::kNoSymbol:
      Log().Log(1, "NULL returned");
      return false;
    case QrResult::kNoMemory:
      Log().Log(1, "Out of memory");
      return false;
    case QrResult::kNotWritten:
      Log().Log(1, "Unable to open file");
      return false;
    case QrResult::kNoLibrary:
      break;
  }
  return false;
}

bool CZolviLogInDlg::RequestQrTicket() {
  std::memset(m_szSid, 0, sizeof m_szSid);
  char message[128] = {};
  int code = -1;
  if (!m_pMainDlg->m_ZolviPublicCtrl.GetScanLoginQRPicInfo(m_szSid, message, code) || code != 0) return false;
  return MakeQrPicture(m_szSid);
}

void CZolviLogInDlg::ShowNewQrCode() {
  // The ticket is asked for by the polling thread (the portal may keep its answer), which
  // then polls with it; the code shows once its answer has come (ShowTicket).
  m_bPolling = 1;
  m_bWantTicket = true;
  StartPolling();
}

void CZolviLogInDlg::StartPolling() {
  // A thread still on its way out is followed by a new one once its end has arrived.
  if (m_bClosing || !m_bPollingEnded) return;
  if (m_hThreadScanQR) CloseHandle(m_hThreadScanQR);
  m_hPollingEndsTo = m_hWnd;
  m_bPollingEnded = false;
  m_hThreadScanQR = CreateThread(nullptr, 0, &CZolviLogInDlg::ThreadScanQRChecking, this, 0, nullptr);
  if (!m_hThreadScanQR) {
    m_bPollingEnded = true;
    Log().Log(1, "CreateThread() Of ThreadScanQRChecking Failed!");
    ShowTicket(false);
  }
}

void CZolviLogInDlg::ShowTicket(bool ticket) {
  if (!ticket) {
    // No ticket or no picture: the expired picture, whose click tries again.
    m_bPolling = 0;
    m_bExpired = 1;
    ShowPicture(m_hExpiredBitmap);
    return;
  }
  m_bExpired = 0;
  SetTimer(kExpiryTimer, kExpiryMs, nullptr);
  CImage picture;
  if (SUCCEEDED(picture.Load(m_strQrPicturePath))) {
    if (m_hQrBitmap) DeleteObject(m_hQrBitmap);
    m_hQrBitmap = picture.Detach();
    ShowPicture(m_hQrBitmap);
  }
}

DWORD CZolviLogInDlg::ThreadScanQRChecking(LPVOID dialog) {
  auto* self = static_cast<CZolviLogInDlg*>(dialog);
  int code = -1;
  char message[128] = {};
  {
    // A close ends the poll under way.
    const plat::net::AbortScope transfers(self->m_stopPolling);
    // Polls while the code is valid; the pause is cut short when the dialog stops it, and
    // is measured on the clock, so late wake-ups do not make it longer.
    while (self->m_bPolling) {
      if (self->m_bWantTicket.exchange(false)) {
        const bool ticket = self->RequestQrTicket();
        self->PostMessage(UM_DIALOG_NOTIFY, ticket ? kTicketShown : kNoTicket, 0);
        if (!ticket) break;
      }
      const ULONGLONG pauseEnd = GetTickCount64() + kPollMs;
      for (ULONGLONG now = GetTickCount64(); now < pauseEnd && self->m_bPolling && !self->m_bWantTicket;
           now = GetTickCount64())
        Sleep(static_cast<DWORD>(std::min<ULONGLONG>(100, pauseEnd - now)));
      if (!self->m_bPolling) break;
      if (self->m_bWantTicket) continue;
      UserLoginInfo polled;
      if (self->m_pMainDlg->m_ZolviPublicCtrl.GetQRLoginInfo(self->m_szSid, polled, message, code) && code == 0) {
        self->m_confirmed = polled;
        self->m_bConfirmed = true;
        self->m_bPolling = 0;
        self->PostMessage(UM_DIALOG_NOTIFY, 2, 0);
        break;
      }
    }
  }
  const HWND endsTo = self->m_hPollingEndsTo;
  // From here on the thread touches this dialog no more.
  self->m_bPollingEnded = true;
  ::PostMessageW(endsTo, WM_POLLING_ENDED, 0, 0);
  return 0;
}

void CZolviLogInDlg::OnTimer(UINT_PTR id) {
  if (id == kExpiryTimer) {
    KillTimer(kExpiryTimer);
    m_bPolling = 0;
    m_bExpired = 1;
    ShowPicture(m_hExpiredBitmap);
    return;
  }
  CZolviDialogBase::OnTimer(id);
}

void CZolviLogInDlg::OnQrButton() {
  if (!m_bExpired || m_bClosing || m_bWantTicket) return;
  ShowNewQrCode();
}

LRESULT CZolviLogInDlg::OnDialogNotify(WPARAM code, LPARAM) {
  if (code == kTicketShown || code == kNoTicket) {
    // A ticket asked for again meanwhile (a click) shows when it comes.
    if (!m_bClosing && !m_bWantTicket) ShowTicket(code == kTicketShown);
    return 0;
  }
  if (code == 2 || code == 5) {
    KillTimer(kExpiryTimer);
    m_bPolling = 0;
    CloseLogin();
  }
  return 0;
}

bool CZolviLogInDlg::ThreadEnded(HANDLE& thread) {
  if (!thread) return true;
  // The polling thread has done its last step once its end was told: what is left of it
  // ends by itself, and the dialog does not wait for it.
  const bool ended = &thread == &m_hThreadScanQR ? m_bPollingEnded.load() : !CTrelm_NewDlg::IsRunning(thread);
  if (!ended) return false;
  CloseHandle(thread);
  thread = nullptr;
  return true;
}

void CZolviLogInDlg::CloseLogin(INT_PTR endedBy) {
  m_bPolling = 0;
  m_stopPolling.Raise();
  KillTimer(kExpiryTimer);
  if (!m_bClosing) m_closeWith = endedBy;
  m_bClosing = true;
  FinishClose();
}

void CZolviLogInDlg::FinishClose() {
  if (!m_bClosing || !m_bPollingEnded || !ThreadEnded(m_hReservedThread)) return;
  // Its last step is done: what is left of it ends at once.
  if (m_hThreadScanQR && !ThreadEnded(m_hThreadScanQR)) return;
  if (m_closeWith >= 0) {
    EndDialog(static_cast<int>(m_closeWith));
    return;
  }
  // Logged in only by this dialog's own confirmation: a road may have made another user
  // current while the dialog stood.
  if (!m_bConfirmed) {
    EndDialog(1);
    return;
  }
  m_pMainDlg->m_LoginInfo = m_confirmed;
  EndDialog(0);
}

LRESULT CZolviLogInDlg::OnPollingEnded(WPARAM, LPARAM) {
  FinishClose();
  // A click came while the thread was on its way out: a new one asks for the ticket.
  if (m_bPolling && m_bWantTicket) StartPolling();
  return 0;
}

void CZolviLogInDlg::OnCloseLogin() { CloseLogin(); }

void CZolviLogInDlg::OnCancel() { CloseLogin(IDCANCEL); }

void CZolviLogInDlg::OnOK() { OnQrButton(); }

BOOL CZolviLogInDlg::PreTranslateMessage(MSG* msg) {
  if (msg->message == WM_KEYDOWN && msg->wParam == VK_RETURN) {
    OnQrButton();
    return TRUE;
  }
  return CZolviDialogBase::PreTranslateMessage(msg);
}

