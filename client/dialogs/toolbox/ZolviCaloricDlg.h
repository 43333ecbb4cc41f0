#pragma once
// The toolbox page of the day's nutrients for the energy need.
#include "HealthCalculatorDlg.h"

class ZolviCaloricDlg : public CHealthCalculatorDlg {
 public:
  enum { IDD = 352 };
  explicit ZolviCaloricDlg(CZolviHealthToolboxDlg* toolbox);

 protected:
  void ShowResult(const calc::Values& values) override;};
