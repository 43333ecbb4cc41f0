#pragma once
// The health toolbox's hint box: a small dark, round-cornered, topmost popup with one
// centred line of white text. Its owner creates it modeless (template 347), places it
// and shows and hides it.
#include "LabelLooks.h"
#include "platform/ui/AfxDialog.h"

class CZolviMessageBox : public CDialog {
 public:
  enum { IDD = 347 };
  enum { IDC_HINT = 1246 };

  explicit CZolviMessageBox(CWnd* parent);

  // Puts the text in the label, hidden and shown again so it is drawn over fresh background.
  void ShowHintLabel(LPCWSTR text);

 protected:
  BOOL OnInitDialog() override;
  afx_msg HBRUSH OnCtlColor(CDC* dc, CWnd* wnd, UINT ctlColor);

  DECLARE_MESSAGE_MAP()

 private:
  CString m_strText;
  CBrush m_brBackground;
  CLabelLooks m_labels;
};
