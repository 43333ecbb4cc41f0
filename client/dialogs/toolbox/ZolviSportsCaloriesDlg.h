#pragma once
// The toolbox page of the calories a sport uses in so many minutes.
#include "HealthCalculatorDlg.h"

class CZolviSportsCaloriesDlg : public CHealthCalculatorDlg {
 public:
  enum { IDD = 349 };
  explicit CZolviSportsCaloriesDlg(CZolviHealthToolboxDlg* toolbox);

 protected:
  void ShowResult(const calc::Values& values) override;
  void FillChoices() override;
  afx_msg void OnSportChosen();
  DECLARE_MESSAGE_MAP()

  double m_dCalories = 0;
  int m_nSport = 0;
};
