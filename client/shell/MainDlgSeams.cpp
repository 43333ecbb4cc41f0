// Steps of the main window that the account dialogs provide. Each is named here with what
// the window needs of it; until its part of the client exists it does nothing and
// reports that nothing happened.
#include "Trelm_NewDlg.h"

INT_PTR CTrelm_NewDlg::RunSuggestions(const AbnormalReportInfo&) { return IDCANCEL; }
