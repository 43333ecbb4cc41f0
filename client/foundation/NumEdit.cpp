/*
 * Input is filtered message by message. WindowProc first drops the blocked keys and mouse
 * messages, then hands typed characters to FilterChar and arrived pastes to FilterPaste. Both read
 * the window's current text and selection and decide by Accepts, so no copy of the text is kept
 * between messages.
 */
#include "NumEdit.h"

#include <algorithm>
#include <optional>
#include <string>

#include "platform/ui/Clipboard.h"
#include "platform/ui/CommCtrl.h"

bool CNumEdit::Accepts(wchar_t ch, const std::wstring& text, int selStart, int selEnd, int maxLength) {
  const bool digit = ch >= L'0' && ch <= L'9';
  const bool point = ch == L'.';
  const int length = static_cast<int>(text.size());
  selStart = std::clamp(selStart, 0, length);
  selEnd = std::clamp(selEnd, selStart, length);
  // What the character does not replace: a point there is the one the number may hold.
  const std::wstring kept = text.substr(0, static_cast<size_t>(selStart)) + text.substr(static_cast<size_t>(selEnd));
  const bool keepsPoint = kept.find(L'.') != std::wstring::npos;
  if (selEnd > selStart) {
    // No length test is needed here, as one character replaces at least one. A point also needs
    // something before it, so it cannot come first.
    if (point) return selStart != 0 && !keepsPoint;
    return digit;
  }
  if (point) return !keepsPoint && selStart != 0 && length <= maxLength - 1;
  if (digit) return length < maxLength;
  return false;
}

bool CNumEdit::AcceptsPaste(std::wstring text, int selStart, int selEnd, const std::wstring& pasted, int maxLength) {
  for (wchar_t ch : pasted) {
    if (!Accepts(ch, text, selStart, selEnd, maxLength)) return false;
    // The typing is played on a local copy: only the first character replaces the selection, and
    // the rest go in at the caret. Pasting "7.5" over the "2" of "12" gives "17", "17." and
    // "17.5". The selection start must lie within the text, as replace does not clamp it.
    text.replace(static_cast<size_t>(selStart), static_cast<size_t>(selEnd - selStart), 1, ch);
    selStart = selEnd = selStart + 1;
  }
  return !pasted.empty();
}

BOOL CNumEdit::PreTranslateMessage(MSG* msg) {
  if (msg->message == WM_KEYDOWN && msg->wParam == VK_DELETE) return TRUE;
  // wParam 2 is MK_RBUTTON on mouse messages: no context menu opens.
  if (msg->wParam == 2) return TRUE;
  return FALSE;
}

LRESULT CNumEdit::WindowProc(UINT msg, WPARAM wp, LPARAM lp) {
  const bool input = (msg >= WM_KEYFIRST && msg <= WM_KEYLAST) || (msg >= WM_MOUSEFIRST && msg <= WM_MOUSELAST);
  if (input) {
    MSG m{m_hWnd, msg, wp, lp, 0, {}, 0};
    if (PreTranslateMessage(&m)) return 0;
  }
  if (msg == WM_CHAR) return FilterChar(msg, wp, lp);
  // The edit asks for the text; it is filtered here once it has come.
  if (msg == plat::ui::clipboard::kPastedMessage) return FilterPaste();
  return CEdit::WindowProc(msg, wp, lp);
}

std::wstring CNumEdit::Text() const {
  const int length = ::GetWindowTextLengthW(m_hWnd);
  // The extra character is room for the terminator, which the resize below removes.
  std::wstring text(static_cast<size_t>(length) + 1, L'\0');
  ::GetWindowTextW(m_hWnd, text.data(), length + 1);
  text.resize(static_cast<size_t>(length));
  return text;
}

LRESULT CNumEdit::FilterChar(UINT msg, WPARAM wp, LPARAM lp) {
  const wchar_t ch = static_cast<wchar_t>(wp);
  // Backspace and 0x7F are not text and would fail Accepts, so they pass before it is asked.
  if (ch == 8 || ch == 0x7F) return CEdit::WindowProc(msg, wp, lp);
  const std::wstring text = Text();
  DWORD start = 0, end = 0;
  SendMessageW(m_hWnd, EM_GETSEL, reinterpret_cast<WPARAM>(&start), reinterpret_cast<LPARAM>(&end));
  if (!Accepts(ch, text, static_cast<int>(start), static_cast<int>(end), m_nMaxLength)) return 0;
  return CEdit::WindowProc(msg, wp, lp);
}

LRESULT CNumEdit::FilterPaste() {
  std::optional<std::wstring> came = plat::ui::clipboard::TakePasted(m_hWnd);
  if (!came) return 0;
  const std::wstring pasted = came->substr(0, came->find_first_of(L"\r\n"));  // one line, as the edit takes it
  const std::wstring text = Text();
  DWORD start = 0, end = 0;
  SendMessageW(m_hWnd, EM_GETSEL, reinterpret_cast<WPARAM>(&start), reinterpret_cast<LPARAM>(&end));
  if (!AcceptsPaste(text, static_cast<int>(start), static_cast<int>(end), pasted, m_nMaxLength)) {
    if (!pasted.empty()) MessageBeep(0);
    return 0;
  }
  // This goes straight to the base class, past the filter, as the whole text has been checked;
  // TRUE lets the user undo it.
  return CEdit::WindowProc(EM_REPLACESEL, TRUE, reinterpret_cast<LPARAM>(pasted.c_str()));
}
