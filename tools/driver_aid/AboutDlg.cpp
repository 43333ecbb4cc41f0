/*
 * Lets the dialog set itself up first, then gives its icon control a picture where that control
 * exists.
 */
#include "AboutDlg.h"

namespace {
constexpr int kIconControl = 1007;
constexpr UINT kAboutIcon = 128;
}  // namespace

BOOL CAboutDlg::OnInitDialog() {
  CDialog::OnInitDialog();
  if (HWND icon = ::GetDlgItem(m_hWnd, kIconControl))
    ::SendMessageW(icon, STM_SETICON, reinterpret_cast<WPARAM>(LoadIconW(nullptr, MAKEINTRESOURCEW(kAboutIcon))), 0);
  return TRUE;
}
