// The edit control: one line (or several with ES_MULTILINE) of text with a caret
// and a selection, typing, deletion, limits, read-only and password modes, and the
// clipboard's keys and menu (EditCommands.cpp).
#include <algorithm>
#include <utility>
#include <vector>

#include "platform/gdi/TextCaret.h"
#include "platform/ui/ControlLook.h"
#include "platform/ui/EditState.h"

namespace plat::ui {
namespace edit {

// Either a password character set by EM_SETPASSWORDCHAR or the ES_PASSWORD style is enough.
bool HidesText(HWND h, const EditState& s) { return s.password || (StyleOf(h) & ES_PASSWORD); }
bool ReadOnly(HWND h) { return (StyleOf(h) & ES_READONLY) != 0; }

// selStart is the fixed end and selEnd the caret, so a selection made backwards has them reversed.
// This gives them in order and inside the text: 5 and 2 in a text of 4 characters become from 2,
// to 4.
void SelectionOf(HWND h, const EditState& s, int& from, int& to) {
  const int len = static_cast<int>(TextOf(h).size());
  from = std::clamp(std::min(s.selStart, s.selEnd), 0, len);
  to = std::clamp(std::max(s.selStart, s.selEnd), 0, len);
}

// Replaces the selection, or inserts at the caret when it is empty; an empty `in` deletes. Returns
// false when nothing would change, and then neither the undo state nor the text is touched. It
// doesn't look at ES_READONLY, so callers that act for the user check that first.
bool ReplaceSelection(HWND h, EditState& s, const std::wstring& in, bool typed) {
  std::wstring text = TextOf(h);
  int a = 0, b = 0;
  SelectionOf(h, s, a, b);
  std::wstring insert = in;
  DWORD style = StyleOf(h);
  for (auto& c : insert) {
    if (style & ES_UPPERCASE) c = static_cast<wchar_t>(std::towupper(c));
    if (style & ES_LOWERCASE) c = static_cast<wchar_t>(std::towlower(c));
  }
  // The selected characters are about to go, so they count as free. With a limit of 10, 8
  // characters of text and 3 of them selected, room is 10 - (8 - 3) = 5.
  int room = s.limit - (static_cast<int>(text.size()) - (b - a));
  if (room < static_cast<int>(insert.size())) {
    // Room is negative when the limit was set below the length of the text already there; then
    // nothing is inserted.
    const size_t cut = static_cast<size_t>(std::max(room, 0));
    // A line break goes whole or not at all.
    const bool halfBreak = cut > 0 && insert[cut - 1] == L'\r' && insert[cut] == L'\n';
    insert.resize(halfBreak ? cut - 1 : cut);
    NotifyCommand(h, EN_MAXTEXT);
  }
  if (insert.empty() && a == b) return false;
  // A run of typed characters shares one undo step. For "abc" typed after a click, only "a" finds
  // `typing` false and saves the text, so undo goes back to before the "a". Moving the caret or
  // clicking clears the flag and starts a new step.
  if (!(typed && s.typing)) {
    s.canUndo = true;
    s.undoText = text;
    s.undoStart = s.selStart;
    s.undoEnd = s.selEnd;
  }
  s.typing = typed;
  text.replace(static_cast<size_t>(a), static_cast<size_t>(b - a), insert);
  // Goes straight to the default procedure, since the edit's own WM_SETTEXT case would reset the
  // caret, the undo text and the modified flag.
  DefWindowProcW(h, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(text.c_str()));
  s.selStart = s.selEnd = a + static_cast<int>(insert.size());
  s.modified = true;
  InvalidateRect(h, nullptr, TRUE);
  NotifyCommand(h, EN_UPDATE);
  NotifyCommand(h, EN_CHANGE);
  return true;
}

void SelectAll(HWND h, EditState& s) {
  s.selStart = 0;
  s.selEnd = static_cast<int>(TextOf(h).size());
  s.typing = false;
  InvalidateRect(h, nullptr, FALSE);
}

}  // namespace edit

namespace {

using edit::EditState;

// Painting, caret placement and hit testing must all use this one format, or lines would wrap
// differently in each and clicks would land on the wrong character.
constexpr UINT kMultiLineFormat = DT_WORDBREAK | DT_NOPREFIX | DT_EDITCONTROL;

// Masked text has the same length as the real one, so selection and caret positions fit both.
// ES_PASSWORD without a password character shows asterisks.
std::wstring Shown(HWND h, const EditState& s) {
  std::wstring t = TextOf(h);
  if (edit::HidesText(h, s)) t.assign(t.size(), s.password ? s.password : L'*');
  return t;
}

// Width in pixels of the first n characters in the font selected into dc; 0 when n is 0.
int WidthOf(HDC dc, const std::wstring& t, int n) {
  SIZE sz{0, 0};
  if (n > 0) GetTextExtentPoint32W(dc, t.c_str(), n, &sz);
  return sz.cx;
}

// The text keeps clear of the edit's frame by a margin wider than the caret. The caret
// stands in the column before a character (the previous one's bearing), never on it; before
// a line's first character it keeps a blank column from it, or "8000" would read "B000".
constexpr int kEditMargin = 3;
// With kEditMargin 3, a caret before the first character of unscrolled text stands at client x 3 -
// 2 = 1, and column 2 stays blank.
int CaretShift(int caretX, int lineStart) { return caretX <= lineStart ? -2 : -1; }

// Where the text stands in the client area.
RECT TextArea(HWND h) {
  RECT area;
  GetClientRect(h, &area);
  InflateRect(&area, -kEditMargin, -1);
  return area;
}

// Wrapped lines with the selection over a highlight, in the highlight's text colour.
void PaintMultiLine(HDC dc, const std::wstring& t, RECT area, int a, int e, bool showSelection) {
  std::vector<RECT> selected;
  if (showSelection && a != e) selected = plat::gdi::TextRangeRects(dc, t, area, kMultiLineFormat, a, e);
  // The highlight goes under the text, then the text is drawn a second time clipped to each
  // selected rectangle. Drawing the whole text again with the same area keeps the glyphs in
  // exactly the same place; only their colour changes.
  for (const RECT& r : selected) FillRect(dc, &r, GetSysColorBrush(COLOR_HIGHLIGHT));
  DrawTextW(dc, t.c_str(), -1, &area, kMultiLineFormat);
  for (const RECT& r : selected) {
    SaveDC(dc);
    IntersectClipRect(dc, r.left, r.top, r.right, r.bottom);
    SetTextColor(dc, GetSysColor(COLOR_HIGHLIGHTTEXT));
    DrawTextW(dc, t.c_str(), -1, &area, kMultiLineFormat);
    RestoreDC(dc, -1);
  }
}

// Paints background, text, selection and caret in one go. It also updates s.scroll, so that a
// single-line edit follows its caret.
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
  // The default colours are set before this call so that the parent can replace them. The disabled
  // brush and text colour come after it and so win over the parent's.
  HBRUSH b = ParentColours(h, dc, enabled && !readOnly ? WM_CTLCOLOREDIT : WM_CTLCOLORSTATIC);
  if (!enabled) b = GetSysColorBrush(COLOR_BTNFACE);
  FillRect(dc, &r, b ? b : GetSysColorBrush(enabled && !readOnly ? COLOR_WINDOW : COLOR_BTNFACE));
  if (!enabled) SetTextColor(dc, GetSysColor(COLOR_GRAYTEXT));
  std::wstring t = Shown(h, s);
  RECT area = TextArea(h);
  SetBkMode(dc, TRANSPARENT);
  bool focused = GetFocus() == h;
  int a = 0, e = 0;
  edit::SelectionOf(h, s, a, e);
  if (style & ES_MULTILINE) {
    PaintMultiLine(dc, t, area, a, e, focused || (style & ES_NOHIDESEL));
    RECT caret;
    // A read-only edit shows its selection but no caret, and a caret is drawn only while nothing
    // is selected.
    if (focused && a == e && !readOnly && plat::gdi::TextCaretRect(dc, t, area, kMultiLineFormat, s.selEnd, &caret)) {
      OffsetRect(&caret, CaretShift(caret.left, area.left), 0);
      FillRect(dc, &caret, reinterpret_cast<HBRUSH>(GetStockObject(BLACK_BRUSH)));
    }
  } else {
    int caretX = WidthOf(dc, t, s.selEnd);
    int visible = area.right - area.left;
    // Scrolls just far enough to keep the caret in view. With 100 pixels visible and the caret at
    // 130, scroll becomes 30 and the caret stands at the right edge; moving it back to 20 makes
    // scroll 20 and puts it at the left edge.
    if (caretX - s.scroll > visible) s.scroll = caretX - visible;
    if (caretX < s.scroll) s.scroll = caretX;
    SaveDC(dc);
    IntersectClipRect(dc, area.left, area.top, area.right, area.bottom);
    int x0 = area.left - s.scroll;
    UINT align = style & (ES_CENTER | ES_RIGHT);
    int total = WidthOf(dc, t, static_cast<int>(t.size()));
    // Alignment counts only while the text fits: 40 pixels of text in 100 start 30 in. Longer text
    // keeps the scrolled start, or its caret could not be followed.
    if (align == ES_CENTER && total < visible) x0 = area.left + (visible - total) / 2;
    if (align == ES_RIGHT && total < visible) x0 = area.right - total;
    RECT line{x0, area.top, x0 + std::max(total, visible) + 2, area.bottom};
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
    RestoreDC(dc, -1);  // the caret may stand in the margin, before the first character
    if (focused && a == e && !readOnly) {
      int cx = x0 + caretX + CaretShift(caretX, 0);
      // The caret takes its height from the font, so it doesn't stretch over a tall edit.
      SIZE ext;
      GetTextExtentPoint32W(dc, L"x", 1, &ext);
      RECT caret{cx, area.top, cx + 1, area.top + ext.cy};
      FillRect(dc, &caret, reinterpret_cast<HBRUSH>(GetStockObject(BLACK_BRUSH)));
    }
  }
  SelectObject(dc, oldFont);
  EndPaint(h, &ps);
}

// The position between characters nearest to a client point.
int PositionAt(HWND h, EditState& s, POINT p) {
  std::wstring t = Shown(h, s);
  HDC dc = GetDC(h);
  HGDIOBJ old = SelectObject(dc, ControlFont(h));
  int pos = static_cast<int>(t.size());
  if (StyleOf(h) & ES_MULTILINE) {
    pos = plat::gdi::TextIndexAt(dc, t, TextArea(h), kMultiLineFormat, p);
  } else {
    // Turns the client x into a distance from the start of the text, undoing the margin and the
    // scroll used in Paint.
    const int target = p.x - kEditMargin + s.scroll;
    for (int i = 0; i < static_cast<int>(t.size()); ++i) {
      int w0 = WidthOf(dc, t, i), w1 = WidthOf(dc, t, i + 1);
      // A point left of a character's middle belongs before it. With characters 10 pixels wide,
      // target 14 passes the first middle at 5 and stops at the second at 15, giving position 1. A
      // point past the last middle keeps the preset end of the text.
      if (target < (w0 + w1) / 2) {
        pos = i;
        break;
      }
    }
  }
  SelectObject(dc, old);
  ReleaseDC(h, dc);
  return pos;
}

// The macros keep the sign: during a captured drag the mouse can be left of or above the edit,
// which gives negative coordinates.
POINT ClientPoint(LPARAM lp) { return POINT{GET_X_LPARAM(lp), GET_Y_LPARAM(lp)}; }

// The clipboard's keys, as edits have them: true when the key was one.
bool ClipboardKey(HWND h, EditState& s, WPARAM key) {
  const bool ctrl = GetKeyState(VK_CONTROL) < 0, shift = GetKeyState(VK_SHIFT) < 0;
  UINT command = 0;
  // Ctrl and Shift held together match neither branch, so the key is left to the caller.
  if (ctrl && !shift) {
    switch (key) {
      case 'A':
        edit::SelectAll(h, s);
        edit::OfferPrimary(h, s);
        return true;
      case 'C':
      case VK_INSERT: command = WM_COPY; break;
      case 'X': command = WM_CUT; break;
      case 'V': command = WM_PASTE; break;
      case 'Z': command = WM_UNDO; break;
      default: break;
    }
  } else if (shift && !ctrl) {
    if (key == VK_INSERT) command = WM_PASTE;
    if (key == VK_DELETE) command = WM_CUT;
  }
  // Sent, so a subclass sees them as it would the menu's.
  if (command) SendMessageW(h, command, 0, 0);
  return command != 0;
}

}  // namespace

// Handles the edit's messages on the state kept for the window; without that state every message
// gives 0. `len` is read once, before the message changes anything.
LRESULT EditProc(HWND h, UINT msg, WPARAM wp, LPARAM lp) {
  auto s = StateOf<EditState>(h);
  if (!s) return 0;
  int len = static_cast<int>(TextOf(h).size());
  switch (msg) {
    case WM_PAINT: Paint(h, *s); return 0;
    // Claims the erasing as done, because Paint fills the whole client area itself.
    case WM_ERASEBKGND: return 1;
    case WM_CHAR: {
      if (StyleOf(h) & ES_READONLY) return 0;
      wchar_t c = static_cast<wchar_t>(wp);
      if (c == 8) {
        // Backspace with nothing selected first selects the character before the caret. At
        // position 0 the selection stays empty and ReplaceSelection does nothing.
        if (s->selStart == s->selEnd && s->selEnd > 0) s->selStart = s->selEnd - 1;
        edit::ReplaceSelection(h, *s, L"");
        return 0;
      }
      if (c == L'\r' && (StyleOf(h) & ES_MULTILINE)) {
        edit::ReplaceSelection(h, *s, L"\r\n");
        return 0;
      }
      // Control characters (Ctrl with a letter) are the keys' business (WM_KEYDOWN).
      if (c < 0x20 || c == 0x7F) return 0;
      // Filters typed characters only; ReplaceSelection has no such check, so EM_REPLACESEL can
      // put in other text.
      if ((StyleOf(h) & ES_NUMBER) && (c < L'0' || c > L'9')) {
        MessageBeep(0);
        return 0;
      }
      edit::ReplaceSelection(h, *s, std::wstring(1, c), true);
      return 0;
    }
    case WM_KEYDOWN: {
      // Has to come before the switch, otherwise Shift+Delete would delete the selection there
      // instead of being sent as a cut.
      if (ClipboardKey(h, *s, wp)) return 0;
      bool shift = GetKeyState(VK_SHIFT) < 0;
      int caret = s->selEnd;
      switch (wp) {
        case VK_LEFT: caret = std::max(0, caret - 1); break;
        case VK_RIGHT: caret = std::min(len, caret + 1); break;
        case VK_HOME: caret = 0; break;
        case VK_END: caret = len; break;
        case VK_DELETE:
          if (StyleOf(h) & ES_READONLY) return 0;
          // Selects the character after the caret; at the end of the text nothing is selected and
          // nothing changes.
          if (s->selStart == s->selEnd && s->selEnd < len) s->selEnd = s->selEnd + 1;
          edit::ReplaceSelection(h, *s, L"");
          return 0;
        default: return 0;
      }
      s->selEnd = caret;
      // With Shift held selStart stays where it is, so the selection grows or shrinks from there;
      // without it the selection collapses to the caret.
      if (!shift) s->selStart = caret;
      s->typing = false;
      if (shift) edit::OfferPrimary(h, *s);
      InvalidateRect(h, nullptr, FALSE);
      return 0;
    }
    case WM_COPY: edit::Copy(h, *s); return 0;
    case WM_CUT: edit::Cut(h, *s); return 0;
    case WM_PASTE: edit::Paste(h, clipboard::Selection::kClipboard); return 0;
    case clipboard::kPastedMessage:
      // Text is inserted only if TakePasted still has some for this window.
      if (auto pasted = clipboard::TakePasted(h)) edit::Pasted(h, *s, *pasted);
      return 0;
    case WM_CLEAR: edit::Clear(h, *s); return 0;
    case WM_UNDO:
    case EM_UNDO: return edit::Undo(h, *s);
    case EM_CANUNDO: return s->canUndo;
    case EM_EMPTYUNDOBUFFER:
      s->canUndo = false;
      s->undoText.clear();
      return 0;
    case WM_LBUTTONDOWN:
    case WM_LBUTTONDBLCLK: {
      if (GetFocus() != h) SetFocus(h);
      int pos = PositionAt(h, *s, ClientPoint(lp));
      s->typing = false;
      if (msg == WM_LBUTTONDBLCLK) {
        // A double click selects the whole text and takes no capture, so moving the mouse
        // afterwards doesn't alter the selection.
        edit::SelectAll(h, *s);
        edit::OfferPrimary(h, *s);
      } else {
        s->selStart = s->selEnd = pos;
        SetCapture(h);
      }
      InvalidateRect(h, nullptr, FALSE);
      return 0;
    }
    case WM_MOUSEMOVE:
      // Holding the capture is what marks a drag; selStart stays at the press and selEnd follows
      // the mouse.
      if (GetCapture() == h) {
        s->selEnd = PositionAt(h, *s, ClientPoint(lp));
        InvalidateRect(h, nullptr, FALSE);
      }
      return 0;
    case WM_LBUTTONUP:
      if (GetCapture() == h) {
        ReleaseCapture();
        edit::OfferPrimary(h, *s);
      }
      return 0;
    case WM_MBUTTONDOWN:
      // The display's way: the middle button pastes what was last selected where it points.
      if (edit::ReadOnly(h)) return 0;
      if (GetFocus() != h) SetFocus(h);
      // The caret moves to the pointer before the paste is asked for, so the position is already
      // set when the text goes in.
      s->selStart = s->selEnd = PositionAt(h, *s, ClientPoint(lp));
      s->typing = false;
      edit::Paste(h, clipboard::Selection::kPrimary);
      InvalidateRect(h, nullptr, FALSE);
      return 0;
    case WM_RBUTTONDOWN:
      s->rightPressed = true;
      return 0;
    case WM_RBUTTONUP: {
      // The menu opens where the press began on the edit; one whose press a filter took
      // opens none.
      if (!std::exchange(s->rightPressed, false)) return 0;
      POINT at = ClientPoint(lp);
      ClientToScreen(h, &at);
      SendMessageW(h, WM_CONTEXTMENU, reinterpret_cast<WPARAM>(h), MAKELPARAM(at.x, at.y));
      return 0;
    }
    case WM_CONTEXTMENU: edit::ContextMenu(h, *s, POINT{GET_X_LPARAM(lp), GET_Y_LPARAM(lp)}); return 0;
    case WM_SETFOCUS:
    case WM_KILLFOCUS:
      // Caret and highlight depend on the focus, so both gaining and losing it need a repaint.
      InvalidateRect(h, nullptr, FALSE);
      NotifyCommand(h, msg == WM_SETFOCUS ? EN_SETFOCUS : EN_KILLFOCUS);
      return 0;
    case WM_SETTEXT: {
      LRESULT r = DefWindowProcW(h, msg, wp, lp);
      // New text from the program starts afresh: caret at the front, unmodified and with nothing
      // to undo. The parent still hears EN_UPDATE and EN_CHANGE, as it does for typing.
      s->selStart = s->selEnd = 0;
      s->scroll = 0;
      s->modified = false;
      s->canUndo = false;
      s->undoText.clear();
      s->typing = false;
      InvalidateRect(h, nullptr, TRUE);
      NotifyCommand(h, EN_UPDATE);
      NotifyCommand(h, EN_CHANGE);
      return r;
    }
    case WM_ENABLE: InvalidateRect(h, nullptr, TRUE); return 0;
    case WM_GETDLGCODE: {
      LRESULT code = DLGC_HASSETSEL | DLGC_WANTCHARS | DLGC_WANTARROWS;
      // Only a multi-line edit with ES_WANTRETURN asks for all keys; otherwise the dialog may use
      // Enter for its default button.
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
      // A start of -1 removes the selection and leaves the caret where it is.
      if (a == -1) {
        s->selStart = s->selEnd;
      } else {
        // A negative or too large end means the end of the text, so 0 and -1 select everything: in
        // 5 characters that gives 0 to 5. The ends are stored in order, which puts the caret at
        // the higher one.
        if (b < 0 || b > len) b = len;
        if (a > len) a = len;
        s->selStart = std::min(a, b);
        s->selEnd = std::max(a, b);
      }
      s->typing = false;
      InvalidateRect(h, nullptr, FALSE);
      return 0;
    }
    case EM_REPLACESEL:
      s->typing = false;
      edit::ReplaceSelection(h, *s, lp ? reinterpret_cast<LPCWSTR>(lp) : L"");
      // wParam: whether the change can be undone.
      if (!wp) {
        s->canUndo = false;
        s->undoText.clear();
      }
      return 0;
    // Zero lifts the limit to the largest value used here. Text already longer than a new limit is
    // not shortened.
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
      // Counts line feeds, so an empty text has 1 line and "a\r\nb" has 2.
      return 1 + std::count(t.begin(), t.end(), L'\n');
    }
    default: return DefWindowProcW(h, msg, wp, lp);
  }
}

}  // namespace plat::ui
