#pragma once
// The toolbox page of the body-mass index.
#include "HealthCalculatorDlg.h"

class CZolviBodyBMIDlg : public CHealthCalculatorDlg {
 public:
  enum { IDD = 348 };
  explicit CZolviBodyBMIDlg(CZolviHealthToolboxDlg* toolbox);

 protected:
  void ShowResult(const calc::Values& values) override;

  double m_dIndex = 0;};
