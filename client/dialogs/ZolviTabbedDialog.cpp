/*
 * Builds a dialog around a tab control and hosts one child dialog in each tab. The frame is set up
 * first, which settles the size of the tab control, then the icons are loaded and then the pages
 * added, because a page is placed from that size and looks its icon up among those loaded. The
 * data exchange must have attached the tab control before any of this.
 */
#include "ZolviTabbedDialog.h"

#include "AppLook.h"
#include "DialogStyle.h"
#include "ResourceImage.h"

namespace {

constexpr COLORREF kSeparator = 0xFFDABE;
constexpr int kSeparatorX = 129;
constexpr int kDragBand = 50;

}  // namespace

BEGIN_MESSAGE_MAP(CZolviTabbedDialog, CZolviDialogBase)
  ON_WM_NCHITTEST()
  ON_WM_CTLCOLOR()
END_MESSAGE_MAP()

CZolviTabbedDialog::CZolviTabbedDialog(UINT templateId, CWnd* parent, const Frame& frame)
    : CZolviDialogBase(templateId, parent, kBackground), m_frame(frame) {
  m_fontTitle.CreateFont(12, 0, 0, 0, FW_BOLD, FALSE, FALSE, FALSE, ANSI_CHARSET, OUT_DEFAULT_PRECIS,
                         CLIP_DEFAULT_PRECIS, DEFAULT_QUALITY, FF_SWISS, L"宋体");
}

void CZolviTabbedDialog::DoDataExchange(CDataExchange* dx) {
  CZolviDialogBase::DoDataExchange(dx);
  DDX_Control(dx, m_frame.tabId, m_tabCtrl);
}

// The insets are margins, so the right and bottom ones are subtracted: a control of 0, 0, 520, 300
// with insets 130, 5, 4, 6 gives 130, 5, 516, 294.
CRect CZolviTabbedDialog::PageRectFor(const CRect& tabClient, const Frame& frame, bool at96) {
  const RECT& in = at96 ? frame.insets96 : frame.insetsOther;
  return CRect(tabClient.left + in.left, tabClient.top + in.top, tabClient.right - in.right, tabClient.bottom - in.bottom);
}

void CZolviTabbedDialog::SetUpFrame(LPCWSTR title) {
  SetWindowText(title);
  LoadBackground();
  SizeToBackground();
  StartFadeIn();
  CreateCloseButton(m_btnCloseTabbed, CRect(517, 1, 536, 28), kCloseId);
  BITMAP bm{};
  const bool at96 = AppLook().m_bIs96Dpi != 0;
  // Moved only at the DPI the frame names, and only with a bitmap to measure. A 540 by 400
  // background gives a control of 527 by 329, ending one pixel short of both far edges.
  if (at96 == m_frame.moveTabAt96 && m_bmpBackground.m_hObject && m_bmpBackground.GetBitmap(&bm))
    m_tabCtrl.MoveWindow(12, 70, bm.bmWidth - 13, bm.bmHeight - 71);
  m_tabCtrl.SetItemSize(CSize(CZolviTabCtrl::kTabHeight, CZolviTabCtrl::kTabWidthAtStart));
}

CRect CZolviTabbedDialog::PageRect() const {
  // The tab control's window rectangle in its own client coordinates.
  CRect r;
  m_tabCtrl.GetWindowRect(&r);
  m_tabCtrl.ScreenToClient(&r);
  return PageRectFor(r, m_frame, AppLook().m_bIs96Dpi != 0);
}

void CZolviTabbedDialog::LoadTabIcons(const std::vector<UINT>& ids) {
  // Decoded pictures are premultiplied already, as the blending wants them.
  for (UINT id : ids) {
    auto image = std::make_unique<CImage>();
    LoadResourceImage(*image, id, L"PNG");
    // Each picture sits behind its own pointer, so the addresses TabIcon hands out survive the
    // growth of this list.
    m_iconImages.emplace_back(id, std::move(image));
  }
}

CImage* CZolviTabbedDialog::TabIcon(UINT id) {
  for (auto& [key, image] : m_iconImages)
    if (key == id) return image.get();
  return nullptr;
}

bool CZolviTabbedDialog::AddTabPage(CDialog& page, LPCWSTR label, UINT iconId, const RECT& grow) {
  const BOOL made = page.m_lpszTemplateName ? page.Create(page.m_lpszTemplateName, &m_tabCtrl)
                                            : page.Create(page.m_nIDTemplate, &m_tabCtrl);
  // Leaves before the icon list or the tabs are touched, so their indexes stay in step.
  if (!made) return false;
  CRect r = PageRect();
  r.InflateRect(grow.left, grow.top, grow.right, grow.bottom);
  page.MoveWindow(&r);
  // A null for an unknown id is added too, as tab i looks for icon i.
  m_iconList.push_back(TabIcon(iconId));
  m_tabCtrl.AddPage(&page, label, m_iconList);
  return true;
}

void CZolviTabbedDialog::PaintContent(CMemDC& memory) {
  CDC* dc = CDC::FromHandle(memory);
  CPen pen(PS_SOLID, 1, kSeparator);
  CPen* old = dc->SelectObject(&pen);
  // Two pieces, with the rows from 71 to 174 left bare; LineTo does not draw its end point.
  dc->MoveTo(kSeparatorX, 52);
  dc->LineTo(kSeparatorX, 71);
  dc->MoveTo(kSeparatorX, 175);
  dc->LineTo(kSeparatorX, 320);
  dc->SelectObject(old);
}

LRESULT CZolviTabbedDialog::OnNcHitTest(CPoint point) {
  return CaptionBandHitTest(*this, point, CZolviDialogBase::OnNcHitTest(point), kDragBand);
}

HBRUSH CZolviTabbedDialog::OnCtlColor(CDC* dc, CWnd* wnd, UINT ctlColor) {
  if (wnd && wnd->m_hWnd == m_tabCtrl.m_hWnd) {
    dc->SetBkMode(TRANSPARENT);
    return static_cast<HBRUSH>(::GetStockObject(HOLLOW_BRUSH));
  }
  if (wnd && wnd->GetDlgCtrlID() == m_frame.hiddenLabelId) {
    // The template's caption would stand over the painted band: it goes out of sight.
    wnd->MoveWindow(121, 28, -61, 2);
    // The font is a member because it stays selected in the label's DC after this returns.
    dc->SelectObject(&m_fontTitle);
    dc->SetTextColor(RGB(255, 255, 255));
    dc->SetBkMode(TRANSPARENT);
    return static_cast<HBRUSH>(::GetStockObject(HOLLOW_BRUSH));
  }
  return CZolviDialogBase::OnCtlColor(dc, wnd, ctlColor);
}
