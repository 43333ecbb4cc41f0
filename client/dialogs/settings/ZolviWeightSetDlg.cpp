/*
 * Edits the height, age and sex of one of a scale's four user slots and writes them to the device.
 * OnInitDialog dresses the controls and LoadUserList picks the first slot to show; from then on
 * SelectUser moves between slots, filling the fields from the main window's m_WeightAllData. Edits
 * stay in the page's members until OnBnClickedOk has checked the ranges and the scale has accepted
 * the profile. Only then is the main window's copy replaced and the settings window closed. The
 * two hint flags link the range check to OnCtlColor, which picks the colour of the range labels
 * from them.
 */
#include "ZolviWeightSetDlg.h"

#include <algorithm>

#include "AppLook.h"
#include "ClientMessages.h"
#include "ClientUtil.h"
#include "ResourceImage.h"
#include "TrelmApp.h"
#include "Trelm_NewDlg.h"

namespace {

constexpr UINT kSelectedPicture = 229, kOtherPicture = 230, kMalePicture = 333, kFemalePicture = 334;
constexpr UINT kSettingFailed = 118;
constexpr COLORREF kHintOn = RGB(255, 0, 0), kHintOff = 0xC0C0C0;
constexpr int kCaptionColour = 3, kLabelColour = 2;  // the look's colours 4 and 3
// The ids are not consecutive, so this order alone ties a button to its slot: index 2 is control
// 1173, slot 3.
constexpr int kUserIds[4] = {CZolviWeightSetDlg::IDC_USER1, CZolviWeightSetDlg::IDC_USER2,
                             CZolviWeightSetDlg::IDC_USER3, CZolviWeightSetDlg::IDC_USER4};

// Holds edges, while PlaceControl takes a size: {1201, 22, 7, 35, 20} becomes a 13 by 13 control
// at (22, 7).
struct WeightBox {
  int id, left, top, right, bottom;
};
constexpr WeightBox kPlaces[] = {
    {1201, 22, 7, 35, 20},     {1196, 85, 7, 185, 27},    {1202, 219, 7, 232, 20},   {1197, 282, 7, 382, 27},
    {1173, 22, 33, 35, 46},    {1198, 85, 33, 185, 53},   {1200, 219, 33, 232, 46},  {1199, 282, 33, 382, 53},
    {1206, 39, 7, 67, 21},     {1207, 236, 7, 264, 21},   {1208, 39, 33, 67, 47},    {1209, 236, 33, 264, 47},
    {1186, 22, 66, 104, 86},   {1187, 22, 99, 62, 119},   {1183, 59, 95, 106, 115},  {1062, 111, 99, 151, 119},
    {1188, 139, 99, 199, 119}, {1189, 219, 99, 259, 119}, {1190, 257, 95, 304, 115}, {1191, 313, 99, 343, 119},
    {1192, 331, 99, 391, 119}, {1193, 22, 128, 62, 148},  {1203, 64, 128, 77, 141},  {1194, 83, 128, 98, 148},
    {1217, 98, 128, 110, 140}, {1204, 131, 129, 144, 142}, {1195, 150, 129, 165, 149}, {1218, 165, 129, 177, 141},
};

}  // namespace

BEGIN_MESSAGE_MAP(CZolviWeightSetDlg, CZolviSettingsPage)
  ON_BN_CLICKED(CZolviWeightSetDlg::IDC_OK, &CZolviWeightSetDlg::OnBnClickedOk)
  ON_BN_CLICKED(CZolviWeightSetDlg::IDC_USER1, &CZolviWeightSetDlg::OnUser1)
  ON_BN_CLICKED(CZolviWeightSetDlg::IDC_USER2, &CZolviWeightSetDlg::OnUser2)
  ON_BN_CLICKED(CZolviWeightSetDlg::IDC_USER3, &CZolviWeightSetDlg::OnUser3)
  ON_BN_CLICKED(CZolviWeightSetDlg::IDC_USER4, &CZolviWeightSetDlg::OnUser4)
  ON_BN_CLICKED(CZolviWeightSetDlg::IDC_MALE, &CZolviWeightSetDlg::OnMale)
  ON_BN_CLICKED(CZolviWeightSetDlg::IDC_FEMALE, &CZolviWeightSetDlg::OnFemale)
  ON_WM_CTLCOLOR()
END_MESSAGE_MAP()

CZolviWeightSetDlg::CZolviWeightSetDlg(CZolviSetAllDlg* window) : CZolviSettingsPage(IDD, window) {}

void CZolviWeightSetDlg::DoDataExchange(CDataExchange* dx) {
  CZolviSettingsPage::DoDataExchange(dx);
  for (int i = 0; i < 4; ++i) DDX_Control(dx, kUserIds[i], m_btnUsers[i]);
  DDX_Control(dx, IDC_MALE, m_btnMale);
  DDX_Control(dx, IDC_FEMALE, m_btnFemale);
  DDX_Text(dx, IDC_HEIGHT, m_nHeight);
  DDX_Text(dx, IDC_AGE, m_nAge);
}

BOOL CZolviWeightSetDlg::OnInitDialog() {
  CZolviSettingsPage::OnInitDialog();
  const CAppLook& look = AppLook();
  m_labels.Set(1186, look.m_fontBody, look.m_colors[kCaptionColour]);
  for (int id : {1187, 1062, 1189, 1191, 1193, 1194, 1195, 1196, 1197, 1198, 1199})
    m_labels.Set(id, look.m_fontBody, look.m_colors[kLabelColour]);
  ShadeButton(m_btnOk, IDC_OK, 152, 196, L"确定");
  // Each button carries both pictures, so a later SelectImage only switches between them: STD_TYPE
  // marks the chosen one, ALT_TYPE the rest.
  for (CGdipButton* button : {&m_btnUsers[0], &m_btnUsers[1], &m_btnUsers[2], &m_btnUsers[3], &m_btnMale, &m_btnFemale}) {
    button->LoadNormalImage(kSelectedPicture, L"PNG");
    button->LoadAlternateImage(kOtherPicture, L"PNG");
  }
  ResetHints();
  SelectUser(1);
  SetSex(1);
  // The sex pictures beside the buttons, only when both are there.
  if (LoadResourceImage(m_imgMale, kMalePicture, L"PNG") && LoadResourceImage(m_imgFemale, kFemalePicture, L"PNG")) {
    const std::pair<int, CImage*> pictures[] = {{1217, &m_imgMale}, {1218, &m_imgFemale}};
    for (const auto& [id, image] : pictures)
      if (CWnd* label = GetDlgItem(id)) {
        label->ModifyStyle(0, SS_BITMAP);
        // The label shows the bitmap without taking it over, so the images are members and must
        // live as long as the label does.
        label->SendMessage(STM_SETIMAGE, IMAGE_BITMAP, reinterpret_cast<LPARAM>(static_cast<HBITMAP>(*image)));
      }
  }
  for (const WeightBox& b : kPlaces) PlaceControl(b.id, b.left, b.top, b.right - b.left, b.bottom - b.top);
  // Three characters are enough for the largest allowed height, 250. The limit holds for typing
  // only, so the ranges are still checked on OK.
  for (int id : {IDC_HEIGHT, IDC_AGE})
    if (CWnd* edit = GetDlgItem(id)) edit->SendMessage(EM_LIMITTEXT, 3);
  // Comes last because it may replace the first choice of slot 1 with the lowest bound slot.
  LoadUserList();
  return TRUE;
}

void CZolviWeightSetDlg::PaintPage(CDC& dc) {
  DrawLine(dc, 25, 185, 394, 185, 0xFFDABE);
  DrawLine(dc, 75, 73, 394, 73, 0xBFBFBF, true);
}

// Puts each bound user's nickname beside its slot and selects the lowest slot in use. With users 3
// and 2 bound, the names go to controls 1198 and 1197 and slot 2 is selected.
void CZolviWeightSetDlg::LoadUserList() {
  for (int i = 0; i < 4; ++i) SetDlgItemText(IDC_NAME1 + i, L"无用户");
  const WeightAllData& scale = m_pMainDlg->m_WeightAllData;
  // The count is held to the size of m_BindInfo, so a larger or negative one cannot lead the loop
  // outside the array.
  const int count = std::clamp(scale.m_iBindCount, 0, static_cast<int>(std::size(scale.m_BindInfo)));
  // Starting at 4 makes slot 4 the choice when nobody is bound, and a user number above 4 cannot
  // raise it. A number below 1 does lower it; then no slot is selected below and the earlier
  // choice stays.
  int smallest = 4;
  for (int i = 0; i < count; ++i) {
    const WeghtBindQueryInfo& user = scale.m_BindInfo[i];
    smallest = std::min(smallest, user.usernum);
    if (user.usernum < 1 || user.usernum > 4) continue;
    SetDlgItemText(IDC_NAME1 + user.usernum - 1, CClientUtil::AnsiToCString(user.nickname));
  }
  if (count == 0 || smallest == 4) SelectUser(4);
  else if (smallest >= 1) SelectUser(smallest);
  UpdateData(FALSE);
}

// Switching slots discards unsaved edits, since ShowUser overwrites the fields with the stored
// profile. The hints are cleared too, as they judged the values of the slot being left.
void CZolviWeightSetDlg::SelectUser(int user) {
  ResetHints();
  m_nUser = user;
  for (int i = 0; i < 4; ++i) m_btnUsers[i].SelectImage(i + 1 == user ? CGdipButton::STD_TYPE : CGdipButton::ALT_TYPE);
  ShowUser();
}

void CZolviWeightSetDlg::ShowUser() {
  // The clamp keeps the index within the four profiles: a slot of 0, the member's initial value,
  // would show the first.
  const PHUserData& profile = m_pMainDlg->m_WeightAllData.m_Users[std::clamp(m_nUser, 1, 4) - 1];
  m_nHeight = profile.height;
  m_nAge = profile.age;
  // Any stored value other than 1 is shown as female.
  SetSex(profile.sex == 1 ? 1 : 0);
  UpdateData(FALSE);
}

void CZolviWeightSetDlg::SetSex(int sex) {
  m_nSex = sex;
  m_btnMale.SelectImage(sex == 1 ? CGdipButton::STD_TYPE : CGdipButton::ALT_TYPE);
  m_btnFemale.SelectImage(sex == 1 ? CGdipButton::ALT_TYPE : CGdipButton::STD_TYPE);
}

void CZolviWeightSetDlg::OnUser1() { SelectUser(1); }
void CZolviWeightSetDlg::OnUser2() { SelectUser(2); }
void CZolviWeightSetDlg::OnUser3() { SelectUser(3); }
void CZolviWeightSetDlg::OnUser4() { SelectUser(4); }
void CZolviWeightSetDlg::OnMale() { SetSex(1); }
void CZolviWeightSetDlg::OnFemale() { SetSex(0); }

void CZolviWeightSetDlg::SetHint(int& flag, int id, bool on) {
  // The flag must change before the text does, because the repaint asks OnCtlColor for the colour
  // and that reads the flag.
  flag = on ? 1 : 0;
  CWnd* label = GetDlgItem(id);
  if (!label) return;
  // A new text makes the transparent label paint again in its new colour.
  CString range;
  label->GetWindowText(range);
  label->SetWindowText(L"");
  label->SetWindowText(range);
}

void CZolviWeightSetDlg::ResetHints() {
  // Only a lit hint is touched, which spares an unlit label the repaint.
  if (m_bHeightHint) SetHint(m_bHeightHint, IDC_HEIGHT_HINT, false);
  if (m_bAgeHint) SetHint(m_bAgeHint, IDC_AGE_HINT, false);
}

HBRUSH CZolviWeightSetDlg::OnCtlColor(CDC* dc, CWnd* wnd, UINT ctlColor) {
  const int id = wnd ? wnd->GetDlgCtrlID() : 0;
  if (id == IDC_HEIGHT_HINT || id == IDC_AGE_HINT) {
    const bool on = id == IDC_HEIGHT_HINT ? m_bHeightHint : m_bAgeHint;
    dc->SelectObject(AppLook().m_fontBody);
    dc->SetTextColor(on ? kHintOn : kHintOff);
    dc->SetBkMode(TRANSPARENT);
    // The hollow brush paints nothing, so the page's background stays visible behind the text.
    return static_cast<HBRUSH>(::GetStockObject(HOLLOW_BRUSH));
  }
  return CZolviSettingsPage::OnCtlColor(dc, wnd, ctlColor);
}

void CZolviWeightSetDlg::OnBnClickedOk() {
  // An edit without a number ends the save here.
  if (!UpdateData(TRUE)) return;
  // Both limits are allowed values: ages 10 and 99 pass, 9 and 100 do not.
  const bool ageOk = m_nAge >= kMinAge && m_nAge <= kMaxAge;
  if (ageOk && m_bAgeHint) SetHint(m_bAgeHint, IDC_AGE_HINT, false);
  if (!ageOk && !m_bAgeHint) SetHint(m_bAgeHint, IDC_AGE_HINT, true);
  const bool heightOk = m_nHeight >= kMinHeight && m_nHeight <= kMaxHeight;
  if (heightOk && m_bHeightHint) SetHint(m_bHeightHint, IDC_HEIGHT_HINT, false);
  if (!heightOk) {
    // A hint that is already red needs no second repaint. After a height of 49 the next press with
    // 49 stops here, while 170 clears the hint above and goes on.
    if (m_bHeightHint) return;
    SetHint(m_bHeightHint, IDC_HEIGHT_HINT, true);
  }
  // The red range is the only word on a value out of range.
  if (m_bHeightHint || m_bAgeHint) return;

  CTrelm_NewDlg& main = *m_pMainDlg;
  // With neither a port nor a HID device there is nothing to write to, so the press ends without a
  // notice and the page stays open.
  if (theApp.g_GixPort.IsEmpty() && !main.m_bIsZolviHidDevice) return;
  const auto& scale = main.m_pWeightComOperation;
  // Zeroed first, so fields this page does not edit go to the scale as zero.
  PHUserData profile{};
  profile.sex = m_nSex;
  profile.height = m_nHeight;
  profile.age = m_nAge;
  const int port = PortNumber();
  if (main.m_IsBlueBoothDevice) {
    // A missing operation object gives 0 and so ends in the failure notice. Of the results, 1 is
    // success, and 2 is passed to the main window with no notice from this page.
    const int result = scale ? scale->HPBlueSetUserInfo(port, profile, m_nUser) : 0;
    if (result == 2) {
      main.SendMessage(WM_MYMSG, UM_ONBTNOFFBLUETOOTH, -1);
      return;
    }
    if (result != 1) {
      Notice(LoadText(kSettingFailed), 0, 0);
      return;
    }
  } else if (!scale || !scale->HPUsbSetUserInfo(main.m_HidDevicePath, profile, m_nUser)) {
    Notice(LoadText(kSettingFailed), 0, 0);
    return;
  }
  // Reached only after the scale took the profile, so a failed write leaves the stored one as it
  // was. The index relies on m_nUser being 1 to 4, which the calls to SelectUser in this class
  // keep.
  main.m_WeightAllData.m_Users[m_nUser - 1] = profile;
  CloseSettingsWindow();
}
