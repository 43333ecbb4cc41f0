#pragma once
// The notice that the connected device's data are abnormal: one of six messages beside
// an exclamation mark, with a "知道了" button. It is dragged by any free point.
#include "ShadeButtonST.h"
#include "ZolviDialogBase.h"
#include "platform/gdi/AtlImage.h"

class ZolviAbnormalDlg : public CZolviDialogBase {
 public:
  enum { IDD = 341 };
  enum { IDC_TITLE = 1236, IDC_MESSAGE = 1237, IDC_HINT = 1238, IDC_BUTTON = IDOK };

  // kind 1 to 6 chooses the message (another kind leaves the layout's text). The message
  // text is kept, not shown; with pictureFlag 0 the picture shows and the button is
  // centred. textStyle is the callers' style of text labels (kept).
  ZolviAbnormalDlg(CWnd* parent, const CString& message, INT_PTR pictureFlag, int kind, DWORD textStyle);

  // The message of a kind, or null outside 1 to 6.
  static const wchar_t* MessageOfKind(int kind);

 protected:
  BOOL OnInitDialog() override;
  void DoDataExchange(CDataExchange* dx) override;
  void PaintContent(CMemDC& memory) override;
  void OnOK() override;

 private:
  CString m_strMessage;
  INT_PTR m_pictureFlag;
  int m_nKind;
  DWORD m_dwTextStyle;
  CShadeButtonST m_btnOk;
  CImage m_picture;
  CFont m_fontMessage;
  CFont m_fontHint;
};
