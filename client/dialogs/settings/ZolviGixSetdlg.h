#pragma once
// The "计步器设置" tab for the oldest serial pedometers (ZE400, RX450): the device's type
// and serial number, and its step goal, weight and stride, checked on the UI thread, then
// written over the serial port and reported to the service by the page's worker (the
// window answers meanwhile).
//
// Shared with the worker: the record it writes (a copy), the main window's records (the
// worker writes them, the UI thread reads them after the window closed), and the notices,
// which run on the UI thread by message 1125.
#include <atomic>

#include "GixRecords.h"
#include "ZolviSettingsPage.h"

class CZolviGixSetdlg : public CZolviSettingsPage {
 public:
  enum { IDD = 146 };
  enum { IDC_GOAL = 1033, IDC_WEIGHT = 1034, IDC_STRIDE = 1035, IDC_OK = 1022, IDC_MODEL = 1138, IDC_SERIAL = 1139 };

  explicit CZolviGixSetdlg(CZolviSetAllDlg* window);

  BOOL OnInitDialog() override;
  afx_msg void OnBnClickedOk();
  afx_msg LRESULT OnDialogNotify(WPARAM code, LPARAM lp);

  // A save runs (across every page of this class).
  static inline std::atomic<int> g_bGixSettingsBusy{0};

  CString m_strGoal, m_strWeight, m_strStride;  // as the page opened

 protected:
  void DoDataExchange(CDataExchange* dx) override;
  void PaintPage(CDC& dc) override;
  DECLARE_MESSAGE_MAP()

 private:
  // The save, on the worker: the device's clock kept, the record written and reported.
  void SaveSettings(CommHosuInitInfo record);

  CEdit m_editGoal, m_editWeight, m_editStride;
  CShadeButtonST m_btnOk;
};
