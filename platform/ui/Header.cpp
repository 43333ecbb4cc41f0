// The header control: column headings with widths; dragging a divider resizes its
// column unless the parent refuses HDN_BEGINTRACK (or the change, HDN_ITEMCHANGING).
#include <algorithm>

#include "platform/ui/ControlLook.h"
#include "platform/ui/Controls.h"

namespace plat::ui {
namespace {

constexpr int kHeight = 24;
// Pixels on either side of a divider that still catch it: a divider at x = 50 answers from 46 to
// 54.
constexpr int kGrip = 4;

// One column. The defaults stand for whatever an inserted HDITEMW leaves out of its mask, so a
// column inserted without HDI_WIDTH is 50 wide.
struct HeaderItem {
  std::wstring text;
  int width = 50;
  int fmt = HDF_LEFT | HDF_STRING;
  LPARAM param = 0;
};

// The columns in display order and the drag in progress. tracking is the index of the column being
// resized, or -1 when there is none; the other track fields have meaning only during a drag.
struct HeaderState : ControlState {
  std::vector<HeaderItem> items;
  int tracking = -1;
  int trackStartX = 0;
  int trackStartWidth = 0;
  int trackWidth = 0;
};

// Columns lie end to end from x = 0 with no stored positions, so the left edge is the sum of the
// widths before: with widths 50 and 80, column 1 spans 50 to 130. The index must be valid; it is
// not checked here.
RECT ItemRect(HWND h, const HeaderState& s, int index) {
  RECT c;
  GetClientRect(h, &c);
  int x = 0;
  for (int i = 0; i < index; ++i) x += s.items[static_cast<size_t>(i)].width;
  return RECT{x, 0, x + s.items[static_cast<size_t>(index)].width, c.bottom};
}

// Finds the column whose right edge is near x, or -1. The lowest index wins, so when a column of
// width 0 shares its edge with the one before it, the one before is taken.
int DividerAt(HWND h, const HeaderState& s, int x) {
  for (int i = 0; i < static_cast<int>(s.items.size()); ++i) {
    RECT r = ItemRect(h, s, i);
    if (std::abs(x - r.right) <= kGrip) return i;
  }
  return -1;
}

// Sends a header notification and hands back the parent's answer; for HDN_BEGINTRACK and
// HDN_ITEMCHANGING the callers take non-zero as a refusal.
LRESULT Notify(HWND h, int code, int item, HDITEMW* hdi) {
  NMHEADERW nm{};
  nm.iItem = item;
  nm.pitem = hdi;
  return NotifyParent(h, &nm.hdr, code);
}

// Sets a tracked width as the parent allows it: HDN_ITEMCHANGING may refuse.
void ChangeWidth(HWND h, HeaderState& s, int index, int width) {
  HDITEMW hdi{};
  hdi.mask = HDI_WIDTH;
  hdi.cxy = width;
  // The index was noted before the parent handled other notifications, and it may have deleted
  // columns in them.
  if (index < 0 || static_cast<size_t>(index) >= s.items.size()) return;
  // An unchanged width returns before the parent is asked, so a click on a divider without
  // movement sends no change notifications.
  if (s.items[static_cast<size_t>(index)].width == width || Notify(h, HDN_ITEMCHANGINGW, index, &hdi)) return;
  s.items[static_cast<size_t>(index)].width = width;
  InvalidateRect(h, nullptr, TRUE);
  Notify(h, HDN_ITEMCHANGEDW, index, &hdi);
}

// Writes just the fields the caller's mask asks for and leaves the rest of the structure alone.
void Fill(const HeaderItem& it, HDITEMW* out) {
  if (out->mask & HDI_WIDTH) out->cxy = it.width;
  if (out->mask & HDI_FORMAT) out->fmt = it.fmt;
  if (out->mask & HDI_LPARAM) out->lParam = it.param;
  if ((out->mask & HDI_TEXT) && out->pszText && out->cchTextMax > 0) {
    // One place is kept for the ending null: a buffer of 4 receives "Nam" from "Name".
    size_t c = std::min<size_t>(it.text.size(), static_cast<size_t>(out->cchTextMax - 1));
    std::wmemcpy(out->pszText, it.text.c_str(), c);
    out->pszText[c] = 0;
  }
}

// The reverse of Fill: fields outside the mask keep their value, a negative width becomes 0, and a
// null text pointer leaves the old text.
void Apply(HeaderItem& it, const HDITEMW* in) {
  if (in->mask & HDI_WIDTH) it.width = std::max(0, in->cxy);
  if (in->mask & HDI_FORMAT) it.fmt = in->fmt;
  if (in->mask & HDI_LPARAM) it.param = in->lParam;
  if ((in->mask & HDI_TEXT) && in->pszText) it.text = in->pszText;
}

}  // namespace

LRESULT HeaderProc(HWND h, UINT msg, WPARAM wp, LPARAM lp) {
  auto s = StateOf<HeaderState>(h);
  if (!s) return 0;
  int n = static_cast<int>(s->items.size());
  switch (msg) {
    case WM_PAINT: {
      PAINTSTRUCT ps;
      HDC dc = BeginPaint(h, &ps);
      RECT c;
      GetClientRect(h, &c);
      FillRect(dc, &c, GetSysColorBrush(COLOR_BTNFACE));
      HGDIOBJ old = SelectObject(dc, ControlFont(h));
      for (int i = 0; i < n; ++i) {
        const HeaderItem& it = s->items[static_cast<size_t>(i)];
        RECT r = ItemRect(h, *s, i);
        if (it.fmt & HDF_OWNERDRAW) {
          // An owner-drawn column is left wholly to the parent, which receives the column's lParam
          // as itemData; no edge or text is drawn here.
          DRAWITEMSTRUCT dis{ODT_HEADER, static_cast<UINT>(GetDlgCtrlID(h)), static_cast<UINT>(i), ODA_DRAWENTIRE, 0, h, dc, r,
                             static_cast<ULONG_PTR>(it.param)};
          SendMessageW(GetParent(h), WM_DRAWITEM, dis.CtlID, reinterpret_cast<LPARAM>(&dis));
          continue;
        }
        DrawEdge(dc, &r, EDGE_RAISED, BF_RECT | BF_MIDDLE);
        RECT t = r;
        InflateRect(&t, -6, 0);
        int align = it.fmt & HDF_JUSTIFYMASK;
        UINT fmt = DT_SINGLELINE | DT_VCENTER | DT_NOPREFIX | DT_END_ELLIPSIS |
                   (align == HDF_CENTER ? DT_CENTER : align == HDF_RIGHT ? DT_RIGHT : DT_LEFT);
        DrawControlText(dc, it.text, t, fmt, IsWindowEnabled(h));
      }
      SelectObject(dc, old);
      EndPaint(h, &ps);
      return 0;
    }
    // WM_PAINT fills the whole client area itself, so erasing first would only add flicker.
    case WM_ERASEBKGND: return 1;
    case WM_SETCURSOR: {
      POINT p;
      GetCursorPos(&p);
      ScreenToClient(h, &p);
      if (LOWORD(lp) == HTCLIENT && DividerAt(h, *s, p.x) >= 0) {
        SetCursor(LoadCursorW(nullptr, IDC_SIZEWE));
        return TRUE;
      }
      return DefWindowProcW(h, msg, wp, lp);
    }
    case WM_LBUTTONDOWN: {
      int x = GET_X_LPARAM(lp);
      int d = DividerAt(h, *s, x);
      // Dividers are tried before columns, so a press within the grip starts a resize and sends no
      // HDN_ITEMCLICK.
      if (d >= 0) {
        HDITEMW hdi{};
  hdi.mask = HDI_WIDTH;
        hdi.cxy = s->items[static_cast<size_t>(d)].width;
        if (Notify(h, HDN_BEGINTRACKW, d, &hdi)) return 0;  // the parent keeps the width
        s->tracking = d;
        s->trackStartX = x;
        // trackWidth starts at the present width, so a release without any movement ends with the
        // width unchanged.
        s->trackStartWidth = s->trackWidth = s->items[static_cast<size_t>(d)].width;
        SetCapture(h);
        return 0;
      }
      for (int i = 0; i < n; ++i) {
        RECT r = ItemRect(h, *s, i);
        if (PtInRect(&r, POINT{x, GET_Y_LPARAM(lp)})) {
          Notify(h, HDN_ITEMCLICKW, i, nullptr);
          break;
        }
      }
      return 0;
    }
    case WM_MOUSEMOVE:
      if (s->tracking >= 0 && GetCapture() == h) {
        // Measured from where the drag began, not from the last move: width 50 pressed at x = 52
        // and moved to 72 gives 70, and a move to -10 gives -12, held at 0.
        s->trackWidth = std::max(0, s->trackStartWidth + GET_X_LPARAM(lp) - s->trackStartX);
        HDITEMW hdi{};
        hdi.mask = HDI_WIDTH;
        hdi.cxy = s->trackWidth;
        // Kept in a local because the parent may end the drag while it handles HDN_TRACK, which
        // would set tracking to -1.
        int item = s->tracking;
        Notify(h, HDN_TRACKW, item, &hdi);
        // A full-drag header changes the column as the mouse goes; others at the end.
        if (GetWindowLongPtrW(h, GWL_STYLE) & HDS_FULLDRAG) ChangeWidth(h, *s, item, s->trackWidth);
      }
      return 0;
    case WM_LBUTTONUP:
      if (s->tracking >= 0) {
        HDITEMW hdi{};
        hdi.mask = HDI_WIDTH;
        hdi.cxy = s->trackWidth;
        // Taken and cleared before ReleaseCapture, which sends WM_CAPTURECHANGED at once, and that
        // handler resets tracking too.
        int item = std::exchange(s->tracking, -1);
        ReleaseCapture();
        Notify(h, HDN_ENDTRACKW, item, &hdi);
        // Uses hdi.cxy rather than trackWidth, so a width the parent wrote into the item during
        // HDN_ENDTRACK is the one applied.
        ChangeWidth(h, *s, item, hdi.cxy);
      }
      return 0;
    case WM_CAPTURECHANGED:
      s->tracking = -1;  // the drag was taken away: the width stays
      return 0;
    case HDM_GETITEMCOUNT: return n;
    case HDM_INSERTITEMW: {
      auto* hdi = reinterpret_cast<const HDITEMW*>(lp);
      if (!hdi) return -1;
      // A position past the end appends and a negative one inserts at the front; the index really
      // used is returned.
      int index = std::clamp(static_cast<int>(wp), 0, n);
      HeaderItem it;
      Apply(it, hdi);
      s->items.insert(s->items.begin() + index, it);
      InvalidateRect(h, nullptr, TRUE);
      return index;
    }
    case HDM_DELETEITEM: {
      int index = static_cast<int>(wp);
      if (index < 0 || index >= n) return FALSE;
      s->items.erase(s->items.begin() + index);
      InvalidateRect(h, nullptr, TRUE);
      return TRUE;
    }
    case HDM_GETITEMW:
    case HDM_SETITEMW: {
      auto* hdi = reinterpret_cast<HDITEMW*>(lp);
      int index = static_cast<int>(wp);
      if (!hdi || index < 0 || index >= n) return FALSE;
      if (msg == HDM_GETITEMW) {
        Fill(s->items[static_cast<size_t>(index)], hdi);
      } else {
        Apply(s->items[static_cast<size_t>(index)], hdi);
        InvalidateRect(h, nullptr, TRUE);
        Notify(h, HDN_ITEMCHANGEDW, index, hdi);
      }
      return TRUE;
    }
    case HDM_GETITEMRECT: {
      int index = static_cast<int>(wp);
      if (!lp || index < 0 || index >= n) return FALSE;
      *reinterpret_cast<RECT*>(lp) = ItemRect(h, *s, index);
      return TRUE;
    }
    // Answers where the header should go and takes its strip off the parent's rectangle: one with
    // top 0 and bottom 100 puts the header at 0 to 24 and comes back starting at 24.
    case HDM_LAYOUT: {
      auto* layout = reinterpret_cast<HDLAYOUT*>(lp);
      if (!layout || !layout->prc || !layout->pwpos) return FALSE;
      RECT* r = layout->prc;
      *layout->pwpos = WINDOWPOS{h, nullptr, r->left, r->top, r->right - r->left, kHeight, SWP_NOZORDER};
      r->top += kHeight;
      return TRUE;
    }
    default: return DefWindowProcW(h, msg, wp, lp);
  }
}

}  // namespace plat::ui
