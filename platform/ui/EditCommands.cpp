// What an edit does with the clipboard and its one step of undo, through the keys
// (Edit.cpp) and the right button's menu: copy and cut put the selection on the
// clipboard (never a password's), paste takes it within the edit's limit and modes.
#include <algorithm>

#include "platform/ui/EditState.h"
#include "platform/ui/Menu.h"

namespace plat::ui::edit {
namespace {

// The selection as other programs take text: lines end with "\n".
std::wstring CopiedText(HWND h, const EditState& s) {
  int a = 0, b = 0;
  SelectionOf(h, s, a, b);
  // SelectionOf puts the ends in order, since the caret may stand before the anchor: with selStart
  // 7 and selEnd 3 it gives a = 3 and b = 7, so four characters are taken from 3.
  const std::wstring text = TextOf(h).substr(static_cast<size_t>(a), static_cast<size_t>(b - a));
  std::wstring out;
  // A "\r" goes only where "\n" follows: "a\r\nb" leaves as "a\nb", while a lone "\r" stays.
  for (size_t i = 0; i < text.size(); ++i)
    if (!(text[i] == L'\r' && i + 1 < text.size() && text[i + 1] == L'\n')) out += text[i];
  return out;
}

UINT Enabled(bool on) { return MF_STRING | (on ? 0 : MF_GRAYED); }

}  // namespace

std::wstring PastedText(const std::wstring& from, bool multiLine) {
  std::wstring out;
  for (size_t i = 0; i < from.size(); ++i) {
    const wchar_t c = from[i];
    if (c == L'\r' || c == L'\n') {
      if (!multiLine) break;
      // Steps over the "\n" of a pair, which would otherwise count as a second line break.
      if (c == L'\r' && i + 1 < from.size() && from[i + 1] == L'\n') ++i;
      out += L"\r\n";
    } else if ((c >= 0x20 && c != 0x7F) || c == L'\t') {
      out += c;
    }
  }
  return out;
}

void Copy(HWND h, EditState& s) {
  if (HidesText(h, s) || s.selStart == s.selEnd) return;
  clipboard::Put(clipboard::Selection::kClipboard, CopiedText(h, s));
}

void Cut(HWND h, EditState& s) {
  // Hidden text is tested here as well as in Copy: Copy would just return, and the deletion below
  // would then lose text that never reached the clipboard.
  if (HidesText(h, s) || ReadOnly(h) || s.selStart == s.selEnd) return;
  Copy(h, s);
  s.typing = false;
  ReplaceSelection(h, s, L"");
}

void Paste(HWND h, clipboard::Selection from) {
  if (!ReadOnly(h)) clipboard::AskPaste(h, from);
}

void Pasted(HWND h, EditState& s, const std::wstring& pasted) {
  // Tested again after Paste, because the text comes later and the edit may have become read-only
  // meanwhile.
  if (ReadOnly(h)) return;
  // The digit test sees this result: "12\n34" becomes "12" in a one-line number edit and passes,
  // while a multi-line one keeps the "\r\n" and refuses it.
  const std::wstring text = PastedText(pasted, (StyleOf(h) & ES_MULTILINE) != 0);
  // An empty replacement would delete the selection, so a paste with nothing usable stops here.
  if (text.empty()) return;
  // A number edit refuses a text with anything but digits, whole.
  if ((StyleOf(h) & ES_NUMBER) && !std::all_of(text.begin(), text.end(), [](wchar_t c) { return c >= L'0' && c <= L'9'; })) {
    MessageBeep(0);
    return;
  }
  s.typing = false;
  ReplaceSelection(h, s, text);
}

// Unlike Cut this works on hidden text too, as nothing goes to the clipboard.
void Clear(HWND h, EditState& s) {
  if (ReadOnly(h) || s.selStart == s.selEnd) return;
  s.typing = false;
  ReplaceSelection(h, s, L"");
}

bool Undo(HWND h, EditState& s) {
  if (!s.canUndo || ReadOnly(h)) return false;
  // The shown text and selection are read before WM_SETTEXT replaces them, for they become the
  // next step of undo.
  const std::wstring now = TextOf(h);
  const int start = s.selStart, end = s.selEnd;
  DefWindowProcW(h, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(s.undoText.c_str()));
  const int len = static_cast<int>(s.undoText.size());
  s.selStart = std::clamp(s.undoStart, 0, len);
  s.selEnd = std::clamp(s.undoEnd, 0, len);
  s.undoText = now;
  s.undoStart = start;
  s.undoEnd = end;
  s.typing = false;
  s.modified = true;
  InvalidateRect(h, nullptr, TRUE);
  // The parent is told last, so a handler that reads the edit finds the swap complete.
  NotifyCommand(h, EN_UPDATE);
  NotifyCommand(h, EN_CHANGE);
  return true;
}

void OfferPrimary(HWND h, const EditState& s) {
  if (HidesText(h, s) || s.selStart == s.selEnd) return;
  clipboard::Put(clipboard::Selection::kPrimary, CopiedText(h, s));
}

void ContextMenu(HWND h, EditState& s, POINT at) {
  if (GetFocus() != h) SetFocus(h);
  if (at.x == -1 && at.y == -1) {
    // From the keyboard: below the text's start.
    RECT r;
    GetClientRect(h, &r);
    at = POINT{r.left + 2, r.bottom};
    ClientToScreen(h, &at);
  }
  int a = 0, b = 0;
  SelectionOf(h, s, a, b);
  const int len = static_cast<int>(TextOf(h).size());
  const bool readOnly = ReadOnly(h), hidden = HidesText(h, s), selected = a != b;
  HMENU menu = CreatePopupMenu();
  // The item ids are the message numbers themselves, so the choice can be sent to the edit
  // unchanged.
  AppendMenuW(menu, Enabled(s.canUndo && !readOnly), WM_UNDO, L"撤销(&U)");
  AppendMenuW(menu, MF_SEPARATOR, 0, nullptr);
  AppendMenuW(menu, Enabled(selected && !readOnly && !hidden), WM_CUT, L"剪切(&T)");
  AppendMenuW(menu, Enabled(selected && !hidden), WM_COPY, L"复制(&C)");
  AppendMenuW(menu, Enabled(!readOnly && clipboard::Held(clipboard::Selection::kClipboard)), WM_PASTE, L"粘贴(&P)");
  AppendMenuW(menu, Enabled(selected && !readOnly), WM_CLEAR, L"删除(&D)");
  AppendMenuW(menu, MF_SEPARATOR, 0, nullptr);
  AppendMenuW(menu, Enabled(len > 0 && !(a == 0 && b == len)), EM_SETSEL, L"全选(&A)");
  const UINT command = static_cast<UINT>(
      TrackPopupMenu(menu, TPM_RETURNCMD | TPM_RIGHTBUTTON | TPM_NONOTIFY, at.x, at.y, 0, h, nullptr));
  DestroyMenu(menu);
  // The edit may be destroyed while the menu is open, so s is not touched before this test;
  // command is 0 when the menu was dismissed.
  if (!IsWindow(h) || !command) return;
  // EM_SETSEL sent with two zeros would select from 0 to 0, which is nothing, so this choice calls
  // SelectAll instead.
  if (command == EM_SETSEL) {
    SelectAll(h, s);
    OfferPrimary(h, s);
    return;
  }
  SendMessageW(h, command, 0, 0);
}

}  // namespace plat::ui::edit
