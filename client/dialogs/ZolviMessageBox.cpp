/*
 * Sets up a small popup once, in OnInitDialog, and afterwards only changes its text through
 * ShowHintLabel. The text is also kept in m_strText, from which the label is first filled, and
 * OnCtlColor supplies the colours when the parts are drawn.
 */
#include "ZolviMessageBox.h"

#include "AppLook.h"
#include "LabelLooks.h"
#include "CtrelmLogger.h"

namespace {

constexpr COLORREF kMessageBoxBackground = RGB(102, 102, 102);
constexpr COLORREF kText = RGB(255, 255, 255);
constexpr int kCorner = 15;

}  // namespace

BEGIN_MESSAGE_MAP(CZolviMessageBox, CDialog)
  ON_WM_CTLCOLOR()
END_MESSAGE_MAP()

CZolviMessageBox::CZolviMessageBox(CWnd* parent) : CDialog(IDD, parent) {}

BOOL CZolviMessageBox::OnInitDialog() {
  CtrelmLogger::Instance()->Log(3, "CZolviMessageBox::OnInitDialog");
  CDialog::OnInitDialog();
  SetWindowPos(reinterpret_cast<const CWnd*>(HWND_TOPMOST), 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE);
  ModifyStyleEx(0, WS_EX_LAYERED);
  // A layered window stays invisible until its attributes are set; 255 makes it fully opaque.
  SetLayeredWindowAttributes(0, 255, LWA_ALPHA);
  CRect window;
  GetWindowRect(&window);
  CRgn round;
  // The region counts from the window's own corner, hence 0, 0 and not the screen position; a
  // corner ellipse 15 wide rounds by about 7 pixels.
  round.CreateRoundRectRgn(0, 0, window.Width(), window.Height(), kCorner, kCorner);
  // The window keeps the region.
  SetWindowRgn(static_cast<HRGN>(round.Detach()), TRUE);
  m_brBackground.CreateSolidBrush(kMessageBoxBackground);
  m_labels.Set(IDC_HINT, AppLook().TextFont(), kText);
  SetDlgItemText(IDC_HINT, m_strText);
  CtrelmLogger::Instance()->Log(3, "CZolviMessageBox初始化完成");
  return TRUE;
}

void CZolviMessageBox::ShowHintLabel(LPCWSTR text) {
  // Null counts as empty text, and the text is kept even when the label is not there.
  m_strText = text ? text : L"";
  CWnd* label = GetDlgItem(IDC_HINT);
  if (!label) return;
  label->ShowWindow(SW_HIDE);
  label->SetWindowText(m_strText);
  label->ShowWindow(SW_SHOW);
}

HBRUSH CZolviMessageBox::OnCtlColor(CDC* dc, CWnd* wnd, UINT ctlColor) {
  if (HBRUSH brush = m_labels.Apply(dc, wnd)) return brush;
  if (ctlColor == kCtlColorDialog) return m_brBackground;
  return CDialog::OnCtlColor(dc, wnd, ctlColor);
}
