/*
 * Runs a small layered popup around one shaded button. The dialog's background is painted in the
 * same white that serves as the transparency key, which leaves the button visible, and a click is
 * handed to the parent window.
 */
#include "TopButtonDlg.h"

#include "AppLook.h"
#include "LabelLooks.h"
#include "ClientMessages.h"
#include "DialogStyle.h"

namespace {

constexpr COLORREF kWhite = RGB(255, 255, 255);
constexpr COLORREF kShade = RGB(91, 157, 218);

}  // namespace

BEGIN_MESSAGE_MAP(CTopButtonDlg, CDialog)
  ON_WM_CTLCOLOR()
  ON_BN_CLICKED(CTopButtonDlg::IDC_DISCONNECT, &CTopButtonDlg::OnDisconnect)
END_MESSAGE_MAP()

CTopButtonDlg::CTopButtonDlg(CWnd* parent) : CDialog(IDD, parent) {
  // The size is in tenths of a point, so 90 is 9 point.
  m_font.CreatePointFont(90, L"宋体");
}

void CTopButtonDlg::DoDataExchange(CDataExchange* dx) {
  CDialog::DoDataExchange(dx);
  DDX_Control(dx, IDC_DISCONNECT, m_btnDisconnect);
}

BOOL CTopButtonDlg::OnInitDialog() {
  CDialog::OnInitDialog();
  m_brWhite.CreateSolidBrush(kWhite);
  // Only the button shows: the white around it is keyed out.
  ModifyStyleEx(0, WS_EX_LAYERED);
  // The key must equal the colour of the brush OnCtlColor returns for the dialog, or the
  // background would show. The alpha of 0 has no effect, since only LWA_COLORKEY is set.
  SetLayeredWindowAttributes(kWhite, 0, LWA_COLORKEY);
  ShadeDialogButton(m_btnDisconnect, CShadeButtonST::SHS_DIAGSHADE, kShade, kWhite, kWhite);
  m_btnDisconnect.SetFont(&m_font);
  if (!AppLook().m_bIs96Dpi) m_btnDisconnect.MoveWindow(0, 0, 80, 25);
  return TRUE;
}

HBRUSH CTopButtonDlg::OnCtlColor(CDC* dc, CWnd* wnd, UINT ctlColor) {
  if (ctlColor == kCtlColorDialog) return m_brWhite;
  return CDialog::OnCtlColor(dc, wnd, ctlColor);
}

void CTopButtonDlg::OnDisconnect() {
  CWnd* parent = m_pParentWnd ? m_pParentWnd : GetParent();
  // SendMessage returns only after the parent has handled the code.
  if (parent && parent->m_hWnd) parent->SendMessage(WM_MYMSG, UM_ONBTNOFFBLUETOOTH, 0);
}
