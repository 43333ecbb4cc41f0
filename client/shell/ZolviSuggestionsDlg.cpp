/*
 * Collects a comment and a contact, checks them, and hands a filled report to a worker of the main
 * window. Both edits show a grey hint while empty; a flag beside each text says whether the hint
 * is standing in, and the focus handlers, the submit check and the painting all consult it. Texts
 * travel between controls and members through UpdateData, which moves both edits at once, so
 * handlers read the controls first, change a member and then write back. A submit runs through the
 * comment check, the contact check, the log read and the filling of the report, in that order.
 */
#include "ZolviSuggestionsDlg.h"

#include "AppLook.h"
#include "ClientUtil.h"
#include "DialogStyle.h"
#include "Trelm_NewDlg.h"
#include "ZolviTip.h"
#include "platform/ui/AfxApp.h"
#include "platform/win/Folders.h"

namespace {

// Ids of the string resources that Tell loads for a submit that is turned down.
constexpr UINT kNoComment = 151, kBadContact = 152;
constexpr COLORREF kGrey = 0xC0C0C0, kWhite = RGB(255, 255, 255);
constexpr int kLabelColour = 2;  // the look's colour 3

}  // namespace

BEGIN_MESSAGE_MAP(CZolviSuggestionsDlg, CZolviDialogBase)
  ON_BN_CLICKED(CZolviSuggestionsDlg::IDC_SUBMIT, &CZolviSuggestionsDlg::OnSubmit)
  ON_BN_CLICKED(CZolviSuggestionsDlg::IDC_CLOSE, &CZolviSuggestionsDlg::OnClose2)
  ON_EN_SETFOCUS(CZolviSuggestionsDlg::IDC_COMMENT, &CZolviSuggestionsDlg::OnCommentFocus)
  ON_EN_KILLFOCUS(CZolviSuggestionsDlg::IDC_COMMENT, &CZolviSuggestionsDlg::OnCommentLeft)
  ON_EN_SETFOCUS(CZolviSuggestionsDlg::IDC_CONTACT, &CZolviSuggestionsDlg::OnContactFocus)
  ON_EN_KILLFOCUS(CZolviSuggestionsDlg::IDC_CONTACT, &CZolviSuggestionsDlg::OnContactLeft)
  ON_CBN_SELCHANGE(CZolviSuggestionsDlg::IDC_KIND, &CZolviSuggestionsDlg::OnKindChanged)
  ON_WM_CTLCOLOR()
END_MESSAGE_MAP()

CZolviSuggestionsDlg::CZolviSuggestionsDlg(CTrelm_NewDlg* mainWindow, const AbnormalReportInfo* report)
    : CZolviDialogBase(IDD, mainWindow, kBackground), m_pMainDlg(mainWindow) {
  // Without a report the member keeps its defaults. FillReport later replaces only the time, the
  // environment and the text, so user, application, version and type go out as they were given
  // here.
  if (report) m_Report = *report;
  m_bHasFadeState = false;
  // Made once and kept as a member, since OnCtlColor hands it out whenever an edit paints and it
  // must outlive that call.
  m_brWhite.CreateSolidBrush(kWhite);
}

void CZolviSuggestionsDlg::DoDataExchange(CDataExchange* dx) {
  CZolviDialogBase::DoDataExchange(dx);
  DDX_Control(dx, IDC_KIND, m_cbKind);
  DDX_Text(dx, IDC_CONTACT, m_strContact);
  DDX_Text(dx, IDC_COMMENT, m_strContent);
}

BOOL CZolviSuggestionsDlg::OnInitDialog() {
  CZolviDialogBase::OnInitDialog();
  LoadBackground();
  SizeToBackground();
  CreateCloseButton(m_btnClose2, RECT{518, 1, 536, 28}, IDC_CLOSE);
  PlaceControl(IDC_COMMENT, 25, 71, 500, 171);
  PlaceControl(IDC_CONTACT_LABEL, 25, 256, 55, 15);
  // The system's list sizes its field itself; ours takes the height given when that holds
  // its text, so the field gets the height of the contact edit beside it.
  PlaceControl(IDC_KIND, 80, 251, 60, 20);
  PlaceControl(IDC_CONTACT, 154, 251, 120, 20);
  PlaceControl(IDC_CONTACT_HINT, 25, 287, 250, 15);
  PlaceControl(IDC_SUBMIT, 404, 252, 122, 33);
  PlaceControl(IDC_TITLE, 121, 28, 400, 22);
  // The order matters: OnKindChanged and ValidateContact go by index, 0 for e-mail, 1 for QQ and 2
  // for a mobile number.
  for (const wchar_t* item : {L"邮箱", L"QQ", L"手机"}) m_cbKind.AddString(item);
  m_cbKind.SetCurSel(0);
  // EM_LIMITTEXT bounds what the user enters, not text set by the program, so a hint is never cut
  // by it.
  GetDlgItem(IDC_COMMENT)->SendMessage(EM_LIMITTEXT, 280);
  GetDlgItem(IDC_CONTACT)->SendMessage(EM_LIMITTEXT, 64);
  m_btnSubmit.SubclassDlgItem(IDC_SUBMIT, this);
  const CAppLook& look = AppLook();
  ShadeDialogButton(m_btnSubmit, 2, look.m_colors[6], kWhite, kWhite);
  SetDlgItemText(IDC_TITLE, L"- 您好，欢迎给我们提出产品的使用感受或建议！");
  SetDlgItemText(IDC_CONTACT_HINT, L"请留下您的联系方式，以便我们及时回复您。");
  UpdateData(FALSE);
  m_fontBold.CreateFont(12, 0, 0, 0, FW_BOLD, 0, 0, 0, GB2312_CHARSET, 0, 0, 0, FF_SWISS, L"宋体");
  m_labels.Set(IDC_TITLE, m_fontBold, kWhite);
  m_labels.Set(IDC_CONTACT_LABEL, look.m_fontBody, look.m_colors[kLabelColour]);
  m_labels.Set(IDC_CONTACT_HINT, look.m_fontBody, look.m_colors[kLabelColour]);
  return TRUE;
}

// Swallows Enter and Escape before any control sees them, so neither can end the dialog; only
// OnSubmit and OnClose2 call EndDialog.
BOOL CZolviSuggestionsDlg::PreTranslateMessage(MSG* msg) {
  if (msg->message == WM_KEYDOWN && (msg->wParam == VK_RETURN || msg->wParam == VK_ESCAPE)) return TRUE;
  return CZolviDialogBase::PreTranslateMessage(msg);
}

// Clears the field only when it is empty or still shows its hint. The flag is tested along with
// the text, so a user's own words that happen to equal the hint are kept once the flag is 0.
void CZolviSuggestionsDlg::Focused(CString& text, int& flag, const wchar_t* hint) {
  UpdateData(TRUE);
  if (text.IsEmpty() || (flag && text == hint)) {
    flag = 0;
    text.Empty();
  }
  // Written back after the flag has changed, so the repaint that the new text causes already picks
  // the right colour in OnCtlColor.
  UpdateData(FALSE);
}

// The reverse of Focused: an empty field gets its hint and flag back, while typed text stays.
// Calling it again with the hint already up changes nothing, which OnKindChanged relies on.
void CZolviSuggestionsDlg::Left(CString& text, int& flag, const wchar_t* hint) {
  UpdateData(TRUE);
  if (text.IsEmpty() || (flag && text == hint)) {
    flag = 1;
    text = hint;
  }
  UpdateData(FALSE);
}

void CZolviSuggestionsDlg::OnCommentFocus() { Focused(m_strContent, m_bContentPlaceholder, feedback::kCommentHint); }
void CZolviSuggestionsDlg::OnCommentLeft() { Left(m_strContent, m_bContentPlaceholder, feedback::kCommentHint); }
void CZolviSuggestionsDlg::OnContactFocus() { Focused(m_strContact, m_bContactPlaceholder, feedback::kContactHint); }
void CZolviSuggestionsDlg::OnContactLeft() { Left(m_strContact, m_bContactPlaceholder, feedback::kContactHint); }

// Fits the contact edit to the chosen kind: 64 characters of any sort for e-mail, 16 digits for
// QQ, 11 digits for a mobile number. The contact typed so far is dropped, as it belonged to the
// former kind.
void CZolviSuggestionsDlg::OnKindChanged() {
  const int kind = m_cbKind.GetCurSel();
  CWnd* contact = GetDlgItem(IDC_CONTACT);
  contact->SendMessage(EM_LIMITTEXT, kind == 0 ? 64 : kind == 1 ? 16 : 11);
  if (kind == 0) contact->ModifyStyle(ES_NUMBER, 0);
  else contact->ModifyStyle(0, ES_NUMBER);
  // Fetches the comment as it stands now; without this the write-back below would overwrite it
  // with an older copy.
  UpdateData(TRUE);
  m_strContact = feedback::kContactHint;
  m_bContactPlaceholder = 1;
  UpdateData(FALSE);
  OnCommentLeft();
}

bool CZolviSuggestionsDlg::ValidateContact() {
  UpdateData(TRUE);
  return feedback::ValidateContact(m_cbKind.GetCurSel(), m_strContact);
}

// Blocks until the notice is closed. The feedback dialog stays open beneath it with the entered
// text intact, ready for another submit.
void CZolviSuggestionsDlg::Tell(UINT textId) {
  CString text;
  AfxLoadString(textId, text);
  CZolviTip notice(nullptr, text, 0, 0, WS_CHILD | WS_VISIBLE);
  notice.DoModal();
}

CString CZolviSuggestionsDlg::MergedLogPath() {
  wchar_t appData[MAX_PATH] = {};
  SHGetSpecialFolderPathW(nullptr, appData, CSIDL_APPDATA, FALSE);
  return CString(appData) + L"\\Trelm_New\\trelmNewAllLog.txt";
}

void CZolviSuggestionsDlg::FillReport(AbnormalReportInfo& report, const CString& logText) {
  UpdateData(TRUE);
  report.catchTime = feedback::CatchTime();
  report.environment = feedback::Environment();
  // Works on a copy, so the edit's own text is untouched. An empty contact or a standing hint is
  // reported as "空", which keeps the hint from passing for an answer.
  CString contact = m_strContact;
  if (contact.IsEmpty() || (m_bContactPlaceholder && contact == feedback::kContactHint)) contact = L"空";
  CString kindText;
  // Needs a selected item, which OnInitDialog provides by selecting the first.
  m_cbKind.GetLBText(m_cbKind.GetCurSel(), kindText);
  report.abnormal = feedback::ReportText(contact, kindText, m_strContent, logText);
}

// Static and fed only by its argument, so it can run on a worker after the dialog is gone. It
// gives up only when both connectivity checks fail: a default route alone is enough to try. The 1
// does not tell whether the report arrived.
int CZolviSuggestionsDlg::SendFeedback(const AbnormalReportInfo& r) {
  if (!IsInternetReachable() && !HasDefaultRoute()) return 255;
  CString body;
  body.Format(L"?&userid=%d&username=%s&appname=%s&appversion=%s&abnormal=%s&environment=%s&catchtime=%s&type=%d",
              r.userId, r.userName.GetString(), r.appName.GetString(), r.appVersion.GetString(),
              r.abnormal.GetString(), r.environment.GetString(), r.catchTime.GetString(), r.type);
  PostAbnormalReport(std::wstring(body.GetString()));
  return 1;
}

void CZolviSuggestionsDlg::OnSubmit() {
  UpdateData(TRUE);
  // The comment is checked before the contact, so when both are wrong only the comment's notice
  // appears.
  if (m_strContent.IsEmpty() || (m_bContentPlaceholder && m_strContent == feedback::kCommentHint)) {
    Tell(kNoComment);
    return;
  }
  if (!ValidateContact()) {
    Tell(kBadContact);
    return;
  }
  // Read after both checks, so a refused submit does not touch the log file. The report must be
  // complete before the hand-over below, because the worker gets a copy of it.
  m_LogRing->Read(MergedLogPath());
  FillReport(m_Report, m_LogRing->Text());
  // The report goes from a worker of the main window: the dialog closes at once, whether
  // or not it goes out.
  if (m_pMainDlg) m_pMainDlg->RunOffUiThread([report = m_Report] { SendFeedback(report); }, nullptr);
  UpdateData(TRUE);
  EndDialog(IDOK);
}

void CZolviSuggestionsDlg::OnClose2() { EndDialog(IDCANCEL); }

// Paints the two edits white, with grey text while the hint stands in; everything else, including
// a null window (id 0), goes to the base class.
HBRUSH CZolviSuggestionsDlg::OnCtlColor(CDC* dc, CWnd* wnd, UINT ctlColor) {
  const int id = wnd ? wnd->GetDlgCtrlID() : 0;
  if (id == IDC_COMMENT || id == IDC_CONTACT) {
    const int placeholder = id == IDC_COMMENT ? m_bContentPlaceholder : m_bContactPlaceholder;
    if (placeholder) dc->SetTextColor(kGrey);
    dc->SetBkColor(kWhite);
    return m_brWhite;
  }
  return CZolviDialogBase::OnCtlColor(dc, wnd, ctlColor);
}
