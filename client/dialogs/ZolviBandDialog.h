#pragma once
// The client's small dialogs on the notice background (bitmap 151): dragged by their title
// band, the frame put back after moves and non-client paints, and ended only by their
// own buttons: Enter and Escape end nothing, and the keys a dialog names are swallowed
// before any control sees them.
#include <initializer_list>
#include <vector>

#include "ZolviDialogBase.h"

class CZolviBandDialog : public CZolviDialogBase {
 public:
  BOOL PreTranslateMessage(MSG* msg) override;

 protected:
  static constexpr UINT kBackground = 151;
  static constexpr UINT kIcon = 217;
  static constexpr int kDragBand = 50;

  CZolviBandDialog(UINT templateId, CWnd* parent, std::initializer_list<UINT> swallowedKeys = {});

  void OnOK() override {}
  void OnCancel() override {}
  bool IsDragPoint(CPoint client) const override { return client.y < kDragBand; }
  LRESULT WindowProc(UINT msg, WPARAM wp, LPARAM lp) override;

 private:
  std::vector<UINT> m_swallowedKeys;
};
