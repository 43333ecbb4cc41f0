#pragma once
// The "计步器设置" tab of the newer pedometers: the step goal, weight and stride to edit,
// the morning and evening walking periods with their goals to see. A save runs on a
// worker: it checks every value, writes the settings over the device's route (Bluetooth
// adapter, HID or serial port), reports them to the service and closes the window.
//
// Shared with the worker: the controls (read and set through window messages), the
// opening texts and m_Day3Night4 (written before the worker starts), the main window's
// records (the worker writes them, the UI thread reads them after the window closed),
// and the notices, which run on the UI thread by message 1125.
#include <atomic>

#include "GixRecords.h"
#include "WaitTipProtocol.h"
#include "ZolviSettingsPage.h"

// Periods the steps after an upload left incomplete are read from the device by the same
// worker when the page opens, and shown once they have come.
//
// A walking period as its box shows it: "HH:00 - HH:00", the end hour's own end.
CString PeriodText(const char* begin, const char* end);

class CZolviNewGixSetDlg : public CZolviSettingsPage, public CWaitTipPage<CZolviNewGixSetDlg> {
 public:
  enum { IDD = 156 };
  enum {
    IDC_GOAL = 1039, IDC_WEIGHT = 1040, IDC_STRIDE = 1041, IDC_OK = 1042, IDC_MORNING_GOAL = 1066,
    IDC_EVENING_GOAL = 1070, IDC_MORNING = 1026, IDC_EVENING = 1029, IDC_RULES = 1031,
  };

  explicit CZolviNewGixSetDlg(CZolviSetAllDlg* window);

  BOOL OnInitDialog() override;
  afx_msg void OnBnClickedOk();
  afx_msg LRESULT OnDialogNotify(WPARAM code, LPARAM lp);

  // The save, on the worker thread.
  void SaveGixSettings();

  // A save runs (across every page of this class).
  static inline std::atomic<int> g_bGixSettingsBusy{0};

  CString m_strGoal, m_strWeight, m_strStride;  // as the page opened
  DAY3NIGHT4 m_Day3Night4{};                     // the periods being written

 protected:
  void DoDataExchange(CDataExchange* dx) override;
  void PaintPage(CDC& dc) override;
  DECLARE_MESSAGE_MAP()

 private:
  // The page's worker: the main window's periods read from the device, or the defaults.
  // False when the adapter's link is gone.
  bool FillPeriods();
  // The main window's periods and goals into their boxes and labels.
  void ShowPeriods();
  // Message 1125's code of the worker: the periods have been read.
  static constexpr WPARAM kPeriodsRead = 6;
  void ShowMessage(UINT stringId);
  // The periods and goals as shown, into a configuration record and the page's record.
  void TakePeriods(GixConfigInfo& config, int morningBegin, int morningEnd, int eveningBegin, int eveningEnd,
                   int morningGoal, int eveningGoal);
  // The service step: the values into the main window and to the service; true when the
  // service took them.
  bool ReportToService(const CommHosuInitInfo& record);
  // The periods written: into the main window, and the window closes.
  void Finish();

  CEdit m_editGoal, m_editWeight, m_editStride;
  CShadeButtonST m_btnOk;
  CStatic m_labelMorningGoal, m_labelEveningGoal;
};
