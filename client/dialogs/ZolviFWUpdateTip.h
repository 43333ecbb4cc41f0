#pragma once
// The offer of newer firmware that the main window shows after an upload from an RX442
// ("软件更新"): the version on offer and, where the update can run, the button that
// starts it.
#include "MyBitButton.h"
#include "ShadeButtonST.h"
#include "ZolviBandDialog.h"

class CTrelm_NewDlg;

// The update is offered on the system whose version text is "系统版本为 Windows 10".
bool FirmwareUpdateAllowed();

class CZolviFWUpdateTip : public CZolviBandDialog {
 public:
  enum { IDD = 354 };
  enum { IDC_HINT = 1276, IDC_TITLE = 1340, IDC_TEXT = 1341, IDC_BUTTON = 1342 };

  // canUpdate 1: the button starts the update (DoModal gives 1).
  CZolviFWUpdateTip(CTrelm_NewDlg* mainWindow, int canUpdate);

  BOOL OnInitDialog() override;

 protected:
  void DoDataExchange(CDataExchange* dx) override;

  afx_msg void OnButton();
  afx_msg void OnClose();
  DECLARE_MESSAGE_MAP()

 private:
  CTrelm_NewDlg* m_pMainDlg;
  int m_bCanUpdate;
  CShadeButtonST m_btnAction;
  CStatic m_labelText;
};
