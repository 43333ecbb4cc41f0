// The main window's own frame: the skin, the caption and carousel, the mouse, the timers,
// the shrink into the tray and the helpers other parts call.
#include <cwchar>

#include "ClientMessages.h"
#include "CtrelmLogger.h"
#include "DesktopSupport.h"
#include "ResourceImage.h"
#include "Shadow.h"
#include "TopButtonDlg.h"
#include "TrelmApp.h"
#include "Trelm_NewDlg.h"
#include "ZolviTransparentDlg.h"
#include "platform/ui/OtherPrograms.h"

namespace {

constexpr UINT_PTR kTimerAdvert = 3;
constexpr UINT_PTR kTimerIdle = 7;
constexpr UINT_PTR kTimerFirmware = 8;
constexpr UINT_PTR kTimerBlink = 12;
constexpr UINT_PTR kTimerFrontAgain = 13;
constexpr UINT kFrontAgainMs = 200;
constexpr UINT_PTR kTimerShrink = 2014;
// Counted in seconds, since kIdleTickMs is 1000: 300 of them make five minutes without use.
constexpr int kIdleDisconnectTicks = 300;
constexpr ULONGLONG kIdleTickMs = 1000;
constexpr COLORREF kUserNameColour = RGB(255, 255, 255);
// A COLORREF holds its bytes as 0x00BBGGRR, so this is a dark blue and not a red.
constexpr COLORREF kLoginLinkColour = 0xA00000;

// The windows the main window closes when it hides or ends: one per title.
constexpr const wchar_t* kPopupTitles[] = {L"提示", L"设备信息", L"设置", L"等待", L"个人中心", L"代理设置", L"驱动助手", L"软件更新"};

// Posts a message to every window of this program with this title (notices of several
// workers may stand at once); with `otherPrograms`, to another program's window of that
// title when this program has none (the driver helper's), which the errand thread asks.
void PostToTitled(const wchar_t* title, UINT message, WPARAM wp, bool otherPrograms) {
  HWND window = plat::ui::FindOwnWindow(title);
  if (!window && otherPrograms) plat::ui::PostToOtherProgram(title, message, wp, 0);
  // Posted rather than sent, so a window whose thread is busy cannot hold this one up. Each search
  // goes on behind the window just found, in the top-level order.
  for (; window; window = ::FindWindowExW(nullptr, window, nullptr, title)) ::PostMessageW(window, message, wp, 0);
}

}  // namespace

// ON_COMMAND_RANGE passes the command id to its handler, which lets one OnPageCommand serve both
// 1004 to 1008 and 1281 to 1282.
BEGIN_MESSAGE_MAP(CTrelm_NewDlg, CDialog)
  ON_WM_SYSCOMMAND()
  ON_WM_PAINT()
  ON_WM_TIMER()
  ON_WM_QUERYDRAGICON()
  ON_COMMAND_RANGE(1004, 1008, &CTrelm_NewDlg::OnPageCommand)
  ON_COMMAND_RANGE(1281, 1282, &CTrelm_NewDlg::OnPageCommand)
  ON_COMMAND(32783, &CTrelm_NewDlg::OnMenuDriverAid)
  ON_COMMAND(32786, &CTrelm_NewDlg::OnMenuProxy)
  ON_COMMAND(32787, &CTrelm_NewDlg::OnMenuDeviceInfo)
  ON_COMMAND(32788, &CTrelm_NewDlg::OnMenuHelp)
  ON_COMMAND(32795, &CTrelm_NewDlg::OnMenuFeedback)
  ON_COMMAND(32798, &CTrelm_NewDlg::OnMenuToolbox)
  ON_WM_DEVICECHANGE()
  ON_WM_DESTROY()
  ON_MESSAGE(WM_MYMSG, &CTrelm_NewDlg::OnMyMSG)
  ON_MESSAGE(CTrelm_NewDlg::WM_HANDOVER, &CTrelm_NewDlg::OnHandOver)
  ON_MESSAGE(CTrelm_NewDlg::WM_WORKER_ENDED, &CTrelm_NewDlg::OnWorkerEnded)
  ON_MESSAGE(CTrelm_NewDlg::WM_UI_STEPS, &CTrelm_NewDlg::OnUiSteps)
  ON_MESSAGE(CTrelm_NewDlg::WM_TIME_ZONE_OFFER, &CTrelm_NewDlg::OnTimeZoneOffer)
  ON_WM_NCHITTEST()
  ON_WM_CTLCOLOR()
  ON_WM_MOUSEMOVE()
  ON_WM_LBUTTONDOWN()
  ON_WM_ERASEBKGND()
  ON_WM_SETCURSOR()
  ON_WM_MOUSELEAVE()
  ON_WM_MOVE()
  ON_WM_ACTIVATE()
  ON_WM_DRAWITEM()
  ON_WM_MEASUREITEM()
END_MESSAGE_MAP()

// --- Skin and painting --------------------------------------------------------------

// The caption buttons' pictures by look (normal, hover, pressed), and the carousel's.
constexpr UINT kCaptionPictures[CTrelm_NewDlg::kCaptionButtons][3] = {{300, 301, 302}, {275, 276, 277}, {269, 270, 271}};
constexpr UINT kArrowLeftPicture = 282, kArrowRightPicture = 281, kDotCurrentPicture = 216, kDotOtherPicture = 215;

// What the window shows from its first paint is decoded here; a caption button's hover
// and pressed looks and the carousel's arrows and dots wait for their first drawing
// (SkinPicture).
bool CTrelm_NewDlg::LoadSkin() {
  // The pictures decode premultiplied, which is what the blends below expect.
  if (!LoadResourceImage(m_imgLogo, 244, L"PNG")) return false;
  // Only look 0, the normal one, is needed for the first paint. A picture that fails to load ends
  // the whole loading with false.
  for (int b = 0; b < kCaptionButtons; ++b)
    if (!LoadResourceImage(m_imgCaption[b][0], kCaptionPictures[b][0], L"PNG")) return false;
  for (int& state : m_iCaptionState) state = 0;
  return LoadResourceImage(m_imgHeader, 218, L"JPG");
}

// The id counts only while `image` is empty, so a caller must pair an image with the same id each
// time. After a failed load the image returned is still empty, which is why callers test IsNull
// before drawing, and the next paint tries again.
const CImage& CTrelm_NewDlg::SkinPicture(CImage& image, UINT id) {
  if (image.IsNull()) LoadResourceImage(image, id, L"PNG");
  return image;
}

// Draws from back to front: advert or default picture, the two texts, logo, caption buttons, then
// arrows and dots. It also sets the arrow and dot rectangles that OnNcHitTest, OnSetCursor and
// OnHeaderClick test, so these follow what was last painted.
void CTrelm_NewDlg::PaintHeader(CDC* dc) {
  CRect header = m_rcHeader;
  if (header.IsRectEmpty()) return;
  // Straight into the window's backing surface, which reaches the screen only once the
  // paint has ended: a buffer of the header's own would only cost a copy.
  HDC m = dc->GetSafeHdc();
  // RestoreDC at the end undoes the clipping, stretch mode and text settings made below, so the
  // caller gets its DC back unchanged.
  const int saved = SaveDC(m);
  IntersectClipRect(m, header.left, header.top, header.right, header.bottom);
  SetStretchBltMode(m, HALFTONE);
  // Advert numbers start at 1, and slots 1 to 10 are used. A number outside them, or an empty
  // slot, falls back to the default header picture.
  HBITMAP advert = (g_iAdvertCurrent >= 1 && g_iAdvertCurrent <= 10) ? m_hAdvert[g_iAdvertCurrent] : nullptr;
  if (advert) {
    HDC src = CreateCompatibleDC(m);
    HGDIOBJ old = SelectObject(src, advert);
    BITMAP bm{};
    GetObjectW(advert, sizeof bm, &bm);
    StretchBlt(m, header.left, header.top, header.Width(), header.Height(), src, 0, 0, bm.bmWidth, bm.bmHeight, SRCCOPY);
    // The bitmap has to leave the DC before the DC is deleted. It stays in m_hAdvert for the next
    // paint.
    SelectObject(src, old);
    DeleteDC(src);
  } else if (!m_imgHeader.IsNull()) {
    m_imgHeader.Draw(m, header);
  }

  SetBkMode(m, TRANSPARENT);
  HGDIOBJ oldFont = SelectObject(m, theApp.m_fontBody);
  const CString user = UserNameText(), link = LoginLinkText();
  SIZE size{};
  GetTextExtentPoint32W(m, user, user.GetLength(), &size);
  SetTextColor(m, kUserNameColour);
  // Right-aligned by the measured width: the name ends at x = 706 - 93 = 613, so one 60 pixels
  // wide starts at 553. The link below ends at 663 in the same way.
  TextOutW(m, 706 - size.cx - 93, 11, user, user.GetLength());
  GetTextExtentPoint32W(m, link, link.GetLength(), &size);
  SetTextColor(m, kLoginLinkColour);
  TextOutW(m, 706 - size.cx - 43, 11, link, link.GetLength());
  SelectObject(m, oldFont);

  if (!m_imgLogo.IsNull()) m_imgLogo.AlphaBlend(m, m_rcLogo.left, m_rcLogo.top);
  const CRect* places[kCaptionButtons] = {&m_rcMenu, &m_rcMin, &m_rcClose};
  for (int b = 0; b < kCaptionButtons; ++b) {
    const int state = m_iCaptionState[b];
    const CImage& img = SkinPicture(m_imgCaption[b][state], kCaptionPictures[b][state]);
    if (!img.IsNull()) img.AlphaBlend(m, places[b]->left, places[b]->top);
  }

  // Cleared even when no dots follow, so that dots of an earlier paint cannot be clicked once the
  // carousel has one advert or none.
  m_rcDots.clear();
  if (g_iAdvertCount > 1) {
    SkinPicture(m_imgArrowLeft, kArrowLeftPicture);
    SkinPicture(m_imgArrowRight, kArrowRightPicture);
    SkinPicture(m_imgDotCurrent, kDotCurrentPicture);
    SkinPicture(m_imgDotOther, kDotOtherPicture);
    const int ah = m_imgArrowLeft.GetHeight(), aw = m_imgArrowLeft.GetWidth();
    // Placed once, on the first paint that finds the rectangle empty, and kept from then on. An
    // arrow 30 pixels high in an advert area 200 high gets 85 pixels above and below it.
    if (m_rcLeftArrow.IsRectEmpty()) {
      const int y = m_rcAdvert.top + (m_rcAdvert.Height() - ah) / 2;
      m_rcLeftArrow = CRect(m_rcAdvert.left + 10, y, m_rcAdvert.left + 10 + aw, y + ah);
      m_rcRightArrow = CRect(m_rcAdvert.right - 10 - m_imgArrowRight.GetWidth(), y, m_rcAdvert.right - 10, y + ah);
    }
    // A constant alpha of 50 out of 255 draws the arrows at about a fifth of their strength, so
    // the advert shows through.
    if (!m_imgArrowLeft.IsNull()) m_imgArrowLeft.AlphaBlend(m, m_rcLeftArrow.left, m_rcLeftArrow.top, 50);
    if (!m_imgArrowRight.IsNull()) m_imgArrowRight.AlphaBlend(m, m_rcRightArrow.left, m_rcRightArrow.top, 50);
    const int dw = m_imgDotOther.GetWidth(), dh = m_imgDotOther.GetHeight();
    const int y = header.bottom - 20;
    int x = header.left + (header.Width() - (dw + 6) * g_iAdvertCount - header.left) / 2;
    for (int i = 0; i < g_iAdvertCount; ++i) {
      const CImage& dot = g_iAdvertCurrent == i + 1 ? m_imgDotCurrent : m_imgDotOther;
      if (!dot.IsNull()) dot.AlphaBlend(m, x, y);
      // The rectangle at index i belongs to advert i + 1; OnHeaderClick turns the index back into
      // the number by that rule.
      m_rcDots.emplace_back(x, y, x + dw, y + dh);
      x += dw + 6;
    }
  }
  RestoreDC(m, saved);
}

void CTrelm_NewDlg::RedrawCaption() {
  // No erasing: PaintHeader draws its picture over the old one, and erasing first would flicker.
  // The painting itself waits for the next WM_PAINT, so several changes in a row cost one paint.
  if (m_hWnd) ::InvalidateRect(m_hWnd, &m_rcHeader, FALSE);
}

// Only the header is drawn here; the rest of the client area comes from OnEraseBkgnd. CPaintDC has
// to exist even so, since it validates the area and stops further WM_PAINT messages.
void CTrelm_NewDlg::OnPaint() {
  CPaintDC dc(this);
  PaintHeader(&dc);
}

BOOL CTrelm_NewDlg::OnEraseBkgnd(CDC* dc) {
  CRect client;
  GetClientRect(&client);
  // One copy covers the whole client straight away: no off-screen picture in between,
  // since nothing shows before the window's painting ends.
  HDC target = dc->GetSafeHdc();
  if (m_bmpBackground.GetSafeHandle()) {
    HDC src = CreateCompatibleDC(target);
    HGDIOBJ old = SelectObject(src, m_bmpBackground.GetSafeHandle());
    BitBlt(target, 0, 0, client.Width(), client.Height(), src, 0, 0, SRCCOPY);
    SelectObject(src, old);
    DeleteDC(src);
  } else {
    FillRect(target, &client, static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH)));
  }
  // Has to follow the background's drawing, since the buttons take their own background from
  // `target`. Buttons without a window yet are passed over.
  for (CGdipButton* b : {&m_btnHome, &m_btnSettings, &m_btnUpload, &m_btnAssess, &m_btnHealth, &m_btnActivity})
    if (b->m_hWnd) b->CaptureParentBackground(target);
  // TRUE tells Windows that the background is done, so it does not erase again.
  return TRUE;
}

HCURSOR CTrelm_NewDlg::OnQueryDragIcon() { return reinterpret_cast<HCURSOR>(m_hIcon); }

// --- Mouse --------------------------------------------------------------------------

LRESULT CTrelm_NewDlg::OnNcHitTest(CPoint point) {
  // Makes the free parts of the client area act as a caption, so the window can be dragged by
  // them. Points on something clickable keep the ordinary result, because a point reported as
  // HTCAPTION sends non-client messages and would never reach OnLButtonDown or OnMouseMove.
  const LRESULT hit = CDialog::OnNcHitTest(point);
  CPoint p = point;
  ScreenToClient(&p);
  for (const CRect* r : {&m_rcMenu, &m_rcMin, &m_rcClose, &m_rcLogo, &m_rcLogin})
    if (r->PtInRect(p)) return hit;
  // The advert picture opens its page and the arrows turn it: clicks, not drags.
  if (m_rcAdvert.PtInRect(p)) return hit;
  if (g_iAdvertCount > 1)
    for (const CRect& dot : m_rcDots)
      if (dot.PtInRect(p)) return hit;
  return hit == HTCLIENT ? HTCAPTION : hit;
}

BOOL CTrelm_NewDlg::OnSetCursor(CWnd* wnd, UINT hit, UINT message) {
  CPoint p;
  GetCursorPos(&p);
  ScreenToClient(&p);
  // The arrows lie inside the advert area but turn the carousel instead of opening a page, so they
  // get neither the hand nor the pause.
  const bool onArrow = g_iAdvertCount > 1 && (m_rcLeftArrow.PtInRect(p) || m_rcRightArrow.PtInRect(p));
  if (m_rcAdvert.PtInRect(p) && !onArrow) {
    ::SetCursor(LoadCursorW(nullptr, IDC_HAND));
    // The carousel stands still while the pointer is on the picture, so the advert does not change
    // just before a click.
    if (m_bAdvertTimer) {
      KillTimer(kTimerAdvert);
      m_bAdvertTimer = false;
    }
    // TRUE ends the handling here; the default handling would put the ordinary cursor back over
    // the hand.
    return TRUE;
  }
  // WM_SETCURSOR comes with every mouse movement, and SetTimer on a running timer starts its
  // interval anew. Without the flag, a moving pointer would keep putting off the next advert.
  if (!m_bAdvertTimer) {
    SetTimer(kTimerAdvert, 5000, nullptr);
    m_bAdvertTimer = true;
  }
  return CDialog::OnSetCursor(wnd, hit, message);
}

void CTrelm_NewDlg::SetCaptionImage(int button, int state) {
  // OnMouseMove calls this for each button on every movement; only a real change may cost a
  // repaint. `state` is the column of kCaptionPictures: 0 normal, 1 hover, 2 pressed.
  if (m_iCaptionState[button] == state) return;
  m_iCaptionState[button] = state;
  RedrawCaption();
}

void CTrelm_NewDlg::OnMouseMove(UINT flags, CPoint point) {
  if (!m_bMouseTracked) {
    TRACKMOUSEEVENT tme{sizeof tme, TME_LEAVE | TME_HOVER, m_hWnd, 1};
    m_bMouseTracked = TrackMouseEvent(&tme) != FALSE;
  }
  // Only the button under the pointer shows its hover face: the one it came from (hovered,
  // or pressed before a menu or a dialog took the mouse) goes back to its normal face.
  const CRect* places[kCaptionButtons] = {&m_rcMenu, &m_rcMin, &m_rcClose};
  for (int b = 0; b < kCaptionButtons; ++b) SetCaptionImage(b, places[b]->PtInRect(point) ? 1 : 0);
  CDialog::OnMouseMove(flags, point);
}

void CTrelm_NewDlg::OnMouseLeave() {
  for (int b = 0; b < kCaptionButtons; ++b) SetCaptionImage(b, 0);
  // A tracking request ends with its WM_MOUSELEAVE. Clearing the flag lets the next OnMouseMove
  // ask again; otherwise a later leave would go unnoticed and a button would keep its hover face.
  m_bMouseTracked = false;
  CDialog::OnMouseLeave();
}

// Keeps the number between g_iAdvertFirst and g_iAdvertCount, both included, going round at either
// end. With first 1 and count 4, +1 from 4 gives 5 and so 1, while -1 from 1 gives 0 and so 4.
void CTrelm_NewDlg::StepAdvert(int delta) {
  if (g_iAdvertCount <= 0) return;
  g_iAdvertCurrent += delta;
  if (g_iAdvertCurrent < g_iAdvertFirst) g_iAdvertCurrent = g_iAdvertCount;
  if (g_iAdvertCurrent > g_iAdvertCount) g_iAdvertCurrent = g_iAdvertFirst;
  RedrawCaption();
}

void CTrelm_NewDlg::OnLButtonDown(UINT flags, CPoint point) {
  if (m_rcHeader.PtInRect(point)) OnHeaderClick(point);
  CDialog::OnLButtonDown(flags, point);
}

// The first area hit takes the click and the rest are not tried. Arrows and dots come before the
// advert area, since the arrows lie inside it and would otherwise open the advert's page.
void CTrelm_NewDlg::OnHeaderClick(CPoint point) {
  if (g_iAdvertCount > 1) {
    if (m_rcLeftArrow.PtInRect(point)) {
      if (theApp.m_bBlueToothConnected) ResetIdleCounter();
      StepAdvert(-1);
      return;
    }
    if (m_rcRightArrow.PtInRect(point)) {
      if (theApp.m_bBlueToothConnected) ResetIdleCounter();
      StepAdvert(+1);
      return;
    }
    for (size_t i = 0; i < m_rcDots.size(); ++i) {
      if (!m_rcDots[i].PtInRect(point)) continue;
      g_iAdvertCurrent = static_cast<int>(i) + 1;
      if (theApp.m_bBlueToothConnected) ResetIdleCounter();
      RedrawCaption();
      return;
    }
  }
  if (m_rcClose.PtInRect(point)) {
    ResetIdleCounter();
    SetCaptionImage(kClose, 2);
    plat::ui::PostToOtherProgram(kDriverAidTitle, WM_CLOSE, 0, 0);
    if (m_pTransparentDlg && m_pTransparentDlg->m_hWnd) m_pTransparentDlg->ShowWindow(SW_HIDE);
    if (m_pTopButtonDlg && m_pTopButtonDlg->m_hWnd) m_pTopButtonDlg->ShowWindow(SW_HIDE);
    // Marked before the first shrink step, so the shadow counts as hidden for the whole animation.
    if (m_pShadow) m_pShadow->m_bHiddenToTray = 1;
    // The shrinking runs from timer messages, one ShrinkStep each, so the window goes on handling
    // its other messages meanwhile. Windows raises an interval this short to its own minimum.
    SetTimer(kTimerShrink, 1, nullptr);
    return;
  }
  if (m_rcMin.PtInRect(point)) {
    ResetIdleCounter();
    SetCaptionImage(kMin, 2);
    ShowWindow(SW_MINIMIZE);
    if (m_pShadow) {
      if (DesktopHasTray()) m_pShadow->ShowWindow(SW_HIDE);
      else m_pShadow->ShowWindow(SW_MINIMIZE);
    }
    return;
  }
  if (m_rcMenu.PtInRect(point)) {
    ResetIdleCounter();
    SetCaptionImage(kMenu, 2);
    OpenPullDownMenu();
    return;
  }
  if (m_rcAdvert.PtInRect(point)) {
    m_strHomePage = CurrentAdvertLink();
    if (!m_strHomePage.IsEmpty()) OpenAdvertLink(m_strHomePage);
    return;
  }
  if (m_rcLogin.PtInRect(point)) OnLoginLinkClicked();
}

// --- Shrink into the tray -----------------------------------------------------------

void CTrelm_NewDlg::ShrinkStep() {
  // One step of the animation: the height goes first, 26 pixels at a time, then the width, 48 at a
  // time. A window 500 high reaches 6 after 19 steps, and the 20th is held at zero height; a width
  // of 700 needs 14 steps to come down to 28. The tick after that ends the animation.
  CRect r;
  GetWindowRect(&r);
  if (r.Height() > 5) {
    r.top += 13;
    r.bottom -= 13;
    if (r.bottom < r.top) r.bottom = r.top;
  } else if (r.Width() > 30) {
    r.left += 24;
    r.right -= 24;
    if (r.right < r.left) r.right = r.left;
  } else {
    // The timer stops first, so no further step can shrink the window once it has its size back.
    // The size comes from the background picture, because the window's own rectangle has been
    // shrunk away.
    KillTimer(kTimerShrink);
    if (m_pShadow) m_pShadow->HideToTray();
    BITMAP bm{};
    if (m_bmpBackground.GetSafeHandle()) m_bmpBackground.GetBitmap(&bm);
    const int inset = m_pShadow ? m_pShadow->m_iInset : 0;
    const int top = inset > 2 ? inset - 2 : 0;
    if (m_pShadow) {
      m_pShadow->MoveWindow(0, 0, bm.bmWidth + 2 * inset, bm.bmHeight + inset + top, FALSE);
      m_pShadow->CenterWindow();
    }
    MoveWindow(0, 0, bm.bmWidth, bm.bmHeight, FALSE);
    CenterWindow(m_pShadow);
    // The close button was left in its pressed look by the click that began the shrinking.
    SetCaptionImage(kClose, 0);
    return;
  }
  MoveWindow(&r, TRUE);
  // MoveWindow above can run OnMove, which lays the shadow out with its margins; this gives it the
  // window's own rectangle for the animation.
  if (m_pShadow) m_pShadow->MoveWindow(&r, TRUE);
}

// --- Timers -------------------------------------------------------------------------

void CTrelm_NewDlg::OnTimer(UINT_PTR id) {
  switch (id) {
    case kTimerAdvert:
      StepAdvert(+1);
      break;
    case kTimerIdle: {
      // Timer messages may come late or be merged, so the seconds are taken from the clock and not
      // from the number of ticks. After 2500 ms this counts 2 and moves m_idleCountedTo on by
      // 2000, leaving the other 500 ms for the next tick.
      const ULONGLONG seconds = (GetTickCount64() - m_idleCountedTo) / kIdleTickMs;
      m_idleCountedTo += seconds * kIdleTickMs;
      if ((m_iIdleCount += static_cast<int>(seconds)) >= kIdleDisconnectTicks) {
        // Sent, not posted, so the disconnect request has been handled before the count is cleared
        // and the timer stopped.
        if (m_ZolviControl.m_eState != CTRL_IDLE) SendMessage(WM_MYMSG, UM_ONBTNOFFBLUETOOTH, 0);
        m_iIdleCount = 0;
        KillTimer(kTimerIdle);
      }
      break;
    }
    case kTimerFirmware:
      // A Windows timer repeats until it is killed, so stopping it first makes this a single
      // alarm.
      KillTimer(kTimerFirmware);
      m_bFirmwareWatchdogFired = 1;
      PostMessage(WM_MYMSG, UM_FIRMWARE_FAILED, 0);
      break;
    case kTimerBlink:
      m_bExistHealthServe = !m_bExistHealthServe;
      if (m_btnHome.m_hWnd) m_btnHome.SelectImage(m_bExistHealthServe ? CGdipButton::ALT_TYPE : CGdipButton::STD_TYPE);
      break;
    case kTimerShrink:
      ShrinkStep();
      break;
    case kTimerBindInfo:
      OpenSettingsAfterBindInfo();
      break;
    case kTimerFrontAgain:
      KillTimer(kTimerFrontAgain);
      SetForegroundWindow();
      break;
    default:
      break;
  }
  CDialog::OnTimer(id);
}

void CTrelm_NewDlg::ComeToFront() {
  SetForegroundWindow();
  // A second try 200 ms later, since Windows may refuse the first or another window may come up in
  // between. The timer's handler kills it, so there is just one repeat.
  SetTimer(kTimerFrontAgain, kFrontAgainMs, nullptr);
}

void CTrelm_NewDlg::StopHomeBlink() {
  // The blinking may stop in either phase, so flag and picture are both put back to the standard
  // look.
  KillTimer(kTimerBlink);
  m_bExistHealthServe = 0;
  if (m_btnHome.m_hWnd) m_btnHome.SelectImage(CGdipButton::STD_TYPE);
}

// --- Window state ---------------------------------------------------------------------

void CTrelm_NewDlg::OnSysCommand(UINT id, LPARAM lp) {
  // Windows uses the low four bits of the command itself, so they have to be masked off before
  // comparing: 0xF063 becomes 0xF060, which is SC_CLOSE.
  const UINT command = id & 0xFFF0;
  if (command == SC_CLOSE || command == SC_MINIMIZE) {
    // Where nothing shows the tray, closing the window is how the program ends.
    if (command == SC_CLOSE && !DesktopHasTray()) {
      // Posted, so the exit command runs after this handler has returned and not in the middle of
      // it.
      if (m_pShadow) m_pShadow->PostMessage(WM_COMMAND, ID_TRAY_EXIT);
      return;
    }
    // Comes before HideToTray because it brings this window to the front and clears
    // m_bHiddenToTray, both of which would work against a hiding already done.
    ClosePopupWindows();
    if (m_pShadow) m_pShadow->HideToTray(command == SC_MINIMIZE && !DesktopHasTray());
    return;
  }
  CDialog::OnSysCommand(id, lp);
  if (command == SC_RESTORE && m_pShadow) {
    // Back on the screen (from the task bar, say): no longer hidden to the tray.
    m_pShadow->m_bHiddenToTray = 0;
    m_pShadow->ShowWindow(SW_SHOW);
    m_pShadow->ShowWindow(SW_RESTORE);
    m_pShadow->SetForegroundWindow();
  }
}

void CTrelm_NewDlg::OnMove(int x, int y) {
  CDialog::OnMove(x, y);
  // WM_MOVE can arrive before the shadow window exists.
  if (!m_pShadow || !m_pShadow->m_hWnd) return;
  PlacePopups();
  CRect r;
  GetWindowRect(&r);
  // The shadow reaches `inset` pixels beyond the left, right and bottom edges but two fewer at the
  // top. An inset of 10 puts it 10 to the left and 8 higher, 20 wider and 18 taller than the
  // window; an inset of 2 or less leaves no margin at the top.
  const int inset = m_pShadow->m_iInset, top = inset > 2 ? inset - 2 : 0;
  m_pShadow->MoveWindow(r.left - inset, r.top - top, r.Width() + 2 * inset, r.Height() + inset + top, TRUE);
}

// The two small windows keep fixed offsets from the main window's top left corner, so they have to
// be placed again after each move.
void CTrelm_NewDlg::PlacePopups() {
  CRect r;
  GetWindowRect(&r);
  if (m_pTransparentDlg && m_pTransparentDlg->m_hWnd) m_pTransparentDlg->MoveWindow(r.left + 460, r.top + 295, 55, 25);
  if (m_pTopButtonDlg && m_pTopButtonDlg->m_hWnd)
    m_pTopButtonDlg->MoveWindow(r.left + (theApp.m_bIs96Dpi ? 381 : 375), r.top + 358, 80, 25);
}

void CTrelm_NewDlg::OnActivate(UINT state, CWnd* other, BOOL minimized) {
  CDialog::OnActivate(state, other, minimized);
  // Runs OnMove to line up the shadow and the small windows again. The missing coordinates do not
  // matter there, since it reads the position with GetWindowRect.
  SendMessage(WM_MOVE);
  if (m_ZolviControl.m_eState == CTRL_NO_USER) {
    if (m_pTransparentDlg && m_pTransparentDlg->m_hWnd) m_pTransparentDlg->ShowWindow(SW_HIDE);
    // Cleared along with the hiding; otherwise ClosePopupWindows would show the window again.
    m_bProgressShown = 0;
  }
  // The driver helper keeps this window disabled while it runs: it stays in front of it.
  plat::ui::RunErrand([] {
    // Uses nothing of this dialog, so the errand does not depend on the window still being there
    // when it runs.
    if (HWND helper = plat::ui::FindOtherProgramsWindow(kDriverAidTitle)) ::SetForegroundWindow(helper);
  });
}

HBRUSH CTrelm_NewDlg::OnCtlColor(CDC* dc, CWnd* wnd, UINT ctlColor) {
  // `wnd` may be null; id 0 then takes the default path.
  const int id = wnd ? wnd->GetDlgCtrlID() : 0;
  if (id == 1010 || id == 1011 || id == 142) {
    dc->SelectObject(CFont::FromHandle(theApp.m_fontBody));
    dc->SetBkMode(TRANSPARENT);
    dc->SetTextColor(theApp.m_colors[0]);
    // The empty brush leaves the control's background unpainted, so the skin shows behind the
    // text. It is a stock object and need not be deleted.
    return static_cast<HBRUSH>(GetStockObject(NULL_BRUSH));
  }
  return CDialog::OnCtlColor(dc, wnd, ctlColor);
}

// TRUE drops the key before it is dispatched, so Enter, Escape and Space do not press a focused
// button of this window either.
BOOL CTrelm_NewDlg::PreTranslateMessage(MSG* msg) {
  // The main window never closes by keyboard.
  if (msg->message == WM_KEYDOWN && (msg->wParam == VK_RETURN || msg->wParam == VK_ESCAPE || msg->wParam == VK_SPACE))
    return TRUE;
  return CDialog::PreTranslateMessage(msg);
}

void CTrelm_NewDlg::OnDrawItem(int id, LPDRAWITEMSTRUCT dis) {
  // Owner-drawn menu items are sent to the window that owns the menu. m_bDeviceMenu has to match
  // the open menu, and OnMeasureItem chooses by the same flag, so the menu that measured an item
  // also draws it.
  if (dis->CtlType == ODT_MENU) {
    (m_bDeviceMenu ? m_menuDevice : m_menuPlain).DrawItem(dis);
    return;
  }
  CDialog::OnDrawItem(id, dis);
}

void CTrelm_NewDlg::OnMeasureItem(int id, LPMEASUREITEMSTRUCT mis) {
  if (mis->CtlType == ODT_MENU) {
    (m_bDeviceMenu ? m_menuDevice : m_menuPlain).MeasureItem(mis);
    return;
  }
  CDialog::OnMeasureItem(id, mis);
}

// --- Helpers --------------------------------------------------------------------------

void CTrelm_NewDlg::ClosePopupWindows() {
  for (const wchar_t* title : kPopupTitles) PostToTitled(title, WM_CLOSE, 0, true);
  // The login dialog is told by a notification with code 5 instead of WM_CLOSE.
  PostToTitled(kLoginTitle, UM_DIALOG_NOTIFY, 5, true);
  SetForegroundWindow();
  if (m_pShadow) m_pShadow->m_bHiddenToTray = 0;
  // The progress window comes back only if progress was being shown.
  if (m_pTransparentDlg && m_pTransparentDlg->m_hWnd) m_pTransparentDlg->ShowWindow(m_bProgressShown ? SW_SHOW : SW_HIDE);
}

// Unlike ClosePopupWindows, this leaves other programs' windows alone and changes neither the
// foreground window nor the shadow's state.
void CTrelm_NewDlg::CloseEveryPopup() {
  // A worker's notice runs on the worker's thread, and several may stand at once.
  for (const wchar_t* title : kPopupTitles) PostToTitled(title, WM_CLOSE, 0, false);
  PostToTitled(kLoginTitle, UM_DIALOG_NOTIFY, 5, false);
}

bool CTrelm_NewDlg::IsBluetoothIdle() const {
  const CTRL_STATE state = m_ZolviControl.m_eState;
  // Both states count as idle, with or without a user, but only for a Bluetooth device; on any
  // other connection the answer is false.
  return (state == CTRL_READY || state == CTRL_NO_USER) && m_IsBlueBoothDevice;
}

void CTrelm_NewDlg::ResetIdleCounter() {
  if (m_IsBlueBoothDevice) m_iIdleCount = 0;
}

