/*
 * Runs the window work shared by the client's bitmap-backed dialogs: sizing to the background,
 * fading in, painting, dragging and closing. A derived dialog calls the setup helpers while it
 * initialises, LoadBackground ahead of SizeToBackground, because the size comes from the loaded
 * bitmap. StartFadeIn notes the start time and sets the timer, OnTimer raises m_nAlpha from the
 * time gone by, and OnPaint reads that value through CurrentAlpha. Derived classes shape the
 * painting and the drag through PaintContent and IsDragPoint.
 */
#include "ZolviDialogBase.h"

#include <algorithm>

#include "AppLook.h"
#include "DialogStyle.h"
#include "platform/ui/Desktop.h"

namespace {

constexpr UINT kCloseNormal = 167, kCloseSelected = 161, kCloseFocus = 163, kCloseDisabled = 167;
// The look's colour 6: the 2-pixel border.
constexpr int kBorderColourIndex = 5;

}  // namespace

BEGIN_MESSAGE_MAP(CZolviDialogBase, CDialog)
  ON_WM_PAINT()
  ON_WM_TIMER()
  ON_WM_LBUTTONDOWN()
  ON_WM_CTLCOLOR()
  ON_BN_CLICKED(CZolviDialogBase::kCloseButtonId, &CZolviDialogBase::OnCloseButton)
END_MESSAGE_MAP()

CZolviDialogBase::CZolviDialogBase(UINT templateId, CWnd* parent, UINT backgroundId)
    : CDialog(templateId, parent), m_nBackgroundId(backgroundId) {}

void CZolviDialogBase::DrawDialogFrame(CDC* windowDc) const { ::DrawDialogFrame(this, windowDc); }

void CZolviDialogBase::SetDialogIcon(UINT iconId) {
  m_hIcon = LoadIconW(AfxGetInstanceHandle(), MAKEINTRESOURCEW(iconId));
  SetIcon(m_hIcon, TRUE);
  SetIcon(m_hIcon, FALSE);
}

bool CZolviDialogBase::LoadBackground() {
  // The old bitmap goes first, since a CBitmap that still holds a handle can't take another. With
  // id 0 or a failed load the object stays empty, which SizeToBackground and OnPaint test for.
  m_bmpBackground.DeleteObject();
  return m_nBackgroundId != 0 && m_bmpBackground.LoadBitmap(m_nBackgroundId) && m_bmpBackground.m_hObject;
}

void CZolviDialogBase::SizeToBackground() {
  BITMAP bm{};
  if (m_bmpBackground.m_hObject && m_bmpBackground.GetBitmap(&bm) && bm.bmWidth > 0 && bm.bmHeight > 0)
    MoveWindow(0, 0, bm.bmWidth, bm.bmHeight);
  // Centring works from the window's current size, so it follows the move. Without a bitmap the
  // window keeps its size and is only centred.
  CenterWindow();
}

void CZolviDialogBase::CreateCloseButton(const RECT& rect) { CreateCloseButton(m_btnClose, rect, kCloseButtonId); }

void CZolviDialogBase::CreateCloseButton(CMyBitButton& button, const RECT& rect, int id) {
  // A button that already has its window is left as it is, so a second call doesn't apply a new
  // rect.
  if (button.m_hWnd) return;
  button.Create(L"关", WS_CHILD | WS_VISIBLE | BS_BITMAP | BS_OWNERDRAW, rect, this, static_cast<UINT>(id));
  if (button.LoadBitmaps(kCloseNormal, kCloseSelected, kCloseFocus, kCloseDisabled)) button.SizeToContent();
}

void CZolviDialogBase::StartFadeIn() {
  // With the switch off m_nAlpha stays 0, but OnPaint then skips the alpha, so that 0 is not
  // applied.
  if (!AppLook().m_bDialogFadeIn) return;
  m_dwFadeStart = GetTickCount();
  // Nothing would show the alpha: the dialog stands whole from its first frame.
  if (!plat::ui::CompositorRunning()) {
    m_nAlpha = 255;
    m_bFading = 0;
    m_dwFadeEnd = m_dwFadeStart;
    return;
  }
  SetTimer(kFadeTimer, kFadeTimerPeriodMs, nullptr);
}

void CZolviDialogBase::PlaceControl(int id, int x, int y, int w, int h) {
  if (CWnd* control = GetDlgItem(id)) control->MoveWindow(x, y, w, h);
}

void CZolviDialogBase::OnPaint() {
  CRect client;
  GetClientRect(&client);
  {
    // The inner scope ends the paint DC before the frame is drawn on the window DC.
    CPaintDC paint(this);
    CMemDC memory(paint.GetSafeHdc(), &client, true);
    CDC* dc = CDC::FromHandle(memory);
    BITMAP bm{};
    if (m_bmpBackground.m_hObject && m_bmpBackground.GetBitmap(&bm)) {
      CDC picture;
      picture.CreateCompatibleDC(dc);
      CBitmap* old = picture.SelectObject(&m_bmpBackground);
      dc->SetStretchBltMode(COLORONCOLOR);
      dc->StretchBlt(0, 0, client.Width(), client.Height(), &picture, 0, 0, bm.bmWidth, bm.bmHeight, SRCCOPY);
      picture.SelectObject(old);
    }
    if (AppLook().m_bDialogFadeIn) ApplyDialogAlpha(*this, CurrentAlpha());
    DrawDialogBorder(*dc, client, AppLook().m_colors[kBorderColourIndex]);
    PaintContent(memory);
  }
  CWindowDC window(this);
  DrawDialogFrame(&window);
}

void CZolviDialogBase::OnTimer(UINT_PTR id) {
  if (id != kFadeTimer) {
    CDialog::OnTimer(id);
    return;
  }
  // SetLayeredWindowAttributes fails on a window without this style.
  ModifyStyleEx(0, WS_EX_LAYERED);
  if (m_nAlpha < 255 && m_bFading) {
    // A step per period of the timer gone by: ticks that come late (a busy UI thread,
    // the platform's shortest period) catch up instead of stretching the fade.
    const DWORD periods = (GetTickCount() - m_dwFadeStart) / kFadeTimerPeriodMs;
    // With a step of 5, alpha 10 and 20 periods gone, due is 100 and beats 10 + 5, so alpha jumps
    // to 100. The product is taken in 64 bits so that a long delay can't overflow an int.
    const long long due = static_cast<long long>(periods) * AppLook().m_iFadeStep;
    m_nAlpha = static_cast<int>(std::min<long long>(256, std::max<long long>(m_nAlpha + AppLook().m_iFadeStep, due)));
    if (m_nAlpha > 254) {
      m_nAlpha = 255;
      m_bFading = 0;
      m_dwFadeEnd = GetTickCount();
      KillTimer(kFadeTimer);
    }
  }
  SetLayeredWindowAttributes(0, static_cast<BYTE>(m_nAlpha), LWA_ALPHA);
}

void CZolviDialogBase::OnLButtonDown(UINT flags, CPoint point) {
  if (IsDragPoint(point)) {
    // The press becomes a press on a caption, so the window follows the pointer.
    CPoint screen = point;
    // WM_NCLBUTTONDOWN carries screen coordinates.
    ClientToScreen(&screen);
    PostMessage(WM_NCLBUTTONDOWN, HTCAPTION, MAKELPARAM(screen.x, screen.y));
  }
  CDialog::OnLButtonDown(flags, point);
}

HBRUSH CZolviDialogBase::OnCtlColor(CDC* dc, CWnd* wnd, UINT ctlColor) {
  if (HBRUSH brush = m_labels.Apply(dc, wnd)) return brush;
  return CDialog::OnCtlColor(dc, wnd, ctlColor);
}

void CZolviDialogBase::OnCloseButton() { EndDialog(IDCANCEL); }
