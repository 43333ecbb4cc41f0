// The list view in report mode: columns kept by its header control, rows of cell
// texts with state, vertical scrolling, selection, custom draw and owner-drawn rows.
#include <algorithm>

#include "platform/ui/ControlLook.h"
#include "platform/ui/Controls.h"

namespace plat::ui {
namespace {

// A row may hold fewer cells than there are columns: readers treat a missing cell as empty text
// and LVM_SETITEMW grows the vector on demand, so check the size before indexing.
struct Row {
  std::vector<std::wstring> cells;
  // LVIS_ bits. After insertion, changes go through SetState, which repaints the row and tells the
  // parent.
  UINT state = 0;
  LPARAM param = 0;
  int image = -1;
};

// Column widths, formats and titles are not kept here but read from the header control whenever
// they are needed. Vertical scrolling counts whole rows (top), horizontal scrolling counts pixels
// (scrollX).
struct ListState : ControlState {
  std::vector<Row> rows;
  // Null until WM_CREATE has made the child window; Columns answers 0 until then.
  HWND header = nullptr;
  int headerHeight = 0;
  int top = 0;        // first visible row
  int scrollX = 0;
  int rowHeight = 18;
  // Whether the parent has been asked for the row height since the last WM_WINDOWPOSCHANGED.
  bool measured = false;
  DWORD exStyle = 0;
  COLORREF bk = RGB(255, 255, 255);
  COLORREF text = RGB(0, 0, 0);
  // CLR_NONE makes PaintRow fall back to bk behind the text.
  COLORREF textBk = CLR_NONE;
  HANDLE imageList = nullptr;
};

int Columns(const ListState& s) { return s.header ? static_cast<int>(SendMessageW(s.header, HDM_GETITEMCOUNT, 0, 0)) : 0; }

// A column the header does not know counts as 0 wide, so sums over widths are not disturbed by a
// bad index.
int ColumnWidth(const ListState& s, int c) {
  HDITEMW hdi{};
  hdi.mask = HDI_WIDTH;
  return SendMessageW(s.header, HDM_GETITEMW, static_cast<WPARAM>(c), reinterpret_cast<LPARAM>(&hdi)) ? hdi.cxy : 0;
}

// The result of the query is not checked: hdi starts zeroed, so a failed one reads as HDF_LEFT,
// which is 0.
int ColumnFormat(const ListState& s, int c) {
  HDITEMW hdi{};
  hdi.mask = HDI_FORMAT;
  SendMessageW(s.header, HDM_GETITEMW, static_cast<WPARAM>(c), reinterpret_cast<LPARAM>(&hdi));
  return hdi.fmt & HDF_JUSTIFYMASK;
}

// Declared ahead because Measure calls it, while its definition needs PerPage further down.
void SyncScrollBar(HWND h, ListState& s);

// Asks the parent for the row height of an owner-drawn list, once per layout.
void Measure(HWND h, ListState& s) {
  if (s.measured) return;
  // Set before the parent is asked: if its WM_MEASUREITEM handler sends us a message that measures
  // too, that call returns at once instead of recursing.
  s.measured = true;
  if (!(StyleOf(h) & LVS_OWNERDRAWFIXED)) return;
  // The height field starts at the current row height, so a parent that leaves it alone changes
  // nothing.
  MEASUREITEMSTRUCT mis{ODT_LISTVIEW, static_cast<UINT>(GetDlgCtrlID(h)), 0, 0, static_cast<UINT>(s.rowHeight), 0};
  SendMessageW(GetParent(h), WM_MEASUREITEM, mis.CtlID, reinterpret_cast<LPARAM>(&mis));
  // A height of 0 is ignored. A new height changes how many rows fit, hence the new scroll bar
  // page.
  if (mis.itemHeight > 0 && static_cast<int>(mis.itemHeight) != s.rowHeight) {
    s.rowHeight = static_cast<int>(mis.itemHeight);
    SyncScrollBar(h, s);
  }
}

// HDM_LAYOUT works out the header's place from the client rectangle, and the result is then
// adjusted for horizontal scrolling. Row geometry depends on headerHeight, so this has to run
// before PerPage or RowRect can be right after a resize.
void LayoutHeader(HWND h, ListState& s) {
  if (!s.header) return;
  RECT c;
  GetClientRect(h, &c);
  WINDOWPOS pos{};
  HDLAYOUT layout{&c, &pos};
  SendMessageW(s.header, HDM_LAYOUT, 0, reinterpret_cast<LPARAM>(&layout));
  // A hidden header takes no height, which lets the rows start at the top of the client area.
  s.headerHeight = (StyleOf(h) & LVS_NOCOLUMNHEADER) ? 0 : pos.cy;
  // Moved left by scrollX and widened by the same amount, so the right edge stays put: with
  // scrollX 40, a header at 0 and 300 wide goes to -40 and 340 wide, still ending at 300.
  SetWindowPos(s.header, nullptr, pos.x - s.scrollX, pos.y, pos.cx + s.scrollX, pos.cy,
               SWP_NOZORDER | SWP_NOACTIVATE | ((StyleOf(h) & LVS_NOCOLUMNHEADER) ? SWP_HIDEWINDOW : SWP_SHOWWINDOW));
}

// Counts whole rows only. A client height of 210 with a 24 pixel header and 18 pixel rows gives
// 186 / 18 = 10; the part of an eleventh row that shows is not counted. The result can be 0, so
// callers that need a step raise it to 1.
int PerPage(HWND h, ListState& s) {
  RECT c;
  GetClientRect(h, &c);
  return std::max(0, (c.bottom - s.headerHeight) / std::max(1, s.rowHeight));
}

// The vertical bar follows the rows: one position a row, a page of the rows that fit.
void SyncScrollBar(HWND h, ListState& s) {
  if (StyleOf(h) & LVS_NOSCROLL) return;
  // The range ends at the last row index and the page shortens the reach of the thumb: 50 rows
  // with a page of 10 give a range of 0 to 49 and a last position of 40, the same limit that
  // Scroll computes.
  SCROLLINFO si{sizeof si, SIF_RANGE | SIF_PAGE | SIF_POS, 0, std::max(0, static_cast<int>(s.rows.size()) - 1),
                static_cast<UINT>(std::max(1, PerPage(h, s))), s.top, 0};
  SetScrollInfo(h, SB_VERT, &si, TRUE);
}

// Client coordinates, not clipped: rows above top come out under the header or at negative y. With
// a 20 pixel header, top 5 and 18 pixel rows, row 7 starts at 20 + 2 * 18 = 56. The width is at
// least that of the client area, so a selection or repaint covers the space right of the last
// column.
RECT RowRect(HWND h, ListState& s, int row) {
  RECT c;
  GetClientRect(h, &c);
  int width = 0;
  for (int i = 0; i < Columns(s); ++i) width += ColumnWidth(s, i);
  int y = s.headerHeight + (row - s.top) * s.rowHeight;
  return RECT{-s.scrollX, y, -s.scrollX + std::max<int>(width, c.right), y + s.rowHeight};
}

// Adds up the widths of the columns before col, starting from the row's left edge, which already
// includes scrollX.
RECT CellRect(HWND h, ListState& s, int row, int col) {
  RECT r = RowRect(h, s, row);
  int x = r.left;
  for (int i = 0; i < col; ++i) x += ColumnWidth(s, i);
  return RECT{x, r.top, x + ColumnWidth(s, col), r.bottom};
}

// Takes a distance in rows, negative for up. Callers may overshoot freely because the target is
// clamped here; when the clamped position is the current one, nothing is sent or repainted.
void Scroll(HWND h, ListState& s, int rows) {
  // The furthest top still fills the last page: 50 rows at 10 a page stop at 40. Fewer rows than a
  // page give 0.
  int maxTop = std::max(0, static_cast<int>(s.rows.size()) - PerPage(h, s));
  int top = std::clamp(s.top + rows, 0, maxTop);
  if (top == s.top) return;
  // The notification carries pixels, not rows: two rows of 18 pixels are reported as 36.
  NMLVSCROLL nm{{}, 0, (top - s.top) * s.rowHeight};
  NotifyParent(h, &nm.hdr, LVN_BEGINSCROLL);
  // Changed between the two notifications, so a LVN_BEGINSCROLL handler still sees the old top row
  // and a LVN_ENDSCROLL handler the new one.
  s.top = top;
  InvalidateRect(h, nullptr, TRUE);
  SetScrollPos(h, SB_VERT, s.top, TRUE);
  NotifyParent(h, &nm.hdr, LVN_ENDSCROLL);
}

// The row index must be valid; callers check it. Only bits in mask change: a row that is selected
// and focused (3), given state 0 and mask LVIS_SELECTED (2), keeps LVIS_FOCUSED (1).
void SetState(HWND h, ListState& s, int row, UINT state, UINT mask) {
  Row& r = s.rows[static_cast<size_t>(row)];
  UINT old = r.state;
  r.state = (r.state & ~mask) | (state & mask);
  // Lets callers loop over the whole list cheaply: rows that already have the wanted state cause
  // no repaint and no LVN_ITEMCHANGED.
  if (r.state == old) return;
  RECT rr = RowRect(h, s, row);
  InvalidateRect(h, &rr, TRUE);
  NMLISTVIEW nm{};
  nm.iItem = row;
  // Both fields carry the full state word, so a handler finds what changed by comparing them.
  nm.uNewState = r.state;
  nm.uOldState = old;
  nm.uChanged = LVIF_STATE;
  nm.lParam = r.param;
  // Sent last, once the new state is stored, so a handler that queries the item gets the new
  // value.
  NotifyParent(h, &nm.hdr, LVN_ITEMCHANGED);
}

// Draws one row in one of two ways: an owner-drawn list hands the whole row to the parent,
// otherwise the cells are drawn here with optional custom draw around them. itemNotify says
// whether the parent asked for per-item notifications at the start of the paint.
void PaintRow(HWND h, ListState& s, HDC dc, int row, bool itemNotify) {
  Row& r = s.rows[static_cast<size_t>(row)];
  RECT bounds = RowRect(h, s, row);
  // A selected row is highlighted only while the list has the focus, unless LVS_SHOWSELALWAYS is
  // set.
  bool selected = (r.state & LVIS_SELECTED) && (GetFocus() == h || (StyleOf(h) & LVS_SHOWSELALWAYS));
  if (StyleOf(h) & LVS_OWNERDRAWFIXED) {
    DRAWITEMSTRUCT dis{ODT_LISTVIEW, static_cast<UINT>(GetDlgCtrlID(h)), static_cast<UINT>(row), ODA_DRAWENTIRE, 0, h, dc,
                       bounds, static_cast<ULONG_PTR>(r.param)};
    // Unlike the highlight below, ODS_SELECTED is passed on whether or not the list has the focus;
    // only ODS_FOCUS depends on it.
    if (r.state & LVIS_SELECTED) dis.itemState |= ODS_SELECTED;
    if ((r.state & LVIS_FOCUSED) && GetFocus() == h) dis.itemState |= ODS_FOCUS;
    SendMessageW(GetParent(h), WM_DRAWITEM, dis.CtlID, reinterpret_cast<LPARAM>(&dis));
    return;
  }
  NMLVCUSTOMDRAW cd{};
  cd.nmcd.dwDrawStage = CDDS_ITEMPREPAINT;
  cd.nmcd.hdc = dc;
  cd.nmcd.rc = bounds;
  cd.nmcd.dwItemSpec = static_cast<DWORD_PTR>(row);
  cd.nmcd.uItemState = selected ? static_cast<UINT>(CDIS_SELECTED) : 0u;
  cd.nmcd.lItemlParam = r.param;
  cd.clrText = s.text;
  cd.clrTextBk = s.textBk == CLR_NONE ? s.bk : s.textBk;
  // The handler gets cd by pointer and may replace clrText and clrTextBk, which the cell loop then
  // uses for cells that are not highlighted.
  LRESULT want = itemNotify ? NotifyParent(h, &cd.nmcd.hdr, NM_CUSTOMDRAW) : CDRF_DODEFAULT;
  // The parent has drawn the row itself; this return also skips the post-paint notification.
  if (want & CDRF_SKIPDEFAULT) return;
  // The handler may have changed the state (the client deselects to paint plainly).
  selected = (s.rows[static_cast<size_t>(row)].state & LVIS_SELECTED) && (GetFocus() == h || (StyleOf(h) & LVS_SHOWSELALWAYS));
  bool fullRow = s.exStyle & LVS_EX_FULLROWSELECT;
  for (int c = 0; c < Columns(s); ++c) {
    RECT cell = CellRect(h, s, row, c);
    // Without LVS_EX_FULLROWSELECT the highlight stays in the first column.
    bool hi = selected && (fullRow || c == 0);
    HBRUSH b = CreateSolidBrush(hi ? GetSysColor(COLOR_HIGHLIGHT) : cd.clrTextBk);
    FillRect(dc, &cell, b);
    DeleteObject(b);
    SetTextColor(dc, hi ? GetSysColor(COLOR_HIGHLIGHTTEXT) : cd.clrText);
    RECT t = cell;
    // Text keeps 6 pixels clear on both sides; the background was filled to the full cell before
    // this.
    InflateRect(&t, -6, 0);
    int fmt = ColumnFormat(s, c);
    // The other arm is a temporary, so text binds to a temporary string in both cases; the
    // reference keeps it alive until the end of this pass.
    const std::wstring& text = c < static_cast<int>(r.cells.size()) ? r.cells[static_cast<size_t>(c)] : std::wstring();
    DrawTextW(dc, text.c_str(), -1, &t,
              DT_SINGLELINE | DT_VCENTER | DT_NOPREFIX | DT_END_ELLIPSIS |
                  (fmt == HDF_CENTER ? DT_CENTER : fmt == HDF_RIGHT ? DT_RIGHT : DT_LEFT));
    // The lines lie on the last pixel column and row inside the cell and are drawn after the text,
    // so they take no space in the layout.
    if (s.exStyle & LVS_EX_GRIDLINES) {
      RECT edge{cell.right - 1, cell.top, cell.right, cell.bottom};
      FillRect(dc, &edge, GetSysColorBrush(COLOR_3DLIGHT));
      RECT bottom{cell.left, cell.bottom - 1, cell.right, cell.bottom};
      FillRect(dc, &bottom, GetSysColorBrush(COLOR_3DLIGHT));
    }
  }
  if (want & CDRF_NOTIFYPOSTPAINT) {
    cd.nmcd.dwDrawStage = CDDS_ITEMPOSTPAINT;
    NotifyParent(h, &cd.nmcd.hdr, NM_CUSTOMDRAW);
  }
}

void Paint(HWND h, ListState& s) {
  // Comes before any row geometry is read, since the answer may change the row height and with it
  // the rows to draw.
  Measure(h, s);
  PAINTSTRUCT ps;
  HDC dc = BeginPaint(h, &ps);
  RECT c;
  GetClientRect(h, &c);
  // The whole client area is filled here because WM_ERASEBKGND reports itself done without
  // erasing.
  HBRUSH b = CreateSolidBrush(s.bk);
  FillRect(dc, &c, b);
  DeleteObject(b);
  HGDIOBJ old = SelectObject(dc, ControlFont(h));
  SetBkMode(dc, TRANSPARENT);
  // Keeps the drawing of rows off the header strip.
  IntersectClipRect(dc, 0, s.headerHeight, c.right, c.bottom);
  NMCUSTOMDRAW pre{};
  pre.dwDrawStage = CDDS_PREPAINT;
  pre.hdc = dc;
  pre.rc = c;
  bool ownerDraw = StyleOf(h) & LVS_OWNERDRAWFIXED;
  // An owner-drawn list sends no custom draw. For the others, this answer decides whether PaintRow
  // notifies for single rows.
  LRESULT want = ownerDraw ? 0 : NotifyParent(h, &pre.hdr, NM_CUSTOMDRAW);
  // One row more than fits, to cover the part of a row at the bottom edge: top 5 and a page of 10
  // paint rows 5 to 15 when there are that many.
  int last = std::min<int>(static_cast<int>(s.rows.size()), s.top + PerPage(h, s) + 1);
  for (int row = s.top; row < last; ++row) PaintRow(h, s, dc, row, want & CDRF_NOTIFYITEMDRAW);
  SelectObject(dc, old);
  EndPaint(h, &ps);
}

// Takes client coordinates and ignores x, so a point right of the last column still hits the row.
// With a 20 pixel header, top 5 and 18 pixel rows, y 60 gives 5 + 40 / 18 = 7. The header and the
// space below the last row give -1.
int RowAt(HWND h, ListState& s, POINT p) {
  if (p.y < s.headerHeight) return -1;
  int row = s.top + (p.y - s.headerHeight) / std::max(1, s.rowHeight);
  return row < static_cast<int>(s.rows.size()) ? row : -1;
}

}  // namespace

LRESULT ListViewProc(HWND h, UINT msg, WPARAM wp, LPARAM lp) {
  auto s = StateOf<ListState>(h);
  if (!s) return 0;
  // Counted once, on entry. Branches that add or remove rows have to use rows.size() afterwards.
  int n = static_cast<int>(s->rows.size());
  switch (msg) {
    case WM_CREATE:
      s->header = CreateWindowExW(0, WC_HEADER, L"", WS_CHILD | WS_VISIBLE | HDS_BUTTONS, 0, 0, 0, 0, h, nullptr, nullptr, nullptr);
      LayoutHeader(h, *s);
      return 0;
    case WM_SIZE:
      // The header goes first: the scroll bar's page is computed from the header height set here.
      LayoutHeader(h, *s);
      SyncScrollBar(h, *s);
      return 0;
    case WM_SETFONT:
      DefWindowProcW(h, msg, wp, lp);
      if (s->header) SendMessageW(s->header, WM_SETFONT, wp, lp);
      return 0;
    case WM_WINDOWPOSCHANGED:
      s->measured = false;  // asks the owner for the row height again
      InvalidateRect(h, nullptr, TRUE);
      return DefWindowProcW(h, msg, wp, lp);
    case WM_NOTIFY: {
      auto* nm = reinterpret_cast<NMHDR*>(lp);
      if (nm && nm->hwndFrom == s->header) {
        // Header notifications go on to our parent, which may refuse a resize.
        LRESULT r = SendMessageW(GetParent(h), WM_NOTIFY, wp, lp);
        // A changed column lays the header out again (a subclassed header may size itself by it).
        if (nm->code == static_cast<UINT>(HDN_ITEMCHANGEDW)) LayoutHeader(h, *s);
        // Row cells take their widths from the header, so a finished or running column drag
        // repaints the rows.
        if (nm->code == static_cast<UINT>(HDN_ITEMCHANGEDW) || nm->code == static_cast<UINT>(HDN_TRACKW)) InvalidateRect(h, nullptr, TRUE);
        // The parent's answer goes back to the header; this is how a refusal reaches it.
        return r;
      }
      return 0;
    }
    case WM_PAINT: Paint(h, *s); return 0;
    case WM_ERASEBKGND: return 1;
    case WM_LBUTTONDOWN:
    case WM_LBUTTONDBLCLK: {
      if (GetFocus() != h) SetFocus(h);
      // A click that misses the rows gives -1: without Ctrl, the loop below then clears the
      // selection and focus of the whole list.
      int row = RowAt(h, *s, POINT{GET_X_LPARAM(lp), GET_Y_LPARAM(lp)});
      // Ctrl has no effect in a single-selection list, where the click replaces the selection.
      bool ctrl = GetKeyState(VK_CONTROL) < 0 && !(StyleOf(h) & LVS_SINGLESEL);
      for (int i = 0; i < n; ++i) {
        // With Ctrl the clicked row's selection is flipped and the other rows are left as they
        // are; without it this row alone ends up selected.
        if (i == row) SetState(h, *s, i, ctrl ? (s->rows[static_cast<size_t>(i)].state ^ LVIS_SELECTED) | LVIS_FOCUSED : LVIS_SELECTED | LVIS_FOCUSED, LVIS_SELECTED | LVIS_FOCUSED);
        else if (!ctrl) SetState(h, *s, i, 0, LVIS_SELECTED | LVIS_FOCUSED);
      }
      NMLISTVIEW nm{};
      nm.iItem = row;
      nm.ptAction = {GET_X_LPARAM(lp), GET_Y_LPARAM(lp)};
      // Sent after the state changes, so the handler sees the new selection, and also on a miss,
      // with iItem -1.
      NotifyParent(h, &nm.hdr, msg == WM_LBUTTONDOWN ? NM_CLICK : NM_DBLCLK);
      return 0;
    }
    // Three rows a message, whatever the size of the wheel delta; a positive delta scrolls up.
    case WM_MOUSEWHEEL: Scroll(h, *s, GET_WHEEL_DELTA_WPARAM(wp) > 0 ? -3 : 3); return 0;
    case WM_VSCROLL: {
      int page = std::max(1, PerPage(h, *s));
      switch (LOWORD(wp)) {
        case 0: Scroll(h, *s, -1); break;       // line up
        case 1: Scroll(h, *s, 1); break;        // line down
        case 2: Scroll(h, *s, -page); break;    // page up
        case 3: Scroll(h, *s, page); break;     // page down
        // The thumb position is an absolute row, while Scroll takes a distance, so the current top
        // is subtracted.
        case 4: case 5: Scroll(h, *s, static_cast<int>(HIWORD(wp)) - s->top); break;  // thumb at a row
        // Moving by the full row count overshoots on purpose; Scroll clamps it to the first or
        // last page.
        case 6: Scroll(h, *s, -n); break;
        case 7: Scroll(h, *s, n); break;
        default: break;
      }
      return 0;
    }
    case WM_KEYDOWN: {
      // Stays -1 when no row has the focus, so Down then goes to row 0. If several rows carry the
      // bit, the last one counts.
      int focus = -1;
      for (int i = 0; i < n; ++i)
        if (s->rows[static_cast<size_t>(i)].state & LVIS_FOCUSED) focus = i;
      int next = wp == VK_DOWN ? focus + 1 : wp == VK_UP ? focus - 1 : focus;
      // The range check makes Up on the first row and Down on the last one do nothing, with no
      // wrapping.
      if (next != focus && next >= 0 && next < n) {
        for (int i = 0; i < n; ++i) SetState(h, *s, i, i == next ? LVIS_SELECTED | LVIS_FOCUSED : 0, LVIS_SELECTED | LVIS_FOCUSED);
        SendMessageW(h, LVM_ENSUREVISIBLE, static_cast<WPARAM>(next), FALSE);
      }
      return 0;
    }
    // The selection highlight depends on the focus, so gaining or losing it repaints the rows.
    case WM_SETFOCUS: case WM_KILLFOCUS: InvalidateRect(h, nullptr, TRUE); return 0;
    case WM_GETDLGCODE: return DLGC_WANTARROWS;
    case LVM_GETHEADER: return reinterpret_cast<LRESULT>(s->header);
    case LVM_INSERTCOLUMNW: {
      auto* col = reinterpret_cast<const LVCOLUMNW*>(lp);
      if (!col) return -1;
      HDITEMW hdi{};
      hdi.mask = HDI_FORMAT | HDI_WIDTH;
      // The low two bits of the list view's column format have the same values as the header's
      // justification bits, so they can be copied over.
      hdi.fmt = HDF_STRING | ((col->mask & LVCF_FMT) ? (col->fmt & 3) : HDF_LEFT);
      hdi.cxy = (col->mask & LVCF_WIDTH) ? col->cx : 50;
      if ((col->mask & LVCF_TEXT) && col->pszText) {
        hdi.mask |= HDI_TEXT;
        hdi.pszText = col->pszText;
      }
      int index = static_cast<int>(SendMessageW(s->header, HDM_INSERTITEMW, wp, reinterpret_cast<LPARAM>(&hdi)));
      // Shifts the cells so that existing text stays under its own column: cells a, b, c with a
      // column inserted at 1 become a, empty, b, c. Index 0 and a failed insert (-1) leave the
      // rows alone, as do rows too short to reach the index.
      for (auto& r : s->rows)
        if (index > 0 && static_cast<size_t>(index) <= r.cells.size()) r.cells.insert(r.cells.begin() + index, std::wstring());
      LayoutHeader(h, *s);
      InvalidateRect(h, nullptr, TRUE);
      return index;
    }
    case LVM_GETCOLUMNW:
    case LVM_SETCOLUMNW: {
      auto* col = reinterpret_cast<LVCOLUMNW*>(lp);
      if (!col || static_cast<int>(wp) >= Columns(*s)) return FALSE;
      HDITEMW hdi{};
      hdi.mask = HDI_FORMAT | HDI_WIDTH | HDI_TEXT;
      if (msg == LVM_GETCOLUMNW) {
        hdi.pszText = col->pszText;
        hdi.cchTextMax = col->cchTextMax;
        // The header writes the title straight into the caller's buffer, so the text is requested
        // only when the caller asked for it and supplied one.
        if (!(col->mask & LVCF_TEXT) || !col->pszText) hdi.mask &= ~HDI_TEXT;
        SendMessageW(s->header, HDM_GETITEMW, wp, reinterpret_cast<LPARAM>(&hdi));
        if (col->mask & LVCF_FMT) col->fmt = hdi.fmt & 3;
        if (col->mask & LVCF_WIDTH) col->cx = hdi.cxy;
        if (col->mask & LVCF_SUBITEM) col->iSubItem = static_cast<int>(wp);
        return TRUE;
      }
      // Rebuilt from nothing, so that fields the caller did not name keep their values in the
      // header.
      hdi.mask = 0;
      if (col->mask & LVCF_FMT) { hdi.mask |= HDI_FORMAT; hdi.fmt = HDF_STRING | (col->fmt & 3); }
      if (col->mask & LVCF_WIDTH) { hdi.mask |= HDI_WIDTH; hdi.cxy = col->cx; }
      if ((col->mask & LVCF_TEXT) && col->pszText) { hdi.mask |= HDI_TEXT; hdi.pszText = col->pszText; }
      SendMessageW(s->header, HDM_SETITEMW, wp, reinterpret_cast<LPARAM>(&hdi));
      InvalidateRect(h, nullptr, TRUE);
      return TRUE;
    }
    case LVM_DELETECOLUMN: {
      // The header decides first: when it refuses the index, the rows keep their cells and the two
      // stay in step.
      if (!SendMessageW(s->header, HDM_DELETEITEM, wp, 0)) return FALSE;
      for (auto& r : s->rows)
        if (wp < r.cells.size()) r.cells.erase(r.cells.begin() + static_cast<long>(wp));
      LayoutHeader(h, *s);
      InvalidateRect(h, nullptr, TRUE);
      return TRUE;
    }
    case LVM_GETCOLUMNWIDTH: return ColumnWidth(*s, static_cast<int>(wp));
    case LVM_SETCOLUMNWIDTH: {
      HDITEMW hdi{};
  hdi.mask = HDI_WIDTH;
      // Only the low word holds the width, and it is read as a signed 16-bit value.
      hdi.cxy = static_cast<int>(static_cast<short>(LOWORD(lp)));
      LRESULT r = SendMessageW(s->header, HDM_SETITEMW, wp, reinterpret_cast<LPARAM>(&hdi));
      InvalidateRect(h, nullptr, TRUE);
      return r;
    }
    case LVM_INSERTITEMW: {
      auto* item = reinterpret_cast<const LVITEMW*>(lp);
      // A row is created through its first column only; texts for other columns come later through
      // LVM_SETITEMTEXTW.
      if (!item || item->iSubItem != 0) return -1;
      // A position past the end appends: with 3 rows, iItem 99 gives index 3, which is also the
      // value returned.
      int index = std::clamp(item->iItem, 0, n);
      Row r;
      // At least one cell even before there are columns, so that cells[0] below exists.
      r.cells.resize(static_cast<size_t>(std::max(1, Columns(*s))));
      if ((item->mask & LVIF_TEXT) && item->pszText) r.cells[0] = item->pszText;
      if (item->mask & LVIF_PARAM) r.param = item->lParam;
      // Written directly, so inserting a row that is already selected sends no LVN_ITEMCHANGED.
      if (item->mask & LVIF_STATE) r.state = item->state & item->stateMask;
      if (item->mask & LVIF_IMAGE) r.image = item->iImage;
      s->rows.insert(s->rows.begin() + index, r);
      InvalidateRect(h, nullptr, TRUE);
      SyncScrollBar(h, *s);
      return index;
    }
    case LVM_SETITEMTEXTW:
    case LVM_SETITEMW: {
      auto* item = reinterpret_cast<const LVITEMW*>(lp);
      // The text message carries the row in wp, the general one in the structure; a null structure
      // becomes row -1 and is refused below.
      int row = msg == LVM_SETITEMTEXTW ? static_cast<int>(wp) : (item ? item->iItem : -1);
      if (!item || row < 0 || row >= n || item->iSubItem < 0) return FALSE;
      Row& r = s->rows[static_cast<size_t>(row)];
      if ((msg == LVM_SETITEMTEXTW || (item->mask & LVIF_TEXT)) && item->pszText) {
        // Grows the row when needed: setting sub-item 3 on a row with one cell makes four, with
        // the ones between empty.
        if (static_cast<size_t>(item->iSubItem) >= r.cells.size()) r.cells.resize(static_cast<size_t>(item->iSubItem) + 1);
        r.cells[static_cast<size_t>(item->iSubItem)] = item->pszText;
      }
      if (msg == LVM_SETITEMW) {
        if (item->mask & LVIF_PARAM) r.param = item->lParam;
        // State belongs to the row, not the cell, and goes through SetState so that the parent
        // hears of the change.
        if (item->mask & LVIF_STATE) SetState(h, *s, row, item->state, item->stateMask);
      }
      RECT rr = RowRect(h, *s, row);
      InvalidateRect(h, &rr, TRUE);
      return TRUE;
    }
    case LVM_GETITEMTEXTW:
    case LVM_GETITEMW: {
      auto* item = reinterpret_cast<LVITEMW*>(lp);
      int row = msg == LVM_GETITEMTEXTW ? static_cast<int>(wp) : (item ? item->iItem : -1);
      if (!item || row < 0 || row >= n) return msg == LVM_GETITEMTEXTW ? 0 : FALSE;
      const Row& r = s->rows[static_cast<size_t>(row)];
      // Stands in for a missing cell. It is a named object so that the reference below can bind to
      // it without a copy.
      const std::wstring empty;
      const std::wstring& text = item->iSubItem >= 0 && static_cast<size_t>(item->iSubItem) < r.cells.size()
                                     ? r.cells[static_cast<size_t>(item->iSubItem)] : empty;
      LRESULT copied = 0;
      if ((msg == LVM_GETITEMTEXTW || (item->mask & LVIF_TEXT)) && item->pszText && item->cchTextMax > 0) {
        // One place is kept for the terminator: "Hello" into a buffer of 4 copies "Hel" and counts
        // 3.
        size_t c = std::min<size_t>(text.size(), static_cast<size_t>(item->cchTextMax - 1));
        std::wmemcpy(item->pszText, text.c_str(), c);
        item->pszText[c] = 0;
        copied = static_cast<LRESULT>(c);
      }
      // This message answers with the number of characters copied, the other one with TRUE.
      if (msg == LVM_GETITEMTEXTW) return copied;
      if (item->mask & LVIF_PARAM) item->lParam = r.param;
      if (item->mask & LVIF_STATE) item->state = r.state & item->stateMask;
      if (item->mask & LVIF_IMAGE) item->iImage = r.image;
      return TRUE;
    }
    case LVM_DELETEITEM: {
      int row = static_cast<int>(wp);
      if (row < 0 || row >= n) return FALSE;
      s->rows.erase(s->rows.begin() + row);
      // With fewer rows the old top may lie past the last page: 11 rows, a page of 10 and top 1
      // become 10 rows and top 0.
      s->top = std::clamp(s->top, 0, std::max(0, static_cast<int>(s->rows.size()) - PerPage(h, *s)));
      InvalidateRect(h, nullptr, TRUE);
      SyncScrollBar(h, *s);
      return TRUE;
    }
    case LVM_DELETEALLITEMS:
      s->rows.clear();
      s->top = 0;
      InvalidateRect(h, nullptr, TRUE);
      SyncScrollBar(h, *s);
      return TRUE;
    case LVM_GETITEMCOUNT: return n;
    case LVM_SETITEMCOUNT: return TRUE;
    case LVM_SETITEMSTATE: {
      auto* item = reinterpret_cast<const LVITEMW*>(lp);
      if (!item) return FALSE;
      int row = static_cast<int>(static_cast<INT_PTR>(wp));
      // Row -1 applies the change to the whole list, which is how a caller selects or clears
      // everything in one message.
      if (row == -1) {
        for (int i = 0; i < n; ++i) SetState(h, *s, i, item->state, item->stateMask);
        return TRUE;
      }
      if (row < 0 || row >= n) return FALSE;
      SetState(h, *s, row, item->state, item->stateMask);
      return TRUE;
    }
    case LVM_GETITEMSTATE: {
      int row = static_cast<int>(wp);
      return row < 0 || row >= n ? 0 : s->rows[static_cast<size_t>(row)].state & static_cast<UINT>(lp);
    }
    case LVM_GETNEXTITEM: {
      // The search begins after this row, so -1 starts at row 0. If both flags are given a row
      // must satisfy both; with neither, the next row is returned.
      int start = static_cast<int>(static_cast<INT_PTR>(wp));
      UINT flags = static_cast<UINT>(lp);
      for (int i = start + 1; i < n; ++i) {
        UINT st = s->rows[static_cast<size_t>(i)].state;
        if ((flags & LVNI_SELECTED) && !(st & LVIS_SELECTED)) continue;
        if ((flags & LVNI_FOCUSED) && !(st & LVIS_FOCUSED)) continue;
        return i;
      }
      return -1;
    }
    case LVM_GETSELECTEDCOUNT:
      return std::count_if(s->rows.begin(), s->rows.end(), [](const Row& r) { return r.state & LVIS_SELECTED; });
    case LVM_GETITEMRECT:
    case LVM_GETSUBITEMRECT: {
      auto* r = reinterpret_cast<RECT*>(lp);
      int row = static_cast<int>(wp);
      if (!r || row < 0 || row >= n) return FALSE;
      // Callers may ask for rectangles before the first paint, so the row height is fetched here
      // as well.
      Measure(h, *s);
      // The caller's rectangle is input too: left holds the wanted part and top the sub-item. Both
      // are read before the result overwrites them.
      int code = r->left;
      int col = msg == LVM_GETSUBITEMRECT ? r->top : 0;
      if (col < 0 || col >= std::max(1, Columns(*s))) return FALSE;
      // The bounds of item 0 span the whole row, as Windows reports them.
      if (code == LVIR_BOUNDS && col == 0) *r = RowRect(h, *s, row);
      else *r = CellRect(h, *s, row, col);
      return TRUE;
    }
    case LVM_ENSUREVISIBLE: {
      int row = static_cast<int>(wp);
      if (row < 0 || row >= n) return FALSE;
      Measure(h, *s);
      int page = std::max(1, PerPage(h, *s));
      // Scrolls by the smallest distance that shows the row. With top 5 and a page of 10, row 20
      // gives 20 - 10 + 1 - 5 = 6, so rows 11 to 20 show and the wanted row is the last.
      if (row < s->top) Scroll(h, *s, row - s->top);
      else if (row >= s->top + page) Scroll(h, *s, row - page + 1 - s->top);
      return TRUE;
    }
    case LVM_SCROLL: {
      Measure(h, *s);
      int dx = static_cast<int>(wp), dy = static_cast<int>(lp);
      if (dx) {
        s->scrollX = std::max(0, s->scrollX + dx);
        LayoutHeader(h, *s);
        InvalidateRect(h, nullptr, TRUE);
      }
      // Pixels are turned into rows and rounded away from zero, so a small distance still moves:
      // with 18 pixel rows, 20 becomes 2 rows and -5 becomes -1.
      if (dy) Scroll(h, *s, dy / std::max(1, s->rowHeight) + (dy % std::max(1, s->rowHeight) ? (dy > 0 ? 1 : -1) : 0));
      return TRUE;
    }
    case LVM_GETTOPINDEX: return s->top;
    case LVM_GETCOUNTPERPAGE: Measure(h, *s); return PerPage(h, *s);
    case LVM_GETBKCOLOR: return s->bk;
    case LVM_SETBKCOLOR: s->bk = static_cast<COLORREF>(lp); InvalidateRect(h, nullptr, TRUE); return TRUE;
    case LVM_SETTEXTCOLOR: s->text = static_cast<COLORREF>(lp); InvalidateRect(h, nullptr, TRUE); return TRUE;
    case LVM_SETTEXTBKCOLOR: s->textBk = static_cast<COLORREF>(lp); InvalidateRect(h, nullptr, TRUE); return TRUE;
    case LVM_SETEXTENDEDLISTVIEWSTYLE: {
      DWORD old = s->exStyle;
      // A mask of 0 means that the new value replaces the whole style; otherwise bits outside the
      // mask are kept.
      DWORD mask = wp ? static_cast<DWORD>(wp) : 0xFFFFFFFF;
      s->exStyle = (s->exStyle & ~mask) | (static_cast<DWORD>(lp) & mask);
      InvalidateRect(h, nullptr, TRUE);
      return old;
    }
    case LVM_GETEXTENDEDLISTVIEWSTYLE: return s->exStyle;
    case LVM_SETIMAGELIST: return reinterpret_cast<LRESULT>(std::exchange(s->imageList, reinterpret_cast<HANDLE>(lp)));
    case LVM_HITTEST:
    case LVM_SUBITEMHITTEST: {
      auto* info = reinterpret_cast<LVHITTESTINFO*>(lp);
      if (!info) return -1;
      info->iItem = RowAt(h, *s, info->pt);
      info->iSubItem = 0;
      info->flags = info->iItem >= 0 ? static_cast<UINT>(LVHT_ONITEM) : 0u;
      if (info->iItem >= 0) {
        // Brings the point into column coordinates, then takes off one width after another: with
        // widths 100 and 80, x 130 leaves 30 in the second column, so the sub-item is 1. Past the
        // last column it stays 0.
        int x = info->pt.x + s->scrollX;
        for (int c = 0; c < Columns(*s); ++c) {
          int w = ColumnWidth(*s, c);
          if (x < w) { info->iSubItem = c; break; }
          x -= w;
        }
      }
      return info->iItem;
    }
    default: return DefWindowProcW(h, msg, wp, lp);
  }
}

}  // namespace plat::ui
