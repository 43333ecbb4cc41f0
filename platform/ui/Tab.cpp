// The tab control: a row of tabs over a framed page area; a click selects a tab after
// asking the parent (TCN_SELCHANGING, TCN_SELCHANGE).
#include <algorithm>

#include "platform/ui/ControlLook.h"
#include "platform/ui/Controls.h"

namespace plat::ui {
namespace {

// Height of a default row including its top margin, so a tab itself is 20 high and ends at 22. A
// vertical tab without a fixed size uses the full value as its length.
constexpr int kTabHeight = 22;
constexpr int kTabMargin = 2;

struct TabItem {
  std::wstring text;
  LPARAM param = 0;
  int image = -1;
};

// `sel` is -1 while there is no tab. Each part of `fixed` stands alone: 0 leaves that dimension to
// the text or to the default.
struct TabState : ControlState {
  std::vector<TabItem> items;
  int sel = -1;
  SIZE fixed{0, 0};
};

bool Vertical(HWND h) { return (StyleOf(h) & TCS_VERTICAL) != 0; }

// The tabs' rectangles in client coordinates. A row runs left to right above the page;
// vertical tabs stack down the left side, and a fixed item size then reads rotated: its
// width is the tab's height and its height the tab's width, as the tabs lie on their side.
std::vector<RECT> Layout(HWND h, TabState& s) {
  std::vector<RECT> out;
  HDC dc = GetDC(h);
  HGDIOBJ old = SelectObject(dc, ControlFont(h));
  const bool vertical = Vertical(h);
  int along = kTabMargin;
  int widest = 0;
  // A first pass finds the widest text, because vertical tabs share one width and the first
  // rectangle already needs it.
  for (auto& it : s.items) {
    SIZE ext{0, 0};
    GetTextExtentPoint32W(dc, it.text.c_str(), static_cast<int>(it.text.size()), &ext);
    widest = std::max<int>(widest, ext.cx + 16);
  }
  for (auto& it : s.items) {
    SIZE ext{0, 0};
    GetTextExtentPoint32W(dc, it.text.c_str(), static_cast<int>(it.text.size()), &ext);
    if (vertical) {
      // With a fixed size of 30 by 100 the first vertical tab is {0, 2, 100, 32} and the next
      // starts at 32; in a row the first would be {2, 2, 32, 102}.
      int thick = s.fixed.cy > 0 ? s.fixed.cy : widest;
      int length = s.fixed.cx > 0 ? s.fixed.cx : kTabHeight;
      out.push_back(RECT{0, along, thick, along + length});
      along += length;
    } else {
      int w = s.fixed.cx > 0 ? s.fixed.cx : ext.cx + 16;
      int height = s.fixed.cy > 0 ? s.fixed.cy : kTabHeight - kTabMargin;
      out.push_back(RECT{along, kTabMargin, along + w, kTabMargin + height});
      along += w;
    }
  }
  // The old font goes back before the DC is released, so the control's font does not stay selected
  // in it.
  SelectObject(dc, old);
  ReleaseDC(h, dc);
  return out;
}

// The page area beside or below the tabs.
RECT PageArea(HWND h, TabState& s) {
  RECT r;
  GetClientRect(h, &r);
  auto rects = Layout(h, s);
  if (Vertical(h)) {
    // Vertical tabs share their right edge, so the first one speaks for the column.
    int thick = rects.empty() ? (s.fixed.cy > 0 ? s.fixed.cy : kTabHeight) : rects.front().right;
    // Tabs wider than the client area leave an empty page at its right edge instead of a rectangle
    // turned inside out.
    r.left = std::min<LONG>(r.right, thick);
  } else {
    int height = rects.empty() ? kTabHeight : rects.front().bottom;
    r.top = std::min<LONG>(r.bottom, height);
  }
  return r;
}

// Tests the plain layout, without the extra pixels that Paint gives the selected tab. PtInRect
// leaves out the right and bottom edges, so a point on the border of two tabs belongs to one of
// them. The margins give -1.
int ItemAt(HWND h, TabState& s, POINT pt) {
  auto rects = Layout(h, s);
  for (size_t i = 0; i < rects.size(); ++i)
    if (PtInRect(&rects[i], pt)) return static_cast<int>(i);
  return -1;
}

// An owner-drawn tab: the parent draws the item into the rectangle the control gives.
void DrawOwnerItem(HWND h, TabState& s, HDC dc, int index, const RECT& r) {
  DRAWITEMSTRUCT dis{ODT_TAB, static_cast<UINT>(GetDlgCtrlID(h)), static_cast<UINT>(index), ODA_DRAWENTIRE, 0, h, dc, r,
                     static_cast<ULONG_PTR>(s.items[static_cast<size_t>(index)].param)};
  if (index == s.sel) dis.itemState |= ODS_SELECTED;
  if (index == s.sel && GetFocus() == h) dis.itemState |= ODS_FOCUS;
  // The structure lives on this stack frame; SendMessageW returns only after the parent has drawn,
  // so the pointer stays valid for it.
  SendMessageW(GetParent(h), WM_DRAWITEM, dis.CtlID, reinterpret_cast<LPARAM>(&dis));
}

void Paint(HWND h, TabState& s) {
  PAINTSTRUCT ps;
  HDC dc = BeginPaint(h, &ps);
  RECT r;
  GetClientRect(h, &r);
  HBRUSH b = ParentColours(h, dc, WM_CTLCOLORDLG);
  FillRect(dc, &r, b ? b : GetSysColorBrush(COLOR_BTNFACE));
  // The page frame goes first and the tabs over it, so that the selected tab can cover the stretch
  // of edge it opens into.
  RECT page = PageArea(h, s);
  DrawEdge(dc, &page, EDGE_RAISED, BF_RECT);
  HGDIOBJ old = SelectObject(dc, ControlFont(h));
  const bool vertical = Vertical(h);
  const bool ownerDraw = (StyleOf(h) & TCS_OWNERDRAWFIXED) != 0;
  auto rects = Layout(h, s);
  for (size_t i = 0; i < rects.size(); ++i) {
    RECT t = rects[i];
    bool selected = static_cast<int>(i) == s.sel;
    // The selected tab stands out and opens into the page beside or below it.
    if (selected) {
      if (vertical) InflateRect(&t, 0, 2), t.right += 2;
      else InflateRect(&t, 2, 0), t.top -= 2, t.bottom += 2;
    }
    FillRect(dc, &t, GetSysColorBrush(COLOR_BTNFACE));
    // The side towards the page gets no edge, the right one for vertical tabs and the bottom one
    // for a row.
    DrawEdge(dc, &t, EDGE_RAISED, vertical ? (BF_LEFT | BF_TOP | BF_BOTTOM) : (BF_LEFT | BF_TOP | BF_RIGHT));
    if (ownerDraw) {
      // The owner gets the layout rectangle, the one TCM_GETITEMRECT reports, not the widened one.
      DrawOwnerItem(h, s, dc, static_cast<int>(i), rects[i]);
      continue;
    }
    DrawControlText(dc, s.items[i].text, t, DT_SINGLELINE | DT_VCENTER | DT_CENTER, IsWindowEnabled(h));
    if (selected && GetFocus() == h) {
      RECT f = t;
      InflateRect(&f, -3, -3);
      DrawFocusRect(dc, &f);
    }
  }
  SelectObject(dc, old);
  EndPaint(h, &ps);
}

// Used for clicks and keys. The parent can refuse with a nonzero answer to TCN_SELCHANGING. During
// that call TCM_GETCURSEL still gives the old tab, and during TCN_SELCHANGE the new one, so a
// parent can save one page and then show the other. Choosing the current tab sends nothing.
void Choose(HWND h, TabState& s, int index) {
  if (index == s.sel) return;
  NMHDR nm{};
  if (NotifyParent(h, &nm, TCN_SELCHANGING)) return;
  s.sel = index;
  InvalidateRect(h, nullptr, TRUE);
  NotifyParent(h, &nm, TCN_SELCHANGE);
}

}  // namespace

LRESULT TabProc(HWND h, UINT msg, WPARAM wp, LPARAM lp) {
  auto s = StateOf<TabState>(h);
  if (!s) return 0;
  // The count before the message takes effect; the cases below check their indexes against it.
  int n = static_cast<int>(s->items.size());
  switch (msg) {
    case WM_PAINT: Paint(h, *s); return 0;
    case WM_ERASEBKGND: return 1;
    case WM_LBUTTONDOWN: {
      int index = ItemAt(h, *s, POINT{GET_X_LPARAM(lp), GET_Y_LPARAM(lp)});
      if (index >= 0) {
        SetFocus(h);
        Choose(h, *s, index);
      }
      return 0;
    }
    case WM_KEYDOWN: {
      // The arrows along the tabs move the selection: up and down when they stand.
      const bool vertical = Vertical(h);
      const WPARAM back = vertical ? VK_UP : VK_LEFT, next = vertical ? VK_DOWN : VK_RIGHT;
      // The selection stops at the first and last tab and does not wrap round.
      if ((wp == back && s->sel > 0) || (wp == next && s->sel + 1 < n)) Choose(h, *s, s->sel + (wp == back ? -1 : 1));
      return 0;
    }
    case TCM_HITTEST: {
      auto* info = reinterpret_cast<TCHITTESTINFO*>(lp);
      if (!info) return -1;
      int index = ItemAt(h, *s, info->pt);
      info->flags = index >= 0 ? TCHT_ONITEM : TCHT_NOWHERE;
      return index;
    }
    case WM_SETFOCUS: case WM_KILLFOCUS: InvalidateRect(h, nullptr, FALSE); return 0;
    case WM_GETDLGCODE: return DLGC_WANTARROWS;
    case TCM_INSERTITEMW: {
      auto* item = reinterpret_cast<TCITEMW*>(lp);
      if (!item) return -1;
      // An index past the end appends, and a negative one inserts at the front.
      int index = std::clamp(static_cast<int>(wp), 0, n);
      TabItem t;
      if ((item->mask & TCIF_TEXT) && item->pszText) t.text = item->pszText;
      if (item->mask & TCIF_PARAM) t.param = item->lParam;
      if (item->mask & TCIF_IMAGE) t.image = item->iImage;
      s->items.insert(s->items.begin() + index, t);
      // The first tab becomes the selected one. Later, a tab put at or before the selection shifts
      // it, so the same tab stays selected: with 1 selected, an insert at 0 makes it 2.
      if (s->sel < 0) s->sel = 0;
      else if (s->sel >= index && n > 0) ++s->sel;
      InvalidateRect(h, nullptr, TRUE);
      return index;
    }
    case TCM_SETITEMW:
    case TCM_GETITEMW: {
      auto* item = reinterpret_cast<TCITEMW*>(lp);
      int index = static_cast<int>(wp);
      if (!item || index < 0 || index >= n) return FALSE;
      TabItem& t = s->items[static_cast<size_t>(index)];
      if (msg == TCM_SETITEMW) {
        if ((item->mask & TCIF_TEXT) && item->pszText) t.text = item->pszText;
        if (item->mask & TCIF_PARAM) t.param = item->lParam;
        InvalidateRect(h, nullptr, TRUE);
      } else {
        if ((item->mask & TCIF_TEXT) && item->pszText && item->cchTextMax > 0) {
          // One place is kept for the closing zero: a buffer of 5 takes 4 characters of a longer
          // text.
          size_t c = std::min<size_t>(t.text.size(), static_cast<size_t>(item->cchTextMax - 1));
          std::wmemcpy(item->pszText, t.text.c_str(), c);
          item->pszText[c] = 0;
        }
        if (item->mask & TCIF_PARAM) item->lParam = t.param;
        if (item->mask & TCIF_IMAGE) item->iImage = t.image;
      }
      return TRUE;
    }
    case TCM_DELETEITEM: {
      int index = static_cast<int>(wp);
      if (index < 0 || index >= n) return FALSE;
      s->items.erase(s->items.begin() + index);
      // Keeps the selection inside the shorter list: with the last of three tabs selected and
      // removed it becomes 1, and removing the only tab gives -1.
      if (s->sel >= static_cast<int>(s->items.size())) s->sel = static_cast<int>(s->items.size()) - 1;
      InvalidateRect(h, nullptr, TRUE);
      return TRUE;
    }
    case TCM_DELETEALLITEMS:
      s->items.clear();
      s->sel = -1;
      InvalidateRect(h, nullptr, TRUE);
      return TRUE;
    case TCM_GETITEMCOUNT: return n;
    case TCM_GETCURSEL: return s->sel;
    case TCM_SETCURSEL:
    case TCM_SETCURFOCUS: {
      int old = s->sel;
      int index = static_cast<int>(wp);
      if (index < 0 || index >= n) return -1;
      // Set directly, not through Choose: a selection made by message sends the parent no
      // notifications and cannot be refused.
      s->sel = index;
      InvalidateRect(h, nullptr, TRUE);
      return old;
    }
    case TCM_GETITEMRECT: {
      auto rects = Layout(h, *s);
      int index = static_cast<int>(wp);
      if (!lp || index < 0 || index >= n) return FALSE;
      *reinterpret_cast<RECT*>(lp) = rects[static_cast<size_t>(index)];
      return TRUE;
    }
    case TCM_ADJUSTRECT: {
      // Between a window rectangle and the display area inside its page frame.
      auto* r = reinterpret_cast<RECT*>(lp);
      if (!r) return 0;
      RECT client;
      GetClientRect(h, &client);
      RECT page = PageArea(h, *s);
      const int left = page.left - client.left, top = page.top - client.top;
      // A nonzero wParam goes from display area to window rectangle, zero the other way; the 2
      // pixels are the page's edge. With a default row, {0, 0, 300, 200} becomes {2, 24, 298,
      // 198}, and the other direction turns that back.
      if (wp) {
        r->left -= left;
        r->top -= top;
        InflateRect(r, 2, 2);
      } else {
        r->left += left;
        r->top += top;
        InflateRect(r, -2, -2);
      }
      return 0;
    }
    case TCM_SETITEMSIZE: {
      // The answer packs the old size, width in the low word and height in the high word, read
      // before it is replaced.
      LRESULT old = MAKELRESULT(s->fixed.cx, s->fixed.cy);
      const SIZE size{LOWORD(lp), HIWORD(lp)};
      // Only a new size lays the tabs out again: an owner that sets it on every paint
      // would otherwise paint for ever.
      if (size.cx != s->fixed.cx || size.cy != s->fixed.cy) {
        s->fixed = size;
        InvalidateRect(h, nullptr, TRUE);
      }
      return old;
    }
    default: return DefWindowProcW(h, msg, wp, lp);
  }
}

}  // namespace plat::ui
