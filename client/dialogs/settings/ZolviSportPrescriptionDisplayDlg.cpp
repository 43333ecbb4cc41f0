#include "ZolviSportPrescriptionDisplayDlg.h"

#include <algorithm>

#include "AppLook.h"
#include "ClientMessages.h"
#include "ClientUtil.h"
#include "CtrelmLogger.h"
#include "PrescriptionWrite.h"
#include "TrelmApp.h"
#include "Trelm_NewDlg.h"
#include "platform/net/TransferAbort.h"

namespace {

constexpr int kPrescriptionLabelColour = 2;  // the look's colour 3
constexpr int kMaxTasks = 8;
constexpr GIXTYPE kHidPedometer = GIX_RX442;

}  // namespace

BEGIN_MESSAGE_MAP(CZolviSportPrescriptionDisplayDlg, CZolviSettingsPage)
  ON_BN_CLICKED(CZolviSportPrescriptionDisplayDlg::IDC_UPDATE, &CZolviSportPrescriptionDisplayDlg::OnBnClickedUpdate)
  ON_MESSAGE(UM_DIALOG_NOTIFY, &CZolviSportPrescriptionDisplayDlg::OnDialogNotify)
  ON_WM_CTLCOLOR()
END_MESSAGE_MAP()

CZolviSportPrescriptionDisplayDlg::CZolviSportPrescriptionDisplayDlg(CZolviSetAllDlg* window, int mode)
    : CZolviSettingsPage(IDD, window), m_iMode(mode) {
  m_pWorker = std::make_unique<CPageWorker>(g_bPrescriptionUpdateBusy, *this);
}

void CZolviSportPrescriptionDisplayDlg::DoDataExchange(CDataExchange* dx) {
  CZolviSettingsPage::DoDataExchange(dx);
  DDX_Control(dx, IDC_LIST, m_list);
  DDX_Control(dx, IDC_UPDATE, m_btnUpdate);
}

BOOL CZolviSportPrescriptionDisplayDlg::OnInitDialog() {
  CZolviSettingsPage::OnInitDialog();
  const CAppLook& look = AppLook();
  m_labels.Set(IDC_LIST, look.m_fontBody, look.m_colors[kPrescriptionLabelColour]);
  m_labels.Set(IDC_NONE, look.m_fontBody, look.m_colors[kPrescriptionLabelColour]);

  CRect list;
  m_list.GetWindowRect(&list);
  ScreenToClient(&list);
  list.right += 20;
  list.bottom = 220;
  const GixAllData& gix = m_pMainDlg->m_GixAllData;
  if (m_iMode == 1) {
    m_prescription = gix.m_NextPrescription;
    list.top += 25;
    list.bottom = 178;
    m_pQuestion = std::make_unique<CStatic>();
    m_pQuestion->Create(L"您有新的运动处方，是否更新？", WS_CHILD | WS_VISIBLE, CRect(17, 0, 317, 25), this, IDC_QUESTION);
    m_pQuestion->SetFont(CFont::FromHandle(look.m_fontBody));
    ShadeButton(m_btnUpdate, IDC_UPDATE, 126, 185);
  } else {
    m_prescription = gix.m_CurrentPrescription;
    m_btnUpdate.ShowWindow(SW_HIDE);
  }
  m_list.MoveWindow(&list);

  if (gix.m_BindQueryInfo.clientrecipeStatus != 1 || m_prescription.recipenumber == 10) {
    m_list.ShowWindow(SW_HIDE);
    if (m_pQuestion) m_pQuestion->ShowWindow(SW_HIDE);
    m_pNoPrescription = std::make_unique<CStatic>();
    m_pNoPrescription->Create(L"您当前没有运动处方，请先进行健康评估。", WS_CHILD | WS_VISIBLE, CRect(17, 1, 317, 61),
                              this, IDC_NONE);
    m_pNoPrescription->SetFont(CFont::FromHandle(look.m_fontBody));
    return TRUE;
  }
  FillList();
  return TRUE;
}

void CZolviSportPrescriptionDisplayDlg::FillList() {
  constexpr int kTextInset = 20;
  StyleList(m_list, 13, kTextInset);
  // A prescription holds eight tasks at most, whatever count came with it.
  const int tasks = std::clamp(m_prescription.taskCount, 0, kMaxTasks);
  if (tasks > 0) {
    constexpr int kCentre = 2;
    const int durationWidth = (m_iMode == 1 && tasks > 3) || tasks > 5 ? 96 : 116;
    // The headings stand centred over their cells as the rows' texts do (the header
    // draws a heading the text inset in, less this).
    m_list.InsertColumn(0, L"序号", kCentre, 46, 0, kTextInset);
    m_list.InsertColumn(1, L"执行时间", kCentre, 88, 1, kTextInset);
    m_list.InsertColumn(2, L"运动时长", kCentre, durationWidth, 2, kTextInset);
    m_list.InsertColumn(3, L"最佳步速", kCentre, 128, 3, kTextInset);
  }
  for (int i = 0; i < tasks; ++i) {
    const PreTaskInfo& task = m_prescription.tasks[i];
    CString text;
    text.Format(L"%d", i + 1);
    m_list.InsertItem(i, text);
    text.Format(L"%d:00-%d:00", task.scopeStart, task.scopeEnd);
    m_list.SetItemText(i, 1, text);
    text.Format(L"%d分钟", task.executedtime);
    m_list.SetItemText(i, 2, text);
    text.Format(L"%d步/分-%d步/分", task.minstrength, task.maxstrength);
    m_list.SetItemText(i, 3, text);
  }
  m_list.ModifyStyleEx(0, WS_EX_CLIENTEDGE, SWP_FRAMECHANGED);
  m_list.SetExtendedStyle(m_list.GetExtendedStyle() | LVS_EX_FULLROWSELECT);
}

void CZolviSportPrescriptionDisplayDlg::OnBnClickedUpdate() {
  m_pMainDlg->SendMessage(WM_MYMSG, UM_USER_ACTIVITY, 0);
  // The write is for the pedometer the main window knows now, and for no device plugged in
  // where it was once it has gone.
  m_pWorker->StartOnDevice(m_pMainDlg->m_road.left, [this] { DoRealUpdatePre(); });
}

void CZolviSportPrescriptionDisplayDlg::DoRealUpdatePre() {
  CTrelm_NewDlg& main = *m_pMainDlg;
  GixAllData& gix = main.m_GixAllData;
  Log().Log(1, "DoRealUpdatePre()---处方更新");
  PresTarget target;
  target.route = main.m_IsBlueBoothDevice      ? PresRoute::Adapter
                 : gix.m_iGixType == kHidPedometer ? PresRoute::Hid
                                                   : PresRoute::Serial;
  target.port = PortNumber();
  target.hid = main.m_HidDevicePath;
  target.link = main.m_iBlueToothDeviceIndex;

  // The pedometer first: the service hears of a prescription only once the device holds
  // it whole, by a try's answer or read back after it. Each try is a whole group of
  // orders; a close of the page falls between tries, never inside one.
  bool held = false;
  for (int attempt = 0; attempt < kTries && !held && !m_pWorker->StopRequested(); ++attempt) {
    if (attempt > 0) Sleep(kTryPauseMs);
    const PresWrite result = WritePrescriptionTry(main.m_pComOperation, target, gix.m_NextPrescription);
    if (result == PresWrite::NotRun) break;
    if (result == PresWrite::LinkLost) {
      // The link is gone: the main window drops it and this window closes.
      main.PostMessage(WM_MYMSG, UM_ONBTNOFFBLUETOOTH, -1);
      CloseSettingsWindow();
      return;
    }
    held = result == PresWrite::Held;
  }
  if (!held) {
    // A close before the write began leaves the device and the service as they were.
    if (m_pWorker->StopRequested()) return;
    Log().Log(1, "尝试了3次，SetPrescription() Failed --- 处方更新");
    TellPage(4, CString());
    return;
  }

  // The device holds it: the service is told even when the page has closed meanwhile, so
  // the two agree; only the client's end cuts the report short. A refusal or a cut report
  // is made good by the next road, which finds the prescription on the device.
  const plat::net::AbortScope reported(main.m_stopWorkers);
  char message[128] = {};
  int code = -1;
  if (!main.m_ZolviControl.SyncRecipe(main.m_szAccessToken, main.m_MachineInfo, gix.m_InitInfo, gix.m_NextPrescription,
                                      message, code)) {
    ReportPrescriptionRefused(main, kPageUpdateReport, message, code);
    PostToPage(2);
    return;
  }
  PostToPage(3);
  if (code != 0) {
    ReportPrescriptionRefused(main, kPageUpdateReport, message, code);
    TellPage(4, CString());
    return;
  }
  Log().Log(1, "处方设置成功 --- 处方更新");
  Log().Log(1, "处方编号为：[%d]", gix.m_NextPrescription.recipenumber);
  gix.m_CurrentPrescription = gix.m_NextPrescription;
  gix.m_NextPrescription.Reset();
  TellPage(5, CString());
  CloseSettingsWindow();
}

LRESULT CZolviSportPrescriptionDisplayDlg::OnDialogNotify(WPARAM code, LPARAM) {
  // Once the window goes, nothing more is shown; the page knows no code 0.
  if (code == 0 || (Closing() && code != 3)) return 0;
  if (OnWaitCode(code)) return 0;
  if (code == 4) Notice(L"处方更新失败", 0, 0, L"更新处方");
  if (code == 5) Notice(L"处方更新成功", 1, 0, L"更新处方");
  return 0;
}

HBRUSH CZolviSportPrescriptionDisplayDlg::OnCtlColor(CDC* dc, CWnd* wnd, UINT ctlColor) {
  if (wnd && m_pQuestion && wnd->m_hWnd == m_pQuestion->m_hWnd) {
    dc->SelectObject(AppLook().m_fontBody);
    dc->SetTextColor(RGB(255, 0, 0));
    dc->SetBkMode(TRANSPARENT);
    return static_cast<HBRUSH>(::GetStockObject(HOLLOW_BRUSH));
  }
  return CZolviSettingsPage::OnCtlColor(dc, wnd, ctlColor);
}
