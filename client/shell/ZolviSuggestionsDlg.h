#pragma once
// The feedback dialog of the main menu: a comment of up to 280 characters and a contact
// (e-mail, QQ or mobile), checked on submit and sent with the newest 1000 lines of the
// merged log as a report of type 2 to the abnormal-report page, by a worker of the main
// window. It closes at a submit whether or not the report goes out.
#include <memory>

#include "AbnormalReport.h"
#include "FeedbackReport.h"
#include "ShadeButtonST.h"
#include "ZolviDialogBase.h"

class CTrelm_NewDlg;

class CZolviSuggestionsDlg : public CZolviDialogBase {
 public:
  enum { IDD = 342, kBackground = 344 };
  enum {
    IDC_COMMENT = 1183, IDC_CONTACT = 1190, IDC_KIND = 1242, IDC_SUBMIT = 1240, IDC_CLOSE = 1244, IDC_TITLE = 1239,
    IDC_CONTACT_LABEL = 1241, IDC_CONTACT_HINT = 1243,
  };

  CZolviSuggestionsDlg(CTrelm_NewDlg* mainWindow, const AbnormalReportInfo* report);

  bool ValidateContact();
  // Fills the report's text, environment and time from the members and the log text.
  void FillReport(AbnormalReportInfo& report, const CString& logText);
  // 1 when the request was made, 255 without connectivity.
  static int SendFeedback(const AbnormalReportInfo& report);
  // "<application data>\Trelm_New\trelmNewAllLog.txt".
  static CString MergedLogPath();

  AbnormalReportInfo m_Report;
  CString m_strContact = feedback::kContactHint;
  CString m_strContent = feedback::kCommentHint;
  int m_bContactPlaceholder = 1;
  int m_bContentPlaceholder = 1;
  std::unique_ptr<feedback::LogRing> m_LogRing = std::make_unique<feedback::LogRing>();

 protected:
  BOOL OnInitDialog() override;
  void DoDataExchange(CDataExchange* dx) override;
  BOOL PreTranslateMessage(MSG* msg) override;
  bool IsDragPoint(CPoint client) const override { return client.y < 50; }
  void OnOK() override {}
  void OnCancel() override {}
  afx_msg void OnSubmit();
  afx_msg void OnClose2();
  afx_msg void OnCommentFocus();
  afx_msg void OnCommentLeft();
  afx_msg void OnContactFocus();
  afx_msg void OnContactLeft();
  afx_msg void OnKindChanged();
  afx_msg HBRUSH OnCtlColor(CDC* dc, CWnd* wnd, UINT ctlColor);
  DECLARE_MESSAGE_MAP()

 private:
  void Focused(CString& text, int& flag, const wchar_t* hint);
  void Left(CString& text, int& flag, const wchar_t* hint);
  void Tell(UINT textId);

  CTrelm_NewDlg* m_pMainDlg;

  CShadeButtonST m_btnSubmit;
  CComboBox m_cbKind;
  CMyBitButton m_btnClose2;
  CFont m_fontBold;
  CBrush m_brWhite;
};
