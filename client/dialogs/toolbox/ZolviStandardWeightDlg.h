#pragma once
// The toolbox page of standard weight and the body judgement by the index.
#include "HealthCalculatorDlg.h"

class CZolviStandardWeightDlg : public CHealthCalculatorDlg {
 public:
  enum { IDD = 346 };
  explicit CZolviStandardWeightDlg(CZolviHealthToolboxDlg* toolbox);

 protected:
  BOOL OnInitDialog() override;
  void ShowResult(const calc::Values& values) override;
  afx_msg void OnDrawItem(int id, LPDRAWITEMSTRUCT dis);
  DECLARE_MESSAGE_MAP()

  int m_nStandardWeight = 0;
  double m_dIndex = 0;

 private:
  // The caption's words and, between them, the value's slot, in the caption's pixels.
  struct Slot {
    CString lead, tail;
    int left = 0, right = 0;
  };
  Slot ValueSlot();
  void PlaceValue();
};
