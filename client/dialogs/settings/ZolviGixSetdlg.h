#pragma once
// The "计步器设置" tab for the oldest serial pedometers (ZE400, RX450): the device's type
// and serial number, and its step goal, weight and stride, written over the serial port
// and reported to the service on the UI thread.
#include "ZolviSettingsPage.h"

class CZolviGixSetdlg : public CZolviSettingsPage {
 public:
  enum { IDD = 146 };
  enum { IDC_GOAL = 1033, IDC_WEIGHT = 1034, IDC_STRIDE = 1035, IDC_OK = 1022, IDC_MODEL = 1138, IDC_SERIAL = 1139 };

  explicit CZolviGixSetdlg(CZolviSetAllDlg* window);

  BOOL OnInitDialog() override;
  afx_msg void OnBnClickedOk();

  CString m_strGoal, m_strWeight, m_strStride;  // as the page opened

 protected:
  void DoDataExchange(CDataExchange* dx) override;
  void PaintPage(CDC& dc) override;
  DECLARE_MESSAGE_MAP()

 private:
  CEdit m_editGoal, m_editWeight, m_editStride;
  CShadeButtonST m_btnOk;
};
