/*
 * Binds the connected device to an account by phone number or password, or registers a new
 * account, by rearranging the controls of one template into six layouts. m_iMode says what the
 * user is doing and m_iLayout which arrangement is shown; ToggleMode switches between the two
 * kinds and must set the mode before it calls ApplyLayout. One worker serves the send-code and
 * action buttons, a second loads the provinces. Steps that touch controls on a worker's behalf
 * arrive as numbered codes in OnDialogNotify, so they run on the UI thread.
 */
#include "ZolviRegisterDlgNew.h"

#include "AppLook.h"
#include "ClientMessages.h"
#include "ClientUtil.h"
#include "CtrelmLogger.h"
#include "Trelm_NewDlg.h"
#include "platform/win/CodePage.h"

using namespace regform;

namespace {

// Layouts come in pairs: 0 and 1 without a user choice, 2 and 3 with two users, 4 and 5 with four.
// The even one of a pair registers, the odd one binds.
struct RegisterPlace {
  int id;
  RECT at[6];  // per layout; an empty rectangle: hidden there
};
constexpr RECT kNo{0, 0, 0, 0};
// Rectangles are left, top, right, bottom, while PlaceControl takes a size. Control 1130 in layout
// 3, {22, 64, 116, 84}, is thus placed at 22, 64 with width 94 and height 20.
const RegisterPlace kRegisterPlaces[] = {
    {1130, {{22, 6, 94, 26}, {22, 12, 116, 32}, {22, 45, 94, 65}, {22, 64, 116, 84}, {22, 51, 94, 71}, {22, 69, 116, 89}}},
    {1120, {{96, 2, 309, 22}, {119, 8, 318, 28}, {96, 41, 309, 61}, {119, 61, 318, 81}, {96, 48, 309, 68}, {119, 66, 318, 86}}},
    {1165, {{109, 28, 359, 48}, {132, 34, 382, 54}, {107, 64, 357, 84}, {132, 87, 382, 107}, {107, 72, 357, 92}, {130, 92, 380, 112}}},
    {1163, {kNo, {22, 62, 97, 82}, kNo, {22, 115, 94, 135}, kNo, {22, 115, 94, 135}}},
    {1118, {{22, 53, 94, 73}, kNo, {22, 80, 94, 100}, kNo, {22, 89, 94, 109}, kNo}},
    {1121, {{96, 50, 309, 70}, {119, 62, 318, 82}, {96, 77, 309, 97}, {119, 115, 318, 135}, {96, 86, 309, 106}, {119, 115, 318, 135}}},
    {1166, {{109, 76, 359, 96}, {132, 88, 382, 108}, {107, 100, 357, 120}, {132, 141, 382, 161}, {107, 110, 357, 130}, {132, 141, 382, 161}}},
    {1119, {{22, 103, 94, 123}, kNo, {22, 117, 94, 137}, kNo, {22, 127, 94, 147}, kNo}},
    {1122, {{96, 99, 237, 119}, kNo, {96, 113, 237, 133}, kNo, {96, 124, 237, 144}, kNo}},
    {1164, {{237, 97, 310, 120}, kNo, {237, 112, 310, 135}, kNo, {237, 122, 310, 145}, kNo}},
    {1172, {{109, 125, 359, 145}, kNo, {107, 139, 357, 159}, kNo, {107, 148, 357, 168}, kNo}},
    {1280, {{22, 150, 94, 170}, kNo, {22, 158, 94, 178}, kNo, {22, 164, 94, 184}, kNo}},
    {1278, {{96, 147, 214, 167}, kNo, {96, 152, 214, 172}, kNo, {96, 161, 214, 181}, kNo}},
    {1279, {{220, 147, 380, 167}, kNo, {220, 152, 380, 172}, kNo, {220, 161, 380, 181}, kNo}},
    {1167, {{22, 202, 117, 222}, {22, 202, 117, 222}, {25, 202, 120, 222}, {25, 202, 120, 222}, {25, 212, 120, 232}, {25, 212, 120, 232}}},
    {1169, {{90, 202, 153, 222}, {107, 202, 186, 222}, {93, 202, 156, 222}, {110, 202, 189, 222}, {93, 212, 156, 232}, {107, 212, 186, 232}}},
    {1115, {{268, 195, 389, 227}, {268, 195, 389, 227}, {268, 195, 389, 227}, {268, 195, 389, 227}, {268, 205, 389, 237}, {268, 205, 389, 237}}},
};
// The account-kind list away from 96 DPI.
constexpr RECT kKindNot96[6] = {kNo, {25, 60, 99, 75}, kNo, {22, 113, 96, 128}, kNo, {22, 113, 96, 128}};

struct Box {
  int id, x, y, w, h;
};
// The ids carry meaning for OnLButtonUp: up to 1127 an entry is a press area, even ids for the
// first user and odd ones for the second. 1128 and 1129 show the nicknames.
constexpr Box kTwoUsers[] = {{1124, 22, 13, 13, 13}, {1125, 199, 13, 13, 13}, {1126, 39, 13, 28, 14},
                             {1127, 217, 13, 28, 14}, {1128, 79, 15, 140, 22}, {1129, 260, 15, 140, 22}};
// Again the ids count: 1228 to 1231 and 1206 to 1209 are press areas for users 1 to 4, and 1232 to
// 1235 show their nicknames.
constexpr Box kFourUsers[] = {{1228, 22, 3, 13, 13},   {1229, 219, 3, 13, 13},  {1230, 22, 23, 13, 13},
                              {1231, 219, 23, 13, 13}, {1206, 39, 3, 28, 14},   {1207, 236, 3, 28, 14},
                              {1208, 39, 23, 28, 14},  {1209, 236, 23, 28, 14}, {1232, 85, 3, 140, 22},
                              {1233, 282, 3, 140, 22}, {1234, 85, 23, 140, 22}, {1235, 282, 23, 140, 22}};
constexpr UINT kRegisterSelectedPicture = 229, kRegisterOtherPicture = 230;
// A COLORREF holds blue, green, red from high byte to low, so 0x0000FF is red.
constexpr COLORREF kRegisterLabelColour = 0x968A7C, kRegisterRed = 0x0000FF, kGrey = 0xC0C0C0;

}  // namespace

BEGIN_MESSAGE_MAP(CZolviRegisterDlgNew, CZolviSettingsPage)
  ON_MESSAGE(UM_DIALOG_NOTIFY, &CZolviRegisterDlgNew::OnDialogNotify)
  ON_WM_CTLCOLOR()
  ON_WM_TIMER()
  ON_WM_MOUSEMOVE()
  ON_WM_MOUSELEAVE()
  ON_WM_LBUTTONUP()
  ON_EN_SETFOCUS(CZolviRegisterDlgNew::IDC_NAME, &CZolviRegisterDlgNew::OnNameFocus)
  ON_EN_KILLFOCUS(CZolviRegisterDlgNew::IDC_NAME, &CZolviRegisterDlgNew::OnNameLeft)
  ON_EN_SETFOCUS(CZolviRegisterDlgNew::IDC_PHONE, &CZolviRegisterDlgNew::OnPhoneFocus)
  ON_EN_CHANGE(CZolviRegisterDlgNew::IDC_PHONE, &CZolviRegisterDlgNew::OnPhoneChanged)
  ON_EN_KILLFOCUS(CZolviRegisterDlgNew::IDC_PHONE, &CZolviRegisterDlgNew::OnPhoneLeft)
  ON_EN_SETFOCUS(CZolviRegisterDlgNew::IDC_CODE, &CZolviRegisterDlgNew::OnCodeFocus)
  ON_EN_KILLFOCUS(CZolviRegisterDlgNew::IDC_CODE, &CZolviRegisterDlgNew::OnCodeLeft)
  ON_CBN_SELCHANGE(CZolviRegisterDlgNew::IDC_KIND, &CZolviRegisterDlgNew::OnKindChanged)
  ON_CBN_SELCHANGE(CZolviRegisterDlgNew::IDC_PROVINCE, &CZolviRegisterDlgNew::OnProvinceChanged)
  ON_BN_CLICKED(CZolviRegisterDlgNew::IDC_SEND_CODE, &CZolviRegisterDlgNew::OnSendCode)
  ON_BN_CLICKED(CZolviRegisterDlgNew::IDC_ACTION, &CZolviRegisterDlgNew::OnAction)
  ON_BN_CLICKED(1124, &CZolviRegisterDlgNew::OnUser2First)
  ON_BN_CLICKED(1126, &CZolviRegisterDlgNew::OnUser2First)
  ON_BN_CLICKED(1125, &CZolviRegisterDlgNew::OnUser2Second)
  ON_BN_CLICKED(1127, &CZolviRegisterDlgNew::OnUser2Second)
  ON_BN_CLICKED(1228, &CZolviRegisterDlgNew::OnUser4First)
  ON_BN_CLICKED(1229, &CZolviRegisterDlgNew::OnUser4Second)
  ON_BN_CLICKED(1230, &CZolviRegisterDlgNew::OnUser4Third)
  ON_BN_CLICKED(1231, &CZolviRegisterDlgNew::OnUser4Fourth)
END_MESSAGE_MAP()

CZolviRegisterDlgNew::CZolviRegisterDlgNew(CZolviSetAllDlg* window) : CZolviSettingsPage(IDD, window) {
  m_pWorker = std::make_unique<CPageWorker>(g_bRegisterBusy, *this);
  // Has its own flag, so loading the provinces does not count as a running registration.
  m_pProvinceWorker = std::make_unique<CPageWorker>(m_bProvinceBusy, *this);
  // Empties each name by its first byte and sets the counts to 0, so FillCities and FillProvinces
  // find nothing to list until the provinces have arrived.
  for (auto& [count, province, cities] : m_Location.provinces) {
    count = 0;
    province[0] = '\0';
    for (auto& city : cities) city[0] = '\0';
  }
  m_Location.provinceCount = 0;
}

// The province worker's job uses this object's members, so it has to end before they are
// destroyed. The window may have stopped the page already; StopPageWork therefore has to bear a
// second call.
CZolviRegisterDlgNew::~CZolviRegisterDlgNew() { StopPageWork(); }

void CZolviRegisterDlgNew::DoDataExchange(CDataExchange* dx) {
  CZolviSettingsPage::DoDataExchange(dx);
  DDX_Control(dx, IDC_KIND, m_cbKind);
  DDX_Control(dx, IDC_PROVINCE, m_cbProvince);
  DDX_Control(dx, IDC_CITY, m_cbCity);
}

void CZolviRegisterDlgNew::StopPageWork() {
  CZolviSettingsPage::StopPageWork();
  // Lives to the end of the function, so it covers the wait in the Stop call below.
  const plat::rules::AllowBlocking end(plat::rules::AllowedWait::ProgramEnd, ProgramEnds());
  if (m_pProvinceWorker) m_pProvinceWorker->Stop();
  // The timer belongs to the window, which may be gone when the destructor gets here.
  if (m_hWnd) KillTimer(kCountdownTimer);
}

void CZolviRegisterDlgNew::RequestPageStop() {
  CZolviSettingsPage::RequestPageStop();
  // Only asks. PageWorking stays true until both workers are done, and the waiting is left to
  // StopPageWork.
  if (m_pProvinceWorker) m_pProvinceWorker->RequestStop();
}

bool CZolviRegisterDlgNew::PageWorking() const {
  return CZolviSettingsPage::PageWorking() || (m_pProvinceWorker && m_pProvinceWorker->Working());
}

// Gives the even layout of the device's pair, which is also its number of selectable users: type 4
// gives 2, so layout 2 registers and 2 + 1 = 3 binds. Other types, or no main window, give 0.
int CZolviRegisterDlgNew::Family() const {
  switch (m_pMainDlg ? m_pMainDlg->m_iDeviceType : 0) {
    case 4: return 2;
    case 6: return 4;
    default: return 0;
  }
}

BOOL CZolviRegisterDlgNew::OnInitDialog() {
  CZolviSettingsPage::OnInitDialog();
  const CAppLook& look = AppLook();
  m_fontMedium.CreateFont(14, 0, 0, 0, 500, 0, 0, 0, GB2312_CHARSET, 0, 0, 0, FF_SWISS, L"宋体");
  m_fontBold.CreateFont(14, 0, 0, 0, 700, 0, 0, 0, GB2312_CHARSET, 0, 0, 0, FF_SWISS, L"宋体");
  // The same bold face with the underline argument set; OnCtlColor picks it while the pointer is
  // over the link.
  m_fontLink.CreateFont(14, 0, 0, 0, 700, 0, 1, 0, GB2312_CHARSET, 0, 0, 0, FF_SWISS, L"宋体");
  for (int id : {1130, 1118, 1119, 1128, 1129, 1126, 1127, 1232, 1233, 1234, 1235, 1280})
    m_labels.Set(id, look.m_fontBody, kRegisterLabelColour);
  m_labels.Set(IDC_LINK_PREFIX, m_fontMedium, kRegisterLabelColour);
  ShadeButton(m_btnAction, IDC_ACTION, 268, 195);
  m_btnAction.MoveWindow(268, 195, 121, 32);
  GetDlgItem(IDC_NAME)->SendMessage(EM_LIMITTEXT, 15);
  GetDlgItem(IDC_CODE)->SendMessage(EM_LIMITTEXT, 6);
  // Stays disabled until notification 14 reports that a code was requested.
  GetDlgItem(IDC_CODE)->EnableWindow(FALSE);

  CTrelm_NewDlg& main = *m_pMainDlg;
  // The page opens in the binding layout of its pair: 1, or 3 and 5 below.
  int layout = 1;
  if (main.m_iDeviceType == 4) {
    for (int i = 0; i < 2; ++i) {
      m_btnUsers2[i].SubclassDlgItem(i == 0 ? IDC_USER2_1 : IDC_USER2_2, this);
      m_btnUsers2[i].LoadNormalImage(kRegisterSelectedPicture, L"PNG");
      m_btnUsers2[i].LoadAlternateImage(kRegisterOtherPicture, L"PNG");
    }
    SelectUser2(0);
    const BloodAllData& blood = main.m_BloodAllData;
    // Both places start as "no user", so a place without a binding keeps that text.
    CString names[2] = {L"无用户", L"无用户"};
    if (blood.m_iBindCount == 2) {
      for (int i = 0; i < 2; ++i) {
        // User numbers count from 1 and the array from 0. A number other than 1 or 2 is skipped,
        // as it would write outside names.
        const int user = blood.m_BindInfo[i].usernum;
        if (user == 1 || user == 2) names[user - 1] = CClientUtil::AnsiToCString(blood.m_BindInfo[i].nickname);
      }
    } else if (blood.m_iBindCount == 1) {
      // With a single binding, every number other than 1 goes to the second place.
      names[blood.m_BindInfo[0].usernum == 1 ? 0 : 1] = CClientUtil::AnsiToCString(blood.m_BindInfo[0].nickname);
    }
    SetDlgItemText(1128, names[0]);
    SetDlgItemText(1129, names[1]);
    layout = 3;
  } else if (main.m_iDeviceType == 6) {
    for (int i = 0; i < 4; ++i) {
      m_btnUsers4[i].SubclassDlgItem(IDC_USER4_1 + i, this);
      m_btnUsers4[i].LoadNormalImage(kRegisterSelectedPicture, L"PNG");
      m_btnUsers4[i].LoadAlternateImage(kRegisterOtherPicture, L"PNG");
    }
    for (const Box& b : kFourUsers) PlaceControl(b.id, b.x, b.y, b.w, b.h);
    SelectUser4(1);
    for (int i = 0; i < 4; ++i) SetDlgItemText(1232 + i, L"无用户");
    const WeightAllData& scale = main.m_WeightAllData;
    // Limits the reported count to the array's size, so a larger count does not read past its end.
    const int count = std::min(scale.m_iBindCount, static_cast<int>(std::size(scale.m_BindInfo)));
    for (int i = 0; i < count; ++i) {
      const int user = scale.m_BindInfo[i].usernum;
      // User 1 goes to label 1232 and user 4 to 1235. The range test keeps other numbers from
      // reaching unrelated controls.
      if (user >= 1 && user <= 4) SetDlgItemText(1231 + user, CClientUtil::AnsiToCString(scale.m_BindInfo[i].nickname));
    }
    layout = 5;
  }
  // Placed for every device type; ApplyLayout below then hides them outside layouts 2 and 3.
  for (const Box& b : kTwoUsers) PlaceControl(b.id, b.x, b.y, b.w, b.h);
  // Set before ApplyLayout, whose ResetAccountFields chooses the name hint by mode.
  m_iMode = kBindByPhone;

  m_cbKind.AddString(L"手机号");
  m_cbKind.AddString(AppLook().m_bIs96Dpi ? L"密    码" : L"密  码");
  m_cbKind.SetCurSel(0);
  GetDlgItem(IDC_SEND_CODE)->EnableWindow(FALSE);
  // The fonts are members because SetFont does not hand over ownership: they must live as long as
  // the controls that draw with them.
  if (!AppLook().m_bIs96Dpi) {
    m_fontSendCode.CreatePointFont(80, L"微软雅黑");
    m_fontKind.CreatePointFont(70, L"微软雅黑");
    GetDlgItem(IDC_SEND_CODE)->SetFont(&m_fontSendCode);
    m_cbKind.SetFont(&m_fontKind);
  }
  // One entry to choose from until the provinces come; it stays when none do, since FillProvinces
  // leaves the lists alone on an empty result.
  for (CComboBox* list : {&m_cbProvince, &m_cbCity}) {
    list->AddString(L"其他");
    list->SetCurSel(0);
  }
  ApplyLayout(layout);
  // Started last, when the lists and the layout that its result goes into are ready.
  m_pProvinceWorker->Start([this] { LoadProvinces(); }, "ThreadGetProvAndCity线程创建失败！");
  return TRUE;
}

// Expects m_iMode to fit the layout already. Clears old errors and messages first, then places,
// shows and labels the controls, and finally empties the phone field. It can be called repeatedly,
// as each call sets the visibility of the user choices and of the fields that differ between
// registering and binding.
void CZolviRegisterDlgNew::ApplyLayout(int layout) {
  m_iLayout = layout;
  SetDlgItemText(1180, LoadText(kNickHint));
  SetDlgItemText(1181, LoadText(kPhoneHint));
  HideControls({1180, 1181});
  m_bNickError = m_bPhoneError = 0;
  SetDlgItemText(IDC_NAME_MSG, L"");
  SetDlgItemText(IDC_PHONE_MSG, L"");
  const bool is96 = AppLook().m_bIs96Dpi != 0;
  for (const RegisterPlace& p : kRegisterPlaces) {
    RECT r = p.id == IDC_KIND && !is96 ? kKindNot96[layout] : p.at[layout];
    // An empty rectangle only skips the move; hiding the control is left to the branches below.
    if (r.right > r.left) PlaceControl(p.id, r.left, r.top, r.right - r.left, r.bottom - r.top);
  }
  SetDlgItemText(IDC_CODE_MSG, L"");
  const int twoShow = layout == 2 || layout == 3 ? SW_SHOW : SW_HIDE;
  for (int id : {1124, 1125, 1126, 1127, 1128, 1129})
    if (CWnd* c = GetDlgItem(id)) c->ShowWindow(twoShow);
  const int fourShow = layout >= 4 ? SW_SHOW : SW_HIDE;
  for (const Box& b : kFourUsers)
    if (CWnd* c = GetDlgItem(b.id)) c->ShowWindow(fourShow);

  // Layouts 0, 2 and 4 register; 1, 3 and 5 bind.
  const bool registering = layout % 2 == 0;
  const int registerOnly[] = {1119, 1122, 1172, 1164, 1118, 1166, 1280, 1278, 1279};
  if (registering) {
    SetDlgItemText(IDC_LINK, L"立即绑定");
    SetDlgItemText(IDC_ACTION, L"注册+绑定");
    SetDlgItemText(IDC_LINK_PREFIX, L"已有账号，");
    SetDlgItemText(IDC_NAME_LABEL, L"昵称：");
    for (int id : registerOnly) GetDlgItem(id)->ShowWindow(SW_SHOW);
    GetDlgItem(IDC_KIND)->ShowWindow(SW_HIDE);
    // Off until a phone number has been entered; OnPhoneChanged turns it on.
    GetDlgItem(IDC_SEND_CODE)->EnableWindow(FALSE);
    ResetAccountFields();
  } else {
    SetDlgItemText(IDC_LINK, L"注册新用户");
    SetDlgItemText(IDC_ACTION, L"绑定");
    SetDlgItemText(IDC_LINK_PREFIX, L"无Zolvi账号，");
    SetDlgItemText(IDC_NAME_LABEL, L"账号：");
    HideControls({1119, 1122, 1172, 1118, 1181, 1280, 1278, 1279});
    SetDlgItemText(IDC_SEND_CODE, L"发送验证码");
    HideControls({IDC_SEND_CODE});
    GetDlgItem(IDC_KIND)->ShowWindow(SW_SHOW);
    ResetAccountFields();
    // Taking the focus from an edit runs OnNameLeft or OnPhoneLeft at once, and these may write a
    // message. The two blanks therefore have to follow this line.
    GetDlgItem(IDC_ACTION)->SetFocus();
    SetDlgItemText(IDC_NAME_MSG, L" ");
    SetDlgItemText(IDC_PHONE_MSG, L" ");
    m_iMode = kBindByPhone;
  }
  PhoneAsMobileField();
  // Transparent labels draw over the page: the old texts go with a repaint.
  ::RedrawWindow(m_hWnd, nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_ALLCHILDREN);
}

// Undoes what OnKindChanged sets for a password. The text is emptied before the mask is lifted, so
// a typed password is not shown in the clear. The limit of 11 binds typing only; a longer hint can
// still be put in with SetWindowText.
void CZolviRegisterDlgNew::PhoneAsMobileField() {
  CWnd* phone = GetDlgItem(IDC_PHONE);
  phone->SendMessage(EM_LIMITTEXT, 11);
  phone->SetWindowText(L"");
  phone->ModifyStyle(0, ES_NUMBER);
  phone->SendMessage(EM_SETPASSWORDCHAR, 0);
}

void CZolviRegisterDlgNew::ResetAccountFields() {
  CWnd* name = GetDlgItem(IDC_NAME);
  // The hint is normally removed by OnNameFocus. An edit that already has the focus gets no such
  // event, so it is emptied and not given a hint the user would have to delete.
  if (::GetFocus() != name->m_hWnd) {
    m_bNickPlaceholder = 1;
    name->SetWindowText(LoadText(m_iMode == kRegister ? kNickHint : kNameHint));
  } else {
    name->SetWindowText(L"");
  }
  SetDlgItemText(IDC_PHONE, L"");
}

void CZolviRegisterDlgNew::ToggleMode() {
  UserActivity();
  if (m_iMode == kRegister) {
    // 60 is the idle value as well as the start value: OnPhoneChanged enables the send button only
    // at 60, so a countdown broken off halfway must be put back.
    m_iCountdown = 60;
    KillTimer(kCountdownTimer);
    m_cbKind.SetCurSel(0);
    m_iMode = kBindByPhone;
    ApplyLayout(Family() + 1);
    SetDlgItemText(IDC_PHONE, L"");
    ResetAccountFields();
    GetDlgItem(IDC_CODE)->EnableWindow(FALSE);
    // Notification 14 locked the name and phone once a code was requested; leaving registration
    // unlocks them.
    GetDlgItem(IDC_NAME)->EnableWindow(TRUE);
    GetDlgItem(IDC_PHONE)->EnableWindow(TRUE);
  } else {
    m_iMode = kRegister;
    // Focused before ApplyLayout, so ResetAccountFields finds it focused and leaves it empty and
    // ready for typing.
    GetDlgItem(IDC_NAME)->SetFocus();
    for (int id : {1119, 1122, 1172}) GetDlgItem(id)->ShowWindow(SW_SHOW);
    ApplyLayout(Family());
    ResetAccountFields();
    GetDlgItem(IDC_PHONE)->SendMessage(EM_LIMITTEXT, 11);
    SetDlgItemText(IDC_CODE, L"");
    GetDlgItem(IDC_CODE)->EnableWindow(FALSE);
  }
}

bool CZolviRegisterDlgNew::InLink(CPoint p, bool release) const {
  RECT r;
  if (release) r = m_iMode == kRegister ? RECT{107, 202, 186, 222} : m_iMode == kBindByPhone ? RECT{93, 202, 156, 222} : RECT{110, 202, 189, 222};
  else r = m_iMode == kRegister ? RECT{93, 202, 156, 222} : RECT{107, 202, 186, 222};
  // The right and bottom edges are outside: between 107 and 186, x = 185 counts and 186 does not.
  return p.x >= r.left && p.x < r.right && p.y >= r.top && p.y < r.bottom;
}

void CZolviRegisterDlgNew::OnMouseMove(UINT, CPoint point) {
  // Windows reports a leave once per request, so tracking is asked for again after each
  // OnMouseLeave; the flag avoids asking on every move. A failed request leaves it false and the
  // next move tries again.
  if (!m_bMouseTracked) {
    TRACKMOUSEEVENT tme{sizeof tme, TME_LEAVE, m_hWnd, 0};
    m_bMouseTracked = TrackMouseEvent(&tme) != FALSE;
  }
  const int hover = InLink(point, false) ? 1 : 0;
  // Repeated on every move, because Windows puts the control's or window's own cursor back as the
  // pointer moves.
  if (hover) ::SetCursor(::LoadCursorW(nullptr, IDC_HAND));
  ShowLinkHover(hover);
}

// The pointer went on to a control, another window or the desktop: the link is not under it.
void CZolviRegisterDlgNew::OnMouseLeave() {
  m_bMouseTracked = false;
  ShowLinkHover(0);
}

void CZolviRegisterDlgNew::ShowLinkHover(int hover) {
  // Without this test each mouse move would hide and show the link again, and it would flicker.
  if (hover == m_bLinkHover) return;
  // Set before the repaint below, as OnCtlColor reads it to choose font and colour.
  m_bLinkHover = hover;
  // A new text makes the link paint again in its other look.
  CWnd* link = GetDlgItem(IDC_LINK);
  link->ShowWindow(SW_HIDE);
  link->SetWindowText(m_iMode == kRegister ? L"立即绑定" : L"注册新用户");
  link->ShowWindow(SW_SHOW);
}

void CZolviRegisterDlgNew::OnLButtonUp(UINT, CPoint point) {
  // The link comes first, so a press on it does not also choose a user.
  if (InLink(point, true)) return ToggleMode();
  // The nickname labels lie over the second radio and pass their clicks to the page:
  // a press on a radio or its picture chooses that user.
  const auto inside = [&](const Box& b) {
    return point.x >= b.x && point.x < b.x + b.w && point.y >= b.y && point.y < b.y + b.h;
  };
  // Second radio 1125 gives 1 % 2 and its partner 1127 gives 3 % 2, both 1, the second user.
  if (Family() == 2)
    for (const Box& b : kTwoUsers)
      if (b.id <= 1127 && inside(b)) return SelectUser2((b.id - 1124) % 2);
  // Each range has its own offset but yields the same number: 1229 - 1227 and 1207 - 1205 are both
  // user 2.
  if (Family() == 4)
    for (const Box& b : kFourUsers)
      if (b.id <= 1231 && inside(b)) return SelectUser4(b.id >= 1228 ? b.id - 1227 : b.id - 1205);
}

void CZolviRegisterDlgNew::OnKindChanged() {
  const int item = m_cbKind.GetCurSel();
  CWnd* phone = GetDlgItem(IDC_PHONE);
  if (item == 1) {
    // Set before the text is emptied, because that raises OnPhoneChanged, which branches on the
    // mode.
    m_iMode = kBindByPassword;
    // 0 lifts the limit to the edit control's own maximum; OnPhoneChanged cuts a password that is
    // too long.
    phone->SendMessage(EM_LIMITTEXT, 0);
    phone->SetWindowText(L"");
    // The first argument removes styles and the second adds them: a password may hold more than
    // digits.
    phone->ModifyStyle(ES_NUMBER, 0);
    phone->SendMessage(EM_SETPASSWORDCHAR, 0x25CF);  // ●
  } else {
    m_iMode = kBindByPhone;
    PhoneAsMobileField();
  }
  SetDlgItemText(IDC_PHONE_MSG, L"");
}

// Counts users from 0, unlike SelectUser4, which counts from 1. The chosen user's button gets the
// normal picture and the other the alternate one.
void CZolviRegisterDlgNew::SelectUser2(int user) {
  m_iUser2 = user;
  for (int i = 0; i < 2; ++i) m_btnUsers2[i].SelectImage(i == user ? CGdipButton::STD_TYPE : CGdipButton::ALT_TYPE);
}
void CZolviRegisterDlgNew::OnUser2First() { SelectUser2(0); }
void CZolviRegisterDlgNew::OnUser2Second() { SelectUser2(1); }

// Counts from 1, so button index i stands for user i + 1.
void CZolviRegisterDlgNew::SelectUser4(int user) {
  m_iUser4 = user;
  for (int i = 0; i < 4; ++i) m_btnUsers4[i].SelectImage(i + 1 == user ? CGdipButton::STD_TYPE : CGdipButton::ALT_TYPE);
}

void CZolviRegisterDlgNew::UserActivity() {
  if (m_pMainDlg && m_pMainDlg->m_hWnd) m_pMainDlg->SendMessage(WM_MYMSG, UM_USER_ACTIVITY, 0);
}

// String id 0 means no message and empties the label.
void CZolviRegisterDlgNew::SetMessage(int id, UINT text) { SetDlgItemText(id, text ? LoadText(text) : CString()); }

// Removes the text only when it equals the hint of the current mode, so a name typed earlier
// survives a return to the field.
void CZolviRegisterDlgNew::OnNameFocus() {
  m_bNickPlaceholder = 0;
  if (ControlText(IDC_NAME) == LoadText(m_iMode == kRegister ? kNickHint : kNameHint)) SetDlgItemText(IDC_NAME, L"");
}

void CZolviRegisterDlgNew::OnNameLeft() {
  UserActivity();
  const CString name = ControlText(IDC_NAME);
  const FieldVerdict v = NameLeft(m_iMode, std::wstring(name), m_strRejectedNick);
  // Stored before the message is set, because the repaint of the label takes its colour from this
  // flag.
  m_bNickError = v.error ? 1 : 0;
  // A hint id other than 0 puts the hint back into the edit, and the flag makes OnCtlColor draw it
  // grey.
  if (v.hint) {
    m_bNickPlaceholder = 1;
    SetDlgItemText(IDC_NAME, LoadText(v.hint));
  }
  SetMessage(IDC_NAME_MSG, v.message);
}

void CZolviRegisterDlgNew::OnPhoneFocus() {
  // Outside registration the text is left alone, so a password is not compared with the hint.
  if (m_iMode != kRegister) return;
  m_bPhonePlaceholder = 0;
  if (ControlText(IDC_PHONE) == LoadText(kPhoneHint)) SetDlgItemText(IDC_PHONE, L"");
}

void CZolviRegisterDlgNew::OnPhoneChanged() {
  const std::wstring phone(ControlText(IDC_PHONE));
  if (m_iMode == kBindByPassword) {
    // The password goes to the service whole: the field takes no more than it takes.
    if (const std::wstring kept = WithinAccountBytes(phone); kept.size() < phone.size()) {
      // Setting the text raises this handler again for the shortened text, so the outer call
      // returns right after. The selection call moves the caret to the end, since a new text puts
      // it at the start.
      SetDlgItemText(IDC_PHONE, kept.c_str());
      GetDlgItem(IDC_PHONE)->SendMessage(EM_SETSEL, kept.size(), kept.size());
      return;
    }
    if (!phone.empty()) SetDlgItemText(IDC_PHONE_MSG, L"");
    return;
  }
  // While the countdown runs the button keeps its count.
  if (m_iCountdown == 60) GetDlgItem(IDC_SEND_CODE)->EnableWindow(SendCodeAllowed(m_iMode, phone));
  // 11 is the full length of a mobile number here, so an earlier complaint no longer applies.
  if (phone.size() == 11) SetDlgItemText(IDC_PHONE_MSG, L"");
}

void CZolviRegisterDlgNew::OnPhoneLeft() {
  UserActivity();
  m_bPhonePlaceholder = 0;
  const FieldVerdict v = PhoneLeft(m_iMode, std::wstring(ControlText(IDC_PHONE)));
  m_bPhoneError = v.error ? 1 : 0;
  if (v.hint) {
    m_bPhonePlaceholder = 1;
    SetDlgItemText(IDC_PHONE, LoadText(v.hint));
  }
  SetMessage(IDC_PHONE_MSG, v.message);
}

void CZolviRegisterDlgNew::OnCodeFocus() {
  // A return to the field starts a new code: the old digits are removed, not edited.
  if (!ControlText(IDC_CODE).IsEmpty()) SetDlgItemText(IDC_CODE, L"");
}

void CZolviRegisterDlgNew::OnCodeLeft() {
  UserActivity();
  SetMessage(IDC_CODE_MSG, CodeLeft(m_pMainDlg->m_iDeviceType, std::wstring(ControlText(IDC_CODE))));
}

void CZolviRegisterDlgNew::OnTimer(UINT_PTR id) {
  if (id != kCountdownTimer) return;
  CWnd* send = GetDlgItem(IDC_SEND_CODE);
  // The first tick comes one second after the request and shows 60. The sixtieth shows 1, lowers
  // the count to 0 and falls into the block below in the same call, so 0 itself is not shown.
  if (m_iCountdown > 0) {
    CString count;
    count.Format(L"%d秒", m_iCountdown);
    send->SetWindowText(count);
    send->EnableWindow(FALSE);
    --m_iCountdown;
  }
  if (m_iCountdown == 0) {
    GetDlgItem(IDC_CODE)->EnableWindow(FALSE);
    // Back to the idle value, which lets OnPhoneChanged control the send button again.
    m_iCountdown = 60;
    KillTimer(kCountdownTimer);
    send->SetWindowText(L"发送验证码");
    send->EnableWindow(ControlText(IDC_PHONE).GetLength() == 11);
  }
}

void CZolviRegisterDlgNew::FillCities(int province) {
  CComboBox* cities = &m_cbCity;
  cities->ResetContent();
  // No selection arrives as -1. In that case, or with an index past the loaded provinces, the city
  // list just stays empty.
  if (province < 0 || province >= m_Location.provinceCount) return;
  const ProvAndCitys& entry = m_Location.provinces[province];
  // Reads at most 50 names, whatever count the entry carries.
  for (int i = 0; i < std::min(entry.cityCount, 50); ++i) cities->AddString(CClientUtil::AnsiToCString(entry.citys[i]));
  cities->SetCurSel(0);
}

void CZolviRegisterDlgNew::FillProvinces() {
  // With nothing loaded the opening entry stays in both lists.
  if (m_Location.provinceCount <= 0) return;
  CComboBox* provinces = &m_cbProvince;
  provinces->ResetContent();
  // At most 40 provinces, added in array order, which lets OnProvinceChanged use the list position
  // as the array index.
  for (int i = 0; i < std::min(m_Location.provinceCount, 40); ++i)
    provinces->AddString(CClientUtil::AnsiToCString(m_Location.provinces[i].province));
  provinces->SetCurSel(0);
  FillCities(0);
}

void CZolviRegisterDlgNew::OnProvinceChanged() {
  FillCities(m_cbProvince.GetCurSel());
}

void CZolviRegisterDlgNew::LoadProvinces() {
  char message[128] = {};
  int code = -1;
  // Zeroed, so a request that brings nothing passes on a count of 0.
  Location location{};
  m_pMainDlg->m_ZolviPublicCtrl.GetProvAndCity(location, message, code);
  // A closing page gets no message; the location is dropped with this stack frame.
  if (m_pProvinceWorker->StopRequested()) return;
  // The list changes hands on the UI thread.
  ::SendMessageW(m_hWnd, UM_DIALOG_NOTIFY, 12, reinterpret_cast<LPARAM>(&location));
}

void CZolviRegisterDlgNew::OnSendCode() {
  m_pWorker->Start([this] { SendCode(); }, "ThreadSendCode线程创建失败！");
}

void CZolviRegisterDlgNew::OnAction() {
  UserActivity();
  m_pWorker->Start([this] { RegisterOrBind(); }, "OnBnClickedButtonLeft线程创建失败！");
}

BOOL CZolviRegisterDlgNew::PreTranslateMessage(MSG* msg) {
  // Enter and Escape would otherwise act as the dialog's default and cancel keys, and Space would
  // press a focused button. The character test below also keeps a space out of the edits when it
  // arrives without that key press.
  if (msg->message == WM_KEYDOWN && (msg->wParam == VK_RETURN || msg->wParam == VK_ESCAPE || msg->wParam == VK_SPACE))
    return TRUE;
  if (msg->message == WM_CHAR && msg->wParam == L' ') return TRUE;
  return CZolviSettingsPage::PreTranslateMessage(msg);
}

LRESULT CZolviRegisterDlgNew::OnDialogNotify(WPARAM code, LPARAM lp) {
  // Codes 0, 3 and 4 still pass while the window closes; the others are dropped, and their sender
  // gets 0.
  if (Closing() && code != 3 && code != 4 && code != 0) return 0;
  // Code 4 is kept from OnWaitCode because here it stands for the UpdateData step below.
  if (code != 4 && OnWaitCode(code)) return 0;
  // For code 12 lParam points to a Location, so it must not be read as text.
  const CString text = lp && code != 12 ? CString(reinterpret_cast<LPCWSTR>(lp)) : CString();
  switch (code) {
    case 4: UpdateData(TRUE); return 0;
    case 5: Notice(text, 0, 0); return 0;
    case 6: Notice(text, 1, 0, L"绑定成功"); return 0;
    // The one case that hands the notice's result back to the sender.
    case 7: return Notice(text, 3, 1);
    case 8: Notice(text, 1, 0); return 0;
    case 9: GetDlgItem(IDC_NAME)->SetFocus(); return 0;
    case 10: GetDlgItem(IDC_PHONE)->SetFocus(); return 0;
    case 11: GetDlgItem(IDC_CODE)->SetFocus(); return 0;
    case 12:
      // Copied whole, because the pointer leads to a local of LoadProvinces, which waits in
      // SendMessage until this returns.
      if (lp) m_Location = *reinterpret_cast<const Location*>(lp);
      FillProvinces();
      return 0;
    // The workers' own steps on the page's controls.
    case 13: ResetAccountFields(); return 0;
    case 14:
      // Locks both fields so that the account data stays what the code was requested for;
      // ToggleMode unlocks them.
      GetDlgItem(IDC_NAME)->EnableWindow(FALSE);
      GetDlgItem(IDC_PHONE)->EnableWindow(FALSE);
      SetTimer(kCountdownTimer, 1000, nullptr);
      // No second request before the first tick shows the count.
      GetDlgItem(IDC_SEND_CODE)->EnableWindow(FALSE);
      GetDlgItem(IDC_CODE)->EnableWindow(TRUE);
      return 0;
    default: return 0;
  }
}

HBRUSH CZolviRegisterDlgNew::OnCtlColor(CDC* dc, CWnd* wnd, UINT ctlColor) {
  // Without a control the id is 0, which falls to the base class.
  const int id = wnd ? wnd->GetDlgCtrlID() : 0;
  // Sets only text attributes. The cases that use it and break return a hollow brush, so the page
  // shows through the label.
  const auto text = [&](HFONT font, COLORREF colour) {
    if (font) dc->SelectObject(CFont::FromHandle(font));
    dc->SetTextColor(colour);
    dc->SetBkMode(TRANSPARENT);
  };
  switch (id) {
    case IDC_NAME_MSG: text(AppLook().m_fontBody, m_bNickError ? kRegisterRed : kRegisterLabelColour); break;
    case IDC_PHONE_MSG: text(AppLook().m_fontBody, m_bPhoneError ? kRegisterRed : kRegisterLabelColour); break;
    case IDC_CODE_MSG: text(AppLook().m_fontBody, kRegisterRed); break;
    case 1180:
    case 1181: text(AppLook().m_fontBody, kGrey); break;
    // In blue, green, red order 0xFF6D00 is red 0, green 109, blue 255, a stronger blue than the
    // resting 0xFEAE5F with red 95, green 174, blue 254.
    case IDC_LINK: text(m_bLinkHover ? m_fontLink : m_fontBold, m_bLinkHover ? 0xFF6D00 : 0xFEAE5F); break;
    case IDC_NAME:
      // The edits keep an opaque white ground and return at once; only a hint is drawn grey.
      if (m_bNickPlaceholder) dc->SetTextColor(kGrey);
      return m_brWhite;
    case IDC_PHONE:
      if (m_bPhonePlaceholder) dc->SetTextColor(kGrey);
      return m_brWhite;
    default: return CZolviSettingsPage::OnCtlColor(dc, wnd, ctlColor);
  }
  return static_cast<HBRUSH>(::GetStockObject(HOLLOW_BRUSH));
}

void CZolviRegisterDlgNew::PaintPage(CDC& dc) {
  // The four-user layouts put the action button at 205 instead of 195, so the line moves down by
  // the same 10.
  const int y = m_pMainDlg && m_pMainDlg->m_iDeviceType == 6 ? 193 : 183;
  DrawLine(dc, 22, y, 389, y, 0xFFDABE);
}
