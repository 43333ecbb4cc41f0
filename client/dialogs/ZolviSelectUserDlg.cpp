/*
 * Asks which of up to four named users is meant and gives that user's number back as the dialog's
 * result. The names are compacted before anything is laid out, so the rows, the background and the
 * place of the OK button all follow the distinct names. A click on a user only moves the choice;
 * OK, Enter, Escape and the timer then end the dialog through ChosenUser.
 */
#include "ZolviSelectUserDlg.h"

#include "AppLook.h"
#include "ClientMessages.h"
#include "DialogStyle.h"

namespace {

constexpr UINT kSelectUserIcon = 217;
constexpr UINT kAutoCloseTimer = 1;
constexpr UINT kUserIcons[] = {242, 311, 335, 336};
constexpr int kButtonIds[] = {CZolviSelectUserDlg::IDC_USER1, CZolviSelectUserDlg::IDC_USER2,
                              CZolviSelectUserDlg::IDC_USER3, CZolviSelectUserDlg::IDC_USER4};
constexpr COLORREF kButtonFill = 0xE1E1E1;
constexpr COLORREF kSelectUserWhite = RGB(255, 255, 255);
// The look's colours: 2 the title, 7 the button's shade.
constexpr int kSelectUserTitleColour = 1, kSelectUserShadeColour = 6;

UINT BackgroundFor(int users) {
  if (users == 2) return 151;
  if (users == 3) return 337;
  return 332;
}

}  // namespace

BEGIN_MESSAGE_MAP(CZolviSelectUserDlg, CZolviDialogBase)
  ON_WM_TIMER()
  ON_COMMAND_RANGE(CZolviSelectUserDlg::IDC_USER1, CZolviSelectUserDlg::IDC_USER4, &CZolviSelectUserDlg::OnUserButton)
  ON_BN_CLICKED(CZolviSelectUserDlg::IDC_OK, &CZolviSelectUserDlg::OnOkButton)
END_MESSAGE_MAP()

CZolviSelectUserDlg::CZolviSelectUserDlg(CWnd* parent, const CString& user1, const CString& user2,
                                         const CString& user3, const CString& user4)
    : CZolviDialogBase(IDD, parent, 0) {
  const CString* names[] = {&user1, &user2, &user3, &user4};
  for (int i = 0; i < 4; ++i) {
    m_Users[i].name = *names[i];
    m_Users[i].userNumber = i + 1;
  }
}

// Works in place: kept entries move to the front in their order, and k never passes i, so no entry
// is overwritten before it is read. For "A", "", "A", "B" the third name is emptied as a duplicate
// and B moves from slot 3 to slot 1 with user number 4, leaving a count of 2.
void CZolviSelectUserDlg::CompactUsers() {
  m_iUserCount = 0;
  for (int i = 0; i < 4; ++i) {
    if (m_Users[i].name.IsEmpty()) continue;
    for (int j = i + 1; j < 4; ++j)
      if (m_Users[j].name == m_Users[i].name) m_Users[j].name.Empty();
    const int k = m_iUserCount;
    if (k != i) {
      m_Users[k].name = m_Users[i].name;
      m_Users[k].userNumber = m_Users[i].userNumber;
      m_Users[i].name.Empty();
    }
    m_Users[k].position = k;
    ++m_iUserCount;
  }
}

void CZolviSelectUserDlg::DoDataExchange(CDataExchange* dx) {
  CZolviDialogBase::DoDataExchange(dx);
  for (int i = 0; i < 4; ++i) DDX_Control(dx, kButtonIds[i], m_btnUsers[i]);
  DDX_Control(dx, IDC_OK, m_btnOk);
}

BOOL CZolviSelectUserDlg::OnInitDialog() {
  // Has to come first: the count picks the background, which the constructor could only give as 0.
  CompactUsers();
  m_nBackgroundId = BackgroundFor(m_iUserCount);
  CZolviDialogBase::OnInitDialog();
  SetWindowText(kNoticeTitle);
  SetDialogIcon(kSelectUserIcon);
  LoadBackground();
  SizeToBackground();

  const CAppLook& look = AppLook();
  PlaceControl(IDC_TITLE, 17, 16, 200, 30);
  m_labels.Set(IDC_TITLE, look.m_fontBodyBold, look.m_colors[kSelectUserTitleColour]);
  for (int i = 0; i < 4; ++i) {
    PlaceControl(kButtonIds[i], 100, 59 + 39 * i, 200, 30);
    // A button without a name has no user behind it.
    if (m_Users[i].name.IsEmpty())
      m_btnUsers[i].ShowWindow(SW_HIDE);
    else
      StyleUserButton(m_btnUsers[i], m_Users[i].userNumber, m_Users[i].name);
  }
  ShadeDialogButton(m_btnOk, CShadeButtonST::SHS_DIAGSHADE, look.m_colors[kSelectUserShadeColour], kSelectUserWhite, kSelectUserWhite);
  // Follows the last row in use: three users put it at 66 + 117 = 183, under the third button at
  // 137.
  PlaceControl(IDC_OK, 140, 66 + 39 * m_iUserCount, 121, 30);
  Choose(1);
  SetTimer(kAutoCloseTimer, static_cast<UINT>(m_iAutoCloseMs), nullptr);
  StartFadeIn();
  return TRUE;
}

void CZolviSelectUserDlg::StyleUserButton(CButtonST& button, int userNumber, const CString& name) {
  // The icon goes with the user number, not the row, so user 4 keeps icon 336 when moved up. The
  // number must be 1 to 4.
  button.SetIconResource(static_cast<int>(kUserIcons[userNumber - 1]));
  button.UseTransparentBackground(FALSE);
  button.EnableBorder(TRUE, FALSE);
  button.SetFillColor(kButtonFill);
  button.SetFixedLayout(TRUE, 25, 40, 15);
  button.SetWindowText(name);
}

void CZolviSelectUserDlg::Choose(int position) {
  m_iSelected = position;
  for (int i = 0; i < 4; ++i) m_btnUsers[i].SetChecked(i + 1 == position);
}

// Turns the chosen row, counted from 1, into a user number: row 2 in the example of CompactUsers
// gives 4. If that row has no name the first entry answers, which is 1 when there are no names at
// all.
int CZolviSelectUserDlg::ChosenUser() const {
  const int i = m_iSelected - 1;
  return i >= 0 && i < 4 && !m_Users[i].name.IsEmpty() ? m_Users[i].userNumber : m_Users[0].userNumber;
}

// The command range also takes in 1221, which is no button's id; it matches nothing here and
// leaves the choice alone.
void CZolviSelectUserDlg::OnUserButton(UINT id) {
  for (int i = 0; i < 4; ++i)
    if (kButtonIds[i] == static_cast<int>(id)) Choose(i + 1);
}

void CZolviSelectUserDlg::OnOkButton() { EndDialog(ChosenUser()); }

void CZolviSelectUserDlg::OnTimer(UINT_PTR id) {
  if (id == kAutoCloseTimer) {
    KillTimer(kAutoCloseTimer);
    EndDialog(ChosenUser());
    return;
  }
  CZolviDialogBase::OnTimer(id);
}

// Enter and Escape answer the user chosen now, never a fixed number that may name no user.
void CZolviSelectUserDlg::OnOK() { EndDialog(ChosenUser()); }
void CZolviSelectUserDlg::OnCancel() { EndDialog(ChosenUser()); }
