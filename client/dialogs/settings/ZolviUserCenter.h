#pragma once
// The "我的设备" tab: every device bound to the account, as the main window fetched them
// from the portal, one row per device user, the connected one marked, each row with a
// "解除绑定" button. A press asks first, then unbinds on the page's worker; the row goes
// when the service agrees, and unbinding the connected or the last device closes the
// settings window and makes the main window ask the bind state again.
#include <atomic>

#include "ListCtrlCl.h"
#include "PublicRecords.h"
#include "WaitTipProtocol.h"
#include "ZolviSettingsPage.h"

class CZolviUserCenter : public CZolviSettingsPage, public CWaitTipPage<CZolviUserCenter> {
 public:
  enum { IDD = 186, IDC_LIST = 1100 };
  static constexpr UINT kRowButtonMessage = WM_USER + 500;

  explicit CZolviUserCenter(CZolviSetAllDlg* window);
  ~CZolviUserCenter() override;

  BOOL OnInitDialog() override;
  BOOL PreTranslateMessage(MSG* msg) override;

  // The user label a row shows after the model of a device with several users.
  static const wchar_t* UserLabel(int user);
  // The unbind of row `row`, on the worker, with the entry as it stood at the press.
  void UnbindDevice(int row, MachineBindInfo entry);

  // An unbind runs (every page of this kind).
  static inline std::atomic<int> g_bUnbindBusy{0};
  int m_iUnbindRow = -1;
  CListCtrlCl m_list;

 protected:
  void DoDataExchange(CDataExchange* dx) override;
  afx_msg LRESULT OnRowButton(WPARAM row, LPARAM column);
  afx_msg LRESULT OnDialogNotify(WPARAM code, LPARAM lp);
  afx_msg HBRUSH OnCtlColor(CDC* dc, CWnd* wnd, UINT ctlColor);
  DECLARE_MESSAGE_MAP()

 private:
  void RemoveRow(int row);
};
