// The tab control: a row of tabs over a framed page area; a click selects a tab after
// asking the parent (TCN_SELCHANGING, TCN_SELCHANGE).
#include <algorithm>

#include "platform/ui/ControlLook.h"
#include "platform/ui/Controls.h"

namespace plat::ui {
namespace {

constexpr int kTabHeight = 22;

struct TabItem {
  std::wstring text;
  LPARAM param = 0;
  int image = -1;
};

struct TabState : ControlState {
  std::vector<TabItem> items;
  int sel = -1;
  SIZE fixed{0, 0};
};

std::vector<RECT> Layout(HWND h, TabState& s) {
  std::vector<RECT> out;
  HDC dc = GetDC(h);
  HGDIOBJ old = SelectObject(dc, ControlFont(h));
  int x = 2;
  for (auto& it : s.items) {
    SIZE ext{0, 0};
    GetTextExtentPoint32W(dc, it.text.c_str(), static_cast<int>(it.text.size()), &ext);
    int w = s.fixed.cx > 0 ? s.fixed.cx : ext.cx + 16;
    out.push_back(RECT{x, 2, x + w, kTabHeight});
    x += w;
  }
  SelectObject(dc, old);
  ReleaseDC(h, dc);
  return out;
}

void Paint(HWND h, TabState& s) {
  PAINTSTRUCT ps;
  HDC dc = BeginPaint(h, &ps);
  RECT r;
  GetClientRect(h, &r);
  HBRUSH b = ParentColours(h, dc, WM_CTLCOLORDLG);
  FillRect(dc, &r, b ? b : GetSysColorBrush(COLOR_BTNFACE));
  RECT page{r.left, kTabHeight, r.right, r.bottom};
  DrawEdge(dc, &page, EDGE_RAISED, BF_RECT);
  HGDIOBJ old = SelectObject(dc, ControlFont(h));
  auto rects = Layout(h, s);
  for (size_t i = 0; i < rects.size(); ++i) {
    RECT t = rects[i];
    bool selected = static_cast<int>(i) == s.sel;
    // The selected tab stands taller and opens into the page below it.
    if (selected) InflateRect(&t, 2, 0), t.top -= 2, t.bottom += 2;
    FillRect(dc, &t, GetSysColorBrush(COLOR_BTNFACE));
    DrawEdge(dc, &t, EDGE_RAISED, BF_LEFT | BF_TOP | BF_RIGHT);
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
  int n = static_cast<int>(s->items.size());
  switch (msg) {
    case WM_PAINT: Paint(h, *s); return 0;
    case WM_ERASEBKGND: return 1;
    case WM_LBUTTONDOWN: {
      POINT pt{GET_X_LPARAM(lp), GET_Y_LPARAM(lp)};
      auto rects = Layout(h, *s);
      for (size_t i = 0; i < rects.size(); ++i)
        if (PtInRect(&rects[i], pt)) {
          SetFocus(h);
          Choose(h, *s, static_cast<int>(i));
          break;
        }
      return 0;
    }
    case WM_KEYDOWN:
      if ((wp == VK_LEFT && s->sel > 0) || (wp == VK_RIGHT && s->sel + 1 < n)) Choose(h, *s, s->sel + (wp == VK_LEFT ? -1 : 1));
      return 0;
    case WM_SETFOCUS: case WM_KILLFOCUS: InvalidateRect(h, nullptr, FALSE); return 0;
    case WM_GETDLGCODE: return DLGC_WANTARROWS;
    case TCM_INSERTITEMW: {
      auto* item = reinterpret_cast<TCITEMW*>(lp);
      if (!item) return -1;
      int index = std::clamp(static_cast<int>(wp), 0, n);
      TabItem t;
      if ((item->mask & TCIF_TEXT) && item->pszText) t.text = item->pszText;
      if (item->mask & TCIF_PARAM) t.param = item->lParam;
      if (item->mask & TCIF_IMAGE) t.image = item->iImage;
      s->items.insert(s->items.begin() + index, t);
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
      auto* r = reinterpret_cast<RECT*>(lp);
      if (!r) return 0;
      if (wp) {
        r->top -= kTabHeight;
        InflateRect(r, 2, 2);
      } else {
        r->top += kTabHeight;
        InflateRect(r, -2, -2);
      }
      return 0;
    }
    case TCM_SETITEMSIZE: {
      LRESULT old = MAKELRESULT(s->fixed.cx, s->fixed.cy);
      s->fixed = {LOWORD(lp), HIWORD(lp)};
      InvalidateRect(h, nullptr, TRUE);
      return old;
    }
    default: return DefWindowProcW(h, msg, wp, lp);
  }
}

}  // namespace plat::ui
