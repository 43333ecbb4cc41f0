#pragma once
// The main window's progress overlay: a half-transparent light popup with one line of
// progress text, replaced by message 1125 code 1. The main window creates it modeless
// (template 292) and shows it on demand.
#include "platform/ui/AfxDialog.h"

class CZolviTransparentDlg : public CDialog {
 public:
  enum { IDD = 292 };
  enum { IDC_PROGRESS_TEXT = 1161 };

  explicit CZolviTransparentDlg(CWnd* parent);

  // Message 1125: code 1 shows the wide text of lParam; other codes are ignored. Returns 0.
  afx_msg LRESULT OnDialogNotify(WPARAM code, LPARAM text);

  CString m_strText;
  CFont m_font;

  static constexpr BYTE kAlpha = 120;

 protected:
  BOOL OnInitDialog() override;
  void DoDataExchange(CDataExchange* dx) override;
  afx_msg HBRUSH OnCtlColor(CDC* dc, CWnd* wnd, UINT ctlColor);

  DECLARE_MESSAGE_MAP()

 private:
  CBrush m_brBackground;
};
