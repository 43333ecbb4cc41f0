/*
 * Lets the user choose between no proxy and an HTTP proxy and edit its address and port.
 * OnInitDialog fills the members and controls from theApp's copies, and OnSelectionChange keeps
 * m_nProxyType in step with the list. OnBnClickedOk reads the fields back, has RefusalFor check
 * them when the HTTP row is chosen, and then writes first the stored settings and then theApp's
 * copies. Cancel and close end the dialog without writing either.
 */
#include "ZolviProxySet.h"

#include <string>

#include "AppLook.h"
#include "ClientUtil.h"
#include "CtrelmLogger.h"
#include "DialogStyle.h"
#include "ServiceSettings.h"
#include "TrelmApp.h"
#include "Trelm_NewDlg.h"
#include "ZolviTip.h"

namespace {

constexpr const wchar_t* kProxyCaption = L"代理设置";
constexpr RECT kProxyCloseButton{366, 1, 384, 28};
constexpr COLORREF kProxyLabelColour = RGB(124, 138, 150);
constexpr COLORREF kProxyWhite = RGB(255, 255, 255);
constexpr int kHighestPort = 65535;
// The ends of DoModal: saved, "取消", the close button.
constexpr int kSaved = 1, kCancelled = 2, kClosed = 0;
// The rows of the list, which are also the stored types.
constexpr int kNoProxy = 0, kHttpProxy = 1;

CString StringOf(UINT id) {
  CString text;
  AfxLoadString(id, text);
  return text;
}

// The decimal value of the leading digits, held at a value above any port.
long PortValue(const CString& text) {
  long value = 0;
  for (const wchar_t* c = text.GetString(); *c >= L'0' && *c <= L'9'; ++c) {
    value = value * 10 + (*c - L'0');
    // Leaving the loop here also keeps a long run of digits from overflowing the 32-bit long.
    if (value > kHighestPort) return kHighestPort + 1;
  }
  return value;
}

}  // namespace

BEGIN_MESSAGE_MAP(ZolviProxySet, CZolviBandDialog)
  ON_CBN_SELCHANGE(ZolviProxySet::IDC_TYPE, &ZolviProxySet::OnSelectionChange)
  ON_BN_CLICKED(ZolviProxySet::IDC_OK, &ZolviProxySet::OnBnClickedOk)
  ON_BN_CLICKED(ZolviProxySet::IDC_CANCEL, &ZolviProxySet::OnCancelButton)
  ON_BN_CLICKED(CZolviDialogBase::kCloseButtonId, &ZolviProxySet::OnCloseProxy)
  ON_WM_CTLCOLOR()
END_MESSAGE_MAP()

ZolviProxySet::ZolviProxySet(CTrelm_NewDlg* mainWindow)
    : CZolviBandDialog(IDD, mainWindow), m_pMainDlg(mainWindow) {}

// Uses no member, so it can be called without a dialog. OnBnClickedOk takes an empty string as
// leave to save, so a refusal added here must have a text.
CString ZolviProxySet::RefusalFor(const CString& address, const CString& port, int controlState) {
  if (address.IsEmpty()) return StringOf(128);
  if (port.IsEmpty()) return StringOf(130);
  if (!CClientUtil::IsValidIpAddress(CClientUtil::WideToAcpString(address))) return StringOf(138);
  if (PortValue(port) > kHighestPort) return L"端口号不能大于65536";
  // Checked last, so the user hears about wrong entries before hearing that the upload state
  // forbids a save.
  if (controlState != CTRL_IDLE && controlState != CTRL_READY) return StringOf(112);
  return CString();
}

void ZolviProxySet::DoDataExchange(CDataExchange* dx) {
  CZolviBandDialog::DoDataExchange(dx);
  DDX_Control(dx, IDC_TYPE, m_list);
  DDX_Control(dx, IDC_OK, m_btnOk);
  DDX_Control(dx, IDC_CANCEL, m_btnCancel);
}

BOOL ZolviProxySet::OnInitDialog() {
  CZolviBandDialog::OnInitDialog();
  // The main window's exit closes the dialog by this caption.
  SetWindowText(kProxyCaption);
  LoadBackground();
  SizeToBackground();
  // OnCtlColor hands this brush to Windows, which goes on using it after the call, so it lives in
  // a member.
  m_whiteBrush.CreateSolidBrush(kProxyWhite);

  PlaceControl(IDC_TITLE, 17, 16, 200, 30);
  PlaceControl(IDC_TYPE_LABEL, 46, 70, 37, 18);
  PlaceControl(IDC_TYPE, 83, 66, 271, 20);
  PlaceControl(IDC_ADDRESS_LABEL, 46, 103, 37, 18);
  PlaceControl(IDC_ADDRESS, 83, 99, 120, 20);
  PlaceControl(IDC_PORT_LABEL, 222, 102, 37, 18);
  PlaceControl(IDC_PORT, 260, 99, 94, 20);
  PlaceControl(IDC_OK, 46, 142, 121, 32);
  PlaceControl(IDC_CANCEL, 233, 142, 121, 32);
  CreateCloseButton(kProxyCloseButton);
  const CAppLook& look = AppLook();
  ShadeDialogButton(m_btnOk, CShadeButtonST::SHS_DIAGSHADE, look.m_themeColor, kProxyWhite, kProxyWhite);
  ShadeDialogButton(m_btnCancel, CShadeButtonST::SHS_DIAGSHADE, look.m_themeColor, kProxyWhite, kProxyWhite);

  Log().Log(1, "代理类型：%d", static_cast<int>(theApp.m_dwProxyType));
  Log().Log(1, "代理地址：%s", theApp.m_szProxyHost);
  Log().Log(1, "代理端口：%s", theApp.m_szProxyPort);
  m_nProxyType = static_cast<int>(theApp.m_dwProxyType);
  m_strAddress = CClientUtil::AnsiToCString(theApp.m_szProxyHost);
  m_strPort = CClientUtil::AnsiToCString(theApp.m_szProxyPort);

  // The row number is what gets stored as the type, so the rows must be added in the order of
  // kNoProxy and kHttpProxy.
  m_list.AddString(L"不使用代理");
  m_list.AddString(L"使用HTTP代理");
  m_list.SetCurSel(m_nProxyType == kHttpProxy ? kHttpProxy : kNoProxy);
  // What the application's copies hold is all that can be kept.
  static_cast<CEdit*>(GetDlgItem(IDC_ADDRESS))->SetLimitText(kAddressChars);
  static_cast<CEdit*>(GetDlgItem(IDC_PORT))->SetLimitText(kPortChars);
  SetDlgItemText(IDC_ADDRESS, m_strAddress);
  SetDlgItemText(IDC_PORT, m_strPort);
  // Address and port can be edited only while the HTTP proxy is chosen; their texts stay in the
  // fields either way.
  EnableEdits(m_nProxyType == kHttpProxy);

  for (int id : {IDC_TYPE_LABEL, IDC_ADDRESS_LABEL, IDC_PORT_LABEL}) m_labels.Set(id, look.TextFont(), kProxyLabelColour);
  m_labels.Set(IDC_TITLE, look.m_fontTitle, kProxyWhite);
  StartFadeIn();
  return TRUE;
}

void ZolviProxySet::EnableEdits(bool enable) {
  GetDlgItem(IDC_ADDRESS)->EnableWindow(enable);
  GetDlgItem(IDC_PORT)->EnableWindow(enable);
}

void ZolviProxySet::OnSelectionChange() {
  const int row = m_list.GetCurSel();
  // Picking the current row again changes nothing, and GetCurSel gives a negative value when no
  // row is selected.
  if (row == m_nProxyType || row < 0) return;
  m_nProxyType = row;
  EnableEdits(row == kHttpProxy);
}

void ZolviProxySet::Notice(const CString& text) {
  // The notice is modal, so the caller goes on only after the user has closed it.
  CZolviTip notice(this, text, 0, 0);
  notice.DoModal();
}

void ZolviProxySet::OnBnClickedOk() {
  GetDlgItemText(IDC_ADDRESS, m_strAddress);
  GetDlgItemText(IDC_PORT, m_strPort);
  // Without a proxy the fields are not checked, so they may be empty; what they hold is still
  // saved below.
  if (m_list.GetCurSel() == kHttpProxy) {
    const CString refusal = RefusalFor(m_strAddress, m_strPort, m_pMainDlg->m_ZolviControl.m_eState);
    if (!refusal.IsEmpty()) {
      Notice(refusal);
      // The dialog stays open with the entries as typed, so the user can correct them and press OK
      // again.
      return;
    }
  }
  const svc::ProxyWrites writes = svc::WriteStoredProxy(static_cast<std::uint32_t>(m_nProxyType),
                                                        m_strAddress.GetString(), m_strPort.GetString());
  // Each of the three writes has its own flag, so the log shows which of them succeeded.
  if (writes.type) Log().Log(1, "保存代理类型成功");
  if (writes.host) Log().Log(1, "保存代理地址成功");
  if (writes.port) Log().Log(1, "保存代理端口成功");
  // Must run before theApp.m_dwProxyType is overwritten below, since it compares the old type with
  // the new one: going from 1 to 0 shows the notice, staying at 0 does not.
  if (theApp.m_dwProxyType == kHttpProxy && m_nProxyType == kNoProxy) Notice(StringOf(144));

  // The targets are arrays, so sizeof gives their full size, terminator included; with pointers it
  // would not.
  svc::ProxyTextToAnsi(m_strAddress.GetString(), theApp.m_szProxyHost, sizeof theApp.m_szProxyHost);
  svc::ProxyTextToAnsi(m_strPort.GetString(), theApp.m_szProxyPort, sizeof theApp.m_szProxyPort);
  theApp.m_dwProxyType = static_cast<DWORD>(m_nProxyType);
  EndDialog(kSaved);
}

void ZolviProxySet::OnCancelButton() { EndDialog(kCancelled); }

void ZolviProxySet::OnCloseProxy() { EndDialog(kClosed); }

HBRUSH ZolviProxySet::OnCtlColor(CDC* dc, CWnd* wnd, UINT ctlColor) {
  // Labels with a look of their own come first; the other controls and the dialog itself get the
  // white background.
  if (HBRUSH brush = m_labels.Apply(dc, wnd)) return brush;
  dc->SetBkColor(kProxyWhite);
  return m_whiteBrush;
}
