/*
 * Edits a newer pedometer's goal, weight and stride and saves them together with its two walking
 * periods. OnInitDialog has FillPeriods complete the main window's periods, then shows them in
 * disabled boxes. OK starts SaveGixSettings on the worker, which reads the values back from the
 * controls, checks them and takes the Bluetooth, HID or serial route. Each route reads from the
 * device before writing to it, reports through ReportToService and ends in Finish. Until Finish
 * the new periods live in m_Day3Night4, so a failed save leaves the main window's periods
 * untouched.
 */
#include "ZolviNewGixSetDlg.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "AppLook.h"
#include "ClientUtil.h"
#include "ClientMessages.h"
#include "CtrelmLogger.h"
#include "SettingsRules.h"
#include "TrelmApp.h"
#include "Trelm_NewDlg.h"
#include "platform/dev/OrderAbort.h"

namespace {

// The daily goal moves in thousands and a period's goal in hundreds: 4500 breaks this rule (4500 %
// 1000 is 500) but holds for kPeriodGoal.
constexpr SettingsRule kNewGixGoal{3000, 30000, 1000, 122};
constexpr SettingsRule kNewGixWeight{20, 160, 1, 115};
constexpr SettingsRule kNewGixStride{20, 120, 1, 116};
constexpr SettingsRule kPeriodGoal{3000, 8000, 100, 123};
constexpr UINT kNewGixConnectDevice = 119, kNewGixSettingFailed = 118, kChoosePeriods = 124, kMorningOrder = 406,
               kEveningOrder = 407;
constexpr int kNewGixCaptionColour = 3, kNewGixLabelColour = 2;  // the look's colours 4 and 3

// The periods a pedometer has before anything else is known. The evening ends with the
// hour 23, the last hour of the day, which shows as 24:00 and is written back as 23.
constexpr const char* kMorningBegin = "2";
// Stored ends name the last hour inside the period, so "2" and "12" show as 02:00 - 13:00.
constexpr const char* kMorningEnd = "12";
constexpr int kMorningGoal = 3000;
constexpr const char* kEveningBegin = "13";
constexpr const char* kEveningEnd = "23";
constexpr int kEveningGoal = 4000;

struct NewGixPlace {
  int id, x, y, w, h;
};
constexpr NewGixPlace kNewGixPlaces[] = {
    {1053, 25, 8, 60, 15},   {1057, 25, 40, 37, 15},  {1039, 62, 37, 48, 20},  {1058, 116, 40, 36, 15},
    {1059, 161, 40, 36, 15}, {1040, 197, 37, 31, 20}, {1060, 234, 40, 29, 15}, {1061, 292, 40, 36, 15},
    {1041, 329, 37, 31, 20}, {1062, 367, 40, 27, 15}, {1054, 25, 73, 60, 13},  {1092, 24, 103, 17, 17},
    {1063, 45, 104, 60, 15}, {1065, 226, 104, 154, 15}, {1066, 260, 104, 40, 15}, {1093, 24, 132, 17, 17},
    {1067, 45, 133, 60, 15}, {1069, 226, 133, 154, 15}, {1070, 260, 133, 40, 15},
};

// One empty hour text or one goal of zero or less marks the whole record as incomplete, and
// FillPeriods then replaces all six values together. An hour "0" counts as present, because only
// the first character is tested.
bool Incomplete(const DAY3NIGHT4& d) {
  return d.morningStepNum <= 0 || d.eveningStepNum <= 0 || !d.morningBegin[0] || !d.morningEnd[0] ||
         !d.eveningBegin[0] || !d.eveningEnd[0];
}

// Both forms accept only a 64-byte array, so sizeof is the real buffer size. snprintf cuts a
// longer text at 63 characters and always ends it with a zero.
void SetText(char (&field)[64], int value) { std::snprintf(field, sizeof field, "%d", value); }
void SetText(char (&field)[64], const char* text) { std::snprintf(field, sizeof field, "%s", text); }

}  // namespace

// Adds one to the end because the stored hour is the last one inside the period: "13" and "23"
// give "13:00 - 24:00". The two-digit padding matters to SaveGixSettings, which takes the last
// five characters as the end time.
CString PeriodText(const char* begin, const char* end) {
  CString text;
  text.Format(L"%02d:00 - %02d:00", std::atoi(begin), std::atoi(end) + 1);
  return text;
}

BEGIN_MESSAGE_MAP(CZolviNewGixSetDlg, CZolviSettingsPage)
  ON_BN_CLICKED(CZolviNewGixSetDlg::IDC_OK, &CZolviNewGixSetDlg::OnBnClickedOk)
  ON_MESSAGE(UM_DIALOG_NOTIFY, &CZolviNewGixSetDlg::OnDialogNotify)
END_MESSAGE_MAP()

CZolviNewGixSetDlg::CZolviNewGixSetDlg(CZolviSetAllDlg* window) : CZolviSettingsPage(IDD, window) {
  // The flag belongs to the class, not to this page object, so a save begun by one page also
  // counts for the next page opened.
  m_pWorker = std::make_unique<CPageWorker>(g_bGixSettingsBusy, *this);
}

void CZolviNewGixSetDlg::DoDataExchange(CDataExchange* dx) {
  CZolviSettingsPage::DoDataExchange(dx);
  DDX_Control(dx, IDC_GOAL, m_editGoal);
  DDX_Control(dx, IDC_WEIGHT, m_editWeight);
  DDX_Control(dx, IDC_STRIDE, m_editStride);
  DDX_Control(dx, IDC_MORNING_GOAL, m_labelMorningGoal);
  DDX_Control(dx, IDC_EVENING_GOAL, m_labelEveningGoal);
}

BOOL CZolviNewGixSetDlg::OnInitDialog() {
  CZolviSettingsPage::OnInitDialog();
  const CAppLook& look = AppLook();
  for (int id : {1053, 1054, 1176}) m_labels.Set(id, look.m_fontBody, look.m_colors[kNewGixCaptionColour]);
  for (int id : {1057, 1058, 1059, 1060, 1061, 1062, 1063, 1065, 1066, 1067, 1069, 1070, 1140, 1141, 1142, 1143, 1177,
                 1178, 1179})
    m_labels.Set(id, look.m_fontBody, look.m_colors[kNewGixLabelColour]);
  // The device's type and serial and the display-mode choice are not this page's.
  HideControls({1140, 1143, 1141, 1142, 1176, 1173, 1174, 1175, 1177, 1178, 1179, IDC_RULES});
  ShadeButton(m_btnOk, IDC_OK, 148, 196);
  for (const NewGixPlace& p : kNewGixPlaces) PlaceControl(p.id, p.x, p.y, p.w, p.h);
  const int periodWidth = look.m_bIs96Dpi ? 105 : 107;
  PlaceControl(IDC_MORNING, 107, 99, periodWidth, 13);
  PlaceControl(IDC_EVENING, 107, 128, periodWidth, 13);

  ShowUserSettings({{&m_editGoal, &m_strGoal}, {&m_editWeight, &m_strWeight}, {&m_editStride, &m_strStride}});

  // False means the Bluetooth link is gone and the main window has been told; the boxes and goal
  // labels are then left unfilled.
  if (!FillPeriods()) return FALSE;
  const DAY3NIGHT4& periods = m_pMainDlg->m_GixAllData.m_Day3Night4;
  CString goal;
  goal.Format(L"%d", periods.morningStepNum);
  m_labelMorningGoal.SetWindowText(goal);
  goal.Format(L"%d", periods.eveningStepNum);
  m_labelEveningGoal.SetWindowText(goal);
  const std::pair<int, CString> boxes[] = {{IDC_MORNING, PeriodText(periods.morningBegin, periods.morningEnd)},
                                           {IDC_EVENING, PeriodText(periods.eveningBegin, periods.eveningEnd)}};
  for (const auto& [id, text] : boxes) {
    CWnd* box = GetDlgItem(id);
    if (!box) continue;
    // Each box ends up with one selected entry and disabled, since the periods are for viewing
    // only. The text still matters: SaveGixSettings reads the hours back out of it.
    box->SendMessage(CB_RESETCONTENT);
    box->SendMessage(CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(static_cast<LPCWSTR>(text)));
    box->SendMessage(CB_SETCURSEL, 0);
    box->EnableWindow(FALSE);
  }

  const MachineInfo& machine = m_pMainDlg->m_MachineInfo;
  SetDlgItemText(1143, CClientUtil::AnsiToCString(machine.model));
  SetDlgItemText(1142, CClientUtil::AnsiToCString(machine.serialNumber));
  m_editGoal.SetFocus();
  return TRUE;
}

// Returns at once, without device traffic, when the main window already has complete periods.
// Otherwise everything is gathered in a local record first, so the main window's record changes in
// one step at the end and stays as it was when the link is lost.
bool CZolviNewGixSetDlg::FillPeriods() {
  CTrelm_NewDlg& main = *m_pMainDlg;
  DAY3NIGHT4& periods = main.m_GixAllData.m_Day3Night4;
  if (!Incomplete(periods)) return true;
  DAY3NIGHT4 filled{};
  bool read = false;
  if (main.m_IsBlueBoothDevice) {
    GixConfigInfo config{};
    // 1 means the configuration was read and -1 that the link is gone. Any other result, including
    // the 0 used when there is no operation object, falls through to the defaults.
    const int result = main.m_pComOperation
                           ? main.m_pComOperation->GetConfigPara(PortNumber(), main.m_MachineInfo, &config,
                                                                 main.m_iBlueToothDeviceIndex)
                           : 0;
    if (result == -1) {
      main.SendMessage(WM_MYMSG, UM_ONBTNOFFBLUETOOTH, -1);
      return false;
    }
    if (result == 1) {
      SetText(filled.morningBegin, config.morningBegin);
      SetText(filled.morningEnd, config.morningEnd);
      SetText(filled.eveningBegin, config.eveningBegin);
      SetText(filled.eveningEnd, config.eveningEnd);
      filled.morningStepNum = config.morningStepNum;
      filled.eveningStepNum = config.eveningStepNum;
      read = true;
    }
  } else if (main.m_pComOperation) {
    read = main.m_pComOperation->GetDay3Night4(PortNumber(), &filled);
  }
  if (!read) {
    // Cleared again because a failed read may have written some fields; the defaults must not mix
    // with them.
    filled = DAY3NIGHT4{};
    SetText(filled.morningBegin, kMorningBegin);
    SetText(filled.morningEnd, kMorningEnd);
    filled.morningStepNum = kMorningGoal;
    SetText(filled.eveningBegin, kEveningBegin);
    SetText(filled.eveningEnd, kEveningEnd);
    filled.eveningStepNum = kEveningGoal;
  }
  CopyWalkingPeriods(periods, filled);
  return true;
}

void CZolviNewGixSetDlg::PaintPage(CDC& dc) {
  DrawLine(dc, 24, 183, 394, 183, 0xFFDABE);
  DrawLine(dc, 77, 13, 394, 13, 0xBFBFBF, true);
  DrawLine(dc, 77, 80, 394, 80, 0xBFBFBF, true);
}

// No value is checked here. The checks run on the worker too, so the click returns at once and a
// rule message comes back as a notification.
void CZolviNewGixSetDlg::OnBnClickedOk() { m_pWorker->Start([this] { SaveGixSettings(); }); }

LRESULT CZolviNewGixSetDlg::OnDialogNotify(WPARAM code, LPARAM lp) {
  // Once the window goes, nothing more is shown.
  if (Closing() && code != 0 && code != 3) return 0;
  // Wait codes are claimed first; what is left is tested for code 4, whose lParam points to the
  // notice text. Codes 0 and 3 reach this call even while the window is closing.
  if (OnWaitCode(code)) return 0;
  if (code == 4 && lp) Notice(reinterpret_cast<LPCWSTR>(lp), 0, 0);
  return 0;
}

void CZolviNewGixSetDlg::ShowMessage(UINT stringId) { TellPage(4, LoadText(stringId)); }

// Undoes the +1 of PeriodText: a box reading 02:00 - 13:00 arrives as 2 and 13 and is stored as
// "2" and "12". It must run before SetDay3Night4 and before Finish, since both use the
// m_Day3Night4 filled here.
void CZolviNewGixSetDlg::TakePeriods(GixConfigInfo& config, int morningBegin, int morningEnd, int eveningBegin,
                                     int eveningEnd, int morningGoal, int eveningGoal) {
  // The end texts hold the last hour inside a period: one before the end shown.
  SetText(config.morningBegin, morningBegin);
  SetText(config.morningEnd, morningEnd - 1);
  config.morningStepNum = morningGoal;
  SetText(config.eveningBegin, eveningBegin);
  SetText(config.eveningEnd, eveningEnd - 1);
  config.eveningStepNum = eveningGoal;
  // The second copy outlives the caller's configuration record, which is a local of one route.
  SetText(m_Day3Night4.morningBegin, config.morningBegin);
  SetText(m_Day3Night4.morningEnd, config.morningEnd);
  SetText(m_Day3Night4.eveningBegin, config.eveningBegin);
  SetText(m_Day3Night4.eveningEnd, config.eveningEnd);
  m_Day3Night4.morningStepNum = morningGoal;
  m_Day3Night4.eveningStepNum = eveningGoal;
}

bool CZolviNewGixSetDlg::ReportToService(const CommHosuInitInfo& record) {
  CTrelm_NewDlg& main = *m_pMainDlg;
  // Set before the service is asked, because the device already holds these values by now; a
  // failed report does not take them back.
  main.m_GixAllData.m_InitInfo = record;
  char message[1024] = {};
  // Starts at -1, so an answer that sets no code does not pass as the success value 0.
  int code = -1;
  const bool answered =
      main.m_ZolviControl.BasicInfoSync(main.m_szAccessToken, main.m_MachineInfo, record, message, code);
  // The page closed and ended the report: nothing more is told.
  if (m_pWorker->StopRequested()) return false;
  if (!answered) {
    Log().Log(1, "BasicInfoSync失败，计步器设置终止。");
    PostToPage(2);
    return false;
  }
  // Another result code ends the save without a word.
  return code == 0;
}

void CZolviNewGixSetDlg::Finish() {
  // Copied before the window is asked to close, as m_Day3Night4 belongs to the page and goes with
  // it.
  CopyWalkingPeriods(m_pMainDlg->m_GixAllData.m_Day3Night4, m_Day3Night4);
  CloseSettingsWindow();
}

// Runs on the worker, so the controls are read with ControlText and changed with SetControlText
// instead of through the CEdit members. Every early return leaves the window open so that the user
// can correct the values or try again.
void CZolviNewGixSetDlg::SaveGixSettings() {
  CTrelm_NewDlg& main = *m_pMainDlg;
  // A HID device is reached by its path and needs no port name; Bluetooth and serial devices do.
  if (theApp.g_GixPort.IsEmpty() && !main.m_bIsZolviHidDevice) {
    ShowMessage(kNewGixConnectDevice);
    return;
  }
  const int goal = LeadingNumber(ControlText(IDC_GOAL));
  const int weight = LeadingNumber(ControlText(IDC_WEIGHT));
  const int stride = LeadingNumber(ControlText(IDC_STRIDE));
  const int morningGoal = LeadingNumber(ControlText(IDC_MORNING_GOAL));
  const int eveningGoal = LeadingNumber(ControlText(IDC_EVENING_GOAL));
  const CString morning = ControlText(IDC_MORNING), evening = ControlText(IDC_EVENING);
  // Of "02:00 - 13:00" the last five characters are "13:00", which LeadingNumber reads as 13; the
  // whole text reads as 2.
  const CString morningEndText = morning.Right(5), eveningEndText = evening.Right(5);

  // The rules in their order; the first broken one says so, puts its control back and
  // ends the save.
  struct Step {
    bool holds;
    UINT message;
    int control;
    CString restore;
  };
  // All conditions are computed before the first one is looked at, so each must cope with empty
  // texts, which read as 0. The order matters for the message: an empty period also fails 0 < 0,
  // but the rule asking for the periods stands earlier and is the one reported. The restored
  // "5000" satisfies the period goal rule.
  const Step steps[] = {
      {kNewGixGoal.Holds(goal), kNewGixGoal.message, IDC_GOAL, m_strGoal},
      {kNewGixWeight.Holds(weight), kNewGixWeight.message, IDC_WEIGHT, m_strWeight},
      {kNewGixStride.Holds(stride), kNewGixStride.message, IDC_STRIDE, m_strStride},
      {!morning.IsEmpty() && !morningEndText.IsEmpty() && !evening.IsEmpty() && !eveningEndText.IsEmpty(),
       kChoosePeriods, 0, CString()},
      {kPeriodGoal.Holds(morningGoal), kPeriodGoal.message, IDC_MORNING_GOAL, L"5000"},
      {kPeriodGoal.Holds(eveningGoal), kPeriodGoal.message, IDC_EVENING_GOAL, L"5000"},
      {LeadingNumber(morning) < LeadingNumber(morningEndText), kMorningOrder, 0, CString()},
      {LeadingNumber(evening) < LeadingNumber(eveningEndText), kEveningOrder, 0, CString()},
  };
  for (const Step& step : steps) {
    if (step.holds) continue;
    ShowMessage(step.message);
    // Control 0 marks a rule with no edit to restore.
    if (step.control) SetControlText(step.control, step.restore);
    return;
  }
  // A stop asked for during the checks ends the save here, before any device order. From this
  // point on the operation object is known to exist.
  if (m_pWorker->StopRequested() || !main.m_pComOperation) return;

  const int morningBegin = LeadingNumber(morning), morningEnd = LeadingNumber(morningEndText);
  const int eveningBegin = LeadingNumber(evening), eveningEnd = LeadingNumber(eveningEndText);
  // Each order through the conversation with the devices; the notices come between them.
  const auto& op = main.m_pComOperation;
  const int port = PortNumber();
  CommHosuInitInfo record{};
  record.weight = weight;
  record.stepwith = stride;
  record.goalStepNum = goal;

  // Bluetooth is tested before HID, so a device with both flags set takes the Bluetooth route.
  if (main.m_IsBlueBoothDevice) {
    const int link = main.m_iBlueToothDeviceIndex;
    GixConfigInfo config{};
    char date[64] = {}, time[64] = {};
    // Both reads are made before either result is judged, so a lost link wins over a plain
    // failure: results 0 and -1 tell the main window about the link and do not show the failure
    // text.
    const int configRead = op->GetConfigPara(port, main.m_MachineInfo, &config, link);
    const int clockRead = op->GetDataAndTime(port, date, time, link);
    if (configRead == -1 || clockRead == -1) {
      main.SendMessage(WM_MYMSG, UM_ONBTNOFFBLUETOOTH, -1);
      return;
    }
    if (configRead == 0 || clockRead == 0) {
      Log().Log(1, "GetConfigPara或GetDataAndTime失败，计步器设置终止。");
      ShowMessage(kNewGixSettingFailed);
      return;
    }
    // On this route the date and time go to the service only; the device receives config, not
    // record.
    SetText(record.initDate, date);
    SetText(record.initTime, time);
    // Only these fields and the periods are replaced. The rest of config goes back as it was read,
    // which is why a failed read must end the save.
    config.weight = weight;
    config.goalStepNum = goal;
    config.stepwith = stride;
    TakePeriods(config, morningBegin, morningEnd, eveningBegin, eveningEnd, morningGoal, eveningGoal);
    // The write runs as one group of orders, which finishes whole when the window closes
    // meanwhile, so the device is not left with half a configuration.
    if (!plat::dev::InOneGroup([&] { return op->SetConfigPara(port, main.m_MachineInfo, config, link) != 0; })) {
      Log().Log(1, "SetConfigPara，计步器设置终止。");
      ShowMessage(kNewGixSettingFailed);
      return;
    }
    if (ReportToService(record)) Finish();
    return;
  }

  if (main.m_bIsZolviHidDevice) {
    GixConfigInfo config{};
    // Read before the write for the same reason as over Bluetooth: the fields not edited on this
    // page keep the device's values.
    if (!op->GixHidUsbGetConfigInfo(main.m_HidDevicePath, &config)) {
      Log().Log(1, "GixHidUsbGetConfigInfo失败，计步器设置终止。");
      ShowMessage(kNewGixSettingFailed);
      return;
    }
    config.weight = weight;
    config.goalStepNum = goal;
    config.stepwith = stride;
    TakePeriods(config, morningBegin, morningEnd, eveningBegin, eveningEnd, morningGoal, eveningGoal);
    if (!plat::dev::InOneGroup([&] { return op->GixHidUsbSetConfigInfo(main.m_HidDevicePath, config); })) {
      Log().Log(1, "GixHidUsbSetConfigInfo失败，计步器设置终止。");
      ShowMessage(kNewGixSettingFailed);
      return;
    }
    if (ReportToService(record)) Finish();
    return;
  }

  // The serial route sends the settings and the periods as two separate orders, with the service
  // report between them.
  CommHosuInitInfo device{};
  if (!op->GetInitData(port, &device)) {
    Log().Log(1, "GetInitData Failed");
    ShowMessage(kNewGixSettingFailed);
    return;
  }
  // Here record goes to the device as well as to the service, so its date and time must be the
  // device's own and not the zeros it began with.
  std::memcpy(record.initDate, device.initDate, sizeof record.initDate);
  std::memcpy(record.initTime, device.initTime, sizeof record.initTime);
  if (!plat::dev::InOneGroup([&] { return op->SetInitData(port, record); })) {
    Log().Log(1, "SetInitData失败，计步器设置终止。");
    ShowMessage(kNewGixSettingFailed);
    return;
  }
  // When the report fails, the periods are not sent, although the device has already taken goal,
  // weight and stride.
  if (!ReportToService(record)) return;
  // Needed only as an argument: on this route the periods travel in m_Day3Night4, which
  // TakePeriods fills as well.
  GixConfigInfo periodsOnly{};
  TakePeriods(periodsOnly, morningBegin, morningEnd, eveningBegin, eveningEnd, morningGoal, eveningGoal);
  if (!plat::dev::InOneGroup([&] { return op->SetDay3Night4(port, m_Day3Night4); })) {
    Log().Log(1, "SetDay3Night4失败，计步器设置终止。");
    ShowMessage(kNewGixSettingFailed);
    return;
  }
  Finish();
}
