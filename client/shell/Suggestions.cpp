// The main menu's feedback command: the feedback dialog with the report the menu built.
#include "Trelm_NewDlg.h"
#include "ZolviSuggestionsDlg.h"

INT_PTR CTrelm_NewDlg::RunSuggestions(const AbnormalReportInfo& info) {
  if (Stopping()) return IDCANCEL;
  CZolviSuggestionsDlg dialog(this, &info);
  return dialog.DoModal();
}
