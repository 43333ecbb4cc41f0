/*
 * Shows a serial pedometer's type and serial number and saves its step goal, weight and stride.
 * OnInitDialog fills the page from the main window's records, and the OK handler checks the edits
 * on the UI thread before handing a copied record to the page's worker. The worker runs
 * SaveSettings: device read, device write, main window's record, service report, in that order.
 * Its failure texts come back through OnDialogNotify, and only a report with result code 0 closes
 * the window.
 */
#include "ZolviGixSetdlg.h"

#include <cstring>

#include "AppLook.h"
#include "ClientMessages.h"
#include "ClientUtil.h"
#include "CtrelmLogger.h"
#include "SettingsRules.h"
#include "TrelmApp.h"
#include "Trelm_NewDlg.h"

namespace {

// Both edges count and the step divides the value itself: 3000 and 15000 hold, 3500 does not,
// since 3500 % 1000 is 500.
constexpr SettingsRule kGoal{3000, 15000, 1000, 114};
constexpr SettingsRule kWeight{20, 160, 1, 115};
constexpr SettingsRule kStride{20, 120, 1, 116};
constexpr UINT kGixConnectDevice = 119, kSettingFailed = 118;
// Message 1125's code of the worker: a notice with the text lParam points to.
constexpr WPARAM kOlderGixNotice = 4;
constexpr int kCaptionColour = 3, kLabelColour = 2;  // the look's colours 4 and 3

struct Place {
  int id, x, y, w, h;
};
constexpr Place kPlaces[] = {
    {1151, 25, 8, 60, 15},  {1071, 25, 55, 37, 15},  {1033, 62, 52, 48, 20},  {1072, 116, 55, 36, 15},
    {1073, 145, 55, 36, 15}, {1034, 181, 52, 31, 21}, {1074, 217, 55, 24, 15}, {1075, 261, 55, 36, 15},
    {1035, 298, 52, 31, 21}, {1076, 333, 55, 24, 15},
};

}  // namespace

BEGIN_MESSAGE_MAP(CZolviGixSetdlg, CZolviSettingsPage)
  ON_BN_CLICKED(CZolviGixSetdlg::IDC_OK, &CZolviGixSetdlg::OnBnClickedOk)
  ON_MESSAGE(UM_DIALOG_NOTIFY, &CZolviGixSetdlg::OnDialogNotify)
END_MESSAGE_MAP()

CZolviGixSetdlg::CZolviGixSetdlg(CZolviSetAllDlg* window) : CZolviSettingsPage(IDD, window) {
  m_pWorker = std::make_unique<CPageWorker>(g_bGixSettingsBusy, *this);
}

void CZolviGixSetdlg::DoDataExchange(CDataExchange* dx) {
  CZolviSettingsPage::DoDataExchange(dx);
  DDX_Control(dx, IDC_GOAL, m_editGoal);
  DDX_Control(dx, IDC_WEIGHT, m_editWeight);
  DDX_Control(dx, IDC_STRIDE, m_editStride);
}

BOOL CZolviGixSetdlg::OnInitDialog() {
  CZolviSettingsPage::OnInitDialog();
  const CAppLook& look = AppLook();
  m_labels.Set(1151, look.m_fontBody, look.m_colors[kCaptionColour]);
  for (int id : std::initializer_list<int>{1136, 1137, 1071, 1072, 1073, 1074, 1075, 1076, IDC_MODEL, IDC_SERIAL})
    m_labels.Set(id, look.m_fontBody, look.m_colors[kLabelColour]);
  ShadeButton(m_btnOk, IDC_OK, 130, 196);

  // The device row: each control keeps its size and follows the one before it.
  int x = 25;
  // Only width and height are taken from the screen rectangle, so no conversion to page
  // coordinates is needed. With a first control 40 wide, the second starts at 25 + 40 = 65; a
  // missing control leaves no gap.
  for (int id : std::initializer_list<int>{1136, IDC_MODEL, 1137, IDC_SERIAL}) {
    CWnd* control = GetDlgItem(id);
    if (!control) continue;
    CRect r;
    control->GetWindowRect(&r);
    control->MoveWindow(x, 29, r.Width(), r.Height());
    x += r.Width();
  }
  for (const Place& p : kPlaces) PlaceControl(p.id, p.x, p.y, p.w, p.h);

  // The strings filled here are what OnBnClickedOk puts back into an edit whose value breaks its
  // rule.
  ShowUserSettings({{&m_editGoal, &m_strGoal}, {&m_editWeight, &m_strWeight}, {&m_editStride, &m_strStride}});

  const MachineInfo& machine = m_pMainDlg->m_MachineInfo;
  // Points into the main window's record, not at a copy. For a ZE400, "AB@123" shows as 123;
  // without an at sign the whole text is shown.
  const char* serial = machine.serialNumber;
  // The ZE400's serial text carries a prefix up to an at sign that is not the number.
  if (std::strcmp(machine.model, "ZE400") == 0)
    if (const char* at = std::strchr(serial, '@')) serial = at + 1;
  SetDlgItemText(IDC_MODEL, CClientUtil::AnsiToCString(machine.model));
  SetDlgItemText(IDC_SERIAL, CClientUtil::AnsiToCString(serial));
  m_editGoal.SetFocus();
  return TRUE;
}

void CZolviGixSetdlg::PaintPage(CDC& dc) {
  DrawLine(dc, 78, 13, 355, 13, 0xBFBFBF, true);
  DrawLine(dc, 25, 171, 355, 171, 0xFFDABE);
}

void CZolviGixSetdlg::OnBnClickedOk() {
  // Without a port nothing could be saved, so this comes before the values are judged and the
  // edits stay as typed.
  if (theApp.g_GixPort.IsEmpty()) {
    Notice(LoadText(kGixConnectDevice), 0, 0);
    return;
  }
  // Every rule is checked; each broken one says so and puts its edit back.
  struct Value {
    CEdit& edit;
    const SettingsRule& rule;
    const CString& opening;
    int value;
  } values[] = {{m_editGoal, kGoal, m_strGoal, 0}, {m_editWeight, kWeight, m_strWeight, 0},
                {m_editStride, kStride, m_strStride, 0}};
  bool broken = false;
  for (Value& v : values) {
    CString text;
    v.edit.GetWindowText(text);
    // "70kg" reads as 70, and an empty edit as 0, which lies below the low edge of all three rules
    // and so counts as broken.
    v.value = LeadingNumber(text);
    if (v.rule.Holds(v.value)) continue;
    broken = true;
    Notice(LoadText(v.rule.message), 0, 0);
    v.edit.SetWindowText(v.opening);
  }
  if (broken) return;

  // Date and time stay zero here; SaveSettings fills them from the device. The lambda takes the
  // record by value because this local is gone before the worker is done.
  CommHosuInitInfo record{};
  record.goalStepNum = values[0].value;
  record.weight = values[1].value;
  record.stepwith = values[2].value;
  m_pWorker->Start([this, record] { SaveSettings(record); }, "保存计步器设置线程创建失败！");
}

void CZolviGixSetdlg::SaveSettings(CommHosuInitInfo record) {
  CTrelm_NewDlg& main = *m_pMainDlg;
  const CString failed = LoadText(kSettingFailed);
  const int port = PortNumber();
  CommHosuInitInfo device{};
  // The write sends date and time along with the settings, so the device's own must be read first;
  // otherwise zeros would be written over them.
  if (!main.m_pComOperation || !main.m_pComOperation->GetInitData(port, &device)) {
    CtrelmLogger::Instance()->Log(1, "GetInitData Failed");
    TellPage(kOlderGixNotice, failed);
    return;
  }
  std::memcpy(record.initDate, device.initDate, sizeof record.initDate);
  std::memcpy(record.initTime, device.initTime, sizeof record.initTime);
  if (!main.m_pComOperation->SetInitData(port, record)) {
    TellPage(kOlderGixNotice, failed);
    return;
  }
  // Reached only after the device took the values, and kept even when the service report below
  // fails.
  main.m_GixAllData.m_InitInfo = record;
  char message[1024] = {};
  // Starts at -1 so that a call which leaves it unset is not taken for the success code 0.
  int code = -1;
  if (!main.m_ZolviControl.BasicInfoSync(main.m_szAccessToken, main.m_MachineInfo, record, message, code)) {
    TellPage(kOlderGixNotice, failed);
    return;
  }
  if (code == 0) CloseSettingsWindow();
}

LRESULT CZolviGixSetdlg::OnDialogNotify(WPARAM code, LPARAM lp) {
  // Once the window goes, nothing more is shown.
  if (code == kOlderGixNotice && lp && !Closing()) Notice(reinterpret_cast<LPCWSTR>(lp), 0, 0);
  return 0;
}
