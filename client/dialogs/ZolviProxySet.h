#pragma once
// "代理设置": whether the client goes through an HTTP proxy, and its address and port.
// The choice is stored in the client's settings ("ProxyType", "ProxyHost", "ProxyPort")
// and in the application's copies, which the dialog shows the next time.
#include "ShadeButtonST.h"
#include "ZolviBandDialog.h"

class CTrelm_NewDlg;

class ZolviProxySet : public CZolviBandDialog {
 public:
  enum { IDD = 286 };
  enum {
    IDC_TYPE_LABEL = 1153, IDC_ADDRESS_LABEL = 1154, IDC_PORT_LABEL = 1155, IDC_ADDRESS = 1156, IDC_PORT = 1157,
    IDC_TYPE = 1158, IDC_OK = 1160, IDC_TITLE = 1161, IDC_CANCEL = 1164,
  };
  // The application's copies hold 31 and 15 bytes and a terminator.
  static constexpr int kAddressChars = 31, kPortChars = 15;

  explicit ZolviProxySet(CTrelm_NewDlg* mainWindow);

  // What a save through the HTTP proxy is refused with, checked in this order; empty when
  // it may be saved. `controlState` is the main window's upload state.
  static CString RefusalFor(const CString& address, const CString& port, int controlState);

  BOOL OnInitDialog() override;

  int m_nProxyType = 0;
  CString m_strAddress;
  CString m_strPort;

 protected:
  void DoDataExchange(CDataExchange* dx) override;

  afx_msg void OnBnClickedOk();
  afx_msg void OnSelectionChange();
  afx_msg void OnCancelButton();
  afx_msg void OnCloseProxy();
  afx_msg HBRUSH OnCtlColor(CDC* dc, CWnd* wnd, UINT ctlColor);
  DECLARE_MESSAGE_MAP()

 private:
  void EnableEdits(bool enable);
  void Notice(const CString& text);

  CTrelm_NewDlg* m_pMainDlg;
  CComboBox m_list;
  CShadeButtonST m_btnOk;
  CShadeButtonST m_btnCancel;
  CBrush m_whiteBrush;
};
