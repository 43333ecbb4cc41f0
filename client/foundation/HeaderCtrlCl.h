#pragma once
// The report list's header, painted flat: white-to-gradient columns, coloured headings,
// white separators and two lines along its top and bottom; taller than the system's.
#include <vector>

#include "platform/ui/Afx.h"

class CHeaderCtrlCl : public CHeaderCtrl {
 public:
  std::vector<CString> m_HChar;  // headings in column order
  int m_Offset[100];             // text offset per column
  CString m_Format;              // "0" left, "1" centre, "2" right, one per column
  int m_R = 255, m_G = 255, m_B = 255;
  int m_Gradient = 0;
  float m_Height = 1.0f;
  int m_fontHeight = 15, m_fontWith = 0;
  COLORREF m_color = 0;       // heading text
  COLORREF m_lineColor = 0;   // top and bottom lines
  int m_bLocked = 0;
  int m_lineLeft = 0, m_lineRight = 0;

  CHeaderCtrlCl();

 protected:
  afx_msg void OnPaint();
  afx_msg LRESULT OnLayout(WPARAM wp, LPARAM lp);
  afx_msg BOOL OnSetCursor(CWnd* wnd, UINT hit, UINT msg);
  DECLARE_MESSAGE_MAP()

 private:
  void FillRows(HDC dc, int left, int right, int top, int bottom) const;
};
