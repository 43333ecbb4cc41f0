#pragma once
// The shape every drawn button shares: its paint runs DrawItem with the button's state
// (pressed, focused, disabled), as the owner-draw entry would, and a press released over
// the button (or the space bar) reaches OnClicked before the parent hears of it.
#include "SubclassedWnd.h"

class COwnerDrawButton : public CSubclassedWnd {
 public:
  virtual void DrawItem(LPDRAWITEMSTRUCT dis) = 0;

 protected:
  virtual void OnClicked() {}
  LRESULT WindowProc(UINT msg, WPARAM wp, LPARAM lp) override;
};
