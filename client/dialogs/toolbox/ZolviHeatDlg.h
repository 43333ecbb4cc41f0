#pragma once
// The toolbox page of the day's energy need.
#include "HealthCalculatorDlg.h"

class ZolviHeatDlg : public CHealthCalculatorDlg {
 public:
  enum { IDD = 351 };
  explicit ZolviHeatDlg(CZolviHealthToolboxDlg* toolbox);

 protected:
  void ShowResult(const calc::Values& values) override;};
