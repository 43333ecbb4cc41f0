#pragma once
// The shape every drawn button shares: it paints itself, running DrawItem with the
// button's state (pressed, focused, disabled), so it draws under any parent, reflecting
// or not; a press released over the button (or the space bar) reaches OnClicked before
// the parent hears of it.
#include "platform/ui/AfxControls.h"

// Paints an owner-drawn button through its DrawItem, with the button's state.
void PaintButtonItself(COwnerDrawn& button);

class COwnerDrawButton : public CButton {
 public:

 protected:
  virtual void OnClicked() {}
  LRESULT WindowProc(UINT msg, WPARAM wp, LPARAM lp) override;
};
