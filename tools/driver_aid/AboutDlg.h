#pragma once
// The about box of the driver helper's system menu.
#include "platform/ui/Afx.h"

class CAboutDlg : public CDialog {
 public:
  enum { IDD = 100 };
  CAboutDlg() : CDialog(IDD) {}
  BOOL OnInitDialog() override;
};
