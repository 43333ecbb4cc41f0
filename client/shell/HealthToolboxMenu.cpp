// The health toolbox, opened from the main window's menu.
#include "Trelm_NewDlg.h"
#include "ZolviHealthToolboxDlg.h"

INT_PTR CTrelm_NewDlg::RunHealthToolbox() {
  if (Stopping()) return IDCANCEL;
  CZolviHealthToolboxDlg toolbox(this);
  return toolbox.DoModal();
}
