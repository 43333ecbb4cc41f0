/*
 * Draws the rows of a report list itself and keeps button windows that follow rows as the list
 * scrolls. Setters store values for later paints or pass them to m_Header, which is attached to
 * the list's own header control. Columns have to go in through InsertColumn, as it records the
 * headings and alignments that the header and rows draw with. Scrolling and deleting rows both end
 * in LayoutRowButtons, which moves the buttons among the rectangles they hold.
 */
#include "ListCtrlCl.h"

#include "AppLook.h"

#include <algorithm>

namespace {
// Between a row's pre-paint and post-paint: it was selected and is painted unselected.
bool g_rowWasSelected = false;
}  // namespace

BEGIN_MESSAGE_MAP(CListCtrlCl, CListCtrl)
  ON_WM_NCCALCSIZE()
  ON_NOTIFY_REFLECT(NM_CUSTOMDRAW, &CListCtrlCl::OnCustomDraw)
  ON_NOTIFY_REFLECT(LVN_ENDSCROLL, &CListCtrlCl::OnEndScroll)
END_MESSAGE_MAP()

CListCtrlCl::~CListCtrlCl() {
  // The map owns the buttons. Their windows may already be gone with the list's, hence the test
  // before destroying one.
  for (auto& [row, button] : m_mButton) {
    if (::IsWindow(button->m_hWnd)) button->DestroyWindow();
    delete button;
  }
}

void CListCtrlCl::PreSubclassWindow() {
  // With this style the list asks MeasureItem for the row height and has DrawItem paint each row.
  ModifyStyle(0, LVS_OWNERDRAWFIXED);
  if (HWND header = reinterpret_cast<HWND>(SendMessage(LVM_GETHEADER))) m_Header.SubclassWindow(header);
  CListCtrl::PreSubclassWindow();
}

void CListCtrlCl::SetHeaderBackground(int r, int g, int b, int gradient) {
  m_Header.m_R = r;
  m_Header.m_G = g;
  m_Header.m_B = b;
  m_Header.m_Gradient = gradient;
}
void CListCtrlCl::SetHeaderHeightScale(float scale) { m_Header.m_Height = scale; }
void CListCtrlCl::SetHeaderTextColor(COLORREF c) { m_Header.m_color = c; }
void CListCtrlCl::SetHeaderLineColor(COLORREF c) { m_Header.m_lineColor = c; }
BOOL CListCtrlCl::SetItemTextColor(COLORREF c) {
  m_color = c;
  return TRUE;
}
BOOL CListCtrlCl::SetGridLineColor(COLORREF c) {
  m_gridColor = c;
  return TRUE;
}
void CListCtrlCl::LockHeaderColumns(int locked) { m_Header.m_bLocked = locked; }
// Insets are added to both edges, so a negative right value draws the line in: -10 ends it 10
// pixels before the edge. The button and cell text offsets work the same way.
void CListCtrlCl::SetLineInsets(int headerLeft, int headerRight, int rowLeft, int rowRight) {
  m_Header.m_lineLeft = headerLeft;
  m_Header.m_lineRight = headerRight;
  m_lineLeft = rowLeft;
  m_lineRight = rowRight;
}
void CListCtrlCl::SetRowButtonOffsets(int left, int top, int right, int bottom) {
  m_btnLeft = left;
  m_btnTop = top;
  m_btnRight = right;
  m_btnBottom = bottom;
}
void CListCtrlCl::SetCellTextInsets(int left, int right) {
  m_textLeft = left;
  m_textRight = right;
}

void CListCtrlCl::SetRowHeight(int height) {
  m_nRowHeight = height;
  // The control asks for the item height again when its position changes.
  CRect r;
  GetWindowRect(&r);
  // The size is the current one, so the message changes nothing on screen but leads to MeasureItem
  // being asked again.
  WINDOWPOS pos{m_hWnd, nullptr, 0, 0, r.Width(), r.Height(), SWP_NOACTIVATE | SWP_NOMOVE | SWP_NOZORDER | SWP_NOOWNERZORDER};
  SendMessage(WM_WINDOWPOSCHANGED, 0, reinterpret_cast<LPARAM>(&pos));
}

int CListCtrlCl::InsertColumn(int column, LPCWSTR heading, int alignment, int width, int subItem, int textOffset) {
  // Headings and alignment characters are appended whatever the column index, so columns must be
  // inserted from left to right to match them.
  m_Header.m_HChar.push_back(heading ? heading : L"");
  if (column >= 0 && column < 100) m_Header.m_Offset[column] = textOffset;
  // The caller's numbering differs from the header's: 1 (right) is stored as "2" and 2 (centre) as
  // "1".
  m_Header.m_Format += alignment == 0 ? L"0" : alignment == 1 ? L"2" : L"1";
  return CListCtrl::InsertColumn(column, heading, alignment, width, subItem);
}

void CListCtrlCl::MeasureItem(LPMEASUREITEMSTRUCT mis) {
  // Without a positive height set, the control's own value stays.
  if (m_nRowHeight > 0) mis->itemHeight = static_cast<UINT>(m_nRowHeight);
}

void CListCtrlCl::OnNcCalcSize(BOOL calcValid, NCCALCSIZE_PARAMS* params) {
  // Removed before the default calculation, so that no room is set aside for the bar.
  ModifyStyle(WS_HSCROLL, 0);  // never a horizontal scroll bar
  Default();
}

BOOL CListCtrlCl::OnNotify(WPARAM wp, LPARAM lp, LRESULT* result) {
  auto* nm = reinterpret_cast<NMHDR*>(lp);
  // A locked header refuses to have its columns resized.
  if (nm && nm->hwndFrom == m_Header.m_hWnd && m_Header.m_bLocked &&
      (nm->code == static_cast<UINT>(HDN_BEGINTRACKW) || nm->code == static_cast<UINT>(HDN_BEGINTRACKA))) {
    *result = TRUE;
    // The TRUE in the result is what stops the header from tracking; this return value marks the
    // notification as handled.
    return TRUE;
  }
  return CListCtrl::OnNotify(wp, lp, result);
}

void CListCtrlCl::OnCustomDraw(NMHDR* nm, LRESULT* result) {
  auto* cd = reinterpret_cast<NMLVCUSTOMDRAW*>(nm);
  *result = CDRF_DODEFAULT;
  int row = static_cast<int>(cd->nmcd.dwItemSpec);
  switch (cd->nmcd.dwDrawStage) {
    // Without this answer the control would not send the item stages handled below.
    case CDDS_PREPAINT: *result = CDRF_NOTIFYITEMDRAW; break;
    case CDDS_ITEMPREPAINT:
      g_rowWasSelected = false;
      if (GetItemState(row, LVIS_SELECTED)) {
        // The selection is taken off for the time of the painting, and the flag tells the
        // post-paint stage to put it back. Only a selected row asks for that stage.
        g_rowWasSelected = true;
        SetItemState(row, 0, LVIS_SELECTED);
        cd->clrText = RGB(0, 0, 0);
        cd->clrTextBk = RGB(255, 255, 255);
        *result = CDRF_NOTIFYPOSTPAINT;
      }
      break;
    case CDDS_ITEMPOSTPAINT:
      if (g_rowWasSelected) SetItemState(row, LVIS_SELECTED, LVIS_SELECTED);
      break;
    default: break;
  }
}

void CListCtrlCl::OnEndScroll(NMHDR*, LRESULT* result) {
  LayoutRowButtons();
  *result = 0;
}

void CListCtrlCl::DrawItem(LPDRAWITEMSTRUCT dis) {
  HDC dc = dis->hDC;
  int row = static_cast<int>(dis->itemID);
  LVCOLUMNW col{};
  col.mask = LVCF_FMT;
  // GetColumn fails at the first index past the last column, which ends the loop.
  for (int i = 0; GetColumn(i, &col); ++i) {
    CRect cell;
    if (!GetSubItemRect(row, i, LVIR_LABEL, cell)) continue;
    wchar_t text[513] = {};
    GetItemText(row, i, text, 512);
    // A column running on under the vertical scroll bar ends, for its text, where the list
    // shows it.
    CRect client;
    GetClientRect(&client);
    cell.right = std::min(cell.right, client.right);
    RECT textRect{cell.left + m_textLeft, cell.top, cell.right + m_textRight, cell.bottom};
    RECT fill = textRect;
    if (i == 0) fill.left -= 2;
    HBRUSH brush = (dis->itemState & ODS_SELECTED) ? GetSysColorBrush(COLOR_HIGHLIGHT) : CreateSolidBrush(CListCtrl::GetBkColor());
    FillRect(dc, &fill, brush);
    // Only the brush created here is deleted; the highlight brush belongs to the system.
    if (!(dis->itemState & ODS_SELECTED)) DeleteObject(brush);
    HGDIOBJ old = SelectObject(dc, GetStockObject(DEFAULT_GUI_FONT));
    // The vertical position is worked out from the default GUI font; the application's font, if
    // there is one, is selected after that for the text.
    TEXTMETRICW tm{};
    GetTextMetricsW(dc, &tm);
    OffsetRect(&textRect, 0, ((textRect.bottom - textRect.top) - tm.tmHeight) / 2);
    if (AppLook().TextFont()) SelectObject(dc, AppLook().TextFont());
    wchar_t align = i < m_Header.m_Format.GetLength() ? m_Header.m_Format[i] : L'1';
    UINT format = align == L'0' ? DT_LEFT : align == L'2' ? DT_RIGHT : DT_CENTER;
    ::SetBkMode(dc, TRANSPARENT);
    ::SetTextColor(dc, m_color);
    // A text wider than its insets leave it stands as far into them on both sides, cut
    // only at the cell's edges.
    const int saved = SaveDC(dc);
    // DT_NOCLIP lets the text leave its inset rectangle, and this region stops it at the cell.
    // Restoring the DC lifts the region again, or the next cell would be cut to this one.
    IntersectClipRect(dc, cell.left, cell.top, cell.right, cell.bottom);
    DrawTextW(dc, text, -1, &textRect, format | DT_NOCLIP);
    RestoreDC(dc, saved);
    SelectObject(dc, GetStockObject(SYSTEM_FONT));
    (void)old;
  }
  const RECT& r = dis->rcItem;
  HBRUSH grid = CreateSolidBrush(m_gridColor);
  RECT line{r.left + m_lineLeft, r.bottom - 1, r.right + m_lineRight, r.bottom};
  FillRect(dc, &line, grid);
  DeleteObject(grid);
}

void CListCtrlCl::CreateCellButton(int row, int column, HWND notify) {
  // This may scroll the list, so the cell's rectangle is read only afterwards.
  if (!EnsureVisible(row, TRUE)) return;
  CRect r;
  if (!GetSubItemRect(row, column, LVIR_BOUNDS, r)) return;
  CRect client;
  GetClientRect(&client);
  // A column that starts out of view is scrolled to the left edge: with r.left = 900 in a client
  // 600 wide, the list scrolls by 900 and the rectangle moves to 0.
  if (r.left < 0 || r.left > client.right) {
    Scroll(CSize(r.left, 0));
    r.OffsetRect(-r.left, 0);
  }
  // For column 0 the bounds span the whole row, so the right edge comes from the column's width.
  r.right = std::min<LONG>(r.left + GetColumnWidth(column), client.right);
  // Rows past the first page are placed by the layout.
  if (row >= GetCountPerPage()) r.top = r.bottom;
  r.left += m_btnLeft;
  r.top += m_btnTop;
  r.right += m_btnRight;
  r.bottom += m_btnBottom;
  auto* button = new CButtonEx(row, column, r.left, r.top, r.right, r.bottom, notify);
  if (!button->Create(L"解除绑定", WS_CHILD | WS_VISIBLE | BS_OWNERDRAW, r, this, static_cast<UINT>(++m_nButtonId))) {
    delete button;
    return;
  }
  if (!m_mButton.emplace(row, button).second) {
    // The row keeps its first button; this one would have no owner.
    button->DestroyWindow();
    delete button;
  }
  // In a scrolled list the rows no longer stand where their buttons were first placed, so all are
  // laid out again.
  if (GetTopIndex() > 0) LayoutRowButtons();
}

// Row top + j takes the rectangle held by button j, which serves as screen slot j; m_rect itself
// is not changed. With ten buttons and top = 3, button 3 moves to slot 0, button 4 to slot 1 and
// so on, while buttons 0 to 2 are hidden.
void CListCtrlCl::LayoutRowButtons() {
  if (m_mButton.empty()) return;
  int top = GetTopIndex();
  // The map is ordered by row, so its last key is the highest row with a button.
  int last = m_mButton.rbegin()->first;
  int j = 0;
  for (int r = top; r <= last; ++r, ++j) {
    auto mine = m_mButton.find(r);
    auto slot = m_mButton.find(j);
    if (mine != m_mButton.end() && slot != m_mButton.end()) {
      const RECT& to = slot->second->m_rect;
      mine->second->MoveWindow(to.left, to.top, to.right - to.left, to.bottom - to.top);
      mine->second->ShowWindow(SW_SHOW);
    }
    if (j < top && slot != m_mButton.end()) slot->second->ShowWindow(SW_HIDE);
  }
}

void CListCtrlCl::DeleteRow(int row) {
  int n = GetItemCount();
  DeleteItem(row);
  // Buttons belong to positions, and the rows below a deleted one move up. The position that
  // disappears is the last: deleting row 2 of 5 removes the button of position 4, if there is one.
  auto it = m_mButton.find(n - 1);
  if (it != m_mButton.end()) {
    if (::IsWindow(it->second->m_hWnd)) it->second->DestroyWindow();
    delete it->second;
    m_mButton.erase(it);
  }
  LayoutRowButtons();
}
