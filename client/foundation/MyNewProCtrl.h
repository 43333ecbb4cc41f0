#pragma once
// A progress bar drawn flat: the done part, the rest, the percentage in the middle and
// white rounded ends (it sits on a white background).
#include "platform/ui/AfxControls.h"

class CMyNewProCtrl : public CProgressCtrl {
 public:
  COLORREF m_textColor = RGB(255, 255, 255);
  COLORREF m_barColor = RGB(0, 255, 0);
  COLORREF m_restColor = RGB(192, 192, 192);
  // The white rounded ends; a bar on a background of another colour goes without them.
  bool m_bRoundEnds = true;

  // The width of the done part for a position and range over `width` pixels; 0 for an
  // empty or reversed range.
  static int FilledWidth(int width, int lower, int upper, int pos);

 protected:
  LRESULT WindowProc(UINT msg, WPARAM wp, LPARAM lp) override;

 private:
  void PaintBar();
};
