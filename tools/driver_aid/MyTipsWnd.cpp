/*
 * Shows a picture in a layered dialog whose alpha a separate thread raises from 0 to 255 and
 * brings back to 0. OnInitDialog starts that thread and a timer; the timer keeps the dialog placed
 * by the followed window, and the thread posts WM_CLOSE once the alpha is back at 0. Dialog and
 * thread share one Fade through shared_ptrs, so either may finish first. StopFade is reached from
 * the timer, OnDestroy and the destructor, and copes with being repeated.
 */
#include "MyTipsWnd.h"

#include <memory>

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

// What the fade thread works on: the window's alpha and the stop, shared so the window
// may go without waiting for the thread, which ends at its next look at the stop.
struct CMyTipsWnd::Fade {
  HWND hwnd = nullptr;
  // Manual-reset: once set it stays set, so a later Pause also returns false at once.
  HANDLE stop = CreateEventW(nullptr, TRUE, FALSE, nullptr);
  std::atomic<int> alpha{0};
  int fadingIn = 1;  // the fade thread's own
  ~Fade() {
    if (stop) CloseHandle(stop);
  }
  bool Pause(DWORD ms) const { return WaitForSingleObject(stop, ms) == WAIT_TIMEOUT; }
};

CMyTipsWnd::CMyTipsWnd(HWND follow) : m_fade(std::make_shared<Fade>()), m_hFollow(follow) {}

CMyTipsWnd::~CMyTipsWnd() { StopFade(); }

int CMyTipsWnd::Alpha() const { return m_fade->alpha.load(); }

BOOL CMyTipsWnd::OnInitDialog() {
  CDialog::OnInitDialog();
  m_bmpTips.LoadBitmap(kTipsBitmap);
  ModifyStyleEx(0, WS_EX_LAYERED);
  SetLayeredWindowAttributes(0, 0, LWA_ALPHA);
  SetTimer(kFollowTimer, kFollowTickMs, nullptr);
  m_fade->hwnd = m_hWnd;
  // The thread gets its own shared_ptr on the heap and deletes it when it ends; it is deleted here
  // only when no thread was made. The hwnd is filled in first because the thread reads it at its
  // start.
  auto* hold = new std::shared_ptr<Fade>(m_fade);
  m_hFadeThread = CreateThread(nullptr, 0, &CMyTipsWnd::FadeThread, hold, 0, nullptr);
  if (!m_hFadeThread) {
    delete hold;
    MessageBox(L"内存异常！", AfxGetApp() ? AfxGetApp()->m_pszAppName : L"DriverAid", MB_OK);
    OnOK();
    return FALSE;
  }
  return TRUE;
}

DWORD CMyTipsWnd::FadeThread(LPVOID param) {
  const std::unique_ptr<std::shared_ptr<Fade>> hold(static_cast<std::shared_ptr<Fade>*>(param));
  Fade& fade = **hold;
  const HWND hwnd = fade.hwnd;
  for (;;) {
    const LONG_PTR ex = ::GetWindowLongPtrW(hwnd, GWL_EXSTYLE);
    if (!(ex & WS_EX_LAYERED)) ::SetWindowLongPtrW(hwnd, GWL_EXSTYLE, ex | WS_EX_LAYERED);
    int alpha = fade.alpha;
    // One step per 10 ms tick, so 255 steps take about 2.55 s.
    if (fade.fadingIn && alpha < 255) fade.alpha = ++alpha;
    if (alpha == 255 && fade.fadingIn) {
      fade.fadingIn = 0;
      if (!fade.Pause(kShownMs)) return 0;
    }
    if (!fade.fadingIn) {
      fade.alpha = --alpha;
      if (alpha <= 0) {
        ::PostMessageW(hwnd, WM_CLOSE, 0, 0);
        return 0;
      }
    }
    ::SetLayeredWindowAttributes(hwnd, 0, static_cast<BYTE>(alpha), LWA_ALPHA);
    if (!fade.Pause(kFadeTickMs)) return 0;
  }
}

void CMyTipsWnd::StopFade() {
  // The thread holds what it works on and ends at its next look at the stop.
  if (m_fade->stop) SetEvent(m_fade->stop);
  if (m_hFadeThread) CloseHandle(m_hFadeThread);
  m_hFadeThread = nullptr;
}

void CMyTipsWnd::OnTimer(UINT_PTR id) {
  if (id != kFollowTimer || !m_hFollow) return;
  RECT owner{};
  if (!::IsWindow(m_hFollow) || !::GetWindowRect(m_hFollow, &owner)) {
    // DestroyWindow ends in PostNcDestroy, which deletes this object, so no member may be touched
    // after it.
    StopFade();
    DestroyWindow();
    return;
  }
  if (EqualRect(&owner, &m_followRect)) return;
  m_followRect = owner;
  // The tips' left edge goes to the owner's middle: an owner from x 100 to 900 with its top at 200
  // gives x = 100 + 800 / 2 = 500 and y = 260.
  SetWindowPos(nullptr, owner.left + (owner.right - owner.left) / 2, owner.top + kBelowTop, kWidth, kHeight,
               SWP_NOZORDER | SWP_NOACTIVATE);
}

void CMyTipsWnd::OnPaint() {
  CPaintDC dc(this);
  SetLayeredWindowAttributes(0, static_cast<BYTE>(Alpha()), LWA_ALPHA);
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
