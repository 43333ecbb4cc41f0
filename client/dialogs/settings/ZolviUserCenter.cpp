/*
 * Lists the bound devices held by the main window and unbinds the one whose row button is pressed.
 * OnInitDialog adds the rows in the order of m_vecBindInfo, so a row number is also an index into
 * that vector and the two must change together. A press copies the entry and starts UnbindDevice
 * on the worker, which asks the user, calls the service and reports through TellPage.
 * OnDialogNotify receives those reports, shows the notices and changes the vector on the UI
 * thread.
 */
#include "ZolviUserCenter.h"

#include <cstdio>
#include <cwchar>
#include <exception>

#include "BindKindName.h"
#include "ClientMessages.h"
#include "ClientUtil.h"
#include "CtrelmLogger.h"
#include "Trelm_NewDlg.h"

namespace {

constexpr UINT kUnbindFailed = 405;
constexpr int kLeft = 0, kCentre = 2;
// Private to this page: the connected device's entry is emptied on the UI thread.
constexpr WPARAM kResetEntry = 8;

}  // namespace

BEGIN_MESSAGE_MAP(CZolviUserCenter, CZolviSettingsPage)
  ON_MESSAGE(CZolviUserCenter::kRowButtonMessage, &CZolviUserCenter::OnRowButton)
  ON_MESSAGE(UM_DIALOG_NOTIFY, &CZolviUserCenter::OnDialogNotify)
  ON_WM_CTLCOLOR()
END_MESSAGE_MAP()

CZolviUserCenter::CZolviUserCenter(CZolviSetAllDlg* window) : CZolviSettingsPage(IDD, window) {
  // The busy flag is static, so every page of this class hands its worker the same one.
  m_pWorker = std::make_unique<CPageWorker>(g_bUnbindBusy, *this);
}

CZolviUserCenter::~CZolviUserCenter() {
  // The worker's lambda holds a pointer to this page, so the work is stopped before the flag is
  // cleared and the members go.
  StopPageWork();
  g_bUnbindBusy = 0;
}

void CZolviUserCenter::DoDataExchange(CDataExchange* dx) {
  CZolviSettingsPage::DoDataExchange(dx);
  DDX_Control(dx, IDC_LIST, m_list);
}

const wchar_t* CZolviUserCenter::UserLabel(int user) {
  static const wchar_t* const kLabels[] = {L" 用户Ⅰ",  L" 用户Ⅱ",  L" 用户III", L" 用户IV", L" 用户V",
                                           L" 用户VI", L" 用户VII", L" 用户VIII", L" 用户IX", L" 用户X"};
  // User numbers count from 1: user 3 takes kLabels[2], while 0 or 11 gives a single space instead
  // of reading outside the table.
  return user >= 1 && user <= 10 ? kLabels[user - 1] : L" ";
}

BOOL CZolviUserCenter::OnInitDialog() {
  // The base call runs the data exchange that attaches m_list, so the list calls must come after
  // it.
  CZolviSettingsPage::OnInitDialog();
  const std::vector<MachineBindInfo>& devices = m_pMainDlg->m_vecBindInfo;
  m_list.MoveWindow(0, 0, devices.size() > 5 ? 393 : 381, 235);
  StyleList(m_list, 15, 0);
  m_list.SetRowButtonOffsets(0, 11, 0, -8);
  m_list.InsertColumn(0, L"设备类型", kCentre, 85, 0, 18);
  m_list.InsertColumn(1, L"设备型号", kLeft, 125, 1, -20);
  m_list.InsertColumn(2, L"绑定日期", kCentre, 100, 2, 20);
  m_list.InsertColumn(3, L"操作", kLeft, 80, 3, -5);
  for (int i = 0; i < static_cast<int>(devices.size()); ++i) {
    const MachineBindInfo& d = devices[static_cast<size_t>(i)];
    m_list.InsertItem(i, CClientUtil::AnsiToCString(d.pcname));
    CString model = CClientUtil::AnsiToCString(d.devicename);
    if (d.isCurrentDevice) model += L"(已连接)";
    // Each label brings its own leading space: a connected model X, user 2 of several, reads
    // "X(已连接) 用户Ⅱ".
    if (d.membernum > 1) model += UserLabel(d.usernum);
    m_list.SetItemText(i, 1, model);
    m_list.SetItemText(i, 2, CClientUtil::AnsiToCString(d.bindtime2));
    m_list.CreateCellButton(i, 3, m_hWnd);
  }
  return TRUE;
}

BOOL CZolviUserCenter::PreTranslateMessage(MSG* msg) {
  // Swallowed here, because a dialog by default turns Enter into OK and Escape into Cancel.
  if (msg->message == WM_KEYDOWN && (msg->wParam == VK_RETURN || msg->wParam == VK_ESCAPE)) return TRUE;
  return CZolviSettingsPage::PreTranslateMessage(msg);
}

LRESULT CZolviUserCenter::OnRowButton(WPARAM row, LPARAM) {
  m_iUnbindRow = static_cast<int>(row);
  const std::vector<MachineBindInfo>& devices = m_pMainDlg->m_vecBindInfo;
  if (m_iUnbindRow < 0 || m_iUnbindRow >= static_cast<int>(devices.size())) return 0;
  // The worker gets its own copy: the list is the UI thread's.
  const MachineBindInfo entry = devices[row];
  const int a = m_iUnbindRow;
  m_pWorker->Start([this, a, entry] { UnbindDevice(a, entry); }, "解绑线程创建失败！");
  return 0;
}

void CZolviUserCenter::UnbindDevice(int row, MachineBindInfo entry) {
  CTrelm_NewDlg& main = *m_pMainDlg;
  try {
    main.SendMessage(WM_MYMSG, UM_USER_ACTIVITY, 0);
    SetBindKindName(entry);
    char model[6] = {};
    // Five bytes and the terminator fill the buffer, so a model ABCDEFG is asked about as ABCDE.
    std::snprintf(model, sizeof model, "%.5s", entry.devicename);
    const CString label = CClientUtil::AnsiToCString(model) + CClientUtil::AnsiToCString(entry.pcname);
    const CString question = label.IsEmpty() ? CString(L"您确定解绑吗？") : L"您确认解除与" + label + L"的绑定关系吗？";
    // The worker waits here for the answer, and only 1 goes on. A closing page answers 0, which
    // ends the work before the service is asked.
    if (TellPage(5, question) != 1) return;
    if (m_pWorker->StopRequested()) return;
    char message[256] = {};
    // Starts nonzero, so a call that returns true without setting a code counts as refused.
    int code = -1;
    if (!main.m_ZolviPublicCtrl.UnBind(main.m_szAccessToken, entry, message, &code)) {
      CtrelmLogger::Instance()->Log(1, "解绑请求失败");
      PostToPage(2);
      return;
    }
    TellPage(3, CString());
    if (code != 0) {
      TellPage(4, LoadText(kUnbindFailed));
      return;
    }
    TellPage(6, label.IsEmpty() ? CString(L"解绑成功。") : CString(L"解除绑定成功"));
    // The connected device's entry is emptied, not erased, so the other indexes hold. TellPage
    // returns after the page has done this, so the entry is already blank when the main window is
    // told to query again.
    if (entry.isCurrentDevice) {
      CString text;
      text.Format(L"%d", row);
      TellPage(kResetEntry, text);
      main.m_ZolviControl.ChangeState(CTRL_NO_USER);
      main.SendMessage(WM_MYMSG, UM_BIND_QUERY_AGAIN, 0);
      CloseSettingsWindow();
      return;
    }
    CString text;
    text.Format(L"%d", row);
    TellPage(7, text);
  } catch (const std::exception& e) {
    CtrelmLogger::Instance()->Log(1, "Caught exception:%s", e.what());
    TellPage(4, LoadText(kUnbindFailed));
  }
}

void CZolviUserCenter::RemoveRow(int row) {
  std::vector<MachineBindInfo>& devices = m_pMainDlg->m_vecBindInfo;
  // The row number dates from the press, so it is checked against the vector as it stands now.
  if (row < 0 || row >= static_cast<int>(devices.size())) return;
  m_list.DeleteRow(row);
  devices.erase(devices.begin() + row);
  if (devices.empty()) {
    m_pMainDlg->SendMessage(WM_MYMSG, UM_BIND_QUERY_AGAIN, 0);
    CloseSettingsWindow();
  }
}

LRESULT CZolviUserCenter::OnDialogNotify(WPARAM code, LPARAM lp) {
  const CString text = lp ? CString(reinterpret_cast<LPCWSTR>(lp)) : CString();
  // The list follows the service even while the window goes.
  if (code == 7) return RemoveRow(static_cast<int>(std::wcstol(text, nullptr, 10))), 0;
  if (code == kResetEntry) {
    std::vector<MachineBindInfo>& devices = m_pMainDlg->m_vecBindInfo;
    const int row = static_cast<int>(std::wcstol(text, nullptr, 10));
    if (row >= 0 && row < static_cast<int>(devices.size())) devices[static_cast<size_t>(row)] = MachineBindInfo{};
    return 0;
  }
  // Once the window is closing, notices and questions are dropped; codes 0 and 3 still go on to
  // OnWaitCode.
  if (Closing() && code != 0 && code != 3) return 0;
  if (OnWaitCode(code)) return 0;
  switch (code) {
    case 4: Notice(text, 0, 0); return 0;
    case 5: return Notice(text, 2, 0);
    case 6: Notice(text, 1, 0); return 0;
    default: return 0;
  }
}

HBRUSH CZolviUserCenter::OnCtlColor(CDC* dc, CWnd* wnd, UINT ctlColor) {
  if (wnd && wnd->GetDlgCtrlID() == IDC_LIST) return static_cast<HBRUSH>(::GetStockObject(NULL_BRUSH));
  return CZolviSettingsPage::OnCtlColor(dc, wnd, ctlColor);
}
