#pragma once
// The main window's disconnect button: a popup that shows only its shaded button (the
// white around it is the colour key). A click tells the parent window with message 1275
// code 1531. The main window creates it modeless (template 293) and shows it on demand.
#include "ShadeButtonST.h"
#include "platform/ui/AfxDialog.h"

class CTopButtonDlg : public CDialog {
 public:
  enum { IDD = 293 };
  enum { IDC_DISCONNECT = 1162 };

  explicit CTopButtonDlg(CWnd* parent);

  CShadeButtonST m_btnDisconnect;
  CFont m_font;

 protected:
  BOOL OnInitDialog() override;
  void DoDataExchange(CDataExchange* dx) override;
  afx_msg HBRUSH OnCtlColor(CDC* dc, CWnd* wnd, UINT ctlColor);
  afx_msg void OnDisconnect();

  DECLARE_MESSAGE_MAP()

 private:
  CBrush m_brWhite;
};
