#include "NumEdit.h"

#include <string>

#include "platform/ui/Clipboard.h"
#include "platform/ui/CommCtrl.h"

bool CNumEdit::Accepts(wchar_t ch, int length, int selStart, int selEnd, bool hasPoint, int maxLength) {
  const bool digit = ch >= L'0' && ch <= L'9';
  const bool point = ch == L'.';
  if (selEnd > selStart) {
    if (point && selStart == 0) return false;
    return digit || point;
  }
  if (point) return !hasPoint && selStart != 0 && length <= maxLength - 1;
  if (digit) return length < maxLength;
  return false;
}

bool CNumEdit::AcceptsPaste(std::wstring text, int selStart, int selEnd, const std::wstring& pasted, int maxLength) {
  for (wchar_t ch : pasted) {
    if (!Accepts(ch, static_cast<int>(text.size()), selStart, selEnd, text.find(L'.') != std::wstring::npos, maxLength))
      return false;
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
  if (msg == WM_PASTE) return FilterPaste();
  return CEdit::WindowProc(msg, wp, lp);
}

LRESULT CNumEdit::FilterChar(UINT msg, WPARAM wp, LPARAM lp) {
  const wchar_t ch = static_cast<wchar_t>(wp);
  if (ch == 8 || ch == 0x7F) return CEdit::WindowProc(msg, wp, lp);
  const int length = ::GetWindowTextLengthW(m_hWnd);
  std::wstring text(static_cast<size_t>(length) + 1, L'\0');
  ::GetWindowTextW(m_hWnd, text.data(), length + 1);
  DWORD start = 0, end = 0;
  SendMessageW(m_hWnd, EM_GETSEL, reinterpret_cast<WPARAM>(&start), reinterpret_cast<LPARAM>(&end));
  const bool hasPoint = text.find(L'.') != std::wstring::npos;
  if (!Accepts(ch, length, static_cast<int>(start), static_cast<int>(end), hasPoint, m_nMaxLength)) return 0;
  return CEdit::WindowProc(msg, wp, lp);
}

LRESULT CNumEdit::FilterPaste() {
  const HWND self = m_hWnd;
  std::wstring pasted = plat::ui::clipboard::Get(plat::ui::clipboard::Selection::kClipboard);
  // While another program answers, this thread serves what others send it: the edit (and
  // this object with it) may be gone.
  if (!::IsWindow(self)) return 0;
  pasted = pasted.substr(0, pasted.find_first_of(L"\r\n"));  // one line, as the edit takes it
  const int length = ::GetWindowTextLengthW(m_hWnd);
  std::wstring text(static_cast<size_t>(length) + 1, L'\0');
  ::GetWindowTextW(m_hWnd, text.data(), length + 1);
  text.resize(static_cast<size_t>(length));
  DWORD start = 0, end = 0;
  SendMessageW(m_hWnd, EM_GETSEL, reinterpret_cast<WPARAM>(&start), reinterpret_cast<LPARAM>(&end));
  if (!AcceptsPaste(text, static_cast<int>(start), static_cast<int>(end), pasted, m_nMaxLength)) {
    if (!pasted.empty()) MessageBeep(0);
    return 0;
  }
  return CEdit::WindowProc(EM_REPLACESEL, TRUE, reinterpret_cast<LPARAM>(pasted.c_str()));
}
