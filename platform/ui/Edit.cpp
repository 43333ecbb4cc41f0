// The edit control: one line (or several with ES_MULTILINE) of text with a caret
// and a selection, typing, deletion, limits, read-only and password modes.
#include <algorithm>

#include "platform/gdi/TextCaret.h"
#include "platform/ui/ControlLook.h"
#include "platform/ui/Controls.h"

namespace plat::ui {
namespace {

struct EditState : ControlState {
  int selStart = 0;
  int selEnd = 0;  // the caret
  int limit = 30000;
  bool modified = false;
  wchar_t password = 0;
  int scroll = 0;  // first pixel column shown
};

DWORD StyleOf(HWND h) { return static_cast<DWORD>(GetWindowLongPtrW(h, GWL_STYLE)); }

std::wstring Shown(HWND h, const EditState& s) {
  std::wstring t = TextOf(h);
  if (s.password || (StyleOf(h) & ES_PASSWORD)) t.assign(t.size(), s.password ? s.password : L'*');
  return t;
}

int WidthOf(HDC dc, const std::wstring& t, int n) {
  SIZE sz{0, 0};
  if (n > 0) GetTextExtentPoint32W(dc, t.c_str(), n, &sz);
  return sz.cx;
}

void Changed(HWND h, EditState& s) {
  s.modified = true;
  InvalidateRect(h, nullptr, TRUE);
  NotifyCommand(h, EN_UPDATE);
  NotifyCommand(h, EN_CHANGE);
}

// Replaces the selection with text, within the limit; false when nothing fitted.
bool ReplaceSelection(HWND h, EditState& s, const std::wstring& in) {
  std::wstring text = TextOf(h);
  int a = std::min(s.selStart, s.selEnd), b = std::max(s.selStart, s.selEnd);
  a = std::clamp(a, 0, static_cast<int>(text.size()));
  b = std::clamp(b, 0, static_cast<int>(text.size()));
  std::wstring insert = in;
  DWORD style = StyleOf(h);
  for (auto& c : insert) {
    if (style & ES_UPPERCASE) c = static_cast<wchar_t>(std::towupper(c));
    if (style & ES_LOWERCASE) c = static_cast<wchar_t>(std::towlower(c));
  }
  int room = s.limit - (static_cast<int>(text.size()) - (b - a));
  if (room < static_cast<int>(insert.size())) {
    insert.resize(static_cast<size_t>(std::max(room, 0)));
    NotifyCommand(h, EN_MAXTEXT);
  }
  if (insert.empty() && a == b) return false;
  text.replace(static_cast<size_t>(a), static_cast<size_t>(b - a), insert);
  DefWindowProcW(h, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(text.c_str()));
  s.selStart = s.selEnd = a + static_cast<int>(insert.size());
  Changed(h, s);
  return true;
}

void Paint(HWND h, EditState& s) {
  PAINTSTRUCT ps;
  HDC dc = BeginPaint(h, &ps);
  RECT r;
  GetClientRect(h, &r);
  DWORD style = StyleOf(h);
  bool enabled = IsWindowEnabled(h);
  bool readOnly = style & ES_READONLY;
  HGDIOBJ oldFont = SelectObject(dc, ControlFont(h));
  // Read-only edits take the static colours, as Windows gives them. A disabled edit
  // always shows the disabled face, whatever colours its parent gives its labels: on a
  // white page it would otherwise look like one that can be typed into.
  SetTextColor(dc, GetSysColor(COLOR_WINDOWTEXT));
  SetBkColor(dc, GetSysColor(enabled && !readOnly ? COLOR_WINDOW : COLOR_BTNFACE));
  HBRUSH b = ParentColours(h, dc, enabled && !readOnly ? WM_CTLCOLOREDIT : WM_CTLCOLORSTATIC);
  if (!enabled) b = GetSysColorBrush(COLOR_BTNFACE);
  FillRect(dc, &r, b ? b : GetSysColorBrush(enabled && !readOnly ? COLOR_WINDOW : COLOR_BTNFACE));
  if (!enabled) SetTextColor(dc, GetSysColor(COLOR_GRAYTEXT));
  std::wstring t = Shown(h, s);
  RECT area = r;
  InflateRect(&area, -2, -1);
  SetBkMode(dc, TRANSPARENT);
  bool focused = GetFocus() == h;
  if (style & ES_MULTILINE) {
    const UINT format = DT_WORDBREAK | DT_NOPREFIX | DT_EDITCONTROL;
    DrawTextW(dc, t.c_str(), -1, &area, format);
    RECT caret;
    if (focused && s.selStart == s.selEnd && !readOnly && plat::gdi::TextCaretRect(dc, t, area, format, s.selEnd, &caret))
      FillRect(dc, &caret, reinterpret_cast<HBRUSH>(GetStockObject(BLACK_BRUSH)));
  } else {
    int caretX = WidthOf(dc, t, s.selEnd);
    int visible = area.right - area.left;
    if (caretX - s.scroll > visible) s.scroll = caretX - visible;
    if (caretX < s.scroll) s.scroll = caretX;
    IntersectClipRect(dc, area.left, area.top, area.right, area.bottom);
    int x0 = area.left - s.scroll;
    UINT align = style & (ES_CENTER | ES_RIGHT);
    int total = WidthOf(dc, t, static_cast<int>(t.size()));
    if (align == ES_CENTER && total < visible) x0 = area.left + (visible - total) / 2;
    if (align == ES_RIGHT && total < visible) x0 = area.right - total;
    RECT line{x0, area.top, x0 + std::max(total, visible) + 2, area.bottom};
    int a = std::min(s.selStart, s.selEnd), e = std::max(s.selStart, s.selEnd);
    if (focused && a != e) {
      RECT sel{x0 + WidthOf(dc, t, a), area.top, x0 + WidthOf(dc, t, e), area.bottom};
      FillRect(dc, &sel, GetSysColorBrush(COLOR_HIGHLIGHT));
    }
    DrawTextW(dc, t.c_str(), -1, &line, DT_SINGLELINE | DT_NOPREFIX | DT_LEFT);
    if (focused && a != e) {
      // Selected characters in the highlight text colour, over the highlight.
      RECT sel{x0 + WidthOf(dc, t, a), area.top, x0 + WidthOf(dc, t, e), area.bottom};
      SaveDC(dc);
      IntersectClipRect(dc, sel.left, sel.top, sel.right, sel.bottom);
      SetTextColor(dc, GetSysColor(COLOR_HIGHLIGHTTEXT));
      DrawTextW(dc, t.c_str(), -1, &line, DT_SINGLELINE | DT_NOPREFIX | DT_LEFT);
      RestoreDC(dc, -1);
    }
    if (focused && a == e && !readOnly) {
      int cx = x0 + caretX;
      SIZE ext;
      GetTextExtentPoint32W(dc, L"x", 1, &ext);
      RECT caret{cx, area.top, cx + 1, area.top + ext.cy};
      FillRect(dc, &caret, reinterpret_cast<HBRUSH>(GetStockObject(BLACK_BRUSH)));
    }
  }
  SelectObject(dc, oldFont);
  EndPaint(h, &ps);
}

int PositionAt(HWND h, EditState& s, int x) {
  std::wstring t = Shown(h, s);
  HDC dc = GetDC(h);
  HGDIOBJ old = SelectObject(dc, ControlFont(h));
  int target = x - 2 + s.scroll, pos = static_cast<int>(t.size());
  for (int i = 0; i < static_cast<int>(t.size()); ++i) {
    int w0 = WidthOf(dc, t, i), w1 = WidthOf(dc, t, i + 1);
    if (target < (w0 + w1) / 2) {
      pos = i;
      break;
    }
  }
  SelectObject(dc, old);
  ReleaseDC(h, dc);
  return pos;
}

}  // namespace

LRESULT EditProc(HWND h, UINT msg, WPARAM wp, LPARAM lp) {
  auto s = StateOf<EditState>(h);
  if (!s) return 0;
  int len = static_cast<int>(TextOf(h).size());
  switch (msg) {
    case WM_PAINT: Paint(h, *s); return 0;
    case WM_ERASEBKGND: return 1;
    case WM_CHAR: {
      if (StyleOf(h) & ES_READONLY) return 0;
      wchar_t c = static_cast<wchar_t>(wp);
      if (c == 1) {  // Ctrl+A
        s->selStart = 0;
        s->selEnd = len;
        InvalidateRect(h, nullptr, FALSE);
        return 0;
      }
      if (c == 8) {
        if (s->selStart == s->selEnd && s->selEnd > 0) s->selStart = s->selEnd - 1;
        ReplaceSelection(h, *s, L"");
        return 0;
      }
      if (c == L'\r' && (StyleOf(h) & ES_MULTILINE)) {
        ReplaceSelection(h, *s, L"\r\n");
        return 0;
      }
      if (c < 0x20 || c == 0x7F) return 0;
      if ((StyleOf(h) & ES_NUMBER) && (c < L'0' || c > L'9')) {
        MessageBeep(0);
        return 0;
      }
      ReplaceSelection(h, *s, std::wstring(1, c));
      return 0;
    }
    case WM_KEYDOWN: {
      bool shift = GetKeyState(VK_SHIFT) < 0;
      int caret = s->selEnd;
      switch (wp) {
        case VK_LEFT: caret = std::max(0, caret - 1); break;
        case VK_RIGHT: caret = std::min(len, caret + 1); break;
        case VK_HOME: caret = 0; break;
        case VK_END: caret = len; break;
        case VK_DELETE:
          if (StyleOf(h) & ES_READONLY) return 0;
          if (s->selStart == s->selEnd && s->selEnd < len) s->selEnd = s->selEnd + 1;
          ReplaceSelection(h, *s, L"");
          return 0;
        default: return 0;
      }
      s->selEnd = caret;
      if (!shift) s->selStart = caret;
      InvalidateRect(h, nullptr, FALSE);
      return 0;
    }
    case WM_LBUTTONDOWN:
    case WM_LBUTTONDBLCLK: {
      if (GetFocus() != h) SetFocus(h);
      int pos = PositionAt(h, *s, GET_X_LPARAM(lp));
      if (msg == WM_LBUTTONDBLCLK) {
        s->selStart = 0;
        s->selEnd = len;
      } else {
        s->selStart = s->selEnd = pos;
        SetCapture(h);
      }
      InvalidateRect(h, nullptr, FALSE);
      return 0;
    }
    case WM_MOUSEMOVE:
      if (GetCapture() == h) {
        s->selEnd = PositionAt(h, *s, GET_X_LPARAM(lp));
        InvalidateRect(h, nullptr, FALSE);
      }
      return 0;
    case WM_LBUTTONUP:
      if (GetCapture() == h) ReleaseCapture();
      return 0;
    case WM_SETFOCUS:
    case WM_KILLFOCUS:
      InvalidateRect(h, nullptr, FALSE);
      NotifyCommand(h, msg == WM_SETFOCUS ? EN_SETFOCUS : EN_KILLFOCUS);
      return 0;
    case WM_SETTEXT: {
      LRESULT r = DefWindowProcW(h, msg, wp, lp);
      s->selStart = s->selEnd = 0;
      s->scroll = 0;
      s->modified = false;
      InvalidateRect(h, nullptr, TRUE);
      NotifyCommand(h, EN_UPDATE);
      NotifyCommand(h, EN_CHANGE);
      return r;
    }
    case WM_ENABLE: InvalidateRect(h, nullptr, TRUE); return 0;
    case WM_GETDLGCODE: {
      LRESULT code = DLGC_HASSETSEL | DLGC_WANTCHARS | DLGC_WANTARROWS;
      if ((StyleOf(h) & ES_MULTILINE) && (StyleOf(h) & ES_WANTRETURN)) code |= DLGC_WANTALLKEYS;
      return code;
    }
    case EM_GETSEL: {
      int a = std::min(s->selStart, s->selEnd), b = std::max(s->selStart, s->selEnd);
      if (wp) *reinterpret_cast<DWORD*>(wp) = static_cast<DWORD>(a);
      if (lp) *reinterpret_cast<DWORD*>(lp) = static_cast<DWORD>(b);
      return MAKELRESULT(a, b);
    }
    case EM_SETSEL: {
      int a = static_cast<int>(wp), b = static_cast<int>(lp);
      if (a == -1) {
        s->selStart = s->selEnd;
      } else {
        if (b < 0 || b > len) b = len;
        if (a > len) a = len;
        s->selStart = std::min(a, b);
        s->selEnd = std::max(a, b);
      }
      InvalidateRect(h, nullptr, FALSE);
      return 0;
    }
    case EM_REPLACESEL:
      ReplaceSelection(h, *s, lp ? reinterpret_cast<LPCWSTR>(lp) : L"");
      return 0;
    case EM_LIMITTEXT: s->limit = wp ? static_cast<int>(wp) : 0x7FFFFFFE; return 0;
    case EM_GETLIMITTEXT: return s->limit;
    case EM_SETREADONLY: {
      LONG_PTR style = GetWindowLongPtrW(h, GWL_STYLE);
      SetWindowLongPtrW(h, GWL_STYLE, wp ? (style | ES_READONLY) : (style & ~ES_READONLY));
      InvalidateRect(h, nullptr, TRUE);
      return TRUE;
    }
    case EM_GETMODIFY: return s->modified;
    case EM_SETMODIFY: s->modified = wp != 0; return 0;
    case EM_SETPASSWORDCHAR: s->password = static_cast<wchar_t>(wp); InvalidateRect(h, nullptr, TRUE); return 0;
    case EM_GETLINECOUNT: {
      std::wstring t = TextOf(h);
      return 1 + std::count(t.begin(), t.end(), L'\n');
    }
    default: return DefWindowProcW(h, msg, wp, lp);
  }
}

}  // namespace plat::ui
