/*
 * Draws a column of vertical tabs and shows the page that belongs to the selected one. Each tab
 * carries its page as item data, and a change runs in two steps: the old page is hidden while the
 * selection still names it, and the new one is shown once the selection has moved. Painting goes
 * through an off-screen bitmap, with the icons taken by tab index from the list last given to
 * AddPage.
 */
#include "ZolviTabCtrl.h"

#include "AppLook.h"
#include "ClientMessages.h"
#include "platform/ui/OtherPrograms.h"

namespace {

// COLORREF keeps blue in the high byte: this is RGB(230, 242, 255), a pale blue, and the line
// colour is RGB(190, 218, 255).
constexpr COLORREF kColumnColour = 0xFFF2E6;
constexpr COLORREF kLineColour = 0xFFDABE;
constexpr int kLabelCapacity = 510;
constexpr int kIconX = 12, kLabelX = 36;
// The look's colour 3: the labels.
constexpr int kLabelColourIndex = 2;

inline constexpr const wchar_t* kToolboxTitle = L"健康工具箱";

// The tab column ends a little earlier off 96 DPI.
int ColumnRight() { return AppLook().m_bIs96Dpi ? 122 : 118; }

void Line(CDC& dc, int x1, int y1, int x2, int y2) {
  dc.MoveTo(x1, y1);
  dc.LineTo(x2, y2);
}

}  // namespace

BEGIN_MESSAGE_MAP(CZolviTabCtrl, CTabCtrl)
  ON_NOTIFY_REFLECT(TCN_SELCHANGING, &CZolviTabCtrl::OnSelChanging)
  ON_NOTIFY_REFLECT(TCN_SELCHANGE, &CZolviTabCtrl::OnSelChange)
  ON_WM_ERASEBKGND()
  ON_WM_PAINT()
END_MESSAGE_MAP()

CZolviTabCtrl::CZolviTabCtrl() : m_hMainWnd(plat::ui::FindOwnWindow(kMainWindowTitle)) {}

BOOL CZolviTabCtrl::Create(DWORD style, const RECT& rect, CWnd* parent, UINT id) {
  return CTabCtrl::Create(style | TCS_OWNERDRAWFIXED, rect, parent, id);
}

void CZolviTabCtrl::AddPage(CWnd* page, LPCWSTR label, const std::vector<CImage*>& icons) {
  TCITEMW item{};
  item.mask = TCIF_TEXT | TCIF_PARAM;
  item.pszText = const_cast<LPWSTR>(label);
  // The tab holds only the pointer, so the page object must outlive its tab.
  item.lParam = reinterpret_cast<LPARAM>(page);
  InsertItem(m_nPageCount, &item);
  m_icons = icons;
  if (page && page->m_hWnd) page->ShowWindow(m_nPageCount == 0 ? SW_SHOW : SW_HIDE);
  ++m_nPageCount;
}

// GetItem fails for an index without a tab, such as the -1 GetCurSel gives when nothing is
// selected, so callers only have to test for null.
CWnd* CZolviTabCtrl::PageAt(int index) const {
  TCITEMW item{};
  item.mask = TCIF_PARAM;
  return GetItem(index, &item) ? reinterpret_cast<CWnd*>(item.lParam) : nullptr;
}

void CZolviTabCtrl::OnSelChanging(NMHDR*, LRESULT* result) {
  // At this notice GetCurSel still gives the tab being left; a result of 0 lets the change go on.
  if (CWnd* page = PageAt(GetCurSel()); page && page->m_hWnd) page->ShowWindow(SW_HIDE);
  *result = 0;
}

void CZolviTabCtrl::OnSelChange(NMHDR*, LRESULT* result) {
  // Handled at once by a window of this thread; one of another thread is not waited for.
  if (m_hMainWnd && ::IsWindow(m_hMainWnd)) ::SendNotifyMessageW(m_hMainWnd, WM_MYMSG, UM_USER_ACTIVITY, 0);
  // Searched for again at each change until it is found, so a toolbox opened later is still
  // reached.
  if (!m_hToolboxWnd) m_hToolboxWnd = plat::ui::FindOwnWindow(kToolboxTitle);
  if (m_hToolboxWnd && ::IsWindow(m_hToolboxWnd)) ::SendNotifyMessageW(m_hToolboxWnd, kToolboxTabChanged, 1, 0);
  if (CWnd* page = PageAt(GetCurSel()); page && page->m_hWnd) page->ShowWindow(SW_SHOW);
  *result = 0;
}

// OnPaint covers the whole client area, so erasing first would only add flicker.
BOOL CZolviTabCtrl::OnEraseBkgnd(CDC*) { return TRUE; }

void CZolviTabCtrl::OnPaint() {
  CPaintDC paint(this);
  CRect client;
  GetClientRect(&client);
  // In a vertical tab control the first number runs down the column, hence height before width.
  SetItemSize(CSize(kTabHeight, kTabWidth));

  CDC memory;
  memory.CreateCompatibleDC(&paint);
  CBitmap canvas;
  canvas.CreateCompatibleBitmap(&paint, client.Width(), client.Height());
  CBitmap* oldBitmap = memory.SelectObject(&canvas);
  memory.FillSolidRect(client.left, client.top, ColumnRight() - client.left, client.Height(), kColumnColour);
  memory.FillSolidRect(ColumnRight(), client.top, client.right - ColumnRight(), client.Height(), RGB(255, 255, 255));

  CPen pen(PS_SOLID, 1, kLineColour);
  CPen* oldPen = memory.SelectObject(&pen);
  const int selected = GetCurSel();
  CRect selectedRect;
  for (int i = 0; i < GetItemCount(); ++i) {
    CRect r;
    GetItemRect(i, &r);
    r.left += 3;
    if (i == selected) {
      if (!AppLook().m_bIs96Dpi) r.right -= 4;
      memory.FillSolidRect(&r, RGB(255, 255, 255));
      Line(memory, r.left, r.top, r.right - 1, r.top);
      Line(memory, r.left, r.top, r.left, r.bottom);
      Line(memory, r.left, r.bottom - 1, r.right - 1, r.bottom - 1);
      selectedRect = r;
    }
    DrawTabItem(memory, i);
  }
  // The column's edge, open beside the selected tab so it runs into its page.
  if (selected >= 0) {
    // Off 96 DPI the rectangle is already 4 narrower: for an item ending at 122 the edge falls at
    // 120, or at 122 - 4 - 5 = 113.
    const int x = AppLook().m_bIs96Dpi ? selectedRect.right - 2 : selectedRect.right - 5;
    Line(memory, x, client.top, x, selectedRect.top);
    Line(memory, x, selectedRect.bottom, x, client.bottom);
  }
  memory.SelectObject(oldPen);
  paint.BitBlt(0, 0, client.Width(), client.Height(), &memory, 0, 0, SRCCOPY);
  // The bitmap had to stay selected for the copy, but pen and canvas are destroyed before the DC,
  // so both must be out of it by then.
  memory.SelectObject(oldBitmap);
}

void CZolviTabCtrl::DrawTabItem(CDC& dc, int item) {
  wchar_t label[kLabelCapacity + 1] = {};
  TCITEMW tc{};
  tc.mask = TCIF_TEXT;
  tc.pszText = label;
  tc.cchTextMax = kLabelCapacity;
  GetItem(item, &tc);
  CRect r;
  GetItemRect(item, &r);

  HFONT font = item == GetCurSel() ? AppLook().m_fontBodyBold : AppLook().m_fontBody;
  HGDIOBJ oldFont = dc.SelectObject(font);
  const COLORREF oldColour = dc.SetTextColor(AppLook().m_colors[kLabelColourIndex]);
  const int oldMode = dc.SetBkMode(TRANSPARENT);
  const CSize text = dc.GetTextExtent(label, static_cast<int>(std::wcslen(label)));
  // Centres the label by its height in the font just selected: a tab from 30 to 60 and a text 16
  // high give 45 - 8 = 37, with the icon at 35.
  const int y = (r.top + r.bottom) / 2 - text.cy / 2;
  if (item < static_cast<int>(m_icons.size()) && m_icons[static_cast<size_t>(item)] &&
      !m_icons[static_cast<size_t>(item)]->IsNull())
    m_icons[static_cast<size_t>(item)]->AlphaBlend(dc, kIconX, y - 2, 255);
  dc.DrawState(CPoint(kLabelX, y), CSize(0, 0), label, DST_PREFIXTEXT);
  dc.SelectObject(oldFont);
  dc.SetTextColor(oldColour);
  dc.SetBkMode(oldMode);
}
