#pragma once
// The notice that a device could not be identified: what to check, and a retry button
// (DoModal gives 1 for a retry). It fades in and stays where it opened.
#include "GdipButton.h"
#include "ShadeButtonST.h"
#include "ZolviDialogBase.h"

class CZolviIdetifyError : public CZolviDialogBase {
 public:
  enum { IDD = 356 };
  enum { IDC_TITLE = 1283, IDC_RETRY = 1284, IDC_MESSAGE = 1285, IDC_PICTURE = 1286 };

  CZolviIdetifyError(CWnd* parent, const CString& message);

 protected:
  BOOL OnInitDialog() override;
  void DoDataExchange(CDataExchange* dx) override;
  void PaintContent(CMemDC& memory) override;
  void OnOK() override;
  afx_msg void OnRetry();

  DECLARE_MESSAGE_MAP()

 private:
  CString m_strMessage;
  CGdipButton m_btnPicture;
  CShadeButtonST m_btnRetry;
};
