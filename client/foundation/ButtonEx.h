#pragma once
// The flat text button of a report-list row ("解除绑定"): a click tells the window to
// notify with message 1524, wParam the row and lParam the column.
#include <string>

#include "OwnerDrawButton.h"

class CButtonEx : public COwnerDrawButton {
 public:
  static constexpr UINT kRowButtonMessage = WM_USER + 500;  // 1524

  CButtonEx(int row, int column, int left, int top, int right, int bottom, HWND notify);
  void SetText(LPCWSTR text) { m_text = text ? text : L""; }
  void DrawItem(LPDRAWITEMSTRUCT dis) override;

  int m_nRow, m_nColumn;
  RECT m_rect;
  HWND m_hNotify;
  int m_bFlag = 1;

 protected:
  LRESULT WindowProc(UINT msg, WPARAM wp, LPARAM lp) override;
  void OnClicked() override;

 private:
  std::wstring m_text;
};
