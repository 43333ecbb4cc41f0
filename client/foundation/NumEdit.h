#pragma once
// The edit control of numeric inputs: digits and one decimal point, at most six
// characters; the Delete key and the right button (context menu) do nothing. A paste
// is taken whole when each of its characters would be, typed in turn, else refused.
#include <string>

#include "platform/ui/AfxControls.h"

class CNumEdit : public CEdit {
 public:
  int m_nMaxLength = 6;

  // True when the character is taken into `text` with the selection [selStart, selEnd):
  // a decimal point only where the text keeps none outside the selection.
  static bool Accepts(wchar_t ch, const std::wstring& text, int selStart, int selEnd, int maxLength);
  // True when `pasted` typed into `text` with the selection [selStart, selEnd) would be
  // taken character by character.
  static bool AcceptsPaste(std::wstring text, int selStart, int selEnd, const std::wstring& pasted, int maxLength);
  // The input filter: true when the message is swallowed. Messages that reach the edit
  // without a pump asking it first are filtered on arrival.
  BOOL PreTranslateMessage(MSG* msg) override;

 protected:
  LRESULT WindowProc(UINT msg, WPARAM wp, LPARAM lp) override;

 private:
  LRESULT FilterChar(UINT msg, WPARAM wp, LPARAM lp);
  LRESULT FilterPaste();
  std::wstring Text() const;
};
