#pragma once
// A report list that draws its own rows (fixed height, thin grid lines, no horizontal
// scroll bar) under a flat header, and can hold a "解除绑定" button in a cell of a row.
// The buttons follow the rows when the list scrolls; a click tells the window given
// at creation the row and column (message 1524).
#include <map>

#include "ButtonEx.h"
#include "HeaderCtrlCl.h"

class CListCtrlCl : public CListCtrl {
 public:
  CHeaderCtrlCl m_Header;
  int m_nRowHeight = 0;
  int m_nButtonId = 4661;
  std::map<int, CButtonEx*> m_mButton;  // by row position
  COLORREF m_color = 0;         // row text
  COLORREF m_gridColor = 0;     // line under each row
  int m_lineLeft = 0, m_lineRight = 0;
  int m_btnLeft = 0, m_btnTop = 0, m_btnRight = 0, m_btnBottom = 0;
  int m_textLeft = 0, m_textRight = 0;
  int m_fontHeight = 12, m_fontWith = 0;

  CListCtrlCl() = default;
  ~CListCtrlCl() override;

  void SetHeaderBackground(int r, int g, int b, int gradient);
  void SetHeaderHeightScale(float scale);
  void SetRowHeight(int height);
  void SetHeaderTextColor(COLORREF c);
  void SetHeaderLineColor(COLORREF c);
  BOOL SetItemTextColor(COLORREF c);
  BOOL SetGridLineColor(COLORREF c);
  void LockHeaderColumns(int locked);
  void SetLineInsets(int headerLeft, int headerRight, int rowLeft, int rowRight);
  void SetRowButtonOffsets(int left, int top, int right, int bottom);
  void SetCellTextInsets(int left, int right);
  // Alignment 0 left, 1 right, 2 centre.
  int InsertColumn(int column, LPCWSTR heading, int alignment, int width, int subItem, int textOffset);
  void CreateCellButton(int row, int column, HWND notify);
  void DeleteRow(int row);
  void LayoutRowButtons();

  void DrawItem(LPDRAWITEMSTRUCT dis) override;
  void MeasureItem(LPMEASUREITEMSTRUCT mis) override;
  BOOL OnNotify(WPARAM wp, LPARAM lp, LRESULT* result) override;

 protected:
  void PreSubclassWindow() override;
  afx_msg void OnNcCalcSize(BOOL calcValid, NCCALCSIZE_PARAMS* params);
  afx_msg void OnCustomDraw(NMHDR* nm, LRESULT* result);
  afx_msg void OnEndScroll(NMHDR* nm, LRESULT* result);
  DECLARE_MESSAGE_MAP()
};
