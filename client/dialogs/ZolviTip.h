#pragma once
// The client's notice: every notice, question and wait state of the client. A picture
// (exclamation, check or question mark), a text, up to two shaded buttons placed by the
// button mode, and message 1125 for the thread that waits on it.
#include "ShadeButtonST.h"
#include "ZolviDialogBase.h"
#include "platform/gdi/AtlImage.h"

// Where the text label and the picture go for a text of `length` characters.
struct NoticeLayout {
  CRect text;
  bool hasPicture;
  CPoint picture;
};
NoticeLayout NoticeLayoutFor(int length, bool fixedLayout);

class CZolviTip : public CZolviDialogBase {
 public:
  enum { IDD = 152 };
  enum { IDC_CANCEL_BUTTON = 1036, IDC_OK_BUTTON = 1037, IDC_TITLE = 1144, IDC_TEXT = 1015 };

  // pictureKind: 0 exclamation, 1 check mark, any other a question mark (kinds 0 and 1
  // leave only 1037, centred). buttonMode: 0 "取  消"/"确  定", 1 "否"/"是", 2 "稍后进行"/
  // "马上绑定", 3 no buttons, titled "时间同步", closes after 5 s, 5 no buttons (the wait
  // notice with kind 0), 6 as 0 and closes after 4 s, others as laid out.
  CZolviTip(CWnd* parent, const CString& text, int pictureKind = 0, int buttonMode = 0,
            DWORD textStyle = WS_CHILD | WS_VISIBLE);

  // The title shown in the title label (default "提示"); call before DoModal.
  void SetTitle(LPCWSTR title);
  // Message 1125: 0 new text and the button 1037 shown; 1 new text, 1037 hidden; 3 as 0
  // and closing after 4 s; 4 closing after 1 s. lParam is a wide text or null. Returns 0.
  afx_msg LRESULT OnDialogNotify(WPARAM code, LPARAM text);

  // 1 places text and picture at the fixed place; set before DoModal.
  int m_bFixedLayout = 0;

  static constexpr UINT kAutoCloseTimer = 0;

 protected:
  BOOL OnInitDialog() override;
  void DoDataExchange(CDataExchange* dx) override;
  void PaintContent(CMemDC& memory) override;
  bool IsDragPoint(CPoint client) const override;
  LRESULT WindowProc(UINT msg, WPARAM wp, LPARAM lp) override;

  afx_msg void OnOkButton();
  afx_msg void OnCancelButton();
  afx_msg void OnTimer(UINT_PTR id);
  afx_msg void OnClose();

  DECLARE_MESSAGE_MAP()

 private:
  void ApplyButtonMode();
  void ApplyPictureKind();
  void ReplaceText(const CString* text);

  CString m_strText;
  CString m_strTitle;
  int m_nPictureKind;
  int m_nButtonMode;
  DWORD m_dwTextStyle;
  NoticeLayout m_layout{};
  CShadeButtonST m_btnCancel;
  CShadeButtonST m_btnOk;
  CStatic m_labelTitle;
  CStatic m_labelText;
  CImage m_picture;
};
