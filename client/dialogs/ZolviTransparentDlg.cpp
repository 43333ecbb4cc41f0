/*
 * Shows a layered dialog with one text label, which UM_DIALOG_NOTIFY with code 1 rewrites while it
 * is open; UpdateData carries the text from m_strText to the label.
 */
#include "ZolviTransparentDlg.h"

#include "AppLook.h"
#include "LabelLooks.h"
#include "ClientMessages.h"

namespace {

constexpr COLORREF kTransparentBackground = RGB(244, 244, 244);

}  // namespace

BEGIN_MESSAGE_MAP(CZolviTransparentDlg, CDialog)
  ON_WM_CTLCOLOR()
  ON_MESSAGE(UM_DIALOG_NOTIFY, &CZolviTransparentDlg::OnDialogNotify)
END_MESSAGE_MAP()

CZolviTransparentDlg::CZolviTransparentDlg(CWnd* parent) : CDialog(IDD, parent) {}

void CZolviTransparentDlg::DoDataExchange(CDataExchange* dx) {
  CDialog::DoDataExchange(dx);
  DDX_Text(dx, IDC_PROGRESS_TEXT, m_strText);
}

BOOL CZolviTransparentDlg::OnInitDialog() {
  CDialog::OnInitDialog();
  ModifyStyleEx(0, WS_EX_LAYERED);
  // Works only on a window that already has WS_EX_LAYERED, hence the order.
  SetLayeredWindowAttributes(0, kAlpha, LWA_ALPHA);
  m_brBackground.CreateSolidBrush(kTransparentBackground);
  m_font.DeleteObject();
  // Sizes are in tenths of a point: 14 points at 96 DPI, 12 otherwise.
  m_font.CreatePointFont(AppLook().m_bIs96Dpi ? 140 : 120, L"微软雅黑");
  if (CWnd* label = GetDlgItem(IDC_PROGRESS_TEXT)) label->SetFont(&m_font);
  m_strText = L"进度";
  UpdateData(FALSE);
  return TRUE;
}

HBRUSH CZolviTransparentDlg::OnCtlColor(CDC* dc, CWnd* wnd, UINT ctlColor) {
  if (ctlColor == kCtlColorDialog || ctlColor == kCtlColorStatic) {
    // The label's text is drawn on this colour, which must match the brush or a box shows behind
    // the words.
    if (ctlColor == kCtlColorStatic) dc->SetBkColor(kTransparentBackground);
    return m_brBackground;
  }
  return CDialog::OnCtlColor(dc, wnd, ctlColor);
}

LRESULT CZolviTransparentDlg::OnDialogNotify(WPARAM code, LPARAM text) {
  if (code == 1) {
    // A null text empties the label.
    m_strText = reinterpret_cast<LPCWSTR>(text);
    UpdateData(FALSE);
  }
  return 0;
}
