#pragma once
// The health toolbox: a borderless window titled "健康工具箱" whose vertical tabs hold the
// six calculators, and the hint box they show their input errors in for a second.
#include <memory>
#include <vector>

#include "HealthCalculatorDlg.h"
#include "ZolviMessageBox.h"
#include "ZolviTabbedDialog.h"

class CZolviHealthToolboxDlg : public CZolviTabbedDialog {
 public:
  enum { IDD = 345, IDC_TAB = 1247, IDC_CAPTION = 1245 };
  static constexpr const wchar_t* kTitle = L"健康工具箱";

  explicit CZolviHealthToolboxDlg(CWnd* parent);
  ~CZolviHealthToolboxDlg() override;

  // The hint box the calculators share; null before the window stands.
  CZolviMessageBox* HintBox() const { return m_pHintBox.get(); }
  CHealthCalculatorDlg* Page(int index) const;

 protected:
  BOOL OnInitDialog() override;
  afx_msg void OnCloseToolbox();
  afx_msg void OnDestroy();
  afx_msg LRESULT OnTabChanged(WPARAM wp, LPARAM lp);
  DECLARE_MESSAGE_MAP()

 private:
  void HideHint();

  std::unique_ptr<CZolviMessageBox> m_pHintBox;
  std::vector<std::unique_ptr<CHealthCalculatorDlg>> m_pages;
};
