#pragma once
// The toolbox page of basal metabolism by sex, age and weight.
#include "HealthCalculatorDlg.h"

class ZolviMetabolizeDlg : public CHealthCalculatorDlg {
 public:
  enum { IDD = 350 };
  explicit ZolviMetabolizeDlg(CZolviHealthToolboxDlg* toolbox);

 protected:
  void ShowResult(const calc::Values& values) override;
  void FillChoices() override;
};
