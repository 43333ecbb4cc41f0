// The combo box (drop-down list): items with data, a current selection, and a
// drop-down list window that closes on a choice or a click elsewhere.
#include <algorithm>
#include <cwctype>

#include "platform/ui/ControlLook.h"
#include "platform/ui/Controls.h"

namespace plat::ui {
namespace {

constexpr int kItemHeight = 18;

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
  // The release of the click that opened the list must not close it: the list acts
  // on a release only after the mouse was pressed on it or moved over it.
  bool armed = false;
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

void CloseList(HWND h, ComboState& s) {
  HWND list = std::exchange(s.list, nullptr);
  if (!list) return;
  if (GetCapture() == list) ReleaseCapture();
  DestroyWindow(list);
  InvalidateRect(h, nullptr, FALSE);
  NotifyCommand(h, CBN_CLOSEUP);
}

void OpenList(HWND h, ComboState& s) {
  if (s.list || s.items.empty()) return;
  NotifyCommand(h, CBN_DROPDOWN);
  RECT r;
  GetWindowRect(h, &r);
  int height = std::min<int>(static_cast<int>(s.items.size()), 8) * kItemHeight + 2;
  s.list = CreateWindowExW(WS_EX_TOOLWINDOW | WS_EX_TOPMOST | WS_EX_NOACTIVATE, L"ComboLBox", L"",
                           WS_POPUP | WS_BORDER, r.left, r.bottom, r.right - r.left, height, RootOf(h), nullptr,
                           nullptr, nullptr);
  if (!s.list) return;
  if (auto ls = StateOf<ListState>(s.list)) {
    ls->combo = h;
    ls->hot = s.sel;
  }
  ShowWindow(s.list, SW_SHOWNA);
  SetCapture(s.list);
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
    if (enabled) DrawTextW(dc, s.items[static_cast<size_t>(s.sel)].text.c_str(), -1, &t, DT_SINGLELINE | DT_VCENTER | DT_NOPREFIX);
    else DrawControlText(dc, s.items[static_cast<size_t>(s.sel)].text, t, DT_SINGLELINE | DT_VCENTER | DT_NOPREFIX, false);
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
      if (GetFocus() != h) SetFocus(h);
      if (s->list) CloseList(h, *s);
      else OpenList(h, *s);
      return 0;
    case WM_KEYDOWN:
      if (wp == VK_DOWN || wp == VK_UP) {
        int next = s->sel + (wp == VK_DOWN ? 1 : -1);
        if (next >= 0 && next < n) Select(h, *s, next, true);
      } else if (wp == VK_ESCAPE || wp == VK_RETURN) {
        CloseList(h, *s);
      }
      return 0;
    case WM_SETFOCUS:
    case WM_KILLFOCUS:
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
    case WM_GETDLGCODE: return DLGC_WANTARROWS | DLGC_WANTCHARS;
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
    // Sent by the list window.
    case WM_USER + 0x100: {
      CloseList(h, *s);
      Select(h, *s, static_cast<int>(wp), true);
      NotifyCommand(h, CBN_SELENDOK);
      return 0;
    }
    case WM_USER + 0x101: CloseList(h, *s); return 0;
    default: return DefWindowProcW(h, msg, wp, lp);
  }
}

LRESULT ComboListProc(HWND h, UINT msg, WPARAM wp, LPARAM lp) {
  auto s = StateOf<ListState>(h);
  if (!s) return 0;
  auto combo = StateOf<ComboState>(s->combo);
  auto indexAt = [&](LPARAM p) {
    RECT r;
    GetClientRect(h, &r);
    POINT pt{GET_X_LPARAM(p), GET_Y_LPARAM(p)};
    if (!PtInRect(&r, pt) || !combo) return -1;
    int i = pt.y / kItemHeight;
    return i < static_cast<int>(combo->items.size()) ? i : -1;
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
      if (combo) {
        for (size_t i = 0; i < combo->items.size(); ++i) {
          RECT row{0, static_cast<LONG>(i) * kItemHeight, r.right, static_cast<LONG>(i + 1) * kItemHeight};
          bool hot = static_cast<int>(i) == s->hot;
          if (hot) FillRect(dc, &row, GetSysColorBrush(COLOR_HIGHLIGHT));
          SetTextColor(dc, GetSysColor(hot ? COLOR_HIGHLIGHTTEXT : COLOR_WINDOWTEXT));
          row.left += 3;
          DrawTextW(dc, combo->items[i].text.c_str(), -1, &row, DT_SINGLELINE | DT_VCENTER | DT_NOPREFIX);
        }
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
      int i = indexAt(lp);
      if (i < 0) PostMessageW(s->combo, WM_USER + 0x101, 0, 0);
      else s->armed = true;
      return 0;
    }
    case WM_LBUTTONUP: {
      if (!s->armed) return 0;
      int i = indexAt(lp);
      PostMessageW(s->combo, i >= 0 ? WM_USER + 0x100 : WM_USER + 0x101, static_cast<WPARAM>(i >= 0 ? i : 0), 0);
      return 0;
    }
    case WM_CAPTURECHANGED:
      if (reinterpret_cast<HWND>(lp) != h && IsWindow(s->combo)) PostMessageW(s->combo, WM_USER + 0x101, 0, 0);
      return 0;
    case WM_MOUSEACTIVATE: return MA_NOACTIVATE;
    default: return DefWindowProcW(h, msg, wp, lp);
  }
}

}  // namespace plat::ui
