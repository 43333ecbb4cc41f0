#pragma once
// The toolbox page of standard weight and the body judgement by the index.
#include "HealthCalculatorDlg.h"

class CZolviStandardWeightDlg : public CHealthCalculatorDlg {
 public:
  enum { IDD = 346 };
  explicit CZolviStandardWeightDlg(CZolviHealthToolboxDlg* toolbox);

 protected:
  void ShowResult(const calc::Values& values) override;

  int m_nStandardWeight = 0;
  double m_dIndex = 0;};
