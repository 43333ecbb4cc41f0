// The combo box (drop-down list): items with data, a current selection, and a
// drop-down list window. The open list shows up to eight rows and scrolls (its bar, the
// wheel, the arrow and page keys); it has the keyboard while it is open, so Escape
// closes it even in dialogs that keep Escape from their controls, and it closes on a
// choice, a click elsewhere or the window going to the background.
#include <algorithm>
#include <cwctype>

#include "platform/ui/ControlLook.h"
#include "platform/ui/Controls.h"
#include "platform/ui/Desktop.h"

namespace plat::ui {
namespace {

constexpr int kItemHeight = 18;
constexpr int kVisibleRows = 8;
constexpr int kWheelRows = 3;      // rows a notch of the wheel scrolls
constexpr int kTextMargin = 3;     // left of an entry's text in the list
constexpr UINT kListChose = WM_USER + 0x100;  // sent by the list: wParam the entry
constexpr UINT kListCancel = WM_USER + 0x101;

struct Item {
  std::wstring text;
  LPARAM data = 0;
};

struct ComboState : ControlState {
  bool FrameScrollBars() const override { return false; }
  std::vector<Item> items;
  int sel = -1;
  HWND list = nullptr;  // the dropped list window
};

struct ListState : ControlState {
  HWND combo = nullptr;
  int hot = -1;
  int top = 0;   // the first entry shown
  int rows = 0;  // entries shown at once
  // The release of the click that opened the list must not close it: the list acts
  // on a release only after the mouse was pressed on it or moved over it.
  bool armed = false;
  bool scrolling = false;  // the scroll bar's own mouse loop has the capture
};

std::wstring Lower(std::wstring s) {
  for (auto& c : s) c = static_cast<wchar_t>(std::towlower(c));
  return s;
}

int Find(const ComboState& s, int after, const std::wstring& text, bool exact) {
  int n = static_cast<int>(s.items.size());
  std::wstring want = Lower(text);
  for (int k = 1; k <= n; ++k) {
    int i = (after + k) % n;
    if (i < 0) i += n;
    std::wstring have = Lower(s.items[static_cast<size_t>(i)].text);
    if (exact ? have == want : have.rfind(want, 0) == 0) return i;
  }
  return CB_ERR;
}

void Select(HWND h, ComboState& s, int index, bool notify) {
  if (index < -1 || index >= static_cast<int>(s.items.size())) index = -1;
  bool changed = s.sel != index;
  s.sel = index;
  DefWindowProcW(h, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(index >= 0 ? s.items[static_cast<size_t>(index)].text.c_str() : L""));
  InvalidateRect(h, nullptr, FALSE);
  if (notify && changed) NotifyCommand(h, CBN_SELCHANGE);
}

// While its list is open a box has the thread's keyboard (below).
void TakeKeyboard(HWND h);
void ReleaseKeyboard(HWND h);

void CloseList(HWND h, ComboState& s) {
  HWND list = std::exchange(s.list, nullptr);
  if (!list) return;
  ReleaseKeyboard(h);
  if (GetCapture() == list) ReleaseCapture();
  DestroyWindow(list);
  InvalidateRect(h, nullptr, FALSE);
  NotifyCommand(h, CBN_CLOSEUP);
}

int EntryCount(const ListState& ls) {
  auto combo = StateOf<ComboState>(ls.combo);
  return combo ? static_cast<int>(combo->items.size()) : 0;
}

// Shows entries from `top` on, as far as the list allows.
void ScrollListTo(HWND list, ListState& ls, int top) {
  top = std::clamp(top, 0, std::max(0, EntryCount(ls) - ls.rows));
  if (top == ls.top) return;
  ls.top = top;
  SetScrollPos(list, SB_VERT, top, TRUE);
  InvalidateRect(list, nullptr, TRUE);
}

// Makes `hot` the highlighted entry and scrolls it into view.
void ShowHot(HWND list, ListState& ls, int hot) {
  const int n = EntryCount(ls);
  if (n == 0) return;
  hot = std::clamp(hot, 0, n - 1);
  int top = ls.top;
  if (hot < top) top = hot;
  if (hot >= top + ls.rows) top = hot - ls.rows + 1;
  ls.hot = hot;
  ScrollListTo(list, ls, top);
  InvalidateRect(list, nullptr, TRUE);
}

// The widest entry as the list draws it.
int WidestEntry(HWND h, const ComboState& s) {
  HDC dc = GetDC(h);
  HGDIOBJ old = SelectObject(dc, ControlFont(h));
  int widest = 0;
  for (const Item& it : s.items) {
    SIZE size{0, 0};
    GetTextExtentPoint32W(dc, it.text.c_str(), static_cast<int>(it.text.size()), &size);
    widest = std::max<int>(widest, size.cx);
  }
  SelectObject(dc, old);
  ReleaseDC(h, dc);
  return widest + 2 * kTextMargin;
}

void OpenList(HWND h, ComboState& s) {
  if (s.list || s.items.empty()) return;
  NotifyCommand(h, CBN_DROPDOWN);
  RECT r;
  GetWindowRect(h, &r);
  const int n = static_cast<int>(s.items.size());
  const int rows = std::min(n, kVisibleRows);
  const bool scrolls = n > rows;
  const int border = 2 * GetSystemMetrics(SM_CXBORDER);
  // As wide as the box, or as its widest entry: no entry is cut in the list.
  int width = std::max<int>(r.right - r.left, WidestEntry(h, s) + border + (scrolls ? GetSystemMetrics(SM_CXVSCROLL) : 0));
  const int height = rows * kItemHeight + border;
  // Below the box, or above it where the work area ends first.
  const RECT work = WorkArea();
  width = std::min<int>(width, work.right - work.left);
  int x = std::clamp<int>(r.left, work.left, work.right - width);
  int y = r.bottom;
  if (y + height > work.bottom && r.top - height >= work.top) y = r.top - height;
  s.list = CreateWindowExW(WS_EX_TOOLWINDOW | WS_EX_TOPMOST | WS_EX_NOACTIVATE, L"ComboLBox", L"",
                           WS_POPUP | WS_BORDER | (scrolls ? WS_VSCROLL : 0), x, y, width, height, RootOf(h), nullptr,
                           nullptr, nullptr);
  if (!s.list) return;
  auto ls = StateOf<ListState>(s.list);
  ls->combo = h;
  ls->rows = rows;
  if (scrolls) {
    SCROLLINFO si{sizeof si, SIF_RANGE | SIF_PAGE | SIF_POS, 0, n - 1, static_cast<UINT>(rows), 0, 0};
    SetScrollInfo(s.list, SB_VERT, &si, TRUE);
  }
  ShowHot(s.list, *ls, std::max(s.sel, 0));
  ls->hot = s.sel;
  ShowWindow(s.list, SW_SHOWNA);
  SetCapture(s.list);
  TakeKeyboard(h);
}

void Choose(HWND h, ComboState& s, int index) {
  CloseList(h, s);
  Select(h, s, index, true);
  NotifyCommand(h, CBN_SELENDOK);
}

void Cancel(HWND h, ComboState& s) {
  if (!s.list) return;
  CloseList(h, s);
  NotifyCommand(h, CBN_SELENDCANCEL);
}

// The box whose list is open on this thread, and the hook that hands it the keyboard.
thread_local HWND t_dropped = nullptr;
thread_local HHOOK t_keys = nullptr;

LRESULT CALLBACK TakeKeys(int code, WPARAM wp, LPARAM lp) {
  auto* m = reinterpret_cast<MSG*>(lp);
  HWND combo = t_dropped;
  if (code == HC_ACTION && wp == PM_REMOVE && m && combo && IsWindow(combo)) {
    auto s = StateOf<ComboState>(combo);
    if (s && s->list && GetForegroundWindow() != RootOf(combo)) Cancel(combo, *s);
    if (m->message == WM_KEYDOWN || m->message == WM_SYSKEYDOWN) {
      const MSG key = *m;
      m->message = WM_NULL;
      SendMessageW(combo, WM_KEYDOWN, key.wParam, key.lParam);
    } else if (m->message == WM_KEYUP || m->message == WM_SYSKEYUP || m->message == WM_CHAR ||
               m->message == WM_SYSCHAR) {
      m->message = WM_NULL;
    }
  }
  return CallNextHookEx(t_keys, code, wp, lp);
}

void TakeKeyboard(HWND h) {
  t_dropped = h;
  if (!t_keys) t_keys = SetWindowsHookExW(WH_GETMESSAGE, TakeKeys, nullptr, GetCurrentThreadId());
}

void ReleaseKeyboard(HWND h) {
  if (t_dropped != h) return;
  t_dropped = nullptr;
  if (t_keys) UnhookWindowsHookEx(std::exchange(t_keys, nullptr));
}

// Keys while the list is open: move the highlight, choose it, or close.
void ListKey(HWND h, ComboState& s, WPARAM key) {
  auto ls = StateOf<ListState>(s.list);
  if (!ls) return;
  const int n = static_cast<int>(s.items.size());
  const int hot = ls->hot < 0 ? (s.sel < 0 ? -1 : s.sel) : ls->hot;
  switch (key) {
    case VK_DOWN: ShowHot(s.list, *ls, hot + 1); break;
    case VK_UP: ShowHot(s.list, *ls, hot < 0 ? 0 : hot - 1); break;
    case VK_NEXT: ShowHot(s.list, *ls, hot + ls->rows); break;
    case VK_PRIOR: ShowHot(s.list, *ls, hot - ls->rows); break;
    case VK_HOME: ShowHot(s.list, *ls, 0); break;
    case VK_END: ShowHot(s.list, *ls, n - 1); break;
    case VK_RETURN:
      if (ls->hot >= 0) Choose(h, s, ls->hot);
      else Cancel(h, s);
      break;
    case VK_ESCAPE:
    case VK_F4: Cancel(h, s); break;
    default: break;
  }
}

// The least height of the field: a line of its font inside the sunken edge, with a pixel
// above and below. The system's drop-down list sizes its field from its font whatever
// height it is given (that height reaches down over the dropped list), so layouts give
// such heights; here a combo box is as high as it is placed, but never lower than this.
int LeastFieldHeight(HWND h) {
  HDC dc = GetDC(h);
  HGDIOBJ old = SelectObject(dc, ControlFont(h));
  TEXTMETRICW tm{};
  GetTextMetricsW(dc, &tm);
  SelectObject(dc, old);
  ReleaseDC(h, dc);
  return tm.tmHeight + 2 * GetSystemMetrics(SM_CYEDGE) + 2;
}

// After a new font or at creation, when no placement asked.
void KeepLeastHeight(HWND h) {
  RECT r;
  GetWindowRect(h, &r);
  const int least = LeastFieldHeight(h);
  if (r.bottom - r.top < least)
    SetWindowPos(h, nullptr, 0, 0, r.right - r.left, least, SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
}

void Paint(HWND h, ComboState& s) {
  PAINTSTRUCT ps;
  HDC dc = BeginPaint(h, &ps);
  RECT r;
  GetClientRect(h, &r);
  bool enabled = IsWindowEnabled(h);
  HGDIOBJ oldFont = SelectObject(dc, ControlFont(h));
  HBRUSH b = ParentColours(h, dc, WM_CTLCOLOREDIT);
  RECT field = r;
  DrawEdge(dc, &field, EDGE_SUNKEN, BF_RECT | BF_ADJUST);
  FillRect(dc, &field, enabled ? (b ? b : GetSysColorBrush(COLOR_WINDOW)) : GetSysColorBrush(COLOR_BTNFACE));
  int bw = GetSystemMetrics(SM_CXVSCROLL);
  RECT button{field.right - bw, field.top, field.right, field.bottom};
  DrawButtonFace(dc, button, s.list != nullptr, false);
  // The arrow: a small triangle pointing down.
  int cx = (button.left + button.right) / 2, cy = (button.top + button.bottom) / 2;
  COLORREF arrow = GetSysColor(enabled ? COLOR_BTNTEXT : COLOR_GRAYTEXT);
  for (int i = 0; i < 4; ++i)
    for (int x = cx - 3 + i; x <= cx + 3 - i; ++x) SetPixelV(dc, x, cy - 1 + i, arrow);
  RECT text{field.left + 2, field.top, button.left - 1, field.bottom};
  bool focused = GetFocus() == h && !s.list;
  if (focused) {
    FillRect(dc, &text, GetSysColorBrush(COLOR_HIGHLIGHT));
    SetTextColor(dc, GetSysColor(COLOR_HIGHLIGHTTEXT));
  }
  if (s.sel >= 0) {
    SetBkMode(dc, TRANSPARENT);
    RECT t = text;
    t.left += 2;
    // A text wider than the box ends in an ellipsis after its last whole glyph.
    const UINT format = DT_SINGLELINE | DT_VCENTER | DT_NOPREFIX | DT_END_ELLIPSIS;
    if (enabled) DrawTextW(dc, s.items[static_cast<size_t>(s.sel)].text.c_str(), -1, &t, format);
    else DrawControlText(dc, s.items[static_cast<size_t>(s.sel)].text, t, format, false);
  }
  SelectObject(dc, oldFont);
  EndPaint(h, &ps);
}

}  // namespace

LRESULT ComboBoxProc(HWND h, UINT msg, WPARAM wp, LPARAM lp) {
  auto s = StateOf<ComboState>(h);
  if (!s) return 0;
  int n = static_cast<int>(s->items.size());
  switch (msg) {
    case WM_PAINT: Paint(h, *s); return 0;
    case WM_ERASEBKGND: return 1;
    case WM_LBUTTONDOWN:
    case WM_LBUTTONDBLCLK:  // a second click soon after the one that closed the list
      if (GetFocus() != h) SetFocus(h);
      if (s->list) Cancel(h, *s);
      else OpenList(h, *s);
      return 0;
    case WM_KEYDOWN:
      if (s->list) {
        ListKey(h, *s, wp);
      } else if (wp == VK_DOWN || wp == VK_UP) {
        int next = s->sel + (wp == VK_DOWN ? 1 : -1);
        if (next >= 0 && next < n) Select(h, *s, next, true);
      } else if (wp == VK_F4) {
        OpenList(h, *s);
      }
      return 0;
    case WM_MOUSEWHEEL:
      if (s->list) return SendMessageW(s->list, msg, wp, lp);
      return DefWindowProcW(h, msg, wp, lp);
    case WM_SETFOCUS:
    case WM_KILLFOCUS:
      if (msg == WM_KILLFOCUS) Cancel(h, *s);
      InvalidateRect(h, nullptr, FALSE);
      NotifyCommand(h, msg == WM_SETFOCUS ? CBN_SETFOCUS : CBN_KILLFOCUS);
      return 0;
    case WM_ENABLE: InvalidateRect(h, nullptr, TRUE); return 0;
    case WM_WINDOWPOSCHANGING: {
      auto* pos = reinterpret_cast<WINDOWPOS*>(lp);
      if (!(pos->flags & SWP_NOSIZE)) pos->cy = std::max(pos->cy, LeastFieldHeight(h));
      return DefWindowProcW(h, msg, wp, lp);
    }
    case WM_CREATE:
    case WM_SETFONT: {
      const LRESULT result = DefWindowProcW(h, msg, wp, lp);
      KeepLeastHeight(h);
      return result;
    }
    case WM_GETDLGCODE: return DLGC_WANTARROWS | DLGC_WANTCHARS | (s->list ? DLGC_WANTALLKEYS : 0);
    case WM_DESTROY: CloseList(h, *s); return 0;
    case CB_ADDSTRING: {
      Item it{lp ? reinterpret_cast<LPCWSTR>(lp) : L"", 0};
      auto pos = s->items.end();
      if (GetWindowLongPtrW(h, GWL_STYLE) & CBS_SORT)
        pos = std::find_if(s->items.begin(), s->items.end(), [&](const Item& x) { return Lower(x.text) > Lower(it.text); });
      int index = static_cast<int>(pos - s->items.begin());
      s->items.insert(pos, it);
      if (s->sel >= index) ++s->sel;
      return index;
    }
    case CB_INSERTSTRING: {
      int index = static_cast<int>(static_cast<INT_PTR>(wp));
      if (index < 0 || index > n) index = n;
      s->items.insert(s->items.begin() + index, Item{lp ? reinterpret_cast<LPCWSTR>(lp) : L"", 0});
      if (s->sel >= index) ++s->sel;
      return index;
    }
    case CB_DELETESTRING: {
      int index = static_cast<int>(wp);
      if (index < 0 || index >= n) return CB_ERR;
      s->items.erase(s->items.begin() + index);
      if (s->sel == index) Select(h, *s, -1, false);
      else if (s->sel > index) --s->sel;
      return n - 1;
    }
    case CB_RESETCONTENT:
      s->items.clear();
      Select(h, *s, -1, false);
      return 0;
    case CB_GETCOUNT: return n;
    case CB_GETCURSEL: return s->sel;
    case CB_SETCURSEL: {
      int index = static_cast<int>(static_cast<INT_PTR>(wp));
      Select(h, *s, index, false);
      return index >= 0 && index < n ? index : CB_ERR;
    }
    case CB_GETLBTEXT: {
      int index = static_cast<int>(wp);
      if (index < 0 || index >= n || !lp) return CB_ERR;
      const std::wstring& t = s->items[static_cast<size_t>(index)].text;
      std::wmemcpy(reinterpret_cast<LPWSTR>(lp), t.c_str(), t.size() + 1);
      return static_cast<LRESULT>(t.size());
    }
    case CB_GETLBTEXTLEN: {
      int index = static_cast<int>(wp);
      return index < 0 || index >= n ? CB_ERR : static_cast<LRESULT>(s->items[static_cast<size_t>(index)].text.size());
    }
    case CB_SETITEMDATA: {
      int index = static_cast<int>(wp);
      if (index < 0 || index >= n) return CB_ERR;
      s->items[static_cast<size_t>(index)].data = lp;
      return 0;
    }
    case CB_GETITEMDATA: {
      int index = static_cast<int>(wp);
      return index < 0 || index >= n ? CB_ERR : s->items[static_cast<size_t>(index)].data;
    }
    case CB_FINDSTRING:
    case CB_FINDSTRINGEXACT:
      if (!lp || n == 0) return CB_ERR;
      return Find(*s, static_cast<int>(static_cast<INT_PTR>(wp)), reinterpret_cast<LPCWSTR>(lp), msg == CB_FINDSTRINGEXACT);
    case CB_SELECTSTRING: {
      if (!lp || n == 0) return CB_ERR;
      int i = Find(*s, static_cast<int>(static_cast<INT_PTR>(wp)), reinterpret_cast<LPCWSTR>(lp), false);
      if (i != CB_ERR) Select(h, *s, i, false);
      return i;
    }
    case CB_SHOWDROPDOWN:
      if (wp) OpenList(h, *s);
      else CloseList(h, *s);
      return TRUE;
    case CB_GETDROPPEDSTATE: return s->list != nullptr;
    case CB_LIMITTEXT: return TRUE;
    case kListChose: Choose(h, *s, static_cast<int>(wp)); return 0;
    case kListCancel: Cancel(h, *s); return 0;
    default: return DefWindowProcW(h, msg, wp, lp);
  }
}

LRESULT ComboListProc(HWND h, UINT msg, WPARAM wp, LPARAM lp) {
  auto s = StateOf<ListState>(h);
  if (!s) return 0;
  auto combo = StateOf<ComboState>(s->combo);
  // The entry under a point of the client area; -1 outside it (the scroll bar is not).
  auto indexAt = [&](LPARAM p) {
    RECT r;
    GetClientRect(h, &r);
    POINT pt{GET_X_LPARAM(p), GET_Y_LPARAM(p)};
    if (!PtInRect(&r, pt) || !combo) return -1;
    int i = s->top + pt.y / kItemHeight;
    return i < static_cast<int>(combo->items.size()) ? i : -1;
  };
  auto onScrollBar = [&](LPARAM p) {
    RECT r, wr;
    GetClientRect(h, &r);
    GetWindowRect(h, &wr);
    POINT screen{GET_X_LPARAM(p), GET_Y_LPARAM(p)};
    ClientToScreen(h, &screen);
    return (GetWindowLongPtrW(h, GWL_STYLE) & WS_VSCROLL) && GET_X_LPARAM(p) >= r.right && PtInRect(&wr, screen);
  };
  switch (msg) {
    case WM_PAINT: {
      PAINTSTRUCT ps;
      HDC dc = BeginPaint(h, &ps);
      RECT r;
      GetClientRect(h, &r);
      FillRect(dc, &r, GetSysColorBrush(COLOR_WINDOW));
      HGDIOBJ old = SelectObject(dc, ControlFont(s->combo));
      SetBkMode(dc, TRANSPARENT);
      const int n = combo ? static_cast<int>(combo->items.size()) : 0;
      for (int i = s->top; i < n && i < s->top + s->rows; ++i) {
        const LONG y = (i - s->top) * kItemHeight;
        RECT row{0, y, r.right, y + kItemHeight};
        bool hot = i == s->hot;
        if (hot) FillRect(dc, &row, GetSysColorBrush(COLOR_HIGHLIGHT));
        SetTextColor(dc, GetSysColor(hot ? COLOR_HIGHLIGHTTEXT : COLOR_WINDOWTEXT));
        row.left += kTextMargin;
        DrawTextW(dc, combo->items[static_cast<size_t>(i)].text.c_str(), -1, &row,
                  DT_SINGLELINE | DT_VCENTER | DT_NOPREFIX);
      }
      SelectObject(dc, old);
      EndPaint(h, &ps);
      return 0;
    }
    case WM_MOUSEMOVE: {
      int i = indexAt(lp);
      if (i >= 0) s->armed = true;
      if (i >= 0 && i != s->hot) {
        s->hot = i;
        InvalidateRect(h, nullptr, TRUE);
      }
      return 0;
    }
    case WM_LBUTTONDOWN: {
      if (onScrollBar(lp)) {
        POINT screen{GET_X_LPARAM(lp), GET_Y_LPARAM(lp)};
        ClientToScreen(h, &screen);
        s->scrolling = true;
        TrackScrollBar(h, HTVSCROLL, screen);
        s->scrolling = false;
        if (IsWindow(h)) SetCapture(h);
        return 0;
      }
      int i = indexAt(lp);
      if (i < 0) PostMessageW(s->combo, kListCancel, 0, 0);
      else s->armed = true;
      return 0;
    }
    case WM_LBUTTONUP: {
      if (!s->armed) return 0;
      int i = indexAt(lp);
      if (i < 0 && onScrollBar(lp)) return 0;
      PostMessageW(s->combo, i >= 0 ? kListChose : kListCancel, static_cast<WPARAM>(i >= 0 ? i : 0), 0);
      return 0;
    }
    case WM_VSCROLL: {
      int top = s->top;
      switch (LOWORD(wp)) {
        case SB_LINEUP: --top; break;
        case SB_LINEDOWN: ++top; break;
        case SB_PAGEUP: top -= s->rows; break;
        case SB_PAGEDOWN: top += s->rows; break;
        case SB_THUMBTRACK:
        case SB_THUMBPOSITION: top = static_cast<short>(HIWORD(wp)); break;
        case SB_TOP: top = 0; break;
        case SB_BOTTOM: top = EntryCount(*s); break;
        default: return 0;
      }
      ScrollListTo(h, *s, top);
      return 0;
    }
    case WM_MOUSEWHEEL:
      ScrollListTo(h, *s, s->top - GET_WHEEL_DELTA_WPARAM(wp) / WHEEL_DELTA * kWheelRows);
      return 0;
    case WM_CAPTURECHANGED:
      if (!s->scrolling && reinterpret_cast<HWND>(lp) != h && IsWindow(s->combo))
        PostMessageW(s->combo, kListCancel, 0, 0);
      return 0;
    case WM_MOUSEACTIVATE: return MA_NOACTIVATE;
    default: return DefWindowProcW(h, msg, wp, lp);
  }
}

}  // namespace plat::ui
