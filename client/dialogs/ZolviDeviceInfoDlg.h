#pragma once
// "设备信息": the connected device's kind, model and serial number, read from its
// machine information. Opened from the main window's menu.
#include "GixRecords.h"
#include "MyBitButton.h"
#include "ShadeButtonST.h"
#include "ZolviBandDialog.h"

class CZolviDeviceInfoDlg : public CZolviBandDialog {
 public:
  enum { IDD = 185 };
  enum {
    IDC_KIND_LABEL = 1101, IDC_MODEL_LABEL = 1102, IDC_SERIAL_LABEL = 1103, IDC_OK = 1104,
    IDC_KIND = 1131, IDC_MODEL = 1132, IDC_SERIAL = 1133, IDC_TITLE = 1146, IDC_CLOSE = 143,
  };

  // `info` stays the caller's and must outlive the dialog.
  CZolviDeviceInfoDlg(CWnd* parent, const MachineInfo* info);

  // "计步器", "血压计", "血糖仪", "体重秤" for the kind texts of the record; empty for others.
  static CString GetKindText(const char* kind);
  // The serial number as shown: an ZE400's is shown after its first "@".
  static CString SerialText(const MachineInfo& info);

  BOOL OnInitDialog() override;

 protected:
  void DoDataExchange(CDataExchange* dx) override;

  afx_msg void OnEnd();
  afx_msg HBRUSH OnCtlColor(CDC* dc, CWnd* wnd, UINT ctlColor);
  DECLARE_MESSAGE_MAP()

 private:
  void PlaceRows(int serialLength);

  const MachineInfo* m_pInfo;
  CMyBitButton m_btnCloseInfo;
  CShadeButtonST m_btnOk;
  CBrush m_whiteBrush;
};
