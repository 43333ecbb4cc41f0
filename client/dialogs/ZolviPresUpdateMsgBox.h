#pragma once
// The question the main window asks before an upload when the Bluetooth pedometer's
// battery is low: "继续上传" ends it with IDOK, "取消" and the close button with IDCANCEL.
#include "ShadeButtonST.h"
#include "ZolviDialogBase.h"
#include "platform/gdi/AtlImage.h"

class CZolviPresUpdateMsgBox : public CZolviDialogBase {
 public:
  enum { IDD = 224 };
  enum { IDC_GO_ON = 1105, IDC_CANCEL_UPLOAD = 1106, IDC_CLOSE = 1134, IDC_TITLE = 1147 };

  explicit CZolviPresUpdateMsgBox(CWnd* parent);

 protected:
  BOOL OnInitDialog() override;
  void DoDataExchange(CDataExchange* dx) override;
  void PaintContent(CMemDC& memory) override;
  afx_msg void OnGoOn();
  afx_msg void OnCancelUpload();
  afx_msg LRESULT OnNcHitTest(CPoint point);
  DECLARE_MESSAGE_MAP()

 private:
  CShadeButtonST m_btnGoOn, m_btnCancel;
  CMyBitButton m_btnCloseBox;
  CImage m_picture;
};
