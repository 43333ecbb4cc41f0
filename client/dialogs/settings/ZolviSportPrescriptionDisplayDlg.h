#pragma once
// The prescription page: in mode 0 "当前处方", the current prescription as a read-only
// table of its tasks; in mode 1 "新处方", the next prescription with the button that
// writes it to the pedometer (up to three tries, each whole) and then reports it to the
// service, on a worker.
//
// Shared with the worker: the main window's prescriptions (the worker moves the next one
// to the current one after a write; the UI thread reads them only after the window has
// closed), and message 1125 for the notices.
#include <atomic>
#include <memory>

#include "GixRecords.h"
#include "ListCtrlCl.h"
#include "WaitTipProtocol.h"
#include "ZolviSettingsPage.h"

class CZolviSportPrescriptionDisplayDlg : public CZolviSettingsPage, public CWaitTipPage<CZolviSportPrescriptionDisplayDlg> {
 public:
  enum { IDD = 219 };
  enum { IDC_LIST = 1113, IDC_UPDATE = 1173, IDC_QUESTION = 1173, IDC_NONE = 1114 };
  static constexpr int kTries = 3;
  static constexpr DWORD kTryPauseMs = 50;

  CZolviSportPrescriptionDisplayDlg(CZolviSetAllDlg* window, int mode);

  BOOL OnInitDialog() override;
  afx_msg void OnBnClickedUpdate();
  afx_msg LRESULT OnDialogNotify(WPARAM code, LPARAM lp);
  // The update, on the worker thread.
  void DoRealUpdatePre();

  // An update runs (across every prescription page).
  static inline std::atomic<int> g_bPrescriptionUpdateBusy{0};

  const int m_iMode;
  PrescriptionInfo m_prescription{};  // the one shown

 protected:
  void DoDataExchange(CDataExchange* dx) override;
  afx_msg HBRUSH OnCtlColor(CDC* dc, CWnd* wnd, UINT ctlColor);
  DECLARE_MESSAGE_MAP()

 private:
  void FillList();

  CListCtrlCl m_list;
  CShadeButtonST m_btnUpdate;
  std::unique_ptr<CStatic> m_pQuestion;
  std::unique_ptr<CStatic> m_pNoPrescription;
};
