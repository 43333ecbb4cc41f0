#include "MyTipsWnd.h"

namespace {
constexpr UINT kTipsBitmap = 131;
constexpr UINT_PTR kFollowTimer = 1;
constexpr UINT kFollowTickMs = 5;
constexpr DWORD kFadeTickMs = 10;
constexpr DWORD kShownMs = 5000;
constexpr int kBelowTop = 60;
}  // namespace

BEGIN_MESSAGE_MAP(CMyTipsWnd, CDialog)
  ON_WM_PAINT()
  ON_WM_TIMER()
  ON_WM_DESTROY()
END_MESSAGE_MAP()

CMyTipsWnd::CMyTipsWnd(HWND follow) : m_hFollow(follow) { m_hStop = CreateEventW(nullptr, TRUE, FALSE, nullptr); }

CMyTipsWnd::~CMyTipsWnd() {
  StopFade();
  if (m_hStop) CloseHandle(m_hStop);
}

BOOL CMyTipsWnd::OnInitDialog() {
  CDialog::OnInitDialog();
  m_bmpTips.LoadBitmap(kTipsBitmap);
  ModifyStyleEx(0, WS_EX_LAYERED);
  SetLayeredWindowAttributes(0, 0, LWA_ALPHA);
  SetTimer(kFollowTimer, kFollowTickMs, nullptr);
  m_hFadeThread = CreateThread(nullptr, 0, &CMyTipsWnd::FadeThread, this, 0, &m_dwFadeThreadId);
  if (!m_hFadeThread) {
    MessageBox(L"内存异常！", AfxGetApp() ? AfxGetApp()->m_pszAppName : L"DriverAid", MB_OK);
    OnOK();
    return FALSE;
  }
  return TRUE;
}

bool CMyTipsWnd::Pause(DWORD ms) const { return WaitForSingleObject(m_hStop, ms) == WAIT_TIMEOUT; }

DWORD CMyTipsWnd::FadeThread(LPVOID param) {
  auto* tips = static_cast<CMyTipsWnd*>(param);
  const HWND hwnd = tips->m_hWnd;
  for (;;) {
    const LONG_PTR ex = ::GetWindowLongPtrW(hwnd, GWL_EXSTYLE);
    if (!(ex & WS_EX_LAYERED)) ::SetWindowLongPtrW(hwnd, GWL_EXSTYLE, ex | WS_EX_LAYERED);
    int alpha = tips->m_nAlpha;
    if (tips->m_bFadingIn && alpha < 255) tips->m_nAlpha = ++alpha;
    if (alpha == 255 && tips->m_bFadingIn) {
      tips->m_bFadingIn = 0;
      if (!tips->Pause(kShownMs)) return 0;
    }
    if (!tips->m_bFadingIn) {
      tips->m_nAlpha = --alpha;
      if (alpha <= 0) {
        ::PostMessageW(hwnd, WM_CLOSE, 0, 0);
        return 0;
      }
    }
    ::SetLayeredWindowAttributes(hwnd, 0, static_cast<BYTE>(alpha), LWA_ALPHA);
    if (!tips->Pause(kFadeTickMs)) return 0;
  }
}

void CMyTipsWnd::StopFade() {
  if (m_hStop) SetEvent(m_hStop);
  if (m_hFadeThread) {
    WaitForSingleObject(m_hFadeThread, INFINITE);
    CloseHandle(m_hFadeThread);
    m_hFadeThread = nullptr;
  }
}

void CMyTipsWnd::OnTimer(UINT_PTR id) {
  if (id != kFollowTimer || !m_hFollow) return;
  RECT owner{};
  if (!::IsWindow(m_hFollow) || !::GetWindowRect(m_hFollow, &owner)) {
    StopFade();
    DestroyWindow();
    return;
  }
  if (EqualRect(&owner, &m_followRect)) return;
  m_followRect = owner;
  SetWindowPos(nullptr, owner.left + (owner.right - owner.left) / 2, owner.top + kBelowTop, kWidth, kHeight,
               SWP_NOZORDER | SWP_NOACTIVATE);
}

void CMyTipsWnd::OnPaint() {
  CPaintDC dc(this);
  SetLayeredWindowAttributes(0, static_cast<BYTE>(m_nAlpha.load()), LWA_ALPHA);
  CRect client;
  GetClientRect(&client);
  BITMAP bm{};
  if (!m_bmpTips.GetSafeHandle() || !m_bmpTips.GetBitmap(&bm)) return;
  CDC picture;
  picture.CreateCompatibleDC(&dc);
  CBitmap* old = picture.SelectObject(&m_bmpTips);
  dc.SetStretchBltMode(COLORONCOLOR);
  dc.StretchBlt(0, 0, client.Width(), client.Height(), &picture, 0, 0, bm.bmWidth, bm.bmHeight, SRCCOPY);
  picture.SelectObject(old);
}

void CMyTipsWnd::OnDestroy() {
  StopFade();
  KillTimer(kFollowTimer);
  CDialog::OnDestroy();
}
