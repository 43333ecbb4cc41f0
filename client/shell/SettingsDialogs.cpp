// The settings window and the low-battery question, as the main window runs them.
#include "Trelm_NewDlg.h"
#include "ZolviPresUpdateMsgBox.h"
#include "ZolviSetAllDlg.h"

INT_PTR CTrelm_NewDlg::RunSettingsDialog(int value, int mode) {
  if (Stopping()) return IDCANCEL;
  CZolviSetAllDlg dialog(this, value, mode);
  return dialog.DoModal();
}

INT_PTR CTrelm_NewDlg::RunPresUpdateMsgBox() {
  if (Stopping()) return IDCANCEL;
  CZolviPresUpdateMsgBox box(this);
  return box.DoModal();
}
